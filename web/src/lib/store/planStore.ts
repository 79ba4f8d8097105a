// The plan in IndexedDB: the one write path, reading, the kept copy on restore, and switching the vault.
import type { Plan } from '@/lib/plan';
import { authEnabled, decryptJson, encryptJson, encryptJsonBytes, isVaultEnvelope, type VaultEnvelope } from '@/lib/vault';
import { rebuildRestorePoints, reencryptRestorePoints } from '@/lib/backup/restorePoints';
import { rebuildActivity, reencryptActivity } from '@/lib/activity/log';
import { lockedOnRead, lockedOnWrite } from './errors';
import { commitNow, runTransaction } from './idb';
import { currentVaultKey, onForget, setVaultKey, storageEnvironment } from './runtime';
import { validatePlan } from './validate';
import { planJsonBytes, withPlanJsonBytes } from './planJson';
import { isPlanBytes, parsePlanBytes, rawStoredValue, sameBytes } from './plainForm';
import { activeKey, keyForWrite, openPlans, plansStoreName as storeName, readActive, rebuildPlans } from './vaultState';

const recoveredPrefix = 'recovered-';
/**
 * Key of a random text that every write of `active` renews in the same transaction. A page that
 * finds the revision it last wrote or read knows `active` unchanged without reading it back; a
 * missing or other revision (another window, or a writer outside the store, which must remove it)
 * makes it read `active` itself.
 */
const revisionKey = 'revision';
const casRounds = 10;
const saveFailed = 'Speichern fehlgeschlagen';

export type PlanTransform = (stored: Plan | null) => Plan;
/** Told the new plan once its write is handed to the database, while that commits. */
export type WhileCommitting = (saved: Plan) => void;

function tell(whileCommitting: WhileCommitting | undefined, saved: Plan): void {
  try {
    whileCommitting?.(saved);
  } catch {
    /* the caller's work beside the commit never stops the write */
  }
}

/**
 * The stored value this page last wrote or read and validated, with its plan. A stored value equal
 * to it (the same envelope text under the same key, or the same plain bytes) is not decrypted, parsed
 * and validated again; any other value is.
 */
interface Remembered {
  key: CryptoKey | null;
  envelope: VaultEnvelope | null;
  bytes: Uint8Array | null;
  plan: Plan;
  /** The revision stored with the value, when known. */
  revision: string | null;
}

let remembered: Remembered | null = null;
onForget(() => {
  remembered = null;
});

function remember(value: unknown, key: CryptoKey | null, plan: Plan, revision: string | null): void {
  const envelope = isVaultEnvelope(value) ? value : null;
  // A plan read or written under a key that has been dropped meanwhile is not kept.
  if (envelope && key !== currentVaultKey()) return;
  remembered = { key, envelope, bytes: isPlanBytes(value) ? value : null, plan, revision };
}

function newRevision(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  let text = '';
  for (const byte of bytes) text += byte.toString(16).padStart(2, '0');
  return text;
}

