// Test set-up for the local stores: a fresh fake IndexedDB and memory web storage per test.
import { IDBFactory } from 'fake-indexeddb';
import { configureStorage, type ChannelConstructor } from './runtime';

export class MemoryStorage implements Storage {
  private readonly map = new Map<string, string>();
  get length(): number {
    return this.map.size;
  }
  clear(): void {
    this.map.clear();
  }
  getItem(key: string): string | null {
    return this.map.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.map.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.map.delete(key);
  }
  setItem(key: string, value: string): void {
    this.map.set(key, String(value));
  }
}

export interface TestEnvironment {
  indexedDB: IDBFactory;
  storage: MemoryStorage;
}

/** Points every store at a fresh database factory and storage; the vault key is cleared. */
export function freshStorage(options: { BroadcastChannel?: ChannelConstructor | null } = {}): TestEnvironment {
  const env = { indexedDB: new IDBFactory(), storage: new MemoryStorage() };
  configureStorage({ ...env, BroadcastChannel: options.BroadcastChannel ?? null, events: null });
  return env;
}
