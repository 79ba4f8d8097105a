// The plan in IndexedDB: the one write path, reading, the kept copy on restore, and switching the vault.
import { planSchema, type Plan } from '@/lib/plan';
import { authEnabled, decryptJson, encryptJson, isVaultEnvelope } from '@/lib/vault';
import { reencryptRestorePoints } from '@/lib/backup/restorePoints';
import { reencryptActivity } from '@/lib/activity/log';
import { lockedOnRead, lockedOnWrite } from './errors';
import { openDatabase, runTransaction } from './idb';
import { currentVaultKey, setVaultKey, storageEnvironment } from './runtime';

const databaseName = 'vellanorda-local-v1';
const storeName = 'plans';
const activeKey = 'active';
const recoveredPrefix = 'recovered-';
const casRounds = 10;
const saveFailed = 'Speichern fehlgeschlagen';

export type PlanTransform = (stored: Plan | null) => Plan;

function openPlans(): Promise<IDBDatabase> {
  return openDatabase(databaseName, (db) => {
    if (!db.objectStoreNames.contains(storeName)) db.createObjectStore(storeName);
  });
}

function validateStored(value: unknown): Plan | null {
  return value === undefined || value === null ? null : planSchema.parse(value);
}

async function readActive(): Promise<unknown> {
  const db = await openPlans();
  let value: unknown;
  await runTransaction(db, storeName, 'readonly', (tx) => {
    const request = tx.objectStore(storeName).get(activeKey);
    request.onsuccess = () => {
      value = request.result;
    };
  }, 'Lesen fehlgeschlagen');
  return value ?? null;
}

export async function readRawPlan(): Promise<unknown> {
  return readActive();
}

export async function loadPlan(): Promise<Plan | null> {
  const value = await readActive();
  if (value === null) return null;
  if (isVaultEnvelope(value)) {
    const key = currentVaultKey();
    if (!key) throw lockedOnRead();
    return planSchema.parse(await decryptJson(key, value));
  }
  return planSchema.parse(value);
}

/** Read, transform and write in one transaction; only for plain storage. */
async function savePlain(transform: PlanTransform): Promise<Plan> {
  const db = await openPlans();
  let saved: Plan | null = null;
  await runTransaction(db, storeName, 'readwrite', (tx, fail) => {
    const store = tx.objectStore(storeName);
    const request = store.get(activeKey);
    request.onsuccess = () => {
      try {
        const current = request.result;
        if (isVaultEnvelope(current)) throw lockedOnWrite();
        const next = planSchema.parse(transform(validateStored(current)));
        store.put(next, activeKey);
        saved = next;
      } catch (error) {
        fail(error);
      }
    };
  }, saveFailed);
  if (!saved) throw new Error(saveFailed);
  return saved;
}

/** Optimistic compare-and-swap: encryption cannot run inside a transaction. */
async function saveEncrypted(transform: PlanTransform): Promise<Plan> {
  for (let round = 0; round < casRounds; round++) {
    const key = currentVaultKey();
    if (!key) return savePlain(transform);
    const read = await readActive();
    if (!isVaultEnvelope(read) && read !== null && !authEnabled(storageEnvironment().storage)) {
      // Switched off in another window.
      setVaultKey(null);
      return savePlain(transform);
    }
    const readText = JSON.stringify(read);
    const stored = isVaultEnvelope(read) ? planSchema.parse(await decryptJson(key, read)) : validateStored(read);
    const next = planSchema.parse(transform(stored));
    const envelope = await encryptJson(key, next);
    const db = await openPlans();
    let written = false;
    await runTransaction(db, storeName, 'readwrite', (tx) => {
      const store = tx.objectStore(storeName);
      const request = store.get(activeKey);
      request.onsuccess = () => {
        if (JSON.stringify(request.result ?? null) !== readText) return;
        store.put(envelope, activeKey);
        written = true;
      };
    }, saveFailed);
    if (written) return next;
  }
  throw new Error(saveFailed);
}

/**
 * The one write path. The transform gets the stored plan (null when none) and must be synchronous
 * and pure: it may run more than once. Nothing is written when it or the validation fails.
 */
export async function savePlan(transform: PlanTransform): Promise<Plan> {
  return currentVaultKey() ? saveEncrypted(transform) : savePlain(transform);
}

