// The gateway client against the fake gateway on 127.0.0.1.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { freshStorage, type TestEnvironment } from '@/lib/store/testSupport';
import { startFakeAiGateway, type FakeAiGateway } from '../../../../testing/fakes/ai-gateway/server.mjs';
import {
  aiDeviceId, extractWithAiGateway, gatewayTimeouts, grantAiConsent, isAllowedGatewayUrl, probeAiGateway, saveAiGatewayConfig,
  testAiGateway, type AiGatewayConfig,
} from './index';

let gateway: FakeAiGateway;
let config: AiGatewayConfig;
let env: TestEnvironment;
const timeouts = { ...gatewayTimeouts };

beforeAll(async () => {
  gateway = await startFakeAiGateway();
});
afterAll(() => gateway.close());
beforeEach(() => {
  setLanguage('de');
  env = freshStorage();
  config = { url: gateway.url, code: gateway.code };
  gateway.requests.length = 0;
  gateway.next = { health: null, extract: null };
  gateway.health = { configured: true, provider: 'Google Gemini', providerId: 'gemini', model: 'gemini-flash-lite', localOcr: true };
  gateway.today = { requests: 3, requestLimit: 1500, documents: 2, exhausted: false };
});
afterEach(() => Object.assign(gatewayTimeouts, timeouts));

const pdf = (size = 64) => {
  const bytes = new Uint8Array(size);
  bytes.set(new TextEncoder().encode('%PDF-1.4\n'));
  return new File([bytes], 'rechnung.pdf', { type: 'application/pdf' });
};

function snapshot(): string {
  const all: string[] = [];
  for (let i = 0; i < env.storage.length; i++) all.push(env.storage.key(i)!, env.storage.getItem(env.storage.key(i)!)!);
  return all.join('\n');
}

describe('isAllowedGatewayUrl', () => {
  it.each([
    ['http://127.0.0.1:4340', true],
    ['http://localhost:9000/', true],
    ['https://gateway.example.org', true],
    ['https://192.168.1.20:4340', true],
    ['http://192.168.1.20:4340', false],
    ['http://127.0.0.1.example.org', false],
    ['ftp://127.0.0.1', false],
    ['127.0.0.1:4340', false],
    ['', false],
  ])('%s → %s', (url, allowed) => {
    expect(isAllowedGatewayUrl(url)).toBe(allowed);
  });
});

