// The PDF and photo readers with the real libraries (their Node builds) on files the tests make.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { configureReaderRuntime, ocrImage, parseReceiptText, readPdf, type ReaderPhase, type ReaderRuntime } from './index';
import { cleanOcrText } from './ocr';
import type { OcrLibrary, OcrWorker, PdfLibrary } from './runtime';
import { makePdf, nodeReaderRuntime, receiptLines, textPng } from './fixtures.test-util';

const pdfFile = (bytes: Uint8Array, name = 'vertrag.pdf') => new File([bytes as Uint8Array<ArrayBuffer>], name, { type: 'application/pdf' });

const messages = {
  pages: 'Bitte wähle höchstens 150 Vertragsseiten aus.',
  long: 'Der Text ist zu lang. Wähle die Seiten mit den Vertragsdaten aus.',
  password: 'Dieses PDF ist passwortgeschützt. Öffne eine entsperrte Kopie oder nutze das leere Formular.',
  unreadable: 'Dieses PDF ließ sich nicht lesen. Du kannst den Vertragstext einfügen oder die Angaben selbst erfassen.',
};

beforeEach(() => {
  setLanguage('de');
  configureReaderRuntime(nodeReaderRuntime());
});
afterEach(() => configureReaderRuntime(null));

describe('readPdf', () => {
  it('reads the text layer line by line, page by page', async () => {
    // Items that end a line get a line break, the page's last item a blank, each page a line break.
    const bytes = makePdf([['Mobilfunkvertrag Beispiel GmbH', 'Tarif: Allnet 20 GB', 'Regulärer Preis: 19,99 € monatlich'], ['Mindestlaufzeit: 24 Monate']]);
    await expect(readPdf(pdfFile(bytes))).resolves.toBe(
      'Mobilfunkvertrag Beispiel GmbH\nTarif: Allnet 20 GB\nRegulärer Preis: 19,99 € monatlich \nMindestlaufzeit: 24 Monate',
    );
  });

  it('gives the empty text for a scan without a text layer', async () => {
    await expect(readPdf(pdfFile(makePdf([null])))).resolves.toBe('');
  });

  it.each([
    ['a password-protected PDF', () => makePdf([['Geheimer Vertrag']], { userPassword: 'geheim' }), messages.password],
    ['a text file renamed .pdf', () => new TextEncoder().encode('Anbieter: Beispiel\nPreis 9,99 €\n'), messages.unreadable],
    ['an empty file', () => new Uint8Array(0), messages.unreadable],
    ['a PDF cut short', () => makePdf([['Vertrag']]).subarray(0, 120), messages.unreadable],
    ['151 pages', () => makePdf(Array.from({ length: 151 }, (_, i) => [`Seite ${i + 1}`])), messages.pages],
  ])('fails with the clear message for %s', async (_, bytes, message) => {
    await expect(readPdf(pdfFile(bytes()))).rejects.toThrow(message);
  });

  it('stops after the page whose text passes 300,000 characters', async () => {
    // 39 pages stay below the limit, page 40 passes it; page 41 is never read.
    const line = 'x'.repeat(97);
    const bytes = makePdf(Array.from({ length: 45 }, () => Array.from({ length: 78 }, () => line)));
    const pages: number[] = [];
    const failure = readPdf(pdfFile(bytes), (percent, phase) => { if (phase === 'pdf-reading') pages.push(Math.round((percent * 45) / 100)); });
    await expect(failure).rejects.toBeInstanceOf(RangeError);
    await expect(failure).rejects.toThrow(messages.long);
    expect(pages.at(-1)).toBe(39);
  });

  it('says it in English too', async () => {
    setLanguage('en');
    await expect(readPdf(pdfFile(makePdf([['x']], { userPassword: 'pw' })))).rejects.toThrow(
      'This PDF is password protected. Open an unlocked copy or use the empty form.',
    );
  });

  it('releases every page and destroys the loading task whatever happens', async () => {
    const cleaned: number[] = [];
    const destroyed: string[] = [];
    const fakeLibrary = (outcome: 'ok' | 'password' | 'pages'): PdfLibrary => ({
      GlobalWorkerOptions: { workerSrc: '' },
      PDFWorker: class { destroyed = false; destroy() { this.destroyed = true; } },
      getDocument: () => ({
        promise: outcome === 'password'
          ? Promise.reject(Object.assign(new Error('No password given'), { name: 'PasswordException' }))
          : Promise.resolve({
            numPages: outcome === 'pages' ? 151 : 2,
            getPage: async (n: number) => ({
              getTextContent: async () => ({ items: [{ str: `Seite ${n}`, hasEOL: false }, { type: 'beginMarkedContent' }] }),
              cleanup: () => cleaned.push(n),
            }),
          }),
        destroy: async () => { destroyed.push(outcome); },
      }),
    });
    for (const outcome of ['ok', 'password', 'pages'] as const) {
      configureReaderRuntime({ ...nodeReaderRuntime(), loadPdf: async () => fakeLibrary(outcome) });
      await readPdf(pdfFile(new Uint8Array(1))).catch(() => undefined);
    }
    expect(destroyed).toEqual(['ok', 'password', 'pages']);
    expect(cleaned).toEqual([1, 2]);
  });

  it('keeps one worker for every read and starts a new one after an unknown failure', async () => {
    const workers: Array<{ destroyed: boolean }> = [];
    const real = await nodeReaderRuntime().loadPdf();
    let failNext = false;
    const counting: PdfLibrary = {
      GlobalWorkerOptions: real.GlobalWorkerOptions,
      PDFWorker: class {
        destroyed = false;
        constructor() { workers.push(this); }
        destroy() { this.destroyed = true; }
      },
      getDocument: (source) => {
        if (!failNext) return real.getDocument({ ...source, worker: new real.PDFWorker() });
        failNext = false;
        return { promise: Promise.reject(new Error('worker gone')), destroy: async () => {} };
      },
    };
    configureReaderRuntime({ ...nodeReaderRuntime(), loadPdf: async () => counting });
    await readPdf(pdfFile(makePdf([['eins']])));
    await readPdf(pdfFile(new Uint8Array(0))).catch(() => undefined);
    await readPdf(pdfFile(makePdf([['zwei']])));
    expect(workers).toHaveLength(1);
    failNext = true;
    await expect(readPdf(pdfFile(makePdf([['drei']])))).rejects.toThrow(messages.unreadable);
    expect(workers[0].destroyed).toBe(true);
    await expect(readPdf(pdfFile(makePdf([['vier']])))).resolves.toBe('vier');
    expect(workers).toHaveLength(2);
  });

  it('reports a failed library load as unreadable and loads again on the next call', async () => {
    const loadPdf = vi.fn<ReaderRuntime['loadPdf']>().mockRejectedValueOnce(new Error('network')).mockImplementation(nodeReaderRuntime().loadPdf);
    configureReaderRuntime({ ...nodeReaderRuntime(), loadPdf });
    await expect(readPdf(pdfFile(makePdf([['Vertrag']])))).rejects.toThrow(messages.unreadable);
    await expect(readPdf(pdfFile(makePdf([['Vertrag']])))).resolves.toBe('Vertrag');
    expect(loadPdf).toHaveBeenCalledTimes(2);
  });
});

