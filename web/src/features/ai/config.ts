// The AI gateway's address and access code, and this device's id. The address is stored in clear;
// the access code only sealed with the vault key while local sign-in is on, else in memory only.
import type { VaultEnvelope } from '@/lib/vault';
import { storageEnvironment, storedSecret } from '@/lib/store';
import { newId } from '@/lib/ids';

export const aiGatewayStorageKey = 'vellanorda-ai-gateway';
export const aiDeviceStorageKey = 'vellanorda-ai-device';
export const defaultAiGatewayUrl = 'http://127.0.0.1:4340';

export interface AiGatewayConfig {
  url: string;
  code: string;
}

/** The stored record: the address, and the access code only as an envelope. */
interface StoredRecord {
  url: string;
  code?: VaultEnvelope;
}

function storage(): Storage | null {
  return storageEnvironment().storage;
}

/** The stored record's fields; `unusable` when web storage cannot be read at all. */
function readRecord(): { unusable: true } | { unusable: false; record: Record<string, unknown> | null } {
  const s = storage();
  if (!s) return { unusable: true };
  let text: string | null;
  try {
    text = s.getItem(aiGatewayStorageKey);
  } catch {
    return { unusable: true };
  }
  if (text === null) return { unusable: false, record: null };
  try {
    const parsed: unknown = JSON.parse(text);
    return { unusable: false, record: parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null };
  } catch {
    return { unusable: false, record: null };
  }
}

function writeRecord(record: StoredRecord | null): void {
  const s = storage();
  if (!s) throw new Error('no storage');
  if (record === null) s.removeItem(aiGatewayStorageKey);
  else s.setItem(aiGatewayStorageKey, JSON.stringify(record));
}

const accessCode = storedSecret({
  read() {
    const read = readRecord();
    return read.unusable ? null : read.record?.code;
  },
  write(sealed) {
    const read = readRecord();
    if (read.unusable) throw new Error('no storage');
    const url = read.record?.url;
    if (typeof url !== 'string') return;
    writeRecord(sealed ? { url, code: sealed } : { url });
  },
});

/** The address while web storage is blocked (the choice then holds for the running page only). */
let memoryUrl: string | null = null;

function trimUrl(url: string): string {
  return url.trim().replace(/\/+$/, '');
}

/**
 * A code stored in clear (never written by this client) is taken into memory and removed from the
 * record; `accessCode.set` stores it sealed again when the vault is unlocked.
 */
function takeClearCode(record: Record<string, unknown>): string | null {
  const code = record.code;
  if (typeof code !== 'string') return null;
  const trimmed = code.trim();
  if (typeof record.url === 'string') {
    try {
      writeRecord({ url: record.url });
    } catch {
      /* the code stays in memory only */
    }
  }
  if (trimmed) void accessCode.set(trimmed);
  return trimmed || null;
}

/** The stored address (or, with blocked storage, the one of this page), without the access code. */
export function readAiGatewayUrl(): string | null {
  const read = readRecord();
  if (read.unusable) return memoryUrl;
  const url = read.record?.url;
  return typeof url === 'string' ? url : null;
}

function configFrom(url: string | null, code: string | null): AiGatewayConfig | null {
  if (!url || !code) return null;
  return { url, code };
}

/** The configuration when this page holds the access code; null when missing, unreadable or locked away. */
export function readAiGatewayConfig(): AiGatewayConfig | null {
  const read = readRecord();
  if (!read.unusable && read.record) {
    const clear = takeClearCode(read.record);
    if (clear) return configFrom(readAiGatewayUrl(), clear);
  }
  return configFrom(readAiGatewayUrl(), accessCode.current());
}

/** Like `readAiGatewayConfig`, after decrypting a sealed access code with the vault key this page holds. */
export async function loadAiGatewayConfig(): Promise<AiGatewayConfig | null> {
  const direct = readAiGatewayConfig();
  if (direct) return direct;
  const url = readAiGatewayUrl();
  if (url === null) return null;
  return configFrom(url, await accessCode.load());
}

/**
 * Stores the address without trailing slashes and holds the trimmed code (sealed in storage while
 * sign-in is on); null removes both. Storage failures are ignored: the choice then holds for this page.
 */
export async function saveAiGatewayConfig(config: AiGatewayConfig | null): Promise<void> {
  if (config === null) {
    memoryUrl = null;
    await accessCode.set(null);
    try {
      writeRecord(null);
    } catch {
      /* nothing stored */
    }
    return;
  }
  const url = trimUrl(config.url);
  const code = config.code.trim();
  memoryUrl = url;
  try {
    writeRecord({ url });
  } catch {
    /* the address holds for this page only */
  }
  await accessCode.set(code || null);
}

const deviceIdPattern = /^[0-9a-f]{16}$/;

/** This device's id for the gateway, created on first use; "unbekannt" when storage fails. */
export function aiDeviceId(): string {
  const s = storage();
  try {
    if (!s) return 'unbekannt';
    const stored = s.getItem(aiDeviceStorageKey);
    if (stored !== null && deviceIdPattern.test(stored)) return stored;
    const created = newId().replace(/-/g, '').slice(0, 16);
    s.setItem(aiDeviceStorageKey, created);
    return created;
  } catch {
    return 'unbekannt';
  }
}
