// Device-setting lists kept as JSON in local storage. A stored value that cannot be read is
// never treated as "no entries" when saving: it stays untouched until the caller replaces it
// on purpose, so one broken entry cannot silently wipe every other one.
import type { z } from 'zod';
import { tr } from '@/lib/i18n';

export type StoredListStatus = 'ok' | 'unreadable';

export interface StoredListRead<T> {
  items: T[];
  /** `unreadable`: a value is stored but is not valid JSON or breaks the list's rules. */
  status: StoredListStatus;
  /** Message for the user when the stored list could not be read, else null. */
  message: string | null;
}

export interface StoredListOptions {
  /** Storage to use; defaults to the page's local storage. */
  storage?: Storage | null;
}

export interface SaveStoredListOptions extends StoredListOptions {
  /** Overwrite a stored value that could not be read (the user chose to replace it). */
  replaceUnreadable?: boolean;
}

/** Raised when a save would overwrite a stored list that could not be read. */
export class UnreadableStoredListError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'UnreadableStoredListError';
  }
}

export function defaultStorage(): Storage | null {
  try {
    return typeof globalThis.localStorage === 'undefined' ? null : globalThis.localStorage;
  } catch {
    return null;
  }
}

function pickStorage(options: StoredListOptions | undefined): Storage | null {
  return options && 'storage' in options ? options.storage ?? null : defaultStorage();
}

function readRaw(storage: Storage | null, key: string): string | null {
  if (!storage) return null;
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function readStoredList<S extends z.ZodType<unknown[]>>(
  key: string,
  schema: S,
  unreadableMessage: () => string,
  options?: StoredListOptions,
): StoredListRead<z.output<S>[number]> {
  const raw = readRaw(pickStorage(options), key);
  if (raw === null) return { items: [], status: 'ok', message: null };
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return { items: [], status: 'unreadable', message: unreadableMessage() };
  }
  const parsed = schema.safeParse(value);
  if (!parsed.success) return { items: [], status: 'unreadable', message: unreadableMessage() };
  return { items: parsed.data as z.output<S>[number][], status: 'ok', message: null };
}

/** Stores an already validated list; refuses to replace an unreadable value unless asked to. */
export function writeStoredList(
  key: string,
  items: unknown[],
  isUnreadable: () => boolean,
  unreadableMessage: () => string,
  options?: SaveStoredListOptions,
): void {
  const storage = pickStorage(options);
  if (!storage) throw new Error(tr('Die Einstellung konnte nicht gespeichert werden.', 'The setting could not be saved.'));
  if (!options?.replaceUnreadable && isUnreadable()) throw new UnreadableStoredListError(unreadableMessage());
  try {
    storage.setItem(key, JSON.stringify(items));
  } catch {
    throw new Error(tr('Die Einstellung konnte nicht gespeichert werden.', 'The setting could not be saved.'));
  }
}