describe('testAiGateway', () => {
  it('reports the connection with today\'s usage', async () => {
    gateway.today.exhausted = true;
    await expect(testAiGateway(config)).resolves.toEqual({
      ok: true,
      message: 'Verbunden (Google Gemini, gemini-flash-lite). Heute: 3 von 1500 Anfragen, 2 Dokumente – kostenloses Tageskontingent aufgebraucht, es wird lokal gelesen. Ausweich-Texterkennung auf dem PC: an.',
    });
    const [request] = gateway.requests;
    expect(request.headers.authorization).toBe(`Bearer ${gateway.code}`);
    expect(request.headers['x-vellanorda-device']).toMatch(/^[0-9a-f]{16}$/);
    expect(request.headers['cache-control']).toBe('no-cache');
  });

  it('in English, with the defaults for missing counts', async () => {
    setLanguage('en');
    gateway.next.health = { body: { configured: true, model: 'm1', today: {} } };
    await expect(testAiGateway(config)).resolves.toEqual({
      ok: true, message: 'Connected (AI, m1). Today: 0 of ? requests, 0 documents.',
    });
  });

  it.each([
    ['a wrong access code', () => ({ ...config, code: 'wrong' }), null, 'Zugangscode falsch.'],
    ['an error status', () => config, { status: 503, body: { ok: false } }, 'Der KI-Dienst antwortet nicht korrekt (503).'],
    ['no key on the PC', () => config, { body: { configured: false } }, 'Verbunden, aber auf dem PC ist kein OpenAI-Schlüssel gespeichert.'],
    ['a body that is not JSON', () => config, { raw: 'Welcome to nginx' }, 'Der KI-Dienst ist nicht erreichbar. Läuft er auf dem PC (ai-gateway.ps1 start)?'],
    ['nothing listening', () => ({ ...config, url: 'http://127.0.0.1:9' }), null, 'Der KI-Dienst ist nicht erreichbar. Läuft er auf dem PC (ai-gateway.ps1 start)?'],
  ])('fails for %s', async (_, use, reply, message) => {
    gateway.next.health = reply;
    await expect(testAiGateway(use())).resolves.toEqual({ ok: false, message });
  });

  it('gives up after its time-out', async () => {
    gatewayTimeouts.test = 100;
    gateway.next.health = { delayMs: 1000, body: { configured: true } };
    await expect(testAiGateway(config)).resolves.toMatchObject({ ok: false, message: expect.stringContaining('nicht erreichbar') });
  });

  it('never contacts an address that would carry the code in clear over the network', async () => {
    const fetching = vi.spyOn(globalThis, 'fetch');
    try {
      await expect(testAiGateway({ ...config, url: 'http://192.0.2.1:4340' })).resolves.toMatchObject({ ok: false });
      const file = pdf();
      await expect(extractWithAiGateway({ ...config, url: 'http://192.0.2.1:4340' }, file, 'receipt', grantAiConsent(file)))
        .resolves.toMatchObject({ ok: false, code: 'offline' });
      expect(fetching).not.toHaveBeenCalled();
    } finally {
      fetching.mockRestore();
    }
  });
});

describe('probeAiGateway', () => {
  it.each([
    [{ provider: 'Google Gemini', providerId: 'gemini' }, { id: 'gemini', label: 'Google Gemini' }],
    [{ provider: 'Lokaler Dienst', providerId: 'mistral' }, { id: null, label: 'Lokaler Dienst' }],
    [{ providerId: 'openai' }, { id: 'openai', label: 'den KI-Dienst' }],
  ])('names the provider of %o', async (health, probe) => {
    gateway.next.health = { body: health };
    await expect(probeAiGateway(config)).resolves.toEqual(probe);
  });

  it.each([
    ['a failure status', { status: 500, body: {} }],
    ['a body that is not JSON', { raw: '<html>' }],
  ])('is null for %s', async (_, reply) => {
    gateway.next.health = reply;
    await expect(probeAiGateway(config)).resolves.toBeNull();
  });
});

