// The activity log: its own database, pruned by retention and size, encrypted entry by entry while the vault is on.
import { newId } from '@/lib/ids';
import { authEnabled, decryptJson, encryptJson, isVaultEnvelope } from '@/lib/vault';
import { commitNow, openDatabase, rebuildDatabase, requestResult, runTransaction } from '@/lib/store/idb';
import { currentVaultKey, onForget, storageEnvironment } from '@/lib/store/runtime';
import { deepFreeze, sameStructure } from '@/lib/store/structure';
import { keyForWrite } from '@/lib/store/vaultState';
import { activityEntrySchema, type ActivityEntry, type ActivityInput } from './schema';

export const activityChannelName = 'vellanorda-activity';
export const activitySettingsKey = 'vellanorda-activity-settings';
export const activityLimit = 5000;
const databaseName = 'vellanorda-activity-v1';
const storeName = 'events';
const dayMs = 86_400_000;

export interface ActivitySettings {
  enabled: boolean;
  retentionDays: 30 | 90 | 365 | 0;
  labels: boolean;
}

export const defaultActivitySettings: ActivitySettings = { enabled: true, retentionDays: 365, labels: true };

/** A stored entry while the vault is on: id and time stay readable for keys and pruning. */
interface SealedEntry {
  id: string;
  at: string;
  __vnEncrypted: 1;
  iv: string;
  ciphertext: string;
}

type StoredEntry = ActivityEntry | SealedEntry;

export function readActivitySettings(): ActivitySettings {
  try {
    const text = storageEnvironment().storage?.getItem(activitySettingsKey);
    if (!text) return { ...defaultActivitySettings };
    const value = JSON.parse(text) as Record<string, unknown> | null;
    if (typeof value !== 'object' || value === null) return { ...defaultActivitySettings };
    const retention = value.retentionDays;
    return {
      enabled: value.enabled !== false,
      retentionDays: retention === 30 || retention === 90 || retention === 365 || retention === 0 ? retention : 365,
      labels: value.labels !== false,
    };
  } catch {
    return { ...defaultActivitySettings };
  }
}

export function writeActivitySettings(settings: ActivitySettings): void {
  try {
    storageEnvironment().storage?.setItem(activitySettingsKey, JSON.stringify(settings));
  } catch {
    /* blocked storage: the choice holds for this page only */
  }
}

function createLogStore(db: IDBDatabase): void {
  if (!db.objectStoreNames.contains(storeName)) {
    const store = db.createObjectStore(storeName, { keyPath: 'id' });
    store.createIndex('at', 'at');
  }
}

function openLog(): Promise<IDBDatabase> {
  return openDatabase(databaseName, createLogStore);
}

/** Writes the log database afresh, dropping earlier forms of its entries from the engine's files. */
export function rebuildActivity(): Promise<void> {
  return rebuildDatabase(databaseName, createLogStore);
}

function notify(): void {
  const env = storageEnvironment();
  try {
    if (env.BroadcastChannel) {
      const channel = new env.BroadcastChannel(activityChannelName);
      channel.postMessage('changed');
      channel.close();
    }
  } catch {
    /* ignored */
  }
  try {
    env.events?.dispatchEvent(new Event(activityChannelName));
  } catch {
    /* ignored */
  }
}

export function buildActivityEntry(input: ActivityInput, now: Date = new Date()): ActivityEntry {
  return activityEntrySchema.parse({ ...input, v: input.v ?? 1, id: input.id ?? newId(), at: input.at ?? now.toISOString() });
}

function vaultOn(): boolean {
  return currentVaultKey() !== null || authEnabled(storageEnvironment().storage);
}

async function readAll(): Promise<StoredEntry[]> {
  const db = await openLog();
  const request = await runTransaction(db, storeName, 'readonly', (tx) => requestResult(tx.objectStore(storeName).getAll()), 'Lesen fehlgeschlagen');
  return (await request) as StoredEntry[];
}

/** Entries built, checked and, with the vault on, sealed: ready to be written. */
export interface PreparedActivity {
  entries: ActivityEntry[];
  stored: StoredEntry[];
  now: Date;
}

