// A document ready for the AI gateway: a PDF as it is, a photo scaled down and sent as JPEG.
import { tr } from '@/lib/i18n';
import { bytesToBase64 } from '@/lib/vault';

export interface PreparedAiFile {
  name: string;
  mime: string;
  /** Base64 of the bytes, without a data-URL prefix. */
  data: string;
}

export const maxAiPdfBytes = 6_291_456;
const maxImageSide = 2000;
const jpegQuality = 0.85;

/** Pixel size of the JPEG sent for a photo of the given size: the longer side at most 2,000. */
export function aiImageSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, maxImageSide / Math.max(width, height));
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

/** The file's name (or "beleg") with its last extension replaced by ".jpg". */
export function jpegName(name: string): string {
  const base = name || 'beleg';
  const dot = base.lastIndexOf('.');
  return (dot > 0 ? base.slice(0, dot) : base) + '.jpg';
}

function fileName(file: Blob): string {
  return typeof (file as File).name === 'string' ? (file as File).name : '';
}

const unreadableImage = () => new Error(tr(
  'Dieses Bildformat kann VELLANORDA nicht lesen. Bitte als JPEG oder PNG wählen.',
  'VELLANORDA cannot read this image format. Please choose JPEG or PNG.',
));

async function decodeImage(file: Blob): Promise<ImageBitmap> {
  if (typeof createImageBitmap !== 'function') throw unreadableImage();
  try {
    return await createImageBitmap(file);
  } catch {
    throw unreadableImage();
  }
}

/** The JPEG drawn from the photo, or null when the canvas gives none. */
async function encodeJpeg(bitmap: ImageBitmap): Promise<Blob | null> {
  try {
    const size = aiImageSize(bitmap.width, bitmap.height);
    if (size.width < 1 || size.height < 1) return null;
    if (typeof OffscreenCanvas === 'function') {
      const canvas = new OffscreenCanvas(size.width, size.height);
      const context = canvas.getContext('2d');
      if (!context) return null;
      context.drawImage(bitmap, 0, 0, size.width, size.height);
      return await canvas.convertToBlob({ type: 'image/jpeg', quality: jpegQuality });
    }
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    return await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', jpegQuality));
  } finally {
    bitmap.close();
  }
}

/** Raises with a message for the user when the file cannot be sent. */
export async function prepareAiFile(file: Blob): Promise<PreparedAiFile> {
  if (file.type === 'application/pdf') {
    if (file.size > maxAiPdfBytes) {
      throw new Error(tr('Das PDF ist zu groß für die KI-Auswertung (max. 6 MB).', 'The PDF is too large for AI reading (max. 6 MB).'));
    }
    return { name: fileName(file) || 'dokument.pdf', mime: 'application/pdf', data: bytesToBase64(new Uint8Array(await file.arrayBuffer())) };
  }
  const bitmap = await decodeImage(file);
  const jpeg = await encodeJpeg(bitmap).catch(() => null);
  if (!jpeg) throw new Error(tr('Das Bild konnte nicht vorbereitet werden.', 'The image could not be prepared.'));
  return { name: jpegName(fileName(file)), mime: 'image/jpeg', data: bytesToBase64(new Uint8Array(await jpeg.arrayBuffer())) };
}
