// The text layer of a PDF, read with PDF.js on this device.
import { readerRuntime, type PdfLibrary, type ReaderRuntime } from './runtime';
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

function isPasswordError(error: unknown): boolean {
  return !!error && typeof error === 'object' && (error as { name?: unknown }).name === 'PasswordException';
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
  const task = library.getDocument({ data, useWorkerFetch: false, disableFontFace: true, isEvalSupported: false, verbosity: 0 });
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
    if (isPasswordError(error)) throw new Error(pdfMessages.password(), { cause: error });
    throw new Error(pdfMessages.unreadable(), { cause: error });
  } finally {
    await task.destroy().catch(() => {});
  }
}