function revisionOf(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** `active` and its revision, read in one transaction. */
async function readActiveWithRevision(): Promise<{ value: unknown; revision: string | null }> {
  const db = await openPlans();
  const out: { value: unknown; revision: string | null } = { value: null, revision: null };
  await runTransaction(db, storeName, 'readonly', (tx) => {
    const store = tx.objectStore(storeName);
    store.get(revisionKey).onsuccess = (event) => {
      out.revision = revisionOf((event.target as IDBRequest).result);
    };
    store.get(activeKey).onsuccess = (event) => {
      out.value = (event.target as IDBRequest).result ?? null;
    };
  }, 'Lesen fehlgeschlagen');
  return out;
}

/** Writes `active` with a new revision; returns the revision. */
function putActive(store: IDBObjectStore, value: unknown): string {
  const revision = newRevision();
  store.put(value, activeKey);
  store.put(revision, revisionKey);
  return revision;
}

function jsonScalar(value: unknown): boolean {
  return typeof value === 'string' || typeof value === 'boolean' || (typeof value === 'number' && Number.isFinite(value));
}

/** Same stored value: envelopes field by field, plan bytes byte by byte, anything else by its JSON text. */
function sameJsonText(a: unknown, b: unknown): boolean {
  if (isPlanBytes(a) || isPlanBytes(b)) return isPlanBytes(a) && isPlanBytes(b) && sameBytes(a, b);
  if (isVaultEnvelope(a) && isVaultEnvelope(b)) {
    const ra = a as unknown as Record<string, unknown>;
    const rb = b as unknown as Record<string, unknown>;
    const keys = Object.keys(ra);
    const others = Object.keys(rb);
    if (keys.length === others.length && keys.every((key, i) => key === others[i] && jsonScalar(ra[key]) && jsonScalar(rb[key]))) {
      return keys.every((key) => ra[key] === rb[key]);
    }
  }
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
}

function encryptPlan(key: CryptoKey, plan: Plan): Promise<VaultEnvelope> {
  return withPlanJsonBytes(plan, (json) => encryptJsonBytes(key, json));
}

/** A raw plain value sealed as it is: plan bytes already hold the JSON text. */
function encryptRaw(key: CryptoKey, value: unknown): Promise<VaultEnvelope> {
  return isPlanBytes(value) ? encryptJsonBytes(key, new Uint8Array(value)) : encryptJson(key, value);
}

/** A plain stored value (absent: null): plan bytes, or a plan object of the older form, as a validated plan. */
function openPlain(value: unknown, revision: string | null): Plan | null {
  if (value === undefined || value === null) return null;
  if (!isPlanBytes(value)) return validatePlan(value);
  const known = remembered;
  if (known && known.bytes && sameBytes(value, known.bytes)) {
    known.revision = revision;
    return known.plan;
  }
  const plan = validatePlan(parsePlanBytes(value));
  remember(value, null, plan, revision);
  return plan;
}

/** An envelope decrypted with the key and validated. */
async function openEnvelope(envelope: VaultEnvelope, key: CryptoKey, revision: string | null): Promise<Plan> {
  const known = remembered;
  if (known && known.envelope && known.key === key && sameJsonText(envelope, known.envelope)) {
    known.revision = revision;
    return known.plan;
  }
  const plan = validatePlan(await decryptJson(key, envelope));
  remember(envelope, key, plan, revision);
  return plan;
}

/** The remembered plain plan when the stored revision says `active` still holds it. */
function knownPlain(revision: string | null): Plan | null | undefined {
  const known = remembered;
  if (revision === null || !known || known.revision !== revision || !known.bytes || known.key !== null) return undefined;
  return known.plan;
}

/** The stored value without decryption or validation: an envelope, or the plain plan's JSON value. */
export async function readRawPlan(): Promise<unknown> {
  return rawStoredValue(await readActive());
}

const storedPlanListeners = new Set<() => void>();

/**
 * Calls `listener` when a read finds a stored plan, before that plan is decrypted and validated: the
 * page can start work the plan will need while it opens. Returns the function that stops the calls.
 */
export function onStoredPlanFound(listener: () => void): () => void {
  storedPlanListeners.add(listener);
  return () => { storedPlanListeners.delete(listener); };
}

export async function loadPlan(): Promise<Plan | null> {
  const { value, revision } = await readActiveWithRevision();
  if (value === null) return null;
  for (const listener of [...storedPlanListeners]) listener();
  if (isVaultEnvelope(value)) {
    const key = currentVaultKey();
    if (!key) throw lockedOnRead();
    return openEnvelope(value, key, revision);
  }
  return openPlain(value, revision);
}

/**
 * Read, transform and write in one transaction; only for plain storage. When the stored revision is
 * the one this page last wrote or read, `active` is not read back; otherwise its bytes are compared
 * with those this page knows, so an unchanged plan is neither parsed nor validated again.
 */
async function savePlain(transform: PlanTransform, whileCommitting?: WhileCommitting): Promise<Plan> {
  const db = await openPlans();
  let saved: { plan: Plan; bytes: Uint8Array; revision: string } | null = null;
  await runTransaction(db, storeName, 'readwrite', (tx, fail) => {
    const store = tx.objectStore(storeName);
    const write = (stored: Plan | null) => {
      const next = validatePlan(transform(stored));
      const bytes = planJsonBytes(next);
      saved = { plan: next, bytes, revision: putActive(store, bytes) };
      commitNow(tx);
      tell(whileCommitting, next);
    };
    store.get(revisionKey).onsuccess = (event) => {
      try {
        const revision = revisionOf((event.target as IDBRequest).result);
        const known = knownPlain(revision);
        if (known !== undefined) {
          write(known);
          return;
        }
        store.get(activeKey).onsuccess = (read) => {
          try {
            const stored: unknown = (read.target as IDBRequest).result;
            if (isVaultEnvelope(stored)) throw lockedOnWrite();
            write(openPlain(stored, revision));
          } catch (error) {
            fail(error);
          }
        };
      } catch (error) {
        fail(error);
      }
    };
  }, saveFailed);
  if (!saved) throw new Error(saveFailed);
  const { plan, bytes, revision } = saved;
  remember(bytes, null, plan, revision);
  return plan;
}

/**
 * Optimistic compare-and-swap: encryption cannot run inside a transaction. The first round starts
 * from the envelope this page last wrote or read, without reading it again; if another window has
 * written since, the compare fails and the next round reads what is stored. The compare looks at
 * the revision; only where it is not the one read with the value is `active` itself compared.
 */
async function saveEncrypted(transform: PlanTransform, whileCommitting?: WhileCommitting): Promise<Plan> {
  for (let round = 0; round < casRounds; round++) {
    const key = currentVaultKey();
    if (!key) return savePlain(transform, whileCommitting);
    const known = round === 0 ? remembered : null;
    let read: unknown;
    let readRevision: string | null;
    let stored: Plan | null;
    if (known && known.envelope && known.key === key) {
      read = known.envelope;
      readRevision = known.revision;
      stored = known.plan;
    } else {
      ({ value: read, revision: readRevision } = await readActiveWithRevision());
      if (!isVaultEnvelope(read) && !authEnabled(storageEnvironment().storage)) {
        // Switched off in another window (a key without an enabled configuration could never be
        // unwrapped again, so nothing is written under it, not even a first plan).
        setVaultKey(null);
        return savePlain(transform, whileCommitting);
      }
      stored = isVaultEnvelope(read) ? await openEnvelope(read, key, readRevision) : openPlain(read, readRevision);
    }
    const next = validatePlan(transform(stored));
    const db = await openPlans();
    const sealing = settle(encryptPlan(key, next));
    let written: { envelope: VaultEnvelope; revision: string } | null = null;
    // The stored revision (or value) is read again while the new envelope is being made; the
    // transaction is kept open with key reads until it is ready, so the compare and the write stay
    // one transaction.
    await runTransaction(db, storeName, 'readwrite', (tx, fail) => {
      const store = tx.objectStore(storeName);
      const writeWhenSealed = () => {
        const outcome = sealing.outcome;
        if (!outcome) {
          store.getKey(activeKey).onsuccess = writeWhenSealed;
        } else if ('error' in outcome) {
          fail(outcome.error);
        } else {
          written = { envelope: outcome.value, revision: putActive(store, outcome.value) };
          commitNow(tx);
          tell(whileCommitting, next);
        }
      };
      store.get(revisionKey).onsuccess = (event) => {
        const revision = revisionOf((event.target as IDBRequest).result);
        if (revision !== null && revision === readRevision) {
          writeWhenSealed();
          return;
        }
        store.get(activeKey).onsuccess = (current) => {
          if (sameJsonText((current.target as IDBRequest).result ?? null, read)) writeWhenSealed();
        };
      };
    }, saveFailed);
    if (written) {
      const { envelope, revision } = written;
      remember(envelope, key, next, revision);
      return next;
    }
  }
  throw new Error(saveFailed);
}

/** A promise whose outcome can be looked at synchronously once it has settled. */
function settle<T>(promise: Promise<T>): { outcome: { value: T } | { error: unknown } | null } {
  const state: { outcome: { value: T } | { error: unknown } | null } = { outcome: null };
  promise.then((value) => {
    state.outcome = { value };
  }, (error: unknown) => {
    state.outcome = { error };
  });
  return state;
}

/**
 * The one write path. The transform gets the stored plan (null when none) and must be synchronous
 * and pure: it may run more than once. Nothing is written when it or the validation fails.
 * `whileCommitting` is told the plan being written while the database commits it (the commit may
 * still fail); work that follows the save can start there.
 */
export async function savePlan(transform: PlanTransform, whileCommitting?: WhileCommitting): Promise<Plan> {
  return currentVaultKey() ? saveEncrypted(transform, whileCommitting) : savePlain(transform, whileCommitting);
}

/** Writes a plan as `active`, keeping the value it replaces under "recovered-" + the time. */
export async function restorePlan(plan: Plan, now: Date = new Date()): Promise<void> {
  const validated = validatePlan(plan);
  const key = await keyForWrite();
  if (!key && authEnabled(storageEnvironment().storage)) throw lockedOnWrite();
  const value = key ? await encryptPlan(key, validated) : planJsonBytes(validated);
  const db = await openPlans();
  let revision: string | null = null;
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    const request = store.get(activeKey);
    request.onsuccess = () => {
      if (request.result !== undefined) store.put(request.result, recoveredPrefix + now.toISOString());
      revision = putActive(store, value);
    };
  }, 'Wiederherstellung fehlgeschlagen');
  remember(value, key, validated, revision);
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

