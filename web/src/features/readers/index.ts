// Text from the user's files on this device: PDFs, photos, and the receipt and subscription rules
// that turn such text into suggested values. The PDF and photo modules and their libraries load
// on first use.
import type { ReaderProgress } from './messages';
import { ocrAccepts } from './limits';

export { parseReceiptText, parseSubscriptionText, type ReceiptText, type SubscriptionText } from './receiptText';
export { pdfMessages, readerProgressText, type ReaderPhase, type ReaderProgress } from './messages';
export { configureReaderRuntime, type ReaderRuntime } from './runtime';

export { maxOcrImageBytes, maxPdfPages, maxPdfTextLength, ocrAccepts } from './limits';

/**
 * The text layer of a PDF (empty when it has none), trimmed. Fails with a message in the current
 * language: too many pages or too much text (range errors), password protected, or unreadable.
 */
export async function readPdf(file: Blob, onProgress?: ReaderProgress): Promise<string> {
  const { readPdf: read } = await import('./pdf');
  return read(file, onProgress);
}

/**
 * German text recognised on a photo, trimmed; the empty text for a file that is not an image or is
 * larger than 10 MiB (the engine is then not loaded). An image the browser cannot decode fails with a
 * message before the engine loads; library failures are passed on as errors.
 */
export async function ocrImage(file: Blob, onProgress?: ReaderProgress): Promise<string> {
  if (!ocrAccepts(file)) return '';
  const { ocrImage: recognise } = await import('./ocr');
  return recognise(file, onProgress);
}
