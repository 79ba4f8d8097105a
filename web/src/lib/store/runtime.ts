// Page-wide state of the local stores: the platform facilities they use (replaceable for tests)
// and the in-memory vault data key shared by the plan store, the restore points and the activity log.

export type ChannelConstructor = new (name: string) => BroadcastChannel;

export interface StorageEnvironment {
  indexedDB: IDBFactory | null;
  /** Web storage (sign-in configuration, settings, version key). */
  storage: Storage | null;
  BroadcastChannel: ChannelConstructor | null;
  /** Target of window events such as the activity notification. */
  events: EventTarget | null;
}

let overrides: Partial<StorageEnvironment> = {};
let vaultKey: CryptoKey | null = null;
const forgetters = new Set<() => void>();

function globalValue<T>(read: () => T | undefined): T | null {
  try {
    return read() ?? null;
  } catch {
    return null;
  }
}

export function storageEnvironment(): StorageEnvironment {
  const g = globalThis as {
    indexedDB?: IDBFactory; localStorage?: Storage; BroadcastChannel?: ChannelConstructor; window?: EventTarget;
  };
  return {
    indexedDB: 'indexedDB' in overrides ? overrides.indexedDB ?? null : globalValue(() => g.indexedDB),
    storage: 'storage' in overrides ? overrides.storage ?? null : globalValue(() => g.localStorage),
    BroadcastChannel: 'BroadcastChannel' in overrides ? overrides.BroadcastChannel ?? null : globalValue(() => g.BroadcastChannel),
    events: 'events' in overrides ? overrides.events ?? null : globalValue(() => g.window),
  };
}

/** Replaces platform facilities (tests pass fake-indexeddb and memory storage); an empty object restores the globals. */
export function configureStorage(environment: Partial<StorageEnvironment>): void {
  overrides = { ...environment };
  setVaultKey(null);
  for (const forget of forgetters) forget();
}

/**
 * Registers a function that drops what a store keeps in memory from decrypted or validated values.
 * It runs whenever the data key changes (so nothing read with a key outlives a lock) and whenever
 * the facilities are replaced.
 */
export function onForget(forget: () => void): void {
  forgetters.add(forget);
}

export function setVaultKey(key: CryptoKey | null): void {
  if (key === vaultKey) return;
  vaultKey = key;
  for (const forget of forgetters) forget();
}

export function currentVaultKey(): CryptoKey | null {
  return vaultKey;
}
