import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { freshStorage } from '@/lib/store/testSupport';
import { setVaultKey } from '@/lib/store';
import { BankError, bankAccessLimits, bankCodeText, bankDataScopes, bankErrorText, bankStatusLabels } from './errors';
import {
  callBankCommand, createNativeBankProvider, getBankStatus, pollAuthorization, submitCallbackUrl,
} from './native';
import {
  checkGateway, clearGatewayConfig, createBankGatewayClient, gatewayConfigKey, normalizeGatewayUrl, pollGatewayAuthorization,
  readGatewayConfig, submitGatewayCallbackUrl, writeGatewayConfig,
} from './gateway';
import { chooseBankProvider } from './select';

const host = globalThis as { __VELLANORDA__?: unknown };
const code = 'k'.repeat(32);

function bridge(answer: (name: string, args: unknown) => unknown) {
  const invoke = vi.fn(async (name: string, args: unknown) => answer(name, args));
  host.__VELLANORDA__ = { invoke };
  return invoke;
}

afterEach(() => {
  delete host.__VELLANORDA__;
  setLanguage('de');
});

describe('texts', () => {
  it('follow the language at the time of use', () => {
    expect(bankStatusLabels.expired).toBe('Freigabe abgelaufen');
    expect(bankDataScopes[0].label).toBe('Kontoliste');
    expect([...bankAccessLimits]).toHaveLength(3);
    setLanguage('en');
    expect(bankStatusLabels.expired).toBe('Consent expired');
    expect(bankDataScopes.map((s) => s.label)).toEqual(['Account list', 'Balances', 'Transactions']);
    expect(bankAccessLimits[1]).toBe('no entering your PIN or TAN in VELLANORDA');
    expect(bankCodeText('no-balance')).toBe('No confirmed balance from the bank – the current balance is unknown.');
  });

  it('show a code without a row as the code itself', () => {
    expect(bankErrorText(new BankError('not-found'))).toBe('not-found');
    expect(bankErrorText(new BankError('rate-limited'))).toBe('Zu viele Abrufe. Bitte später erneut versuchen.');
    expect(bankCodeText('toString')).toBe('toString');
  });
});

