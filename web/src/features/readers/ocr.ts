// German text on a photo, recognised with tesseract.js on this device. Every call starts its own
// worker and terminates it, also when recognition fails or stalls.
import { readerRuntime, type OcrLibrary, type OcrWorker, type ReaderRuntime } from './runtime';
import { ocrMessages, type ReaderProgress } from './messages';
import { ocrAccepts } from './limits';

const libraries = new WeakMap<ReaderRuntime, Promise<OcrLibrary>>();

function ocrLibrary(): Promise<OcrLibrary> {
  const runtime = readerRuntime();
  let loading = libraries.get(runtime);
  if (!loading) {
    loading = runtime.loadOcr();
    loading.catch(() => libraries.delete(runtime));
    libraries.set(runtime, loading);
  }
  return loading;
}

// Share of the loading progress reached when each stage of the worker's start reports.
const loadingStages: Record<string, readonly [number, number]> = {
  'loading tesseract core': [0, 40],
  'initializing tesseract': [40, 50],
  'loading language traineddata': [50, 90],
  'initializing api': [90, 100],
};

/** Blanks and tabs before each line break removed, trimmed at both ends. */
export function cleanOcrText(text: string): string {
  return text.replace(/[ \t]+(?=\r?\n)/g, '').trim();
}

/**
 * Runs `start` while recording the web workers it creates. The library creates its worker before
 * the promise it returns settles; a worker that never answers can only be ended from here.
 */
function spawnTracked<T>(start: () => T): { result: T; workers: Worker[] } {
  const workers: Worker[] = [];
  const Original = (globalThis as { Worker?: typeof Worker }).Worker;
  if (typeof Original !== 'function') return { result: start(), workers };
  class TrackedWorker extends Original {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options);
      workers.push(this);
    }
  }
  (globalThis as { Worker?: typeof Worker }).Worker = TrackedWorker;
  try {
    return { result: start(), workers };
  } finally {
    (globalThis as { Worker?: typeof Worker }).Worker = Original;
  }
}

class Stall {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private fail: (error: Error) => void = () => {};
  readonly stalled = new Promise<never>((_, reject) => {
    this.fail = reject;
  });

  constructor(private readonly ms: number) {
    this.stalled.catch(() => {});
    this.touch();
  }

  touch(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.fail(new Error(ocrMessages.stalled())), this.ms);
  }

  stop(): void {
    clearTimeout(this.timer);
  }
}

function asError(error: unknown): Error {
  if (error instanceof Error) return error;
  return new Error(typeof error === 'string' ? error : String(error));
}

// Types the browser decodes itself; others (TIFF, PNM) only the recognition engine reads.
const browserImageTypes = new Set(['image/png', 'image/jpeg', 'image/webp', 'image/gif', 'image/bmp']);

/**
 * False for an image of a browser type that the browser cannot decode. The engine would fail on it
 * too, but only after writing its decoder's complaints to the console.
 */
async function decodable(file: Blob): Promise<boolean> {
  if (typeof globalThis.createImageBitmap !== 'function' || !browserImageTypes.has(file.type)) return true;
  try {
    (await globalThis.createImageBitmap(file)).close();
    return true;
  } catch {
    return false;
  }
}

export async function ocrImage(file: Blob, onProgress?: ReaderProgress): Promise<string> {
  if (!ocrAccepts(file)) return '';
  if (!(await decodable(file))) throw new Error(ocrMessages.unreadable());
  const runtime = readerRuntime();
  let last = '';
  const report = (percent: number, phase: 'ocr-loading' | 'ocr-recognizing') => {
    const key = `${phase}:${percent}`;
    if (key === last) return;
    last = key;
    onProgress?.(percent, phase);
  };
  report(0, 'ocr-loading');
  const library = await ocrLibrary();
  const stall = new Stall(runtime.ocrStallMs);
  const logger = ({ status, progress }: { status: string; progress: number }) => {
    stall.touch();
    const share = Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
    if (status === 'recognizing text') {
      report(Math.round(100 * share), 'ocr-recognizing');
      return;
    }
    const stage = loadingStages[status];
    if (stage) report(Math.round(stage[0] + (stage[1] - stage[0]) * share), 'ocr-loading');
  };
  let worker: OcrWorker | null = null;
  let spawned: Worker[] = [];
  try {
    const tracked = spawnTracked(() => library.createWorker('deu', 1, {
      ...runtime.ocrPaths,
      gzip: true,
      cacheMethod: 'none',
      logger,
      // Failures reach the job's promise; without a handler the library also throws them uncaught.
      errorHandler: () => {},
    }));
    spawned = tracked.workers;
    worker = await Promise.race([tracked.result, stall.stalled]);
    stall.touch();
    const bytes = new Uint8Array(await file.arrayBuffer());
    const result = await Promise.race([worker.recognize(bytes), stall.stalled]);
    return cleanOcrText(typeof result.data.text === 'string' ? result.data.text : '');
  } catch (error) {
    throw asError(error);
  } finally {
    stall.stop();
    if (worker) await worker.terminate().catch(() => {});
    for (const raw of spawned) raw.terminate();
  }
}
