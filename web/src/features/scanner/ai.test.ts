import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeAiExtract, defaultFindings, type FakeAiExtract } from '../../../../testing/fakes/ai-extract/server.mjs';
import { aiServiceBase, extractWithAi, readAiStatus, servedFromLoopback } from './ai';
import { acceptedFile, previewHorizon, readFailure } from './scan';

let service: FakeAiExtract;
/** The client's fixed loopback address pointed at the fake's own port. */
const toFake: typeof fetch = (input, init) => fetch(String(input).replace(aiServiceBase, service.url), init);

beforeAll(async () => { service = await startFakeAiExtract(); });
afterAll(() => service.close());
beforeEach(() => { service.requests.length = 0; service.findings = defaultFindings(); });

const failedText = 'Die KI-Auswertung ist fehlgeschlagen. Entferne die KI-Freigabe, um lokal fortzufahren.';

describe('AI extraction service client', () => {
  it('reads the status, and nothing without a provider and model', async () => {
    expect(await readAiStatus(undefined, toFake)).toEqual({ provider: 'Google Gemini', model: 'gemini-flash-lite' });
    for (const reply of [{ status: 500, body: {} }, { body: { provider: 'X', model: ' ' } }, { raw: 'kein json' }]) {
      service.next.status = reply;
      expect(await readAiStatus(undefined, toFake)).toBeNull();
    }
  });

  it('asks only from a page on the loopback host', () => {
    expect(['localhost', '127.0.0.1', 'example.org', '192.168.1.5', ''].map((h) => servedFromLoopback(h))).toEqual([true, true, false, false, false]);
  });

  it('sends nothing without consent', async () => {
    await expect(extractWithAi({ text: 'Tarif: X' }, false, toFake)).rejects.toThrow('Die Freigabe für diese Quelle fehlt.');
    expect(service.requests).toEqual([]);
  });

  it('sends a text or a file with consent and takes valid findings', async () => {
    expect(await extractWithAi({ text: 'Tarif: Smart 10' }, true, toFake)).toEqual({ findings: defaultFindings() });
    expect(service.requests[0].json).toEqual({ mode: 'text', text: 'Tarif: Smart 10', consent: true });
    const file = new File([new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 0xff, 0x00])], 'vertrag.pdf', { type: 'application/pdf' });
    await extractWithAi({ file }, true, toFake);
    const sent = service.requests.at(-1)!;
    expect(sent.file).toEqual({ name: 'vertrag.pdf', mime: 'application/pdf', bytes: 7 });
    expect(sent.json?.file?.data).toBe('JVBERi3/AA==');
  });

  it.each([
    ['a failure status', { status: 503, body: { error: 'weg' } }, failedText],
    ['a repeated field', { body: { findings: [{ field: 'price', value: '1', evidence: 'a' }, { field: 'price', value: '2', evidence: 'b' }] } }, 'Die KI-Antwort enthält keine prüfbaren Vertragsdaten.'],
    ['a body that is not JSON', { raw: '<html>' }, 'Die KI-Antwort enthält keine prüfbaren Vertragsdaten.'],
    ['no findings list', { body: { result: {} } }, 'Die KI-Antwort enthält keine prüfbaren Vertragsdaten.'],
  ])('fails on %s with its message', async (_label, reply, expected) => {
    service.next.extract = reply;
    await expect(extractWithAi({ text: 'Tarif: X' }, true, toFake)).rejects.toThrow(expected);
  });

  it('gives up on a service that does not answer in time', async () => {
    service.next.extract = { delayMs: 2_000, body: { findings: [] } };
    await expect(extractWithAi({ text: 'Tarif: X' }, true, toFake, 200)).rejects.toThrow(failedText);
  });
});

describe('scanner rules', () => {
  it.each([
    [{ type: 'application/pdf', size: 5_242_880 }, true],
    [{ type: 'application/pdf', size: 5_242_881 }, false],
    [{ type: 'image/webp', size: 1 }, true],
    [{ type: 'image/png', size: 0 }, false],
    [{ type: 'image/gif', size: 100 }, false],
    [{ type: 'text/plain', size: 100 }, false],
  ])('takes %j: %s', (file, ok) => {
    expect(acceptedFile(file)).toBe(ok);
  });

  it.each([
    [{ fixedMonths: '', term: '240' }, 120],
    [{ fixedMonths: '', term: '' }, 12],
    [{ fixedMonths: '6', term: '24' }, 6],
    [{ fixedMonths: '', term: 'viel' }, 12],
    [{ fixedMonths: '0', term: '' }, 1],
  ])('previews %j over %i months', (values, months) => {
    expect(previewHorizon(values)).toBe(months);
  });

  it('shows its own messages and the general one for anything else', () => {
    expect(readFailure(new Error('Dieses PDF ist passwortgeschützt.'), true)).toBe('Dieses PDF ist passwortgeschützt.');
    expect(readFailure(new Error('wasm abort'), false)).toBe('Die Daten konnten nicht gelesen werden.');
    expect(readFailure('x', true)).toBe('Die Daten konnten nicht gelesen werden.');
  });
});
