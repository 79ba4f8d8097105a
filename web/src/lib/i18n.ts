// Process-wide UI language: German by default, English only for the stored value "en".
// No React here; the page root subscribes through `subscribeLanguage`.

export type Language = 'de' | 'en';

/** Web-storage key that holds the chosen language ("de" or "en"). */
export const languageStorageKey = 'vellanorda-app-lang';

let current: Language = 'de';
const listeners = new Set<() => void>();

function storage(): Storage | null {
  try {
    // Reading `localStorage` itself throws where storage is blocked.
    return typeof globalThis.localStorage === 'undefined' ? null : globalThis.localStorage;
  } catch {
    return null;
  }
}

function applyLanguage(lang: Language): void {
  if (lang === current) return;
  current = lang;
  try {
    globalThis.document?.documentElement?.setAttribute('lang', lang);
  } catch {
    // No document (Node, workers): nothing to mark.
  }
  for (const listener of [...listeners]) listener();
}

export function currentLanguage(): Language {
  return current;
}

/** The English text when the language is "en", else the German one. */
export function tr(german: string, english: string): string {
  return current === 'en' ? english : german;
}

/** Locale for every date and month name shown. */
export function localeTag(): 'de-DE' | 'en-GB' {
  return current === 'en' ? 'en-GB' : 'de-DE';
}

/** Stores the choice (a storage failure is ignored), then applies it. */
export function setLanguage(lang: Language): void {
  const next: Language = lang === 'en' ? 'en' : 'de';
  try {
    storage()?.setItem(languageStorageKey, next);
  } catch {
    // Blocked or full storage: the choice holds for this page only.
  }
  applyLanguage(next);
}

/** Reads the stored choice: exactly "en" gives English, anything else German. */
export function readStoredLanguage(): Language {
  try {
    return storage()?.getItem(languageStorageKey) === 'en' ? 'en' : 'de';
  } catch {
    return 'de';
  }
}

export function initLanguage(): void {
  applyLanguage(readStoredLanguage());
}

/** The listener runs after every change of the language. */
export function subscribeLanguage(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * A table of labels whose values are read in the language current at the moment each is read:
 * `labelTable({ monthly: ['Monatlich', 'Monthly'] }).monthly` is "Monatlich" or "Monthly". Frozen.
 */
export function labelTable<K extends string>(texts: Readonly<Record<K, readonly [german: string, english: string]>>): Readonly<Record<K, string>> {
  const entries = (Object.entries(texts) as [K, readonly [string, string]][])
    .map(([key, [german, english]]) => [key, { enumerable: true, get: () => tr(german, english) }]);
  return Object.freeze(Object.defineProperties({} as Record<K, string>, Object.fromEntries(entries)));
}

/**
 * A [key, label] pair whose label is read in the language current at the moment it is read,
 * so stored label tables follow the language.
 */
export function labelPair<K extends string>(key: K, german: string, english: string): readonly [K, string] {
  const pair: [K, string] = [key, ''];
  Object.defineProperty(pair, 1, { get: () => tr(german, english), enumerable: true });
  return pair;
}