interface ActiveWrite {
  value: unknown;
  plan: Plan;
  revision: string | null;
}

/**
 * Rewrites `active` and every kept copy under the new key (or plain for null) in one transaction,
 * provided `active` still holds what was read. Returns what was written as `active` (null when it is
 * absent), or false when another window wrote in between.
 */
async function rewriteAll(oldKey: CryptoKey | null, newKey: CryptoKey | null): Promise<ActiveWrite | null | false> {
  const values = await readAllValues();
  const writes: StoredValue[] = [];
  let activeRead: unknown = null;
  let activeWrite: ActiveWrite | null = null;
  for (const { key, value } of values) {
    if (key === activeKey) {
      activeRead = value;
      let plan: Plan;
      if (isVaultEnvelope(value)) {
        if (!oldKey) throw lockedOnRead();
        plan = await openEnvelope(value, oldKey, null);
      } else {
        plan = openPlain(value, null) ?? validatePlan(value);
      }
      activeWrite = { value: newKey ? await encryptPlan(newKey, plan) : planJsonBytes(plan), plan, revision: null };
      writes.push({ key, value: activeWrite.value });
    } else if (key.startsWith(recoveredPrefix)) {
      // Kept copies are raw earlier values: encrypt them as they are, decrypt what the old key can open.
      if (newKey && !isVaultEnvelope(value)) {
        writes.push({ key, value: await encryptRaw(newKey, value) });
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
      if (!sameJsonText(request.result ?? null, activeRead)) return;
      for (const { key, value } of writes) {
        if (key === activeKey) activeWrite!.revision = putActive(store, value);
        else store.put(value, key);
      }
      written = true;
    };
  }, saveFailed);
  return written ? activeWrite : false;
}