/** Writes a plan as `active`, keeping the value it replaces under "recovered-" + the time. */
export async function restorePlan(plan: Plan, now: Date = new Date()): Promise<void> {
  const validated = planSchema.parse(plan);
  const key = currentVaultKey();
  if (!key && authEnabled(storageEnvironment().storage)) throw lockedOnWrite();
  const value = key ? await encryptJson(key, validated) : validated;
  const db = await openPlans();
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    const request = store.get(activeKey);
    request.onsuccess = () => {
      if (request.result !== undefined) store.put(request.result, recoveredPrefix + now.toISOString());
      store.put(value, activeKey);
    };
  }, 'Wiederherstellung fehlgeschlagen');
}

interface StoredValue {
  key: string;
  value: unknown;
}

async function readAllValues(): Promise<StoredValue[]> {
  const db = await openPlans();
  const values: StoredValue[] = [];
  await runTransaction(db, storeName, 'readonly', (tx) => {
    const request = tx.objectStore(storeName).openCursor();
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) return;
      values.push({ key: String(cursor.key), value: cursor.value });
      cursor.continue();
    };
  }, 'Lesen fehlgeschlagen');
  return values;
}

/**
 * Rewrites `active` and every kept copy under the new key (or plain for null) in one transaction,
 * provided `active` still holds what was read. Returns false when another window wrote in between.
 */
async function rewriteAll(oldKey: CryptoKey | null, newKey: CryptoKey | null): Promise<boolean> {
  const values = await readAllValues();
  const writes: StoredValue[] = [];
  let activeText = 'null';
  for (const { key, value } of values) {
    if (key === activeKey) {
      activeText = JSON.stringify(value);
      let plan: Plan;
      if (isVaultEnvelope(value)) {
        if (!oldKey) throw lockedOnRead();
        plan = planSchema.parse(await decryptJson(oldKey, value));
      } else {
        plan = planSchema.parse(value);
      }
      writes.push({ key, value: newKey ? await encryptJson(newKey, plan) : plan });
    } else if (key.startsWith(recoveredPrefix)) {
      // Kept copies are raw earlier values: encrypt them as they are, decrypt what the old key can open.
      if (newKey && !isVaultEnvelope(value)) {
        writes.push({ key, value: await encryptJson(newKey, value) });
      } else if (newKey && isVaultEnvelope(value) && oldKey && oldKey !== newKey) {
        try {
          writes.push({ key, value: await encryptJson(newKey, await decryptJson(oldKey, value)) });
        } catch {
          /* not readable with the old key: stays as it is */
        }
      } else if (!newKey && isVaultEnvelope(value) && oldKey) {
        try {
          writes.push({ key, value: await decryptJson(oldKey, value) });
        } catch {
          /* not readable with the old key: stays as it is */
        }
      }
    }
  }
  const db = await openPlans();
  let written = false;
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    const request = store.get(activeKey);
    request.onsuccess = () => {
      if (JSON.stringify(request.result ?? null) !== activeText) return;
      for (const { key, value } of writes) store.put(value, key);
      written = true;
    };
  }, saveFailed);
  return written;
}

/** Switches encryption on (a key) or off (null) for every stored value. */
export async function applyVaultKey(key: CryptoKey | null): Promise<void> {
  const oldKey = currentVaultKey();
  if (key === null) {
    if (oldKey) {
      await reencryptRestorePoints(oldKey, null);
      await reencryptActivity(oldKey, null);
    }
    await rewriteWithRetry(oldKey, null);
    setVaultKey(null);
    return;
  }
  await rewriteWithRetry(oldKey, key);
  setVaultKey(key);
  await encryptSideStores();
}

async function rewriteWithRetry(oldKey: CryptoKey | null, newKey: CryptoKey | null): Promise<void> {
  for (let round = 0; round < casRounds; round++) {
    if (await rewriteAll(oldKey, newKey)) return;
  }
  throw new Error(saveFailed);
}

/** Encrypts every still plain restore point, activity entry and kept plan copy with the current key. */
export async function encryptSideStores(): Promise<void> {
  const key = currentVaultKey();
  if (!key) return;
  await Promise.all([
    reencryptRestorePoints(null, key).catch(() => 0),
    reencryptActivity(null, key).catch(() => 0),
    encryptKeptCopies(key).catch(() => undefined),
  ]);
}

async function encryptKeptCopies(key: CryptoKey): Promise<void> {
  const plain = (await readAllValues()).filter(({ key: k, value }) => k.startsWith(recoveredPrefix) && !isVaultEnvelope(value));
  if (plain.length === 0) return;
  const sealed = await Promise.all(plain.map(async ({ key: k, value }) => ({ key: k, value: await encryptJson(key, value) })));
  const db = await openPlans();
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    for (const { key: k, value } of sealed) store.put(value, k);
  }, saveFailed);
}
