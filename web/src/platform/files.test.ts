import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { readFileText, saveFile, saveResultMessage, type SaveResult } from './files';

type Bridge = { invoke: ReturnType<typeof vi.fn> };
const host = globalThis as { __VELLANORDA__?: Bridge; document?: unknown };

function installBridge(reply: (name: string, args: unknown) => unknown): Bridge {
  const bridge = { invoke: vi.fn(reply) };
  host.__VELLANORDA__ = bridge;
  return bridge;
}

afterEach(() => {
  delete host.__VELLANORDA__;
  vi.unstubAllGlobals();
  vi.useRealTimers();
  setLanguage('de');
});

describe('saveFile in the desktop app', () => {
  it('sends text as its UTF-8 bytes and reports the saved path', async () => {
    const bridge = installBridge(async () => '/home/anna/Grüße.txt');
    const result = await saveFile('Grüße.txt', 'Grüße', 'text/plain;charset=utf-8');
    expect(bridge.invoke).toHaveBeenCalledWith('save_export', {
      name: 'Grüße.txt',
      data: [0x47, 0x72, 0xc3, 0xbc, 0xc3, 0x9f, 0x65],
    });
    expect(result).toEqual({ status: 'saved', path: '/home/anna/Grüße.txt' });
  });

  it('sends bytes unchanged as a plain array of numbers', async () => {
    const bridge = installBridge(async () => null);
    await saveFile('a.xlsx', new Uint8Array([0, 255, 80, 75]), 'application/octet-stream');
    const args = bridge.invoke.mock.calls[0][1] as { data: unknown };
    expect(Array.isArray(args.data)).toBe(true);
    expect(args.data).toEqual([0, 255, 80, 75]);
  });

  it('treats a null reply as a cancelled dialog', async () => {
    installBridge(async () => null);
    const result = await saveFile('a.csv', 'x', 'text/csv');
    expect(result).toEqual({ status: 'cancelled' });
    expect(saveResultMessage(result, 'Bericht')).toBe('Speichern abgebrochen.');
  });

  it.each(['Die Datei ist zu groß.', 'Dateityp wird nicht unterstützt.', 'Speichern fehlgeschlagen: Permission denied'])(
    'rejects with the command text %s itself, unchanged',
    async (text) => {
      installBridge(() => Promise.reject(text));
      await expect(saveFile('a.csv', 'x', 'text/csv')).rejects.toBe(text);
    },
  );

  it('settles when the bridge throws synchronously', async () => {
    installBridge(() => {
      throw new Error('kaputt');
    });
    await expect(saveFile('a.csv', 'x', 'text/csv')).rejects.toBe('kaputt');
  });
});

describe('saveFile in a browser', () => {
  let clicks: { href: string; download: string; rel: string }[];
  let appended: number;
  let revoked: string[];
  let created: number;

  beforeEach(() => {
    clicks = [];
    appended = 0;
    revoked = [];
    created = 0;
    vi.useFakeTimers();
    const body = { appendChild: () => void appended++ };
    vi.stubGlobal('document', {
      body,
      createElement: () => {
        const link = {
          href: '',
          download: '',
          rel: '',
          click: () => clicks.push({ href: link.href, download: link.download, rel: link.rel }),
          remove: () => void appended--,
        };
        return link;
      },
    });
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:app/${++created}`);
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url: string) => void revoked.push(url));
  });

  it('downloads under the unchecked name and revokes each address 4 s after its own click', async () => {
    expect(await saveFile('a/b?.csv', 'x', 'text/csv;charset=utf-8')).toEqual({ status: 'downloaded' });
    vi.advanceTimersByTime(2000);
    expect(await saveFile('zweite.csv', new Uint8Array([1, 2]), 'text/csv')).toEqual({ status: 'downloaded' });
    expect(clicks).toEqual([
      { href: 'blob:app/1', download: 'a/b?.csv', rel: 'noopener' },
      { href: 'blob:app/2', download: 'zweite.csv', rel: 'noopener' },
    ]);
    expect(appended).toBe(0);
    vi.advanceTimersByTime(1999);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual(['blob:app/1']);
    vi.advanceTimersByTime(2000);
    expect(revoked).toEqual(['blob:app/1', 'blob:app/2']);
  });

  it('gives the blob the caller’s type', async () => {
    let blob: Blob | undefined;
    vi.mocked(URL.createObjectURL).mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:app/x';
    });
    await saveFile('a.csv', 'Grüße', 'text/csv;charset=utf-8');
    expect(blob?.type).toBe('text/csv;charset=utf-8');
    expect(await blob?.text()).toBe('Grüße');
  });
});

describe('saveResultMessage', () => {
  const cases: [SaveResult, string, string][] = [
    [{ status: 'saved', path: '/tmp/a.csv' }, 'CSV-Export gespeichert: /tmp/a.csv', 'CSV-Export saved: /tmp/a.csv'],
    [{ status: 'cancelled' }, 'Speichern abgebrochen.', 'Saving cancelled.'],
    [{ status: 'downloaded' }, 'CSV-Export wurde heruntergeladen.', 'CSV-Export was downloaded.'],
  ];
  it.each(cases)('%o reads in both languages', (result, german, english) => {
    expect(saveResultMessage(result, 'CSV-Export')).toBe(german);
    setLanguage('en');
    expect(saveResultMessage(result, 'CSV-Export')).toBe(english);
  });
});

describe('readFileText', () => {
  it('uses the file’s own text()', async () => {
    expect(await readFileText(new Blob(['Kontoauszug €']))).toBe('Kontoauszug €');
  });

  it('falls back to a file reader and passes its error on', async () => {
    class FakeReader {
      result: unknown = null;
      error: unknown = null;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      readAsText(file: { content?: string }) {
        queueMicrotask(() => {
          if (file.content === undefined) {
            this.error = new Error('unlesbar');
            this.onerror?.();
          } else {
            this.result = file.content;
            this.onload?.();
          }
        });
      }
    }
    vi.stubGlobal('FileReader', FakeReader);
    expect(await readFileText({ content: 'a;b' } as unknown as Blob)).toBe('a;b');
    await expect(readFileText({} as unknown as Blob)).rejects.toThrow('unlesbar');
  });
});