/** Switches encryption on (a key) or off (null) for every stored value. */
export async function applyVaultKey(key: CryptoKey | null): Promise<void> {
  const oldKey = currentVaultKey();
  if (key === null) {
    let active: ActiveWrite | null;
    try {
      if (oldKey) {
        await reencryptRestorePoints(oldKey, null);
        await reencryptActivity(oldKey, null);
      }
      active = await rewriteWithRetry(oldKey, null);
    } catch (error) {
      // The vault stays on: what was decrypted already is sealed again.
      if (oldKey && currentVaultKey() === oldKey) await encryptSideStores();
      throw error;
    }
    setVaultKey(null);
    if (active) remember(active.value, null, active.plan, active.revision);
    return;
  }
  const active = await rewriteWithRetry(oldKey, key);
  setVaultKey(key);
  if (active) remember(active.value, key, active.plan, active.revision);
  await encryptSideStores();
  if (!oldKey) await dropEarlierForms();
}

/**
 * Writes each database afresh after its values were sealed, so that the plain forms they held
 * before are gone from the engine's files too.
 */
async function dropEarlierForms(): Promise<void> {
  await rebuildPlans();
  await rebuildRestorePoints();
  await rebuildActivity();
}

async function rewriteWithRetry(oldKey: CryptoKey | null, newKey: CryptoKey | null): Promise<ActiveWrite | null> {
  for (let round = 0; round < casRounds; round++) {
    const active = await rewriteAll(oldKey, newKey);
    if (active !== false) return active;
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
  const sealed = await Promise.all(plain.map(async ({ key: k, value }) => ({ key: k, value: await encryptRaw(key, value) })));
  const db = await openPlans();
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    for (const { key: k, value } of sealed) store.put(value, k);
  }, saveFailed);
}
