// Reading a barcode from a photo with the browser's barcode detection, where the browser has it.

interface DetectedBarcode { rawValue: string }
interface BarcodeDetectorLike { detect(source: ImageBitmapSource): Promise<DetectedBarcode[]> }
type BarcodeDetectorClass = new (options?: { formats?: string[] }) => BarcodeDetectorLike;

function detectorClass(): BarcodeDetectorClass | null {
  const candidate = (globalThis as { BarcodeDetector?: unknown }).BarcodeDetector;
  return typeof candidate === 'function' ? (candidate as BarcodeDetectorClass) : null;
}

export function barcodeDetectorAvailable(): boolean {
  return detectorClass() !== null;
}

export type ScanResult = { kind: 'found'; value: string } | { kind: 'none' } | { kind: 'failed' };

/** The first barcode's value on the photo, trimmed; every format the browser supports is tried. */
export async function scanBarcode(file: Blob): Promise<ScanResult> {
  const Detector = detectorClass();
  if (!Detector) return { kind: 'failed' };
  let bitmap: ImageBitmap | null = null;
  try {
    bitmap = await createImageBitmap(file);
    const found = await new Detector().detect(bitmap);
    const value = found[0]?.rawValue?.trim() ?? '';
    return value ? { kind: 'found', value } : { kind: 'none' };
  } catch {
    return { kind: 'failed' };
  } finally {
    bitmap?.close();
  }
}
