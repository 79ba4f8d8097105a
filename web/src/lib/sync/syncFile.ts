// The device sync file: the plan encrypted with a password of its own (PBKDF2-SHA-256 and
// AES-256-GCM), with a SHA-256 over the file's fields that finds damage before decryption is tried.
// The same text is the encrypted backup and the bundle of the cloud synchronisation.
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { canonicalJson, sha256Hex } from '@/lib/backup/canonical';
import { validatePlan } from '@/lib/store/validate';
import { planJsonBytes } from '@/lib/store/planJson';
import {
  base64ToBytes, bytesToBase64, charLength, constantTimeEqual, cryptoAvailable, defaultKdfIterations, minPassphraseLength,
} from '@/lib/vault';
import { utf8Decode, utf8Encode } from '@/lib/vault/bytes';

export const syncFormat = 'vellanorda-e2e-sync';
export const syncFormatVersion = 1;
const kdfName = 'PBKDF2-SHA256';
const cipherName = 'AES-256-GCM';
export const maxSyncIterations = 10_000_000;
/** Larger files are refused before they are read: the largest plan the schema allows stays well below. */
export const maxSyncFileBytes = 32 * 1024 * 1024;

/** A sync file that cannot be written or read; the message is the user text. */
export class E2ESyncError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'E2ESyncError';
  }
}

export const syncMessages = {
  noCrypto: () => tr('Die Verschlüsselung (crypto.subtle) ist in dieser Umgebung nicht verfügbar.', 'Encryption (crypto.subtle) is not available in this environment.'),
  shortPassword: () => tr('Das Sync-Passwort muss mindestens 10 Zeichen lang sein.', 'The sync password must be at least 10 characters long.'),
  tooLarge: () => tr('Die Sync-Datei ist zu groß (maximal 32 MB).', 'The sync file is too large (at most 32 MB).'),
  notJson: () => tr('Die ausgewählte Datei ist keine gültige VELLANORDA-Sync-Datei (.vnsync).', 'The chosen file is not a valid VELLANORDA sync file (.vnsync).'),
  notObject: () => tr('Ungültiges Format der Sync-Datei.', 'Invalid sync file format.'),
  foreign: () => tr(
    'Unbekanntes Dateiformat. Bitte wähle eine verschlüsselte .vnsync-Datei aus VELLANORDA.',
    'Unknown file format. Please choose an encrypted .vnsync file from VELLANORDA.',
  ),
  newer: () => tr(
    'Diese Sync-Datei stammt aus einer neueren VELLANORDA-Version. Bitte aktualisiere zuerst die App.',
    'This sync file comes from a newer VELLANORDA version. Please update the app first.',
  ),
  incomplete: () => tr('Die Sync-Datei ist unvollständig oder beschädigt.', 'The sync file is incomplete or damaged.'),
  checksum: () => tr(
    'Die Sync-Datei wurde verändert oder beschädigt (Prüfsumme stimmt nicht überein).',
    'The sync file was changed or damaged (checksum does not match).',
  ),
  decrypt: () => tr('Entschlüsselung fehlgeschlagen. Bitte prüfe das Sync-Passwort.', 'Decryption failed. Please check the sync password.'),
  plaintext: () => tr('Die entschlüsselten Sync-Daten sind beschädigt.', 'The decrypted sync data is damaged.'),
  noPlan: () => tr('Die Sync-Datei enthält keinen gültigen Finanzplan.', 'The sync file contains no valid financial plan.'),
  schema: () => tr(
    'Der enthaltene Finanzplan entspricht nicht dem gültigen VELLANORDA-Schema.',
    'The plan in the file does not match the valid VELLANORDA schema.',
  ),
  content: () => tr('Die interne Inhaltsprüfung des Finanzplans ist fehlgeschlagen.', 'The internal content check of the plan failed.'),
};

export interface SyncFileOptions {
  /** PBKDF2 iterations; default 600,000. */
  iterations?: number;
  now?: Date;
}

export interface SyncFileContent {
  plan: Plan;
  exportedAt: string;
  appVersion: string;
}

/** The ten fields the checksum covers, in the order they are written. */
interface SyncFields {
  format: string;
  version: number;
  exportedAt: string;
  appVersion: string;
  kdf: string;
  iterations: number;
  cipher: string;
  salt: string;
  iv: string;
  ciphertext: string;
}

