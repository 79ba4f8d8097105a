// The PDF and photo readers in headless Chromium against the exported site's own files: the first
// use of the text recognition (library, worker, engine core and German model loaded and started),
// the recognition of a receipt photo, and the text of a 20-page PDF; each first use compared with a
// second use in the same page.
import { afterAll, beforeAll, describe, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, type Site } from '../e2e/harness';
import { buildPageScript, probePage, serveSiteWith } from '../e2e/probe';
import type { ReadersProbe } from '../e2e/readers-probe';
import { makePdf, receiptLines, textPng } from '../src/features/readers/fixtures.test-util';
import { median, record } from './harness';

const rounds = 5;
const warmUses = 3;

let site: Site;
let browser: Browser;

beforeAll(async () => {
  const script = await buildPageScript('e2e/readers-probe.ts', 'ReadersProbe');
  site = await serveSiteWith({
    '/__readers-probe.html': probePage('readers', '/__readers-probe.js'),
    '/__readers-probe.js': { type: 'text/javascript; charset=utf-8', body: script },
  });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

/** A fresh browser context: empty HTTP cache, no module loaded yet. */
async function freshPage(): Promise<{ page: Page; close(): Promise<void> }> {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(site.baseUrl + '/__readers-probe.html');
  await page.waitForFunction(() => !!(window as unknown as { __readers?: unknown }).__readers);
  return { page, close: () => context.close() };
}

type Outcome = Awaited<ReturnType<ReadersProbe['ocrImage']>>;

function call(page: Page, name: 'ocrImage' | 'readPdf', data: string): Promise<Outcome> {
  return page.evaluate(([fn, arg]) => (window as unknown as { __readers: ReadersProbe }).__readers[fn](arg), [name, data] as const);
}

/** Milliseconds until recognition started (the load) and from then to the end (the recognition). */
function ocrSplit(outcome: Outcome): { load: number; recognise: number } {
  if (!outcome.ok) throw new Error(outcome.error);
  const start = outcome.progress.find((p) => p.startsWith('ocr-recognizing'));
  const loaded = start ? Number(start.split(' ')[2]) : outcome.ms;
  return { load: loaded, recognise: outcome.ms - loaded };
}

function report(name: string, first: number[], warm: number[], note: string): void {
  const firstName = `${name}, first use (Chromium)`;
  record({ name: firstName, medianMs: median(first), runs: first.length, note });
  record({ name: `${name}, second use (Chromium)`, medianMs: median(warm), runs: warm.length, baseline: firstName });
}

describe('readers in Chromium', () => {
  it('text recognition of a receipt photo', async () => {
    const png = Buffer.from(textPng(receiptLines)).toString('base64');
    const firstLoad: number[] = [];
    const firstRecognise: number[] = [];
    const warmLoad: number[] = [];
    const warmRecognise: number[] = [];
    for (let round = 0; round < rounds; round++) {
      const { page, close } = await freshPage();
      const first = ocrSplit(await call(page, 'ocrImage', png));
      firstLoad.push(first.load);
      firstRecognise.push(first.recognise);
      for (let use = 0; use < warmUses; use++) {
        const warm = ocrSplit(await call(page, 'ocrImage', png));
        warmLoad.push(warm.load);
        warmRecognise.push(warm.recognise);
      }
      await close();
    }
    report('OCR worker and German model load', firstLoad, warmLoad, 'library, worker, core, model; a new worker every call');
    report('OCR recognition of a receipt photo', firstRecognise, warmRecognise, `${receiptLines.length} lines, 720 px wide`);
  });

  it('text of a 20-page PDF', async () => {
    const pages = Array.from({ length: 20 }, (_, p) => Array.from({ length: 45 }, (_, l) => `Seite ${p + 1}, Zeile ${l + 1}: Vertragsbedingungen und Preise 19,99 € monatlich`));
    const pdf = Buffer.from(makePdf(pages)).toString('base64');
    const first: number[] = [];
    const warm: number[] = [];
    for (let round = 0; round < rounds; round++) {
      const { page, close } = await freshPage();
      const outcome = await call(page, 'readPdf', pdf);
      if (!outcome.ok) throw new Error(outcome.error);
      first.push(outcome.ms);
      for (let use = 0; use < warmUses; use++) {
        const again = await call(page, 'readPdf', pdf);
        if (!again.ok) throw new Error(again.error);
        warm.push(again.ms);
      }
      await close();
    }
    report('PDF text of 20 pages', first, warm, `${(pdf.length * 0.75 / 1024).toFixed(0)} KiB, 900 lines`);
  });
});
