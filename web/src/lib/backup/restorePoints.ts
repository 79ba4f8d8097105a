// Restore points: whole copies of the plan in their own database, newest 10 kept.
import type { Plan } from '@/lib/plan';
import { tr } from '@/lib/i18n';
import { authEnabled, decryptJson, encryptJson, encryptJsonBytes, isVaultEnvelope, type VaultEnvelope } from '@/lib/vault';
import { lockedOnRead, lockedOnWrite } from '@/lib/store/errors';
import { openDatabase, rebuildDatabase, requestResult, runTransaction } from '@/lib/store/idb';
import { currentVaultKey, storageEnvironment } from '@/lib/store/runtime';
import { validatePlan } from '@/lib/store/validate';
import { keyForWrite } from '@/lib/store/vaultState';
import { planJsonBytes } from '@/lib/store/planJson';
import { VaultError } from './errors';

export const restorePointLimit = 10;
const databaseName = 'vellanorda-snapshots-v1';
const storeName = 'snapshots';

export interface RestorePointCounts {
  events: number;
  subscriptions: number;
  goals: number;
  scenarios: number;
}

export interface RestorePoint {
  id: number;
  createdAt: string;
  reason: string;
  counts: RestorePointCounts;
  isDemo: boolean;
  plan: Plan | VaultEnvelope;
}

export type RestorePointSummary = Omit<RestorePoint, 'plan'>;

function createSnapshotsStore(db: IDBDatabase): void {
  if (!db.objectStoreNames.contains(storeName)) db.createObjectStore(storeName, { keyPath: 'id', autoIncrement: true });
}

function openSnapshots(): Promise<IDBDatabase> {
  return openDatabase(databaseName, createSnapshotsStore);
}

/** Writes the restore point database afresh, dropping earlier forms of its values from the engine's files. */
export function rebuildRestorePoints(): Promise<void> {
  return rebuildDatabase(databaseName, createSnapshotsStore);
}

/** Rejects plans written by a newer version before the schema sees them. */
export function checkPlanVersion(value: unknown): void {
  if (typeof value !== 'object' || value === null) return;
  const version = (value as { version?: unknown }).version;
  if (typeof version === 'number' && version > 1) {
    throw new VaultError(tr(
      'Diese Sicherung stammt aus einer neueren VELLANORDA-Version. Bitte aktualisiere VELLANORDA, bevor du sie wiederherstellst.',
      'This backup comes from a newer VELLANORDA version. Please update VELLANORDA before restoring it.',
    ));
  }
}

export async function createRestorePoint(plan: Plan, reason: string, now: Date = new Date()): Promise<number> {
  const validated = validatePlan(plan);
  const key = await keyForWrite();
  if (!key && authEnabled(storageEnvironment().storage)) throw lockedOnWrite();
  const stored = key ? await encryptJsonBytes(key, planJsonBytes(validated)) : validated;
  const record: Omit<RestorePoint, 'id'> = {
    createdAt: now.toISOString(),
    reason,
    counts: {
      events: validated.events.length,
      subscriptions: validated.subscriptions.length,
      goals: validated.goals.length,
      scenarios: validated.scenarios.length,
    },
    isDemo: validated.isDemo,
    plan: stored,
  };
  const db = await openSnapshots();
  let id = 0;
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    const add = store.add(record);
    add.onsuccess = () => {
      id = add.result as number;
      const keys = store.getAllKeys();
      keys.onsuccess = () => {
        const sorted = (keys.result as number[]).slice().sort((a, b) => a - b);
        for (const old of sorted.slice(0, Math.max(0, sorted.length - restorePointLimit))) store.delete(old);
      };
    };
  }, 'Wiederherstellungspunkt fehlgeschlagen');
  return id;
}

export async function listRestorePoints(): Promise<RestorePointSummary[]> {
  const db = await openSnapshots();
  const all = await runTransaction(db, storeName, 'readonly', (tx) => requestResult(tx.objectStore(storeName).getAll()), 'Lesen fehlgeschlagen');
  const records = (await all) as RestorePoint[];
  return records
    .map(({ plan: _plan, ...summary }) => summary)
    .sort((a, b) => b.id - a.id);
}

export async function loadRestorePoint(id: number): Promise<Plan> {
  const db = await openSnapshots();
  const request = await runTransaction(db, storeName, 'readonly', (tx) => requestResult(tx.objectStore(storeName).get(id)), 'Lesen fehlgeschlagen');
  const record = (await request) as RestorePoint | undefined;
  if (!record) throw new VaultError(tr('Dieser Wiederherstellungspunkt existiert nicht mehr.', 'This restore point no longer exists.'));
  let value: unknown = record.plan;
  if (isVaultEnvelope(value)) {
    const key = currentVaultKey();
    if (!key) throw lockedOnRead();
    value = await decryptJson(key, value);
  }
  checkPlanVersion(value);
  return validatePlan(value);
}

/**
 * Encrypts every plain copy with the new key, or (new key null) decrypts the encrypted ones with the old key.
 * Copies that cannot be decrypted stay as they are. Returns the number rewritten.
 */
export async function reencryptRestorePoints(oldKey: CryptoKey | null, newKey: CryptoKey | null): Promise<number> {
  const db = await openSnapshots();
  const all = await runTransaction(db, storeName, 'readonly', (tx) => requestResult(tx.objectStore(storeName).getAll()), 'Lesen fehlgeschlagen');
  const records = (await all) as RestorePoint[];
  const changed: RestorePoint[] = [];
  for (const record of records) {
    if (newKey) {
      if (!isVaultEnvelope(record.plan)) changed.push({ ...record, plan: await encryptJson(newKey, record.plan) });
    } else if (isVaultEnvelope(record.plan) && oldKey) {
      try {
        changed.push({ ...record, plan: await decryptJson<Plan>(oldKey, record.plan) });
      } catch {
        /* unreadable copy: left as it is */
      }
    }
  }
  if (changed.length === 0) return 0;
  let written = 0;
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    for (const record of changed) {
      // Only rewrite copies that still exist; the limit may have removed one meanwhile.
      const probe = store.getKey(record.id);
      probe.onsuccess = () => {
        if (probe.result === undefined) return;
        store.put(record);
        written++;
      };
    }
  }, 'Wiederherstellungspunkt fehlgeschlagen');
  return written;
}
