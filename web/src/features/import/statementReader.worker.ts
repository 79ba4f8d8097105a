// Decodes and parses one statement file off the page's thread, reporting its progress.
import { setLanguage, type Language } from '@/lib/i18n';
import { decodeStatementBytes, type StatementEncoding } from './csv';
import { parseStatement } from './parse';
import type { ParsedStatement } from './types';

export interface ReaderRequest {
  bytes: Uint8Array;
  language: Language;
  maxRows: number;
}

export type ReaderReply =
  | { kind: 'progress'; share: number }
  | { kind: 'done'; read: { text: string; encoding: StatementEncoding; statement: ParsedStatement } }
  | { kind: 'failed'; message: string };

const reply = (message: ReaderReply) => self.postMessage(message);

self.onmessage = (event: MessageEvent<ReaderRequest>) => {
  const { bytes, language, maxRows } = event.data;
  setLanguage(language);
  try {
    const { text, encoding } = decodeStatementBytes(bytes);
    const statement = parseStatement(text, null, {
      allowUnknownFormat: true,
      maxRows,
      onProgress: (share) => reply({ kind: 'progress', share }),
    });
    reply({ kind: 'done', read: { text, encoding, statement } });
  } catch (error) {
    reply({ kind: 'failed', message: error instanceof Error ? error.message : '' });
  }
};
