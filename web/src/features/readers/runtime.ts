// Where the PDF and text-recognition libraries come from. In the page both are static files of the
// application, next to their workers, engine cores and the German model (copied from node_modules
// into the export by the build), and are imported on first use: nothing is fetched from elsewhere.
// Tests in Node point the readers at the packages instead.

/** The part of PDF.js the reader uses. */
export interface PdfLibrary {
  GlobalWorkerOptions: { workerSrc: string };
  PDFWorker: new (params?: { verbosity?: number }) => PdfWorker;
  getDocument(source: {
    data: Uint8Array;
    worker: PdfWorker;
    useWorkerFetch: boolean;
    disableFontFace: boolean;
    isEvalSupported: boolean;
    verbosity: number;
  }): PdfLoadingTask;
}

export interface PdfWorker {
  destroyed: boolean;
  destroy(): void;
}

export interface PdfLoadingTask {
  promise: Promise<PdfDocument>;
  destroy(): Promise<void>;
}

export interface PdfDocument {
  numPages: number;
  getPage(pageNumber: number): Promise<PdfPage>;
}

export interface PdfPage {
  getTextContent(): Promise<{ items: ReadonlyArray<{ str?: string; hasEOL?: boolean } | object> }>;
  cleanup(): unknown;
}

/** The part of tesseract.js the reader uses. */
export interface OcrLibrary {
  createWorker(langs: string, oem: number, options: OcrWorkerOptions): Promise<OcrWorker>;
}

export interface OcrWorkerOptions {
  workerPath?: string;
  corePath?: string;
  langPath: string;
  gzip: boolean;
  workerBlobURL?: boolean;
  cacheMethod: 'none';
  logger: (message: { status: string; progress: number }) => void;
  errorHandler: (error: unknown) => void;
}

export interface OcrWorker {
  recognize(image: Uint8Array): Promise<{ data: { text?: string | null } }>;
  terminate(): Promise<unknown>;
}

export interface ReaderRuntime {
  loadPdf(): Promise<PdfLibrary>;
  pdfWorkerSrc: string;
  loadOcr(): Promise<OcrLibrary>;
  /** Paths for the recognition worker; the library's own defaults are used where absent (Node). */
  ocrPaths: { workerPath?: string; corePath?: string; langPath: string; workerBlobURL?: boolean };
  /** A recognition that reports nothing for this long is given up (a worker that cannot start stays silent). */
  ocrStallMs: number;
}

export const pdfLibraryPath = '/pdf.min.mjs';
export const pdfWorkerPath = '/pdf.worker.min.mjs';
export const ocrLibraryPath = '/ocr/tesseract.esm.min.js';
export const ocrWorkerPath = '/ocr/worker.min.js';
export const ocrDirectory = '/ocr';

/** Imports a module of the application's own origin at run time, past the bundler. */
function importStatic(path: string): Promise<Record<string, unknown>> {
  return import(/* webpackIgnore: true */ /* turbopackIgnore: true */ /* @vite-ignore */ path);
}

const pageRuntime: ReaderRuntime = {
  loadPdf: async () => (await importStatic(pdfLibraryPath)) as unknown as PdfLibrary,
  pdfWorkerSrc: pdfWorkerPath,
  loadOcr: async () => (await importStatic(ocrLibraryPath)).default as OcrLibrary,
  ocrPaths: { workerPath: ocrWorkerPath, corePath: ocrDirectory, langPath: ocrDirectory, workerBlobURL: false },
  ocrStallMs: 60_000,
};

let runtime: ReaderRuntime = pageRuntime;

export function readerRuntime(): ReaderRuntime {
  return runtime;
}

/** Replaces where the libraries come from (tests); null restores the page's own static files. */
export function configureReaderRuntime(next: ReaderRuntime | null): void {
  runtime = next ?? pageRuntime;
}