/**
 * The steps of `appendActivity` before the write: null when nothing is to be written (nothing
 * given, logging off, an invalid input, a locked vault, a failed encryption). Never raises.
 */
export async function prepareActivity(inputs: readonly ActivityInput[], now: Date = new Date()): Promise<PreparedActivity | null> {
  try {
    if (inputs.length === 0 || !readActivitySettings().enabled) return null;
    const entries = inputs.map((input) => buildActivityEntry(input, now));
    const key = await keyForWrite();
    if (!key && vaultOn()) return null;
    const stored: StoredEntry[] = key
      ? await Promise.all(entries.map(async (entry) => ({ id: entry.id, at: entry.at, ...(await encryptJson(key, entry)) })))
      : entries;
    return { entries, stored, now };
  } catch {
    return null;
  }
}

/** Writes prepared entries in one transaction; returns the plain entries written, or an empty list. Never raises. */
export async function writeActivity(prepared: PreparedActivity | null): Promise<ActivityEntry[]> {
  if (!prepared) return [];
  try {
    const db = await openLog();
    await runTransaction(db, storeName, 'readwrite', (tx) => {
      const store = tx.objectStore(storeName);
      for (const value of prepared.stored) store.put(value);
      commitNow(tx);
    }, 'Speichern fehlgeschlagen');
    void pruneActivity(prepared.now);
    notify();
    return prepared.entries;
  } catch {
    return [];
  }
}

export async function appendActivity(inputs: readonly ActivityInput[], now: Date = new Date()): Promise<ActivityEntry[]> {
  return writeActivity(await prepareActivity(inputs, now));
}

/**
 * Entries already validated: sealed ones (decrypted under a key) by their exact IV and ciphertext,
 * plain ones by id, reused only while the stored value is structurally the same. Entries never
 * change, and the log is read whole on every visit of the activity page and by a prune over the
 * limit: without this every entry would be decrypted and validated again each time. Only the
 * entries of the latest whole read are kept.
 */
let opened = new WeakMap<CryptoKey, Map<string, ActivityEntry>>();
let plainChecked = new Map<string, ActivityEntry>();
onForget(() => {
  opened = new WeakMap();
  plainChecked = new Map();
});

async function openSealed(key: CryptoKey, stored: SealedEntry, known: Map<string, ActivityEntry> | undefined,
  seen: Map<string, ActivityEntry>): Promise<ActivityEntry | null> {
  const id = stored.iv + ':' + stored.ciphertext;
  let entry = known?.get(id) ?? null;
  if (!entry) {
    let value: unknown;
    try {
      value = await decryptJson(key, stored);
    } catch {
      return null;
    }
    const parsed = activityEntrySchema.safeParse(value);
    if (!parsed.success) return null;
    entry = deepFreeze(parsed.data);
  }
  seen.set(id, entry);
  return entry;
}

/**
 * The readable entries among stored values, in their order. With `remember`, the entries of these
 * values become the ones reused at the next read; a partial read leaves them as they are.
 */
async function readEntries(values: readonly StoredEntry[], remember: boolean): Promise<ActivityEntry[]> {
  const key = currentVaultKey();
  const known = key ? opened.get(key) : undefined;
  const seen = new Map<string, ActivityEntry>();
  const plainSeen = new Map<string, ActivityEntry>();
  const entries: ActivityEntry[] = [];
  for (const stored of values) {
    if (isVaultEnvelope(stored)) {
      if (!key) continue;
      const entry = await openSealed(key, stored as SealedEntry, known, seen);
      if (entry) entries.push(entry);
      continue;
    }
    const id = typeof stored?.id === 'string' ? stored.id : null;
    let entry = id !== null ? plainChecked.get(id) : undefined;
    if (!entry || !sameStructure(stored, entry)) {
      const parsed = activityEntrySchema.safeParse(stored);
      if (!parsed.success) continue;
      entry = deepFreeze(parsed.data);
    }
    if (id !== null) plainSeen.set(id, entry);
    entries.push(entry);
  }
  if (remember) {
    if (key && currentVaultKey() === key) opened.set(key, seen);
    plainChecked = plainSeen;
  }
  return entries;
}

