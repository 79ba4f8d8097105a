import { describe, expect, it } from 'vitest';
import { acceptTerms, hasAcceptedTerms, termsStorageKey, termsVersion } from './terms';
import { legalTabIds, legalTexts } from './texts';

function store(initial?: string): Storage {
  const data = new Map<string, string>(initial === undefined ? [] : [[termsStorageKey, initial]]);
  return { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => { data.set(k, v); }, removeItem: (k) => { data.delete(k); },
    clear: () => data.clear(), key: () => null, get length() { return data.size; } };
}

describe('terms acceptance', () => {
  it.each([
    ['current version', JSON.stringify({ version: '2026-12-17', at: '2026-12-20T10:00:00.000Z' }), true],
    ['older version', JSON.stringify({ version: '2025-01-01', at: '2025-01-02T10:00:00.000Z' }), false],
    ['not JSON', 'yes', false],
    ['nothing stored', undefined, false],
  ])('%s → %s', (_name, raw, accepted) => {
    expect(hasAcceptedTerms(store(raw))).toBe(accepted);
  });

  it('stores the version and time, and ignores a storage failure', () => {
    const s = store();
    acceptTerms(new Date('2026-12-20T10:00:00Z'), s);
    expect(JSON.parse(s.getItem(termsStorageKey)!)).toEqual({ version: termsVersion, at: '2026-12-20T10:00:00.000Z' });
    const broken = { ...s, setItem: () => { throw new Error('quota'); } } as Storage;
    expect(() => acceptTerms(new Date(), broken)).not.toThrow();
    expect(hasAcceptedTerms(null)).toBe(false);
  });

  it('has text for every tab', () => {
    for (const id of legalTabIds) expect(legalTexts[id].length).toBeGreaterThan(0);
  });
});
