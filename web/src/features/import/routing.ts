// Which wizard a choice of statement files opens, and reading one file as a statement.
import { tr } from '@/lib/i18n';
import { planListLimits, type Plan } from '@/lib/plan';
import { decodeStatementBytes, type StatementEncoding } from './csv';
import { parseStatement } from './parse';
import type { StatementFileInput } from './multiFile';
import type { ParsedStatement } from './types';

export const maxStatementFileBytes = 5_242_880;
export const maxStatementFiles = 12;

/** A chosen file as the browser hands it over. */
export interface ChosenFile {
  name: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface StatementFileRead {
  text: string;
  encoding: StatementEncoding;
  statement: ParsedStatement;
  bytes: Uint8Array;
}

/** Reads a file's bytes, reporting the share read so far (0..1) while a large file loads. */
export type ReadBytes = (file: ChosenFile, progress?: (share: number) => void) => Promise<Uint8Array>;

export const readWholeFile: ReadBytes = async (file) => new Uint8Array(await file.arrayBuffer());

const messages = {
  tooMany: () => tr('Bitte höchstens 12 Dateien mit je bis zu 5 MB wählen.', 'Please choose at most 12 files of up to 5 MB each.'),
  tooLarge: () => tr('Die Datei ist zu groß (maximal 5 MB).', 'The file is too large (max. 5 MB).'),
  empty: () => tr('Die Datei ist leer.', 'The file is empty.'),
  filesUnreadable: () => tr('Die Dateien konnten nicht gelesen werden.', 'The files could not be read.'),
  fileUnreadable: () => tr('Die Datei konnte nicht gelesen werden.', 'The file could not be read.'),
};

function checkSize(file: ChosenFile): void {
  if (file.size > maxStatementFileBytes) throw new Error(messages.tooLarge());
  if (file.size === 0) throw new Error(messages.empty());
}

/** Decodes and parses a statement's bytes, reporting the share parsed so far (0..1). */
export type ParseStatementBytes = (bytes: Uint8Array, progress?: (share: number) => void) => Promise<Omit<StatementFileRead, 'bytes'>>;

/**
 * Decodes (UTF-8 when valid, else Windows-1252) and parses in this thread. A file of more bookings
 * than the plan can hold fails as soon as one too many is read.
 */
export const parseStatementBytes: ParseStatementBytes = async (bytes, progress) => {
  const { text, encoding } = decodeStatementBytes(bytes);
  const statement = parseStatement(text, null, { allowUnknownFormat: true, maxRows: planListLimits.transactions, onProgress: progress });
  return { text, encoding, statement };
};

/** The whole file as bytes, decoded and parsed as a statement. */
export async function readStatementFile(
  file: ChosenFile,
  read: ReadBytes = readWholeFile,
  progress?: (share: number) => void,
  parse: ParseStatementBytes = parseStatementBytes,
): Promise<StatementFileRead> {
  checkSize(file);
  const bytes = await read(file, progress);
  if (bytes.length > maxStatementFileBytes) throw new Error(messages.tooLarge());
  if (bytes.length === 0) throw new Error(messages.empty());
  return { ...(await parse(bytes, progress)), bytes };
}

/** The broker import's recognition, once it is there. */
export interface BrokerRoute<Result> {
  isBrokerExport(text: string): boolean;
  parseBrokerExport(text: string): Result | null;
}

export type StatementRoute<Broker = unknown> =
  | { kind: 'none' }
  | { kind: 'message'; message: string }
  | { kind: 'multi'; files: StatementFileInput[] }
  | { kind: 'single'; name: string; read: StatementFileRead }
  | { kind: 'broker'; name: string; result: Broker };

/** Whether a single statement needs the multi-file import: it or the plan involves more than the main account. */
export function needsMultiFileImport(statement: ParsedStatement, plan: Plan): boolean {
  return (
    statement.accountIban !== '' ||
    statement.errors.some((e) => (e.raw.ownIban ?? '').trim() !== '') ||
    (plan.accounts ?? []).some((a) => a.kind !== 'cash') ||
    plan.account.kind === 'cash'
  );
}

/**
 * Decides what a choice of files opens: a message, the multi-file import, the single-file
 * wizard or the broker wizard. Never throws.
 */
export async function routeStatementFiles<Broker>(
  files: readonly ChosenFile[],
  plan: Plan,
  options: {
    read?: ReadBytes;
    parse?: ParseStatementBytes;
    /** Per file the share done: reading the bytes is the first half of a single file, parsing it the second. */
    progress?: (done: number, total: number, share: number) => void;
    broker?: BrokerRoute<Broker>;
  } = {},
): Promise<StatementRoute<Broker>> {
  const read = options.read ?? readWholeFile;
  if (files.length === 0) return { kind: 'none' };
  if (files.length > 1) {
    if (files.length > maxStatementFiles || files.some((f) => f.size > maxStatementFileBytes)) return { kind: 'message', message: messages.tooMany() };
    try {
      const out: StatementFileInput[] = [];
      for (let i = 0; i < files.length; i++) {
        const bytes = await read(files[i], (share) => options.progress?.(i, files.length, share));
        if (bytes.length > maxStatementFileBytes) return { kind: 'message', message: messages.tooMany() };
        out.push({ name: files[i].name, bytes });
        options.progress?.(i + 1, files.length, 1);
      }
      return { kind: 'multi', files: out };
    } catch (error) {
      return { kind: 'message', message: error instanceof Error && error.message ? error.message : messages.filesUnreadable() };
    }
  }
  const file = files[0];
  try {
    checkSize(file);
    const bytes = await read(file, (share) => options.progress?.(0, 1, share / 2));
    const once: ReadBytes = async () => bytes;
    const { text } = decodeStatementBytes(bytes);
    if (options.broker && options.broker.isBrokerExport(text)) {
      const result = options.broker.parseBrokerExport(text);
      if (result !== null) return { kind: 'broker', name: file.name, result };
    }
    const statement = await readStatementFile(file, once, (share) => options.progress?.(0, 1, 0.5 + share / 2), options.parse);
    if (needsMultiFileImport(statement.statement, plan)) return { kind: 'multi', files: [{ name: file.name, bytes }] };
    return { kind: 'single', name: file.name, read: statement };
  } catch (error) {
    return { kind: 'message', message: error instanceof Error && error.message ? error.message : messages.fileUnreadable() };
  }
}
