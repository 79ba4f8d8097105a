// The local vault: a random AES-256-GCM data key, stored only wrapped by keys derived from the
// password and from the recovery code; a sentinel proves that an unwrapped key is the right one.
import { base64ToBytes, bytesToBase64, constantTimeEqual, utf8Decode, utf8Encode } from './bytes';
import { VaultCryptoError, vaultMessages } from './errors';
import { normaliseAutoLock, type AuthConfig, type KeyWrap, type VaultSentinel } from './config';

export const defaultKdfIterations = 600_000;
export const minPassphraseLength = 10;
export const recoveryAlphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const recoverySymbols = 32;
const minRecoverySymbols = 16;
/** Fixed check text encrypted as the sentinel; changing it voids every existing configuration. */
const sentinelText = 'VELLANORDA-VAULT-SENTINEL-V1';

export interface VaultEnvelope {
  __vnEncrypted: 1;
  iv: string;
  ciphertext: string;
}

export interface VaultSetupResult {
  config: AuthConfig;
  dek: CryptoKey;
  recoveryCode: string;
}

export type UnlockResult =
  | { ok: true; dek: CryptoKey; config: AuthConfig }
  | { ok: false; reason: 'locked_out' | 'invalid_secret'; remainingMs: number; failedAttempts: number; config: AuthConfig };

export function cryptoAvailable(): boolean {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return !!c && typeof c.getRandomValues === 'function' && !!c.subtle && typeof c.subtle.importKey === 'function';
}

function subtle(): SubtleCrypto {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (!c?.subtle || typeof c.subtle.importKey !== 'function') throw new VaultCryptoError(vaultMessages.noSubtle());
  return c.subtle;
}

export function randomBytes(length: number): Uint8Array<ArrayBuffer> {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (!c || typeof c.getRandomValues !== 'function') throw new VaultCryptoError(vaultMessages.noRandom());
  return c.getRandomValues(new Uint8Array(length));
}

/** Length in characters (code points), as the minimum password length counts it. */
export function charLength(text: string): number {
  return Array.from(text).length;
}

async function deriveWrappingKey(secret: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<CryptoKey> {
  const s = subtle();
  const base = await s.importKey('raw', utf8Encode(secret), 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['wrapKey', 'unwrapKey'],
  );
}

async function wrapDataKey(dek: CryptoKey, secret: string, iterations: number): Promise<KeyWrap> {
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const kek = await deriveWrappingKey(secret, salt, iterations);
  const wrapped = new Uint8Array(await subtle().wrapKey('raw', dek, kek, { name: 'AES-GCM', iv }));
  return { salt: bytesToBase64(salt), iv: bytesToBase64(iv), wrappedKey: bytesToBase64(wrapped), iterations };
}

async function unwrapDataKey(wrap: KeyWrap, secret: string, exportable: boolean): Promise<CryptoKey> {
  const kek = await deriveWrappingKey(secret, base64ToBytes(wrap.salt), wrap.iterations);
  return subtle().unwrapKey(
    'raw',
    base64ToBytes(wrap.wrappedKey),
    kek,
    { name: 'AES-GCM', iv: base64ToBytes(wrap.iv) },
    { name: 'AES-GCM', length: 256 },
    exportable,
    ['encrypt', 'decrypt'],
  );
}

async function makeSentinel(dek: CryptoKey): Promise<VaultSentinel> {
  const iv = randomBytes(12);
  const ciphertext = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, dek, utf8Encode(sentinelText)));
  return { iv: bytesToBase64(iv), ciphertext: bytesToBase64(ciphertext) };
}

/** True when the key decrypts the sentinel to the check text; any failure counts as a wrong key. */
async function sentinelMatches(dek: CryptoKey, sentinel: VaultSentinel): Promise<boolean> {
  try {
    const plain = new Uint8Array(await subtle().decrypt(
      { name: 'AES-GCM', iv: base64ToBytes(sentinel.iv) }, dek, base64ToBytes(sentinel.ciphertext)));
    return constantTimeEqual(plain, utf8Encode(sentinelText));
  } catch {
    return false;
  }
}

