import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  currentLanguage,
  initLanguage,
  labelPair,
  labelTable,
  languageStorageKey,
  localeTag,
  setLanguage,
  subscribeLanguage,
  tr,
} from '@/lib/i18n';

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => void data.set(key, value),
    removeItem: (key: string) => void data.delete(key),
    data,
  };
}

const blockedStorage = {
  getItem: () => {
    throw new Error('SecurityError');
  },
  setItem: () => {
    throw new Error('QuotaExceededError');
  },
};

afterEach(() => {
  vi.unstubAllGlobals();
  setLanguage('de');
});

describe('language state', () => {
  it('starts German without any storage (Node has no window)', () => {
    expect(currentLanguage()).toBe('de');
    initLanguage();
    expect(currentLanguage()).toBe('de');
    expect(tr('Ja', 'Yes')).toBe('Ja');
    expect(localeTag()).toBe('de-DE');
  });

  it.each<[string | null, 'de' | 'en']>([
    ['en', 'en'],
    ['EN', 'de'],
    ['de', 'de'],
    [' en', 'de'],
    ['fr', 'de'],
    [null, 'de'],
  ])('stored %j gives %s', (stored, expected) => {
    vi.stubGlobal('localStorage', memoryStorage(stored === null ? {} : { [languageStorageKey]: stored }));
    initLanguage();
    expect(currentLanguage()).toBe(expected);
    expect(localeTag()).toBe(expected === 'en' ? 'en-GB' : 'de-DE');
    expect(tr('Ja', 'Yes')).toBe(expected === 'en' ? 'Yes' : 'Ja');
  });

  it('reads a blocked storage as German and still applies a chosen language', () => {
    vi.stubGlobal('localStorage', blockedStorage);
    initLanguage();
    expect(currentLanguage()).toBe('de');
    expect(() => setLanguage('en')).not.toThrow();
    expect(currentLanguage()).toBe('en');
  });

  it('treats a storage whose very access throws as blocked', () => {
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get: () => {
        throw new Error('SecurityError');
      },
    });
    try {
      initLanguage();
      expect(currentLanguage()).toBe('de');
      setLanguage('en');
      expect(currentLanguage()).toBe('en');
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });

  it('stores the choice under its key', () => {
    const storage = memoryStorage();
    vi.stubGlobal('localStorage', storage);
    setLanguage('en');
    expect(storage.data.get(languageStorageKey)).toBe('en');
    setLanguage('de');
    expect(storage.data.get(languageStorageKey)).toBe('de');
  });

  it('marks the page root and tells listeners only when the language changes', () => {
    const setAttribute = vi.fn();
    vi.stubGlobal('document', { documentElement: { setAttribute } });
    const listener = vi.fn(() => expect(currentLanguage()).toBe('en'));
    const unsubscribe = subscribeLanguage(listener);
    setLanguage('en');
    setLanguage('en');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(setAttribute).toHaveBeenCalledWith('lang', 'en');
    unsubscribe();
    setLanguage('de');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(setAttribute).toHaveBeenLastCalledWith('lang', 'de');
  });
});

describe('labelTable', () => {
  it('reads every label in the language current when it is read, and cannot be changed', () => {
    const table = labelTable({ monthly: ['Monatlich', 'Monthly'], yearly: ['Jährlich', 'Yearly'] });
    expect({ ...table }).toEqual({ monthly: 'Monatlich', yearly: 'Jährlich' });
    setLanguage('en');
    expect(Object.values(table)).toEqual(['Monthly', 'Yearly']);
    expect(Object.isFrozen(table)).toBe(true);
  });
});

describe('labelPair', () => {
  it('reads its label in the language current when it is read', () => {
    const pair = labelPair('monthly', 'Monatlich', 'Monthly');
    expect(pair[0]).toBe('monthly');
    expect(pair[1]).toBe('Monatlich');
    setLanguage('en');
    expect(pair[1]).toBe('Monthly');
    const [key, label] = pair;
    expect([key, label]).toEqual(['monthly', 'Monthly']);
    expect(pair).toHaveLength(2);
  });
});