describe('native bridge', () => {
  it.each([
    ['a known code', 'rate-limited', (e: unknown) => e instanceof BankError && e.code === 'rate-limited'],
    ['"range"', 'range', (e: unknown) => !(e instanceof BankError) && (e as Error).message === 'range'],
    ['a German sentence', 'Ungültige Instituts-ID.', (e: unknown) => (e as Error).message === 'Ungültige Instituts-ID.'],
    ['an empty rejection', '', (e: unknown) => (e as Error).message === 'Aktion fehlgeschlagen.'],
    ['no value at all', undefined, (e: unknown) => (e as Error).message === 'Aktion fehlgeschlagen.'],
  ])('turns %s into the right error', async (_label, reply, holds) => {
    host.__VELLANORDA__ = { invoke: () => Promise.reject(reply) };
    const error = await callBankCommand('eb_status').catch((e: unknown) => e);
    expect(holds(error)).toBe(true);
  });

  it('says "Action failed." in English for an empty rejection, and not-configured without the bridge', async () => {
    setLanguage('en');
    host.__VELLANORDA__ = { invoke: () => Promise.reject('') };
    await expect(callBankCommand('eb_status')).rejects.toThrow('Action failed.');
    delete host.__VELLANORDA__;
    await expect(callBankCommand('eb_status')).rejects.toMatchObject({ code: 'not-configured' });
  });

  it.each([
    [{ status: 'processing' }, 'waiting'],
    [{ status: 'complete' }, 'waiting'],
    [{ status: 'complete', connectionId: '' }, 'waiting'],
    [{ status: 'cancelled' }, 'cancelled'],
    [{ status: 'failed' }, 'failed'],
  ])('a poll answering %j keeps the state %s', async (reply, state) => {
    bridge(() => reply);
    expect((await pollAuthorization('a1')).status).toBe(state);
  });

  it('polls to completion, swallows poll and callback failures, and maps the provider calls to commands', async () => {
    const invoke = bridge((name) => {
      if (name === 'eb_poll_auth') return { status: 'complete', connectionId: 'c1', accounts: [{ providerAccountId: 'p', name: 'Giro', ibanLast4: '0471', currency: 'EUR', kind: 'checking' }] };
      if (name === 'eb_begin_auth') return { url: 'https://bank.example/x', authorizationId: 'a1', validUntil: '2026-01-01T00:15:00.000Z' };
      if (name === 'eb_get_balances') return [];
      throw 'unexpected';
    });
    expect(await pollAuthorization('a1')).toEqual({ status: 'complete', result: { connectionId: 'c1', consentValidUntil: '', accounts: [expect.objectContaining({ providerAccountId: 'p' })] } });
    const provider = createNativeBankProvider();
    expect(await provider.beginAuthorization({ institutionId: 'DE:X', consentDays: 90, redirectUrl: 'ignored' })).toMatchObject({ state: '', authorizationId: 'a1' });
    expect(invoke).toHaveBeenLastCalledWith('eb_begin_auth', { institutionId: 'DE:X', consentDays: 90 });
    await provider.getBalances('c1', 'p');
    expect(invoke.mock.lastCall?.[1]).toMatchObject({ connectionId: 'c1', providerAccountId: 'p', today: expect.stringMatching(/^\d{4}-\d\d-\d\d$/) });
    expect(await submitCallbackUrl('https://localhost:4341/callback?code=x')).toBe(false);
    host.__VELLANORDA__ = { invoke: () => Promise.reject('Lock-Fehler') };
    expect(await pollAuthorization('a1')).toEqual({ status: 'waiting' });
    await expect(provider.completeAuthorization({ authorizationId: 'a1', state: '', code: null, error: null })).rejects.toMatchObject({ code: 'invalid-state' });
  });

  it('refuses replies of the wrong shape instead of passing them on', async () => {
    bridge(() => ({ transactions: 'garbage', complete: true }));
    await expect(createNativeBankProvider().getTransactions('c', 'p', { from: '2026-01-01', to: '2026-01-02' })).rejects.toMatchObject({ code: 'unavailable' });
  });
});

describe('gateway address and pairing code', () => {
  beforeEach(() => {
    freshStorage();
  });

  it.each([
    ['http://127.0.0.1:4341/', 'http://127.0.0.1:4341'],
    ['  HTTP://LOCALHOST:80//  ', 'HTTP://LOCALHOST:80'],
    ['http://127.0.0.1', 'http://127.0.0.1'],
    ['https://127.0.0.1:4341', null],
    ['http://192.168.0.2:4341', null],
    ['http://127.0.0.1:4341/api', null],
    ['http://127.0.0.1:4', null],
    ['http://127.0.0.1:434112', null],
    ['http://127.0.0.1.evil.example:4341', null],
  ])('%s normalises to %s', (text, expected) => {
    expect(normalizeGatewayUrl(text)).toBe(expected);
  });

  it('refuses a code of 31 characters in writing, reading and the health check', async () => {
    const env = freshStorage();
    const short = ` ${'k'.repeat(31)} `;
    expect(await writeGatewayConfig({ baseUrl: 'http://127.0.0.1:4341', deviceCode: short })).toBe(false);
    expect(await checkGateway('http://127.0.0.1:4341', short, { fetch: vi.fn() })).toEqual({ ok: false, error: 'not-configured' });
    env.storage.setItem(gatewayConfigKey, JSON.stringify({ baseUrl: 'http://127.0.0.1:4341', deviceCode: short }));
    expect(await readGatewayConfig()).toBeNull();
  });

  it('keeps the code in memory only while local sign-in is off, and encrypted while it is on', async () => {
    const env = freshStorage();
    expect(await writeGatewayConfig({ baseUrl: 'http://127.0.0.1:4341/', deviceCode: ` ${code} ` })).toBe(true);
    expect(env.storage.getItem(gatewayConfigKey)).toBe('{"baseUrl":"http://127.0.0.1:4341"}');
    expect(await readGatewayConfig()).toEqual({ baseUrl: 'http://127.0.0.1:4341', deviceCode: code });
    // A new page load (the memory copy is gone): the gateway must be paired again.
    setVaultKey(await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']));
    expect(await readGatewayConfig()).toBeNull();

    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    setVaultKey(key);
    expect(await writeGatewayConfig({ baseUrl: 'http://127.0.0.1:4341', deviceCode: code })).toBe(true);
    const stored = env.storage.getItem(gatewayConfigKey)!;
    expect(stored).not.toContain(code);
    expect(JSON.parse(stored).deviceCode).toMatchObject({ __vnEncrypted: 1 });
    setVaultKey(null); // locked: the memory copy goes with the key
    setVaultKey(key);
    expect(await readGatewayConfig()).toEqual({ baseUrl: 'http://127.0.0.1:4341', deviceCode: code });
    clearGatewayConfig();
    expect(env.storage.getItem(gatewayConfigKey)).toBeNull();
    expect(await readGatewayConfig()).toBeNull();
  });

  it('reads nothing from unreadable storage', async () => {
    freshStorage().storage.setItem(gatewayConfigKey, '{not json');
    expect(await readGatewayConfig()).toBeNull();
  });
});

type Reply = { status: number; body: string } | Error | 'hang';

function fakeFetch(replies: Record<string, Reply>) {
  const seen: { url: string; init: RequestInit }[] = [];
  const run = vi.fn(async (url: string | URL | Request, init: RequestInit = {}) => {
    seen.push({ url: String(url), init });
    const path = String(url).replace(/^http:\/\/[^/]+/, '');
    const reply = replies[`${init.method ?? 'GET'} ${path}`] ?? { status: 404, body: '{"error":"not-found"}' };
    if (reply === 'hang') {
      return new Promise<Response>((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new Error('aborted'))));
    }
    if (reply instanceof Error) throw reply;
    return new Response(reply.body, { status: reply.status });
  }) as unknown as typeof fetch;
  return { run, seen };
}

