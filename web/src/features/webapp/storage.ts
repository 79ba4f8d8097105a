// What the browser says about the storage that holds the plan: whether it is kept for good, how much
// is used and how much is allowed. Every query that fails or is missing reads as null.
import { tr } from '@/lib/i18n';

export interface StorageInfo {
  persisted: boolean | null;
  usageBytes: number | null;
  quotaBytes: number | null;
}

type StorageApi = Pick<StorageManager, 'estimate' | 'persisted' | 'persist'>;

function browserStorage(): Partial<StorageApi> | undefined {
  try {
    return typeof navigator !== 'undefined' ? navigator.storage : undefined;
  } catch {
    return undefined;
  }
}

const byteCount = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;

export async function readStorageInfo(storage: Partial<StorageApi> | undefined = browserStorage()): Promise<StorageInfo> {
  let persisted: boolean | null = null;
  let usageBytes: number | null = null;
  let quotaBytes: number | null = null;
  try {
    if (typeof storage?.persisted === 'function') {
      const answer = await storage.persisted();
      persisted = typeof answer === 'boolean' ? answer : null;
    }
  } catch { /* unknown */ }
  try {
    if (typeof storage?.estimate === 'function') {
      const estimate = await storage.estimate();
      usageBytes = byteCount(estimate?.usage);
      quotaBytes = byteCount(estimate?.quota);
    }
  } catch { /* unknown */ }
  return { persisted, usageBytes, quotaBytes };
}

/** True at once when storage is persistent already, else the browser's answer to the request; null without one. */
export async function requestPersistentStorage(storage: Partial<StorageApi> | undefined = browserStorage()): Promise<boolean | null> {
  if (typeof storage?.persist !== 'function') return null;
  try {
    if (typeof storage.persisted === 'function' && (await storage.persisted()) === true) return true;
    return (await storage.persist()) === true;
  } catch {
    return null;
  }
}

const megabytes = new Intl.NumberFormat('de-DE', { maximumFractionDigits: 1 });

/** Bytes as megabytes in German number format with at most one decimal: 1572864 → "1,5 MB". */
export function formatMegabytes(bytes: number): string {
  return `${megabytes.format(bytes / 1024 / 1024)} MB`;
}

/** The storage note after its bold lead "Auf diesem Gerät:": where the plan lives and what the browser promised. */
export function storageNote(info: StorageInfo, standalone: boolean): string {
  let text = tr(' Dein Plan liegt nur im Speicher dieses Browsers', ' Your plan is only stored in this browser');
  if (standalone) text += tr(' (Home-Bildschirm-App)', ' (home screen app)');
  text += tr(' – nicht auf einem Server und nicht in deiner Windows-App.', ' – not on a server and not in your Windows app.');
  if (info.persisted === true) {
    text += tr(' Der Browser hat zugesagt, die Daten nicht automatisch zu löschen.', ' The browser has promised not to delete the data automatically.');
  } else if (info.persisted === false) {
    text += tr(' Der Browser kann die Daten bei Speichermangel löschen.', ' The browser may delete the data when storage runs low.');
  }
  if (info.usageBytes !== null && info.quotaBytes !== null) {
    const used = formatMegabytes(info.usageBytes);
    const quota = formatMegabytes(info.quotaBytes);
    text += tr(` Belegt: ${used} von ${quota}.`, ` Used: ${used} of ${quota}.`);
  }
  return text;
}