async function deriveKey(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number, usage: KeyUsage): Promise<CryptoKey> {
  const subtle = crypto.subtle;
  const base = await subtle.importKey('raw', utf8Encode(password), 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base, { name: 'AES-GCM', length: 256 }, false, [usage]);
}

function concat(parts: readonly Uint8Array[]): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

function checksum(fields: SyncFields): Promise<string> {
  return sha256Hex(canonicalJson(fields));
}

export async function encryptSyncFile(plan: Plan, password: string, appVersion = 'dev', options: SyncFileOptions = {}): Promise<string> {
  if (!cryptoAvailable()) throw new E2ESyncError(syncMessages.noCrypto());
  if (charLength(password) < minPassphraseLength) throw new E2ESyncError(syncMessages.shortPassword());
  const validated = validatePlan(plan);
  const iterations = options.iterations ?? defaultKdfIterations;
  // {"sha256":…,"plan":…}, the plan's text put together from its kept record texts.
  const plaintext = concat([
    utf8Encode(`{"sha256":${JSON.stringify(await sha256Hex(canonicalJson(validated)))},"plan":`),
    planJsonBytes(validated),
    utf8Encode('}'),
  ]);
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await deriveKey(password, salt, iterations, 'encrypt');
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plaintext));
  const fields: SyncFields = {
    format: syncFormat,
    version: syncFormatVersion,
    exportedAt: (options.now ?? new Date()).toISOString(),
    appVersion,
    kdf: kdfName,
    iterations,
    cipher: cipherName,
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    ciphertext: bytesToBase64(ciphertext),
  };
  return JSON.stringify({ ...fields, bundleSha256: await checksum(fields) }, null, 2);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Reads a sync file; the first check that fails raises its message, and nothing is changed. */
export async function decryptSyncFile(text: string, password: string): Promise<SyncFileContent> {
  if (text.length > maxSyncFileBytes) throw new E2ESyncError(syncMessages.tooLarge());
  let value: unknown;
  try {
    value = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
  } catch {
    throw new E2ESyncError(syncMessages.notJson());
  }
  if (!isRecord(value)) throw new E2ESyncError(syncMessages.notObject());
  if (value.format !== syncFormat) throw new E2ESyncError(syncMessages.foreign());
  if (typeof value.version !== 'number' || !(value.version <= syncFormatVersion)) throw new E2ESyncError(syncMessages.newer());
  const { kdf, iterations, cipher, salt, iv, ciphertext, bundleSha256, exportedAt, appVersion } = value;
  if (
    kdf !== kdfName || cipher !== cipherName
    || typeof iterations !== 'number' || !Number.isInteger(iterations) || iterations < 1 || iterations > maxSyncIterations
    || typeof salt !== 'string' || typeof iv !== 'string' || typeof ciphertext !== 'string' || typeof bundleSha256 !== 'string'
    || typeof exportedAt !== 'string' || typeof appVersion !== 'string'
  ) {
    throw new E2ESyncError(syncMessages.incomplete());
  }

  const expected = await checksum({
    format: syncFormat, version: syncFormatVersion, exportedAt, appVersion, kdf, iterations, cipher, salt, iv, ciphertext,
  });
  if (!constantTimeEqual(utf8Encode(expected), utf8Encode(bundleSha256.toLowerCase()))) throw new E2ESyncError(syncMessages.checksum());

  let plaintext: string;
  try {
    if (!cryptoAvailable()) throw new Error('no crypto');
    const key = await deriveKey(password, base64ToBytes(salt), iterations, 'decrypt');
    const nonce = base64ToBytes(iv);
    plaintext = utf8Decode(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: nonce }, key, base64ToBytes(ciphertext)));
  } catch {
    throw new E2ESyncError(syncMessages.decrypt());
  }

  let content: unknown;
  try {
    content = JSON.parse(plaintext);
  } catch {
    throw new E2ESyncError(syncMessages.plaintext());
  }
  if (!isRecord(content)) throw new E2ESyncError(syncMessages.noPlan());
  let plan: Plan;
  try {
    plan = validatePlan(content.plan);
  } catch {
    throw new E2ESyncError(syncMessages.schema());
  }
  if (typeof content.sha256 === 'string') {
    const hash = await sha256Hex(canonicalJson(plan));
    if (!constantTimeEqual(utf8Encode(hash), utf8Encode(content.sha256.toLowerCase()))) throw new E2ESyncError(syncMessages.content());
  }
  return { plan, exportedAt, appVersion };
}
