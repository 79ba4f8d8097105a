// Saving and reading files: the desktop app's save dialog, or an ordinary download in a browser.
import { tr } from '@/lib/i18n';
import { hasNativeBridge, invoke, NativeCommandError } from './invoke';

export type SaveResult = { status: 'saved'; path: string } | { status: 'cancelled' } | { status: 'downloaded' };

/** How long a download's object address stays valid after its click. */
export const downloadUrlLifetimeMs = 4000;

/**
 * Saves `data` (text is written as UTF-8 without a byte-order mark) under the proposed `name`.
 * Desktop: the host's save dialog; a failed save rejects with the host's message text itself (a
 * string), for the caller to show. Browser: a download of type `mimeType`.
 */
export async function saveFile(name: string, data: string | Uint8Array, mimeType: string): Promise<SaveResult> {
  if (hasNativeBridge()) {
    const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
    let reply: string | null;
    try {
      reply = await invoke('save_export', { name, data: Array.from(bytes) });
    } catch (error) {
      throw error instanceof NativeCommandError ? error.reply : error;
    }
    return typeof reply === 'string' ? { status: 'saved', path: reply } : { status: 'cancelled' };
  }
  // Copy bytes into a plain ArrayBuffer-backed array: a Blob part must not be a shared buffer.
  const part: BlobPart = typeof data === 'string' ? data : new Uint8Array(data);
  const url = URL.createObjectURL(new Blob([part], { type: mimeType }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), downloadUrlLifetimeMs);
  return { status: 'downloaded' };
}

/** The one-line status text for a save; `label` names the kind of file. */
export function saveResultMessage(result: SaveResult, label: string): string {
  switch (result.status) {
    case 'saved':
      return tr(`${label} gespeichert: ${result.path}`, `${label} saved: ${result.path}`);
    case 'cancelled':
      return tr('Speichern abgebrochen.', 'Saving cancelled.');
    default:
      return tr(`${label} wurde heruntergeladen.`, `${label} was downloaded.`);
  }
}

/** The content of a chosen file as text (UTF-8). */
export function readFileText(file: Blob): Promise<string> {
  if (typeof (file as { text?: unknown }).text === 'function') return file.text();
  return new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(file, 'utf-8');
  });
}
