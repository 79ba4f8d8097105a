// Small promise helpers over IndexedDB; one cached connection per factory and database, and the
// rebuild of a database into a fresh one.
import { storageEnvironment } from './runtime';

type Upgrade = (db: IDBDatabase) => void;

const connections = new WeakMap<IDBFactory, Map<string, Promise<IDBDatabase>>>();

export function openDatabase(name: string, upgrade: Upgrade): Promise<IDBDatabase> {
  const factory = storageEnvironment().indexedDB;
  if (!factory) return Promise.reject(new Error('IndexedDB is not available'));
  let byName = connections.get(factory);
  if (!byName) {
    byName = new Map();
    connections.set(factory, byName);
  }
  const cached = byName.get(name);
  if (cached) return cached;
  const opening = finishRebuild(factory, name, upgrade).then(() => new Promise<IDBDatabase>((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(name, 1);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = () => upgrade(request.result);
    request.onsuccess = () => {
      const db = request.result;
      const forget = () => {
        if (byName!.get(name) === opening) byName!.delete(name);
      };
      db.onversionchange = () => {
        forget();
        db.close();
      };
      db.onclose = forget;
      resolve(db);
    };
    request.onerror = () => reject(request.error ?? new Error(`Could not open ${name}`));
    request.onblocked = () => reject(new Error(`Opening ${name} is blocked`));
  }));
  byName.set(name, opening);
  opening.catch(() => {
    if (byName!.get(name) === opening) byName!.delete(name);
  });
  return opening;
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

/** Asks the database to commit the transaction's requests at once rather than after their results are back, where it can. */
export function commitNow(tx: IDBTransaction): void {
  if (typeof tx.commit === 'function') tx.commit();
}

/**
 * Runs work inside one transaction and resolves with its result once the transaction has committed.
 * An error thrown by the work (or recorded through `fail`) aborts the transaction and is raised;
 * an abort without a cause raises `abortMessage`.
 */
export function runTransaction<T>(
  db: IDBDatabase,
  stores: string | string[],
  mode: IDBTransactionMode,
  work: (tx: IDBTransaction, fail: (error: unknown) => void) => T | void,
  abortMessage: string,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let tx: IDBTransaction;
    try {
      tx = db.transaction(stores, mode);
    } catch (error) {
      reject(error);
      return;
    }
    let failure: { error: unknown } | null = null;
    let result: T | undefined;
    const fail = (error: unknown) => {
      if (failure) return;
      failure = { error };
      try {
        tx.abort();
      } catch {
        /* already finished */
      }
    };
    tx.oncomplete = () => {
      if (failure) reject(failure.error);
      else resolve(result as T);
    };
    tx.onabort = () => reject(failure ? failure.error : tx.error && tx.error.name !== 'AbortError' ? tx.error : new Error(abortMessage));
    tx.onerror = (event) => {
      // A failed request aborts the transaction; keep its error as the cause. Requests cancelled by an
      // abort report AbortError, which is no cause of its own.
      const error = (event.target as IDBRequest | null)?.error ?? null;
      if (!failure && error && error.name !== 'AbortError') failure = { error };
    };
    try {
      const value = work(tx, fail);
      if (value !== undefined) result = value as T;
    } catch (error) {
      fail(error);
    }
  });
}

// ---- Rebuilding a database ----
//
// Overwritten and deleted values can stay in the engine's files (LevelDB tables and logs in
// Chromium, SQLite pages in WebKit) until the engine compacts them. Deleting a database is the one
// way a page has to make the engine drop them: WebKit removes the database's file, Chromium
// compacts the deleted key range. A rebuild therefore copies every record into a temporary copy,
// deletes the database, creates it again from the copy and deletes the copy. Each database is
// created and filled in its own version-change transaction, so it exists only when complete; a
// page that finds the copy but not the database (the process died in between) creates the
// database from the copy before it opens it. One lock per database keeps a rebuild and that
// recovery of other pages apart.

interface StoreRecords {
  name: string;
  keys: IDBValidKey[];
  values: unknown[];
}

const copySuffix = '-copy';

function withLock<T>(name: string, work: () => Promise<T>): Promise<T> {
  const locks = (globalThis as { navigator?: { locks?: LockManager } }).navigator?.locks;
  if (!locks || typeof locks.request !== 'function') return work();
  return locks.request(`vellanorda-rebuild:${name}`, work) as Promise<T>;
}

async function databaseNames(factory: IDBFactory): Promise<Set<string> | null> {
  if (typeof factory.databases !== 'function') return null;
  const list = await factory.databases();
  return new Set(list.map((info) => info.name ?? ''));
}

function deleteWhole(factory: IDBFactory, name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = factory.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error ?? new Error(`Could not delete ${name}`));
  });
}

