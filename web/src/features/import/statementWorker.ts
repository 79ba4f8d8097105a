// Statement files of some size are decoded and parsed in a worker, so the page stays responsive
// while they are read; small files, and places without workers, are read in this thread.
import { currentLanguage } from '@/lib/i18n';
import { planListLimits } from '@/lib/plan';
import { parseStatementBytes, type ParseStatementBytes } from './routing';
import type { ReaderReply, ReaderRequest } from './statementReader.worker';

const workerFromBytes = 256 * 1024;

export const parseStatementBytesOffThread: ParseStatementBytes = (bytes, progress) => {
  if (typeof Worker === 'undefined' || bytes.length < workerFromBytes) return parseStatementBytes(bytes, progress);
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./statementReader.worker.ts', import.meta.url));
    worker.onmessage = (event: MessageEvent<ReaderReply>) => {
      const answer = event.data;
      if (answer.kind === 'progress') {
        progress?.(answer.share);
        return;
      }
      worker.terminate();
      if (answer.kind === 'done') resolve(answer.read);
      else reject(new Error(answer.message));
    };
    // A worker that cannot start leaves the reading to this thread.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(parseStatementBytes(bytes, progress));
    };
    const request: ReaderRequest = { bytes, language: currentLanguage(), maxRows: planListLimits.transactions };
    worker.postMessage(request);
  });
};
