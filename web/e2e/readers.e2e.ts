// The PDF and photo readers and the AI gateway client in Chromium, against the exported site's own
// static files and the fake gateway: text or the clear message for every file, and no request that
// leaves 127.0.0.1.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { startFakeAiGateway, type FakeAiGateway } from '../../testing/fakes/ai-gateway/server.mjs';
import { makePdf, receiptLines, textPng } from '../src/features/readers/fixtures.test-util';
import { launchBrowser, type Site } from './harness';
import { buildPageScript, probePage, serveSiteWith } from './probe';
import type { ReadersProbe } from './readers-probe';

let site: Site;
let browser: Browser;
let gateway: FakeAiGateway;
let page: Page;
/** Every request the page and its workers made. */
const requested: string[] = [];
/** Console errors of the page and its workers. */
const consoleErrors: string[] = [];

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

/** Calls one function of the page script with arguments that survive the trip as JSON. */
function call<K extends keyof ReadersProbe>(name: K, ...args: Parameters<ReadersProbe[K]>): Promise<Awaited<ReturnType<ReadersProbe[K]>>> {
  return page.evaluate(([fn, list]) => {
    const readers = (window as unknown as { __readers: Record<string, (...a: unknown[]) => unknown> }).__readers;
    return readers[fn](...list);
  }, [name, args] as [string, unknown[]]) as Promise<Awaited<ReturnType<ReadersProbe[K]>>>;
}

beforeAll(async () => {
  const [script, fake] = await Promise.all([buildPageScript('e2e/readers-probe.ts', 'ReadersProbe'), startFakeAiGateway()]);
  gateway = fake;
  site = await serveSiteWith({
    '/__readers-probe.html': probePage('readers', '/__readers-probe.js'),
    '/__readers-probe.js': { type: 'text/javascript; charset=utf-8', body: script },
  });
  browser = await launchBrowser();
  const context = await browser.newContext();
  context.on('request', (request) => requested.push(request.url()));
  page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  await page.goto(site.baseUrl + '/__readers-probe.html');
  await page.waitForFunction(() => !!(window as unknown as { __readers?: unknown }).__readers);
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await site?.close();
  await gateway?.close();
});

describe('PDF and photo readers in Chromium', () => {
  const messages = {
    password: 'Dieses PDF ist passwortgeschützt. Öffne eine entsperrte Kopie oder nutze das leere Formular.',
    unreadable: 'Dieses PDF ließ sich nicht lesen. Du kannst den Vertragstext einfügen oder die Angaben selbst erfassen.',
  };

  it.each([
    ['a one-page PDF', makePdf([['Kontoauszug', 'Saldo 1.234,56 EUR']]), { ok: true, text: 'Kontoauszug\nSaldo 1.234,56 EUR' }],
    ['a password-protected PDF', makePdf([['Vertrag']], { userPassword: 'geheim' }), { ok: false, error: messages.password }],
    ['a text file renamed .pdf', new TextEncoder().encode('Anbieter: Beispiel Mobil\n'), { ok: false, error: messages.unreadable }],
    ['an empty file', new Uint8Array(0), { ok: false, error: messages.unreadable }],
  ])('reads %s: text or the clear message', async (_, bytes, expected) => {
    const outcome = await call('readPdf', b64(bytes));
    expect(outcome).toMatchObject(expected);
  });

  it('recognises a German receipt photo with the worker, engine and model of the export', async () => {
    const outcome = await call('ocrImage', b64(textPng(receiptLines)));
    expect(outcome).toMatchObject({ ok: true });
    if (!outcome.ok) return;
    expect(outcome.text).toContain('SUMME EUR 12,40');
    expect(outcome.text).toContain('Bäckerei Sonnenschein');
    const phases = outcome.progress.map((p) => p.split(' ')[0]);
    expect(phases[0]).toBe('ocr-loading');
    expect(phases).toContain('ocr-recognizing');
    for (const file of ['/ocr/tesseract.esm.min.js', '/ocr/worker.min.js', '/ocr/deu.traineddata.gz', '/pdf.min.mjs', '/pdf.worker.min.mjs']) {
      expect(requested).toContain(site.baseUrl + file);
    }
    expect(requested.some((url) => /\/ocr\/tesseract-core-(relaxedsimd-|simd-)?lstm\.wasm\.js$/.test(url))).toBe(true);
  }, 60_000);

  it.each([
    ['an empty image', new Uint8Array(0)],
    ['a damaged photo', textPng(receiptLines).slice(0, 200)],
  ])('fails for %s with the reader\'s message, without hanging or console errors', async (_, bytes) => {
    consoleErrors.length = 0;
    const outcome = await call('ocrImage', b64(bytes));
    expect(outcome).toMatchObject({ ok: false, error: 'Das Bild ließ sich nicht lesen.' });
    expect(consoleErrors).toEqual([]);
  }, 30_000);
});