describe('gateway client', () => {
  const base = 'http://127.0.0.1:4341';

  it.each([
    ['a healthy gateway', { status: 200, body: '{"ok":true}' }, { ok: true, provider: 'enablebanking' }],
    ['ok false', { status: 200, body: '{"ok":false}' }, { ok: false, error: 'unavailable' }],
    ['a gateway without its provider access', { status: 200, body: '{"ok":false,"provider":"enablebanking","configured":false}' }, { ok: false, error: 'needs-setup' }],
    ['a wrong code (401)', { status: 401, body: '' }, { ok: false, error: 'not-configured' }],
    ['a wrong code (403)', { status: 403, body: '' }, { ok: false, error: 'not-configured' }],
    ['a server error', { status: 500, body: 'oops' }, { ok: false, error: 'unavailable' }],
    ['garbage', { status: 200, body: '<html>' }, { ok: false, error: 'unavailable' }],
    ['a gateway that is down', new TypeError('Failed to fetch'), { ok: false, error: 'unavailable' }],
  ])('health check of %s', async (_label, reply, expected) => {
    const { run, seen } = fakeFetch({ 'GET /health': reply as Reply });
    expect(await checkGateway(`${base}/`, ` ${code} `, { fetch: run })).toEqual(expected);
    expect(seen[0].init).toMatchObject({ cache: 'no-store', headers: { Authorization: `Bearer ${code}`, 'Content-Type': 'application/json' } });
  });

  it('counts a slow gateway as unreachable', async () => {
    const { run } = fakeFetch({ 'GET /health': 'hang', 'GET /institutions?q=': 'hang' });
    expect(await checkGateway(base, code, { fetch: run, timeouts: { quickMs: 20 } })).toEqual({ ok: false, error: 'unavailable' });
    await expect(createBankGatewayClient(base, code, { fetch: run, timeouts: { requestMs: 20 } }).listInstitutions()).rejects.toMatchObject({ code: 'unavailable' });
  });

  it.each([
    ['a known code at 400', 400, '{"error":"expired"}', 'expired'],
    ['an unknown code at 401', 401, '{"error":"range"}', 'not-configured'],
    ['an unknown code at 500', 500, '{"error":"range"}', 'unavailable'],
    ['garbage at 502', 502, 'Bad gateway', 'unavailable'],
  ])('an error reply with %s gives %s', async (_label, status, body, expected) => {
    const { run } = fakeFetch({ 'GET /connections/c1': { status, body } });
    await expect(createBankGatewayClient(base, code, { fetch: run }).getConnectionStatus('c1')).rejects.toMatchObject({ code: expected });
  });

  it('encodes the search text and every id in paths, but not the dates', async () => {
    const { run, seen } = fakeFetch({});
    const client = createBankGatewayClient(base, code, { fetch: run });
    await client.listInstitutions('Sparkasse Köln&Bonn').catch(() => {});
    await client.getTransactions('c/1?', 'acc #1', { from: '2026-01-01', to: '2026-01-31' }).catch(() => {});
    await client.revokeConnection('../health').catch(() => {});
    expect(seen.map((s) => `${s.init.method} ${s.url.slice(base.length)}`)).toEqual([
      'GET /institutions?q=Sparkasse%20K%C3%B6ln%26Bonn',
      'GET /connections/c%2F1%3F/accounts/acc%20%231/transactions?from=2026-01-01&to=2026-01-31',
      'DELETE /connections/..%2Fhealth',
    ]);
  });

  it('asks the gateway to open the browser only for the system browser, and maps the authorisation outcome', async () => {
    const { run, seen } = fakeFetch({
      'POST /authorizations': { status: 200, body: '{"url":"https://bank.example","authorizationId":"a 1","validUntil":"2026-01-01T00:15:00.000Z"}' },
      'GET /authorizations/a%201': { status: 200, body: '{"status":"cancelled"}' },
      'GET /authorizations/gone': { status: 404, body: '' },
      'POST /authorizations/callback-url': { status: 400, body: '{"error":"Ungültige URL."}' },
    });
    const client = createBankGatewayClient(base, code, { fetch: run });
    expect(await client.beginAuthorization({ institutionId: 'DE:X', consentDays: 90, redirectUrl: 'open-system-browser' })).toMatchObject({ state: '', authorizationId: 'a 1' });
    expect(JSON.parse(String(seen[0].init.body))).toEqual({ institutionId: 'DE:X', consentDays: 90, openBrowser: true });
    await client.beginAuthorization({ institutionId: 'DE:X', consentDays: 30, redirectUrl: 'https://x' });
    expect(JSON.parse(String(seen[1].init.body))).toEqual({ institutionId: 'DE:X', consentDays: 30 });
    await expect(client.completeAuthorization({ authorizationId: 'a 1', state: '', code: null, error: null })).rejects.toMatchObject({ code: 'cancelled' });
    expect(await pollGatewayAuthorization(base, code, 'a 1', { fetch: run })).toEqual({ status: 'cancelled' });
    expect(await pollGatewayAuthorization(base, code, 'gone', { fetch: run })).toEqual({ status: 'failed' });
    expect(await pollGatewayAuthorization(base, code, 'x', { fetch: fakeFetch({ 'GET /authorizations/x': new TypeError('down') }).run })).toEqual({ status: 'waiting' });
    expect(await submitGatewayCallbackUrl(base, code, 'nonsense', { fetch: run })).toBe(false);
  });
});

describe('choosing the implementation', () => {
  beforeEach(() => {
    freshStorage();
  });

  it('uses the native commands only when they are set up, and never the gateway beside them', async () => {
    await writeGatewayConfig({ baseUrl: 'http://127.0.0.1:4341', deviceCode: code });
    bridge(() => ({ configured: false }));
    expect(await chooseBankProvider()).toBeNull();
    bridge(() => ({ configured: true, appIdMasked: 'abc', redirectUrl: '', stagedPemName: null }));
    expect((await chooseBankProvider())?.label).toBe('Enable Banking (direkt in VELLANORDA integriert)');
    expect((await getBankStatus()).redirectUrl).toBe('https://localhost:4341/callback');
    host.__VELLANORDA__ = { invoke: () => Promise.reject('kaputt') };
    expect(await chooseBankProvider()).toBeNull();
    delete host.__VELLANORDA__;
    expect((await chooseBankProvider())?.label).toBe('Enable Banking (über das lokale Bank-Gateway)');
  });
});
