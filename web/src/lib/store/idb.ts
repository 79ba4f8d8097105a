// Small promise helpers over IndexedDB; one cached connection per factory and database.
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
  const opening = new Promise<IDBDatabase>((resolve, reject) => {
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
  });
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