/** Unwraps and checks the sentinel; null for a wrong secret or damaged data. */
async function openWrap(config: AuthConfig, wrap: KeyWrap, secret: string, exportable: boolean): Promise<CryptoKey | null> {
  try {
    const dek = await unwrapDataKey(wrap, secret, exportable);
    return (await sentinelMatches(dek, config.sentinel)) ? dek : null;
  } catch (error) {
    if (error instanceof VaultCryptoError) throw error;
    return null;
  }
}

export function makeRecoveryCode(): string {
  const bytes = randomBytes(recoverySymbols);
  let symbols = '';
  for (const byte of bytes) symbols += recoveryAlphabet[byte & 31];
  return symbols.match(/.{4}/g)!.join('-');
}

export function normaliseRecoveryCode(code: string): string {
  return code.replace(/[\s-]+/g, '').toUpperCase();
}

function nowIso(): string {
  return new Date().toISOString();
}

export async function setupVault(options: {
  passphrase: string;
  displayName?: string;
  autoLockMinutes?: number;
  iterations?: number;
}): Promise<VaultSetupResult> {
  if (charLength(options.passphrase) < minPassphraseLength) throw new VaultCryptoError(vaultMessages.shortPassphrase());
  const iterations = options.iterations ?? defaultKdfIterations;
  const recoveryCode = makeRecoveryCode();
  const exportableDek = await subtle().generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt']);
  const [passphraseWrap, recoveryWrap, sentinel] = await Promise.all([
    wrapDataKey(exportableDek, options.passphrase, iterations),
    wrapDataKey(exportableDek, normaliseRecoveryCode(recoveryCode), iterations),
    makeSentinel(exportableDek),
  ]);
  const dek = await unwrapDataKey(passphraseWrap, options.passphrase, false);
  const now = nowIso();
  const config: AuthConfig = {
    version: 1,
    enabled: true,
    displayName: (options.displayName ?? '').trim().slice(0, 64),
    autoLockMinutes: normaliseAutoLock(options.autoLockMinutes),
    passphraseWrap,
    recoveryWrap,
    sentinel,
    createdAt: now,
    updatedAt: now,
    failedAttempts: 0,
    lockedUntil: null,
  };
  return { config, dek, recoveryCode };
}

/** Milliseconds of lock-out after the n-th failed attempt in a row. */
export function lockoutDelayMs(failedAttempts: number): number {
  if (failedAttempts <= 2) return 0;
  if (failedAttempts === 3) return 5_000;
  if (failedAttempts === 4) return 15_000;
  if (failedAttempts === 5) return 30_000;
  if (failedAttempts === 6) return 60_000;
  return 300_000;
}

export function lockoutRemainingMs(config: AuthConfig, now: number): number {
  if (config.lockedUntil === null) return 0;
  return Math.max(0, config.lockedUntil - now);
}

export async function unlockVault(config: AuthConfig, passphrase: string, now: number = Date.now()): Promise<UnlockResult> {
  const remaining = lockoutRemainingMs(config, now);
  if (remaining > 0) {
    return { ok: false, reason: 'locked_out', remainingMs: remaining, failedAttempts: config.failedAttempts, config };
  }
  const dek = await openWrap(config, config.passphraseWrap, passphrase, false);
  if (dek) return { ok: true, dek, config: { ...config, failedAttempts: 0, lockedUntil: null } };
  const failedAttempts = config.failedAttempts + 1;
  const delay = lockoutDelayMs(failedAttempts);
  return {
    ok: false,
    reason: 'invalid_secret',
    remainingMs: delay,
    failedAttempts,
    config: { ...config, failedAttempts, lockedUntil: delay > 0 ? now + delay : null },
  };
}

