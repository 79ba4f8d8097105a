// The stored sign-in configuration (web storage), read defensively and normalised.

export const authConfigKey = 'vellanorda-auth-v1';
export const autoLockChoices = [0, 5, 15, 30] as const;
export type AutoLockMinutes = (typeof autoLockChoices)[number];

export interface KeyWrap {
  salt: string;
  iv: string;
  wrappedKey: string;
  iterations: number;
}

export interface VaultSentinel {
  iv: string;
  ciphertext: string;
}

export interface AuthConfig {
  version: 1;
  enabled: boolean;
  displayName: string;
  autoLockMinutes: AutoLockMinutes;
  passphraseWrap: KeyWrap;
  recoveryWrap: KeyWrap;
  sentinel: VaultSentinel;
  createdAt: string;
  updatedAt: string;
  failedAttempts: number;
  lockedUntil: number | null;
}

export function normaliseAutoLock(value: unknown): AutoLockMinutes {
  return (autoLockChoices as readonly unknown[]).includes(value) ? (value as AutoLockMinutes) : 15;
}

function defaultStorage(): Storage | null {
  try {
    return (globalThis as { localStorage?: Storage }).localStorage ?? null;
  } catch {
    return null;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readWrap(value: unknown): KeyWrap | null {
  if (!isRecord(value)) return null;
  const { salt, iv, wrappedKey, iterations } = value;
  if (typeof salt !== 'string' || typeof iv !== 'string' || typeof wrappedKey !== 'string') return null;
  if (typeof iterations !== 'number' || !Number.isFinite(iterations) || iterations < 1 || iterations > 10_000_000) return null;
  return { salt, iv, wrappedKey, iterations };
}

/** Parses a stored configuration; null when it is not a usable one. */
export function normaliseAuthConfig(value: unknown, now: string = new Date().toISOString()): AuthConfig | null {
  if (!isRecord(value) || value.version !== 1 || typeof value.enabled !== 'boolean') return null;
  const passphraseWrap = readWrap(value.passphraseWrap);
  const recoveryWrap = readWrap(value.recoveryWrap);
  const sentinel = value.sentinel;
  if (!passphraseWrap || !recoveryWrap || !isRecord(sentinel)) return null;
  if (typeof sentinel.iv !== 'string' || typeof sentinel.ciphertext !== 'string') return null;
  const failed = value.failedAttempts;
  const lockedUntil = value.lockedUntil;
  return {
    version: 1,
    enabled: value.enabled,
    displayName: typeof value.displayName === 'string' ? value.displayName.slice(0, 64) : '',
    autoLockMinutes: normaliseAutoLock(value.autoLockMinutes),
    passphraseWrap,
    recoveryWrap,
    sentinel: { iv: sentinel.iv, ciphertext: sentinel.ciphertext },
    createdAt: typeof value.createdAt === 'string' ? value.createdAt : now,
    updatedAt: typeof value.updatedAt === 'string' ? value.updatedAt : now,
    failedAttempts: typeof failed === 'number' && Number.isFinite(failed) && failed >= 0 ? Math.floor(failed) : 0,
    lockedUntil: typeof lockedUntil === 'number' && Number.isFinite(lockedUntil) ? lockedUntil : null,
  };
}

export function readAuthConfig(storage: Storage | null = defaultStorage()): AuthConfig | null {
  if (!storage) return null;
  let text: string | null;
  try {
    text = storage.getItem(authConfigKey);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    return normaliseAuthConfig(JSON.parse(text));
  } catch {
    return null;
  }
}

/** Stores the configuration; raises when web storage refuses it, so callers never believe a lost write. */
export function writeAuthConfig(config: AuthConfig, storage: Storage | null = defaultStorage()): void {
  if (!storage) throw new Error('Web storage is not available');
  storage.setItem(authConfigKey, JSON.stringify(config));
}

export function clearAuthConfig(storage: Storage | null = defaultStorage()): void {
  try {
    storage?.removeItem(authConfigKey);
  } catch {
    /* blocked storage: nothing stored to remove */
  }
}

/** True when local sign-in is switched on in the stored configuration. */
export function authEnabled(storage: Storage | null = defaultStorage()): boolean {
  return readAuthConfig(storage)?.enabled === true;
}