describe('ocrImage', () => {
  it('recognises a German receipt photo, with progress while loading and recognising', async () => {
    const phases: ReaderPhase[] = [];
    const percents: number[] = [];
    const text = await ocrImage(new File([textPng(receiptLines) as Uint8Array<ArrayBuffer>], 'bon.png', { type: 'image/png' }), (percent, phase) => {
      phases.push(phase);
      percents.push(percent);
    });
    expect(text).toContain('SUMME EUR 12,40');
    expect(text).toContain('Bäckerei');
    expect(parseReceiptText(text)).toMatchObject({ totalCents: 1240, vatCents: 81, date: '2026-03-05', methodHint: 'card' });
    // Loading comes first, then recognition, which ends at 100.
    expect(phases[0]).toBe('ocr-loading');
    expect(phases.lastIndexOf('ocr-loading')).toBeLessThan(phases.indexOf('ocr-recognizing'));
    expect(percents.at(-1)).toBe(100);
    expect(percents.every((p) => Number.isInteger(p) && p >= 0 && p <= 100)).toBe(true);
  }, 60_000);

  it.each([
    ['a PDF', new File([new Uint8Array(10)], 'a.pdf', { type: 'application/pdf' })],
    ['a photo of 10,485,761 bytes', new File([new Uint8Array(10_485_761)], 'gross.jpg', { type: 'image/jpeg' })],
    ['a file without type', new File([new Uint8Array(10)], 'x')],
  ])('gives the empty text for %s without loading the engine', async (_, file) => {
    const loadOcr = vi.fn<ReaderRuntime['loadOcr']>();
    configureReaderRuntime({ ...nodeReaderRuntime(), loadOcr });
    await expect(ocrImage(file)).resolves.toBe('');
    expect(loadOcr).not.toHaveBeenCalled();
  });

  it.each([
    ['an empty image file', new Uint8Array(0)],
    ['text bytes called PNG', new TextEncoder().encode('kein Bild')],
  ])('passes on the library failure for %s instead of hanging', async (_, bytes) => {
    await expect(ocrImage(new File([bytes as Uint8Array<ArrayBuffer>], 'bon.png', { type: 'image/png' }))).rejects.toThrow(/image/i);
  }, 30_000);

  it('gives up a worker that stops answering and terminates it', async () => {
    const terminated: string[] = [];
    const silent = new Promise<never>(() => {});
    const hangingLibrary = (stage: 'start' | 'recognize'): OcrLibrary => ({
      createWorker: async () => {
        if (stage === 'start') return silent;
        const worker: OcrWorker = { recognize: () => silent, terminate: async () => { terminated.push(stage); } };
        return worker;
      },
    });
    for (const stage of ['start', 'recognize'] as const) {
      configureReaderRuntime({ ...nodeReaderRuntime(), loadOcr: async () => hangingLibrary(stage), ocrStallMs: 50 });
      await expect(ocrImage(new File([new Uint8Array(4)], 'bon.png', { type: 'image/png' }))).rejects.toThrow('Die Texterkennung antwortet nicht.');
    }
    expect(terminated).toEqual(['recognize']);
  });

  it.each([
    ['blanks and tabs before line breaks', 'Summe 12,40 \t\nMwSt 1,98  \r\nEnde', 'Summe 12,40\nMwSt 1,98\r\nEnde'],
    ['blanks inside a line stay', '  Milch   1,19  ', 'Milch   1,19'],
    ['nothing recognised', ' \n\t\n', ''],
  ])('cleans the recognised text: %s', (_, raw, clean) => {
    expect(cleanOcrText(raw)).toBe(clean);
  });
});