describe('extractWithAiGateway', () => {
  it('sends nothing without consent for this very file, and a consent covers one attempt', async () => {
    const file = pdf();
    const missing = { ok: false, code: 'einwilligung', message: 'Die Freigabe für diese Datei fehlt.' };
    await expect(extractWithAiGateway(config, file, 'receipt', null)).resolves.toEqual(missing);
    await expect(extractWithAiGateway(config, file, 'receipt', grantAiConsent(pdf()))).resolves.toEqual(missing);
    await expect(extractWithAiGateway(config, file, 'receipt', { file })).resolves.toEqual(missing);
    expect(gateway.requests).toHaveLength(0);

    const consent = grantAiConsent(file);
    await expect(extractWithAiGateway(config, file, 'invoice', consent)).resolves.toMatchObject({ ok: true, source: 'ai' });
    await expect(extractWithAiGateway(config, file, 'invoice', consent)).resolves.toEqual(missing);
    expect(gateway.requests.filter((r) => r.path === '/v1/extract')).toHaveLength(1);
  });

  it('sends a PDF unchanged and returns the AI result', async () => {
    const file = pdf(300);
    const reply = await extractWithAiGateway(config, file, 'receipt', grantAiConsent(file));
    expect(reply).toMatchObject({ ok: true, source: 'ai', provider: 'gemini', model: 'gemini-flash-lite', result: { totalAmount: '12.40' } });
    const [request] = gateway.requests;
    expect(request).toMatchObject({ method: 'POST', path: '/v1/extract', file: { name: 'rechnung.pdf', mime: 'application/pdf', bytes: 300 } });
    expect(request.json).toMatchObject({ kind: 'receipt', consent: true });
    expect(request.headers['content-type']).toBe('application/json');
  });

  it('passes on the gateway\'s own text recognition', async () => {
    gateway.next.extract = { body: { ok: true, source: 'local-ocr', text: 'SUMME 12,40' } };
    const file = pdf();
    await expect(extractWithAiGateway(config, file, 'receipt', grantAiConsent(file))).resolves.toEqual({
      ok: true, source: 'local-ocr', text: 'SUMME 12,40', notice: 'Der KI-Dienst war nicht verfügbar.',
    });
  });

  it('refuses a PDF above 6 MB before any request', async () => {
    const file = pdf(7_000_000);
    await expect(extractWithAiGateway(config, file, 'receipt', grantAiConsent(file))).resolves.toEqual({
      ok: false, code: 'datei', message: 'Das PDF ist zu groß für die KI-Auswertung (max. 6 MB).',
    });
    expect(gateway.requests).toHaveLength(0);
  });

  it('cannot prepare a photo where no image decoder exists', async () => {
    const file = new File([new Uint8Array(8)], 'bon.heic', { type: 'image/heic' });
    await expect(extractWithAiGateway(config, file, 'receipt', grantAiConsent(file))).resolves.toEqual({
      ok: false, code: 'datei', message: 'Dieses Bildformat kann VELLANORDA nicht lesen. Bitte als JPEG oder PNG wählen.',
    });
  });

  it.each([
    ['a refusal with the gateway\'s code', { status: 429, body: { ok: false, code: 'limit', error: 'Tageslimit erreicht.' } }, 'limit', 'Tageslimit erreicht.'],
    ['an error status without body', { status: 502, raw: 'Bad Gateway' }, '502', 'Die KI-Auswertung ist fehlgeschlagen.'],
    ['a success status with a malformed body', { raw: '{"ok":tru' }, '200', 'Die KI-Auswertung ist fehlgeschlagen.'],
    ['a success status whose body is not ok', { body: { result: {} } }, '200', 'Die KI-Auswertung ist fehlgeschlagen.'],
  ])('fails for %s and changes nothing', async (_, reply, codeText, message) => {
    await saveAiGatewayConfig(config);
    aiDeviceId();
    const before = snapshot();
    gateway.next.extract = reply;
    const file = pdf();
    await expect(extractWithAiGateway(config, file, 'receipt', grantAiConsent(file))).resolves.toEqual({ ok: false, code: codeText, message });
    expect(snapshot()).toBe(before);
  });

  it('fails with a wrong access code', async () => {
    const file = pdf();
    await expect(extractWithAiGateway({ ...config, code: 'falsch' }, file, 'receipt', grantAiConsent(file))).resolves.toEqual({
      ok: false, code: 'zugang', message: 'Zugangscode falsch.',
    });
  });

  it('gives up a slow gateway after the time-out', async () => {
    gatewayTimeouts.extract = 150;
    gateway.next.extract = { delayMs: 2000, body: { ok: true, result: {} } };
    const file = pdf();
    setLanguage('en');
    await expect(extractWithAiGateway(config, file, 'receipt', grantAiConsent(file))).resolves.toEqual({
      ok: false, code: 'zeitueberschreitung', message: 'Reading took too long.',
    });
  });

  it('reports a gateway that is not running', async () => {
    const file = pdf();
    await expect(extractWithAiGateway({ ...config, url: 'http://127.0.0.1:9' }, file, 'receipt', grantAiConsent(file))).resolves.toEqual({
      ok: false, code: 'offline', message: 'Der KI-Dienst ist nicht erreichbar. Läuft er auf dem PC, und ist dieses Gerät online?',
    });
  });
});