describe('AI gateway client in Chromium', () => {
  const config = () => ({ url: gateway.url, code: gateway.code });
  const pdf = () => b64(makePdf([['Rechnung 4711', 'Summe 12,40 EUR']]));

  it('passes the CORS preflight of another loopback origin and tests the connection', async () => {
    gateway.requests.length = 0;
    const result = await call('test', config());
    expect(result).toMatchObject({ ok: true, message: expect.stringMatching(/^Verbunden \(Google Gemini, gemini-flash-lite\)/) });
    expect(gateway.requests.map((r) => `${r.method} ${r.path} ${r.origin}`)).toEqual([
      `OPTIONS /v1/health ${site.baseUrl}`,
      `GET /v1/health ${site.baseUrl}`,
    ]);
    expect(gateway.requests[0].headers['access-control-request-headers']).toBe('authorization,x-vellanorda-device');
    // No cookies or other credentials go along.
    expect(gateway.requests[1].headers.cookie).toBeUndefined();
  });

  it('sends nothing without the consent tick', async () => {
    gateway.requests.length = 0;
    const result = await call('extract', config(), { pdf: pdf(), consent: false });
    expect(result).toEqual({ ok: false, code: 'einwilligung', message: 'Die Freigabe für diese Datei fehlt.' });
    expect(gateway.requests).toHaveLength(0);
  });

  it('sends a 4000 × 3000 photo as a 2000 × 1500 JPEG named like the file', async () => {
    gateway.requests.length = 0;
    const result = await call('extract', config(), { photo: [4000, 3000] });
    expect(result).toMatchObject({ ok: true, source: 'ai', provider: 'gemini' });
    const sent = gateway.requests.find((r) => r.method === 'POST');
    expect(sent?.file).toMatchObject({ name: 'IMG_4711.jpg', mime: 'image/jpeg', width: 2000, height: 1500 });
  }, 30_000);

  it.each([
    ['a refusal', { status: 403, body: { ok: false, code: 'gesperrt', error: 'Dieses Gerät ist nicht freigegeben.' } }, 0,
      { ok: false, code: 'gesperrt', message: 'Dieses Gerät ist nicht freigegeben.' }],
    ['a malformed reply', { raw: 'Internal Server Error' }, 0, { ok: false, code: '200', message: 'Die KI-Auswertung ist fehlgeschlagen.' }],
    ['a slow gateway', { delayMs: 3000, body: { ok: true, result: {} } }, 300,
      { ok: false, code: 'zeitueberschreitung', message: 'Die Auswertung hat zu lange gedauert.' }],
  ])('gives the message for %s and changes nothing', async (_, reply, timeoutMs, expected) => {
    const before = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    gateway.next.extract = reply;
    const result = await call('extract', config(), { pdf: pdf(), ...(timeoutMs ? { timeoutMs } : {}) });
    expect(result).toEqual(expected);
    expect(await page.evaluate(() => JSON.stringify({ ...localStorage }))).toBe(before);
  });

  it('reports a gateway that does not allow this page as not reachable', async () => {
    gateway.cors = false;
    try {
      const result = await call('extract', config(), { pdf: pdf() });
      expect(result).toMatchObject({ ok: false, code: 'offline' });
    } finally {
      gateway.cors = true;
    }
  });

  it('keeps the access code out of every browser storage while sign-in is on', async () => {
    const result = await call('sealedConfig', config());
    expect(result.stored).toContain(gateway.url);
    expect(result.stored).toContain('__vnEncrypted');
    expect(result.stored).not.toContain(gateway.code);
    expect(result.locked).toBeNull();
    expect(result.unlocked).toEqual(config());
  });
});

describe('requests', () => {
  it('none left 127.0.0.1', () => {
    expect(requested.length).toBeGreaterThan(10);
    expect(requested.filter((url) => new URL(url).hostname !== '127.0.0.1')).toEqual([]);
  });
});
