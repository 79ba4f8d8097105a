// The stored plan's raw value, and whether the data key held by this page is still the vault's.
import { authEnabled, isVaultEnvelope } from '@/lib/vault';
import { openDatabase, rebuildDatabase, runTransaction } from './idb';
import { currentVaultKey, setVaultKey, storageEnvironment } from './runtime';

export const plansDatabaseName = 'vellanorda-local-v1';
export const plansStoreName = 'plans';
export const activeKey = 'active';

function createPlansStore(db: IDBDatabase): void {
  if (!db.objectStoreNames.contains(plansStoreName)) db.createObjectStore(plansStoreName);
}

export function openPlans(): Promise<IDBDatabase> {
  return openDatabase(plansDatabaseName, createPlansStore);
}

/** Writes the plan database afresh, dropping every earlier form of its values from the engine's files. */
export function rebuildPlans(): Promise<void> {
  return rebuildDatabase(plansDatabaseName, createPlansStore);
}

/** The raw `active` value, or null when none is stored. */
export async function readActive(): Promise<unknown> {
  const db = await openPlans();
  let value: unknown;
  await runTransaction(db, plansStoreName, 'readonly', (tx) => {
    const request = tx.objectStore(plansStoreName).get(activeKey);
    request.onsuccess = () => {
      value = request.result;
    };
  }, 'Lesen fehlgeschlagen');
  return value ?? null;
}

/**
 * The key to encrypt a new stored value with, or null to store it plain. A key this page still holds
 * after another window switched the vault off (sign-in no longer enabled, the plan stored plain or
 * not at all) belongs to no configuration any more: anything written under it could never be read again, so
 * it is dropped.
 */
export async function keyForWrite(): Promise<CryptoKey | null> {
  const key = currentVaultKey();
  if (!key || authEnabled(storageEnvironment().storage)) return key;
  const active = await readActive();
  if (isVaultEnvelope(active)) return key;
  if (currentVaultKey() === key) setVaultKey(null);
  return null;
}