/** Opens an existing database without keeping the connection; null when it does not exist. */
function openExisting(factory: IDBFactory, name: string): Promise<IDBDatabase | null> {
  return new Promise((resolve, reject) => {
    const request = factory.open(name);
    let created = false;
    request.onupgradeneeded = () => {
      created = true;
      request.transaction?.abort();
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => (created ? resolve(null) : reject(request.error ?? new Error(`Could not open ${name}`)));
  });
}

async function readRecords(db: IDBDatabase): Promise<StoreRecords[]> {
  const names = Array.from(db.objectStoreNames);
  if (names.length === 0) return [];
  const out: StoreRecords[] = [];
  await runTransaction(db, names, 'readonly', (tx) => {
    for (const name of names) {
      const store = tx.objectStore(name);
      const entry: StoreRecords = { name, keys: [], values: [] };
      out.push(entry);
      store.getAllKeys().onsuccess = (event) => {
        entry.keys = (event.target as IDBRequest<IDBValidKey[]>).result;
      };
      store.getAll().onsuccess = (event) => {
        entry.values = (event.target as IDBRequest<unknown[]>).result;
      };
    }
  }, 'Lesen fehlgeschlagen');
  return out;
}

/**
 * Creates the database, filled with the records, in one version-change transaction. Raises when the
 * database exists already, so nothing is taken for written that was not.
 */
function createFilled(factory: IDBFactory, name: string, upgrade: Upgrade, records: StoreRecords[]): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = factory.open(name, 1);
    let failure: unknown = null;
    let created = false;
    request.onupgradeneeded = () => {
      created = true;
      const db = request.result;
      const tx = request.transaction!;
      try {
        upgrade(db);
        for (const { name: storeName, keys, values } of records) {
          if (!db.objectStoreNames.contains(storeName)) continue;
          const store = tx.objectStore(storeName);
          const inline = store.keyPath !== null;
          for (let i = 0; i < values.length; i++) {
            if (inline) store.put(values[i]);
            else store.put(values[i], keys[i]);
          }
        }
      } catch (error) {
        failure = error;
        tx.abort();
      }
    };
    request.onsuccess = () => {
      request.result.close();
      if (created) resolve();
      else reject(new Error(`${name} exists already`));
    };
    request.onerror = () => reject(failure ?? request.error ?? new Error(`Could not create ${name}`));
  });
}

function holdsRecords(records: StoreRecords[]): boolean {
  return records.some((store) => store.values.length > 0);
}

/**
 * After a rebuild cut short: creates the database from its copy when it is missing (or was created
 * empty meanwhile), then drops the copy. Runs under the database's lock.
 */
async function recoverFromCopy(factory: IDBFactory, name: string, upgrade: Upgrade): Promise<void> {
  const names = (await databaseNames(factory))!;
  if (!names.has(name + copySuffix)) return;
  const copy = await openExisting(factory, name + copySuffix);
  if (!copy) return;
  const records = await readRecords(copy);
  copy.close();
  let restore = !names.has(name);
  if (!restore) {
    const db = await openExisting(factory, name);
    const current = db ? await readRecords(db) : [];
    db?.close();
    restore = !holdsRecords(current) && holdsRecords(records);
    if (restore) await deleteWhole(factory, name);
  }
  if (restore) await createFilled(factory, name, upgrade, records);
  await deleteWhole(factory, name + copySuffix);
}

/** Before a database is opened: finishes a rebuild cut short, or waits for one that runs. */
async function finishRebuild(factory: IDBFactory, name: string, upgrade: Upgrade): Promise<void> {
  if (typeof factory.databases !== 'function') return;
  await withLock(name, () => recoverFromCopy(factory, name, upgrade));
}

/**
 * Writes the database afresh with the records it holds now, so that no earlier form of them stays
 * in the engine's files. Does nothing where the platform cannot list its databases: a copy left by
 * a crash could not be found again.
 */
export async function rebuildDatabase(name: string, upgrade: Upgrade): Promise<void> {
  const factory = storageEnvironment().indexedDB;
  if (!factory) throw new Error('IndexedDB is not available');
  if (typeof factory.databases !== 'function') return;
  await withLock(name, async () => {
    await recoverFromCopy(factory, name, upgrade);
    // The cached connection of this page closes itself on the deletion's version change.
    const db = await openExisting(factory, name);
    if (!db) return;
    const records = await readRecords(db);
    db.close();
    await createFilled(factory, name + copySuffix, upgrade, records);
    await deleteWhole(factory, name);
    await createFilled(factory, name, upgrade, records);
    await deleteWhole(factory, name + copySuffix);
  });
}
