// Limits of the PDF and photo readers (kept apart from the readers, which load on first use).
export const maxPdfPages = 150;
export const maxPdfTextLength = 300_000;
export const maxOcrImageBytes = 10_485_760;

/** True for files `ocrImage` reads: an image type of at most 10 MiB. */
export function ocrAccepts(file: Blob): boolean {
  return typeof file.type === 'string' && file.type.startsWith('image/') && file.size <= maxOcrImageBytes;
}
