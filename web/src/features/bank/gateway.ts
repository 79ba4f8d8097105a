// The bank of the web edition: HTTP to the local bank gateway on the loopback address.
import { currentVaultKey, onForget, storageEnvironment } from '@/lib/store';
import { decryptJson, encryptJson, isVaultEnvelope } from '@/lib/vault';
import { BankError, isBankErrorCode } from './errors';
import { pollStateOf, replies, type BankProvider, type PollState } from './provider';

export const defaultGatewayUrl = 'http://127.0.0.1:4341';
export const gatewayConfigKey = 'vellanorda-bank-gateway-v1';
export const minDeviceCodeLength = 32;

export interface GatewayConfig {
  baseUrl: string;
  deviceCode: string;
}

/** How long a request may take before the gateway counts as unreachable. */
export interface GatewayTimeouts {
  /** Health check and authorisation polls. */
  quickMs: number;
  /** Everything else (a transactions request may page through the provider). */
  requestMs: number;
}

export const defaultGatewayTimeouts: GatewayTimeouts = { quickMs: 8_000, requestMs: 180_000 };

export interface GatewayOptions {
  timeouts?: Partial<GatewayTimeouts>;
  fetch?: typeof fetch;
}

const LOOPBACK = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{2,5})?$/i;

/** The gateway address trimmed and without trailing slashes, or null unless it is plain-http loopback. */
export function normalizeGatewayUrl(text: string): string | null {
  const trimmed = String(text ?? '').trim().replace(/\/+$/, '');
  return LOOPBACK.test(trimmed) ? trimmed : null;
}

// The pairing code is a secret: in memory for the running page, and in storage only encrypted
// with the local vault key while local sign-in is on.
let memoryCode: { baseUrl: string; deviceCode: string } | null = null;
onForget(() => {
  memoryCode = null;
});

function storage(): Storage | null {
  return storageEnvironment().storage;
}