export async function changePassphrase(
  config: AuthConfig, current: string, next: string, iterations?: number,
): Promise<{ config: AuthConfig; dek: CryptoKey }> {
  if (charLength(next) < minPassphraseLength) throw new VaultCryptoError(vaultMessages.shortNewPassphrase());
  const exportableDek = await openWrap(config, config.passphraseWrap, current, true);
  if (!exportableDek) throw new VaultCryptoError(vaultMessages.wrongCurrent());
  const count = iterations ?? Math.max(config.passphraseWrap.iterations, defaultKdfIterations);
  const passphraseWrap = await wrapDataKey(exportableDek, next, count);
  const dek = await unwrapDataKey(passphraseWrap, next, false);
  return { config: { ...config, passphraseWrap, updatedAt: nowIso(), failedAttempts: 0, lockedUntil: null }, dek };
}

export async function resetWithRecoveryCode(
  config: AuthConfig, code: string, next: string, iterations?: number,
): Promise<{ config: AuthConfig; dek: CryptoKey; newRecoveryCode: string }> {
  if (charLength(next) < minPassphraseLength) throw new VaultCryptoError(vaultMessages.shortNewPassphrase());
  const normalised = normaliseRecoveryCode(code);
  if (normalised.length < minRecoverySymbols) throw new VaultCryptoError(vaultMessages.shortRecovery());
  const exportableDek = await openWrap(config, config.recoveryWrap, normalised, true);
  if (!exportableDek) throw new VaultCryptoError(vaultMessages.wrongRecovery());
  const count = iterations ?? Math.max(config.passphraseWrap.iterations, defaultKdfIterations);
  const newRecoveryCode = makeRecoveryCode();
  const [passphraseWrap, recoveryWrap] = await Promise.all([
    wrapDataKey(exportableDek, next, count),
    wrapDataKey(exportableDek, normaliseRecoveryCode(newRecoveryCode), count),
  ]);
  const dek = await unwrapDataKey(passphraseWrap, next, false);
  return {
    config: { ...config, passphraseWrap, recoveryWrap, updatedAt: nowIso(), failedAttempts: 0, lockedUntil: null },
    dek,
    newRecoveryCode,
  };
}

export function isVaultEnvelope(value: unknown): value is VaultEnvelope {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return v.__vnEncrypted === 1 && typeof v.iv === 'string' && v.iv !== '' && typeof v.ciphertext === 'string' && v.ciphertext !== '';
}

/** Encrypts the value's JSON text under the key, with a new IV every time. */
export async function encryptJson(key: CryptoKey, value: unknown): Promise<VaultEnvelope> {
  const text = JSON.stringify(value);
  if (text === undefined) throw new TypeError('Value has no JSON form');
  return encryptJsonBytes(key, utf8Encode(text));
}

/** `encryptJson` for a value whose JSON text the caller has already written as UTF-8 bytes. */
export async function encryptJsonBytes(key: CryptoKey, json: Uint8Array<ArrayBuffer>): Promise<VaultEnvelope> {
  const iv = randomBytes(12);
  const ciphertext = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, json));
  return { __vnEncrypted: 1, iv: bytesToBase64(iv), ciphertext: bytesToBase64(ciphertext) };
}

/** Decrypts an envelope and parses its JSON; any failure is one VaultCryptoError, never a partial value. */
export async function decryptJson<T = unknown>(key: CryptoKey, envelope: unknown): Promise<T> {
  const s = subtle();
  try {
    if (!isVaultEnvelope(envelope)) throw new Error('not an envelope');
    const iv = base64ToBytes(envelope.iv);
    if (iv.length !== 12) throw new Error('bad iv');
    const plain = await s.decrypt({ name: 'AES-GCM', iv }, key, base64ToBytes(envelope.ciphertext));
    return JSON.parse(utf8Decode(plain)) as T;
  } catch {
    throw new VaultCryptoError(vaultMessages.decrypt());
  }
}