export async function listActivity(): Promise<ActivityEntry[]> {
  try {
    const entries = await readEntries(await readAll(), true);
    return entries.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : a.id < b.id ? 1 : a.id > b.id ? -1 : 0));
  } catch {
    return [];
  }
}

/**
 * What a prune has to look at, read in one transaction without reading the whole log: null when
 * the log holds more than the limit (every value is needed then to count the readable ones),
 * otherwise the stored values whose `at` is before the cutoff, oldest first (none without a cutoff).
 * A sealed entry's stored `at` is the readable copy of its own.
 */
async function readDue(cutoff: string | null): Promise<StoredEntry[] | null> {
  const db = await openLog();
  let due: StoredEntry[] | null = [];
  await runTransaction(db, storeName, 'readonly', (tx) => {
    const store = tx.objectStore(storeName);
    const total = store.count();
    total.onsuccess = () => {
      if (total.result > activityLimit) {
        due = null;
        return;
      }
      if (cutoff === null) return;
      // Index order: numbers and dates before text, text in code-unit order as `<` compares it. A
      // readable entry's `at` is always text.
      const cursor = store.index('at').openCursor();
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at || (typeof at.key === 'string' && at.key >= cutoff)) return;
        due!.push(at.value as StoredEntry);
        at.continue();
      };
    };
  }, 'Lesen fehlgeschlagen');
  return due;
}

export async function pruneActivity(now: Date = new Date()): Promise<number> {
  try {
    const { retentionDays } = readActivitySettings();
    const cutoff = retentionDays === 0 ? null : new Date(now.getTime() - retentionDays * dayMs).toISOString();
    const due = await readDue(cutoff);
    const doomed = (due ? await readEntries(due, false) : await listActivity())
      .filter((entry, index) => (!due && index >= activityLimit) || (cutoff !== null && entry.at < cutoff))
      .map((entry) => entry.id);
    if (doomed.length === 0) return 0;
    const db = await openLog();
    await runTransaction(db, storeName, 'readwrite', (tx) => {
      const store = tx.objectStore(storeName);
      for (const id of doomed) store.delete(id);
    }, 'Löschen fehlgeschlagen');
    notify();
    return doomed.length;
  } catch {
    return 0;
  }
}

export async function clearActivity(): Promise<boolean> {
  try {
    const db = await openLog();
    await runTransaction(db, storeName, 'readwrite', (tx) => {
      tx.objectStore(storeName).clear();
    }, 'Löschen fehlgeschlagen');
    notify();
    return true;
  } catch {
    return false;
  }
}

export async function exportActivityJson(appVersion: string, now: Date = new Date()): Promise<string> {
  const events = await listActivity();
  return JSON.stringify({
    format: 'vellanorda-activity',
    formatVersion: 1,
    appVersion,
    exportedAt: now.toISOString(),
    events,
  }, null, 2);
}

/**
 * With a new key: encrypts every plain entry. Without one: decrypts every envelope with the old key
 * (entries that cannot be decrypted stay as they are). Returns the number of entries rewritten.
 */
export async function reencryptActivity(oldKey: CryptoKey | null, newKey: CryptoKey | null): Promise<number> {
  const changed: StoredEntry[] = [];
  for (const stored of await readAll()) {
    if (newKey) {
      if (!isVaultEnvelope(stored)) changed.push({ id: stored.id, at: stored.at, ...(await encryptJson(newKey, stored)) });
    } else if (oldKey && isVaultEnvelope(stored)) {
      try {
        changed.push(await decryptJson<ActivityEntry>(oldKey, stored));
      } catch {
        /* unreadable entry: left as it is */
      }
    }
  }
  if (changed.length === 0) return 0;
  const db = await openLog();
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    for (const value of changed) store.put(value);
  }, 'Speichern fehlgeschlagen');
  notify();
  return changed.length;
}