function readStored(): { baseUrl?: unknown; deviceCode?: unknown } | null {
  try {
    const text = storage()?.getItem(gatewayConfigKey);
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The stored configuration, or null when nothing usable is stored (or the code is not at hand). */
export async function readGatewayConfig(): Promise<GatewayConfig | null> {
  const stored = readStored();
  if (!stored) return null;
  const baseUrl = normalizeGatewayUrl(typeof stored.baseUrl === 'string' ? stored.baseUrl : defaultGatewayUrl);
  if (!baseUrl) return null;
  let code: string | null = memoryCode?.baseUrl === baseUrl ? memoryCode.deviceCode : null;
  if (code === null && typeof stored.deviceCode === 'string') code = stored.deviceCode;
  if (code === null && isVaultEnvelope(stored.deviceCode)) {
    const key = currentVaultKey();
    if (key) {
      try {
        const clear = await decryptJson<unknown>(key, stored.deviceCode);
        if (typeof clear === 'string') code = clear;
      } catch {
        code = null;
      }
    }
  }
  const deviceCode = code?.trim() ?? '';
  if (deviceCode.length < minDeviceCodeLength) return null;
  memoryCode = { baseUrl, deviceCode };
  return { baseUrl, deviceCode };
}

/** Stores the configuration; false when the address or code is refused or storage fails. */
export async function writeGatewayConfig(config: GatewayConfig): Promise<boolean> {
  const baseUrl = normalizeGatewayUrl(config.baseUrl);
  const deviceCode = String(config.deviceCode ?? '').trim();
  if (!baseUrl || deviceCode.length < minDeviceCodeLength) return false;
  try {
    const s = storage();
    if (!s) return false;
    // The data key is at hand exactly while local sign-in is on and unlocked.
    const key = currentVaultKey();
    const record: Record<string, unknown> = { baseUrl };
    if (key) record.deviceCode = await encryptJson(key, deviceCode);
    s.setItem(gatewayConfigKey, JSON.stringify(record));
  } catch {
    return false;
  }
  memoryCode = { baseUrl, deviceCode };
  return true;
}

export function clearGatewayConfig(): void {
  memoryCode = null;
  try {
    storage()?.removeItem(gatewayConfigKey);
  } catch {
    /* blocked storage: nothing stored either */
  }
}

interface Answer {
  status: number;
  ok: boolean;
  body: unknown;
}

class NetworkFailure extends Error {}

async function request(
  options: GatewayOptions,
  timeoutMs: number,
  baseUrl: string,
  code: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<Answer> {
  const run = options.fetch ?? globalThis.fetch;
  let response: Response;
  let text: string;
  try {
    response = await run(baseUrl + path, {
      method,
      headers: { Authorization: `Bearer ${code}`, 'Content-Type': 'application/json' },
      cache: 'no-store',
      redirect: 'error',
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    text = await response.text();
  } catch {
    throw new NetworkFailure();
  }
  let parsed: unknown;
  try {
    parsed = text === '' ? null : JSON.parse(text);
  } catch {
    parsed = null;
  }
  return { status: response.status, ok: response.ok, body: parsed };
}

function timeouts(options: GatewayOptions): GatewayTimeouts {
  return { ...defaultGatewayTimeouts, ...options.timeouts };
}

/**
 * `not-configured`: the pairing code is refused; `needs-setup`: the gateway answers but has no
 * provider access (application id and key) yet; `unavailable`: anything else.
 */
export type GatewayHealth = { ok: true; provider: string } | { ok: false; error: 'not-configured' | 'needs-setup' | 'unavailable' };

export async function checkGateway(address: string, code: string, options: GatewayOptions = {}): Promise<GatewayHealth> {
  const baseUrl = normalizeGatewayUrl(address);
  const deviceCode = String(code ?? '').trim();
  if (!baseUrl || deviceCode.length < minDeviceCodeLength) return { ok: false, error: 'not-configured' };
  try {
    const answer = await request(options, timeouts(options).quickMs, baseUrl, deviceCode, 'GET', '/health');
    if (answer.status === 401 || answer.status === 403) return { ok: false, error: 'not-configured' };
    const body = answer.body as { ok?: unknown; provider?: unknown; configured?: unknown } | null;
    if (answer.ok && body && typeof body === 'object') {
      if (body.ok === true) return { ok: true, provider: typeof body.provider === 'string' ? body.provider : 'enablebanking' };
      if (body.configured === false) return { ok: false, error: 'needs-setup' };
    }
  } catch {
    /* network failure */
  }
  return { ok: false, error: 'unavailable' };
}

/** Never throws: network failures and unknown answers keep the caller waiting; 404 ends it. */
export async function pollGatewayAuthorization(address: string, code: string, authorizationId: string, options: GatewayOptions = {}): Promise<PollState> {
  const baseUrl = normalizeGatewayUrl(address);
  if (!baseUrl) return { status: 'waiting' };
  try {
    const answer = await request(options, timeouts(options).quickMs, baseUrl, code.trim(), 'GET', `/authorizations/${encodeURIComponent(authorizationId)}`);
    if (answer.ok) return pollStateOf(answer.body);
    if (answer.status === 404) return { status: 'failed' };
  } catch {
    /* network failure */
  }
  return { status: 'waiting' };
}

/** True when the gateway took the pasted return address; never throws. */
export async function submitGatewayCallbackUrl(address: string, code: string, callbackUrl: string, options: GatewayOptions = {}): Promise<boolean> {
  const baseUrl = normalizeGatewayUrl(address);
  if (!baseUrl) return false;
  try {
    const answer = await request(options, timeouts(options).requestMs, baseUrl, code.trim(), 'POST', '/authorizations/callback-url', { callbackUrl });
    return answer.ok;
  } catch {
    return false;
  }
}

export type BankGatewayClient = BankProvider;

export function createBankGatewayClient(address: string, code: string, options: GatewayOptions = {}): BankGatewayClient {
  const baseUrl = normalizeGatewayUrl(address) ?? defaultGatewayUrl;
  const deviceCode = String(code ?? '').trim();
  const limits = timeouts(options);
  const id = encodeURIComponent;

  async function call(method: string, path: string, body?: unknown, quick = false): Promise<unknown> {
    let answer: Answer;
    try {
      answer = await request(options, quick ? limits.quickMs : limits.requestMs, baseUrl, deviceCode, method, path, body);
    } catch {
      throw new BankError('unavailable');
    }
    if (!answer.ok) {
      const error = (answer.body as { error?: unknown } | null)?.error;
      if (isBankErrorCode(error)) throw new BankError(error);
      throw new BankError(answer.status === 401 ? 'not-configured' : 'unavailable');
    }
    return answer.body;
  }

  return {
    id: 'enablebanking',
    get label() { return 'Enable Banking (über das lokale Bank-Gateway)'; },
    sandbox: false,
    async listInstitutions(query = '') {
      return replies.institutions(await call('GET', `/institutions?q=${id(query)}`));
    },
    async beginAuthorization({ institutionId, consentDays, redirectUrl }) {
      const body: Record<string, unknown> = { institutionId, consentDays };
      if (redirectUrl === 'open-system-browser') body.openBrowser = true;
      const start = replies.start(await call('POST', '/authorizations', body));
      return { ...start, state: '' };
    },
    async completeAuthorization({ authorizationId }) {
      const reply = (await call('GET', `/authorizations/${id(authorizationId)}`, undefined, true)) as Record<string, unknown> | null;
      const status = reply && typeof reply === 'object' ? reply.status : undefined;
      if (status === 'cancelled') throw new BankError('cancelled');
      if (status === 'failed') throw new BankError('unavailable');
      const poll = pollStateOf(reply);
      if (poll.status !== 'complete') throw new BankError('invalid-state');
      return poll.result;
    },
    async listAccounts(connectionId) {
      return replies.accounts(await call('GET', `/connections/${id(connectionId)}/accounts`));
    },
    async getBalances(connectionId, providerAccountId) {
      return replies.balances(await call('GET', `/connections/${id(connectionId)}/accounts/${id(providerAccountId)}/balances`));
    },
    async getTransactions(connectionId, providerAccountId, { from, to }) {
      return replies.page(
        await call('GET', `/connections/${id(connectionId)}/accounts/${id(providerAccountId)}/transactions?from=${from}&to=${to}`),
      );
    },
    async refreshConnection(connectionId) {
      return replies.state(await call('GET', `/connections/${id(connectionId)}`, undefined, true));
    },
    async getConnectionStatus(connectionId) {
      return replies.state(await call('GET', `/connections/${id(connectionId)}`, undefined, true));
    },
    async revokeConnection(connectionId) {
      await call('DELETE', `/connections/${id(connectionId)}`);
    },
  };
}
