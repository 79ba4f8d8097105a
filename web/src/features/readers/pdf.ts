// The text layer of a PDF, read with PDF.js on this device.
import { readerRuntime, type PdfLibrary, type PdfWorker, type ReaderRuntime } from './runtime';
import { pdfMessages, type ReaderProgress } from './messages';
import { maxPdfPages, maxPdfTextLength } from './limits';


/** One of the two limits; passed on as it is. */
class PdfLimitError extends RangeError {}

const libraries = new WeakMap<ReaderRuntime, Promise<PdfLibrary>>();

/** The library of the current runtime, loaded on the first call; a failed load is tried again next time. */
function pdfLibrary(): Promise<PdfLibrary> {
  const runtime = readerRuntime();
  let loading = libraries.get(runtime);
  if (!loading) {
    loading = runtime.loadPdf().then((library) => {
      library.GlobalWorkerOptions.workerSrc = runtime.pdfWorkerSrc;
      return library;
    });
    loading.catch(() => libraries.delete(runtime));
    libraries.set(runtime, loading);
  }
  return loading;
}

/**
 * One PDF.js worker serves every read of the page: starting one costs more than reading a short
 * document. A read that fails for an unknown reason drops it, and the next read starts a new one.
 */
let shared: { library: PdfLibrary; worker: PdfWorker } | null = null;

function sharedWorker(library: PdfLibrary): PdfWorker {
  if (shared && shared.library === library && !shared.worker.destroyed) return shared.worker;
  shared?.worker.destroy();
  shared = { library, worker: new library.PDFWorker({ verbosity: 0 }) };
  return shared.worker;
}

function dropWorker(worker: PdfWorker): void {
  if (shared?.worker !== worker) return;
  shared = null;
  worker.destroy();
}

function errorName(error: unknown): unknown {
  return error && typeof error === 'object' ? (error as { name?: unknown }).name : undefined;
}

/**
 * The text of every page in order, one line per text line, trimmed. Fails with a message: more than
 * 150 pages or 300,000 characters (range errors), a password, or anything else unreadable.
 */
export async function readPdf(file: Blob, onProgress?: ReaderProgress): Promise<string> {
  onProgress?.(0, 'pdf-loading');
  let library: PdfLibrary;
  let data: Uint8Array;
  try {
    library = await pdfLibrary();
    data = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    throw new Error(pdfMessages.unreadable(), { cause: error });
  }
  const worker = sharedWorker(library);
  const task = library.getDocument({ data, worker, useWorkerFetch: false, disableFontFace: true, isEvalSupported: false, verbosity: 0 });
  try {
    const document = await task.promise;
    if (document.numPages > maxPdfPages) throw new PdfLimitError(pdfMessages.tooManyPages());
    let text = '';
    for (let number = 1; number <= document.numPages; number++) {
      const page = await document.getPage(number);
      try {
        const content = await page.getTextContent();
        for (const item of content.items) {
          if (!('str' in item) || typeof item.str !== 'string') continue;
          text += item.str + (item.hasEOL ? '\n' : ' ');
        }
      } finally {
        page.cleanup();
      }
      text += '\n';
      if (text.length > maxPdfTextLength) throw new PdfLimitError(pdfMessages.tooLong());
      onProgress?.(Math.round((100 * number) / document.numPages), 'pdf-reading');
    }
    return text.trim();
  } catch (error) {
    if (error instanceof PdfLimitError) throw error;
    const name = errorName(error);
    if (name === 'PasswordException') throw new Error(pdfMessages.password(), { cause: error });
    // A file that is no PDF leaves the worker as it was; after anything else it starts afresh.
    if (name !== 'InvalidPDFException') dropWorker(worker);
    throw new Error(pdfMessages.unreadable(), { cause: error });
  } finally {
    await task.destroy().catch(() => {});
  }
}
