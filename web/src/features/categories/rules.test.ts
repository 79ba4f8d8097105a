import { afterEach, describe, expect, it } from 'vitest';
import type { Plan } from '@/lib/plan';
import { setLanguage } from '@/lib/i18n';
import { MemoryStorage } from './memoryStorage.test-util';
import {
  applyRuleChanges,
  categoryRulesStorageKey,
  findMatchingRule,
  previewRuleChanges,
  readCategoryRules,
  readCategoryRulesState,
  saveCategoryRules,
  type CategoryRule,
} from './rules';
import { UnreadableStoredListError } from './storedList';

function rule(fields: Partial<CategoryRule>): CategoryRule {
  return {
    id: fields.id ?? 'r1',
    name: 'Regel',
    matchMode: 'contains',
    pattern: 'rewe',
    direction: 'any',
    setCategory: 'Lebensmittel',
    enabled: true,
    ...fields,
  };
}

afterEach(() => setLanguage('de'));

describe('findMatchingRule', () => {
  const rules = [
    rule({ id: 'off', pattern: 'rewe', enabled: false, setCategory: 'Aus' }),
    rule({ id: 'in', pattern: 'rewe', direction: 'income', setCategory: 'Rückgabe' }),
    rule({ id: 'a', pattern: 'rewe', setCategory: 'Lebensmittel' }),
    rule({ id: 'b', pattern: 'rewe markt berlin', matchMode: 'exact', setCategory: 'Spezifisch' }),
    rule({ id: 'empty', pattern: '   ', setCategory: 'Leer' }),
    rule({ id: 'start', pattern: 'Stadtwerke', matchMode: 'startsWith', setCategory: 'Strom' }),
    rule({ id: 'exact', pattern: 'netflix', matchMode: 'exact', setCategory: 'Streaming' }),
  ];

  it.each([
    ['REWE Markt Berlin', 'expense', 'a'], // the earlier rule wins even when a later one is more specific
    ['rewe', 'income', 'in'],
    ['  Netflix  ', 'expense', 'exact'],
    ['Netflix Abo', 'expense', null],
    ['Stadtwerke München', 'expense', 'start'],
    ['Die Stadtwerke', 'expense', null],
    ['', 'expense', null],
    ['   ', 'expense', null],
    ['irgendwas', 'expense', null],
  ] as const)('%j (%s) → %s', (text, direction, id) => {
    expect(findMatchingRule(rules, text, direction)?.id ?? null).toBe(id);
  });

  it('an empty pattern never matches', () => {
    expect(findMatchingRule([rule({ pattern: '' }), rule({ pattern: '  ' })], 'anything', 'expense')).toBeNull();
  });
});

describe('previewRuleChanges / applyRuleChanges', () => {
  const plan = {
    events: [
      { id: 'e1', title: '  REWE  ', category: 'Sonstiges', direction: 'expense', updatedAt: 'old' },
      { id: 'e2', title: 'Stadtwerke', category: 'Strom', direction: 'expense', updatedAt: 'old' },
      { id: 'e3', title: 'Gehalt', category: 'Einkommen', direction: 'income', updatedAt: 'old' },
      { id: 'e4', title: 'Stadtwerke', category: 'Strom', direction: 'income', updatedAt: 'old' },
    ],
  } as unknown as Plan;
  const rules = [
    rule({ id: 'r', pattern: 'rewe', matchMode: 'exact', renameTitle: '   ' }),
    rule({ id: 's', pattern: 'stadtwerke', direction: 'expense', setCategory: ' Strom ', renameTitle: 'Stadtwerke Strom' }),
    rule({ id: 'same', pattern: 'stadtwerke', direction: 'income', setCategory: 'Strom' }),
  ];

  it('lists only real changes; a blank rename keeps the title', () => {
    const changes = previewRuleChanges(plan, rules);
    expect(changes).toEqual([
      { eventId: 'e1', currentTitle: '  REWE  ', nextTitle: '  REWE  ', currentCategory: 'Sonstiges', nextCategory: 'Lebensmittel', ruleId: 'r', ruleName: 'Regel' },
      { eventId: 'e2', currentTitle: 'Stadtwerke', nextTitle: 'Stadtwerke Strom', currentCategory: 'Strom', nextCategory: 'Strom', ruleId: 's', ruleName: 'Regel' },
    ]);
    const next = applyRuleChanges(plan, changes, '2026-01-01T00:00:00.000Z');
    expect(next.events.map((e) => [e.title, e.category, e.updatedAt])).toEqual([
      ['  REWE  ', 'Lebensmittel', '2026-01-01T00:00:00.000Z'],
      ['Stadtwerke Strom', 'Strom', '2026-01-01T00:00:00.000Z'],
      ['Gehalt', 'Einkommen', 'old'],
      ['Stadtwerke', 'Strom', 'old'],
    ]);
  });

  it('no changes return the same plan', () => {
    expect(applyRuleChanges(plan, [])).toBe(plan);
  });
});

describe('stored rules', () => {
  it('round-trips a valid list and reads a missing one as empty', () => {
    const storage = new MemoryStorage();
    expect(readCategoryRulesState({ storage })).toEqual({ rules: [], status: 'ok', message: null });
    saveCategoryRules([rule({})], { storage });
    expect(readCategoryRules({ storage })).toEqual([rule({})]);
  });

  it.each([
    ['not json', '{oops'],
    ['one invalid rule', JSON.stringify([rule({}), { ...rule({ id: 'x' }), pattern: '' }])],
    ['not a list', JSON.stringify({ a: 1 })],
    ['201 rules', JSON.stringify(Array.from({ length: 201 }, (_, i) => rule({ id: `r${i}` })))],
  ])('an unreadable value (%s) reads as empty, is reported and is kept on save', (_label, raw) => {
    const storage = new MemoryStorage();
    storage.setItem(categoryRulesStorageKey, raw);
    const read = readCategoryRulesState({ storage });
    expect(read.rules).toEqual([]);
    expect(read.status).toBe('unreadable');
    expect(read.message).toMatch(/konnten nicht gelesen werden/);
    expect(readCategoryRules({ storage })).toEqual([]);

    expect(() => saveCategoryRules([rule({ id: 'new' })], { storage })).toThrow(UnreadableStoredListError);
    expect(storage.getItem(categoryRulesStorageKey)).toBe(raw);

    saveCategoryRules([rule({ id: 'new' })], { storage, replaceUnreadable: true });
    expect(readCategoryRulesState({ storage })).toEqual({ rules: [rule({ id: 'new' })], status: 'ok', message: null });
  });

  it('the unreadable message follows the language', () => {
    const storage = new MemoryStorage();
    storage.setItem(categoryRulesStorageKey, 'x');
    setLanguage('en');
    expect(readCategoryRulesState({ storage }).message).toMatch(/could not be read/);
  });

  it('a 201st rule and an empty pattern cannot be saved', () => {
    const storage = new MemoryStorage();
    expect(() => saveCategoryRules(Array.from({ length: 201 }, (_, i) => rule({ id: `r${i}` })), { storage })).toThrow();
    expect(() => saveCategoryRules([rule({ pattern: '' })], { storage })).toThrow();
    expect(storage.getItem(categoryRulesStorageKey)).toBeNull();
  });

  it('blocked storage reads as empty and refuses to save', () => {
    const storage = new MemoryStorage();
    storage.blocked = true;
    expect(readCategoryRulesState({ storage }).status).toBe('ok');
    expect(() => saveCategoryRules([rule({})], { storage })).toThrow(/nicht gespeichert/);
    expect(() => saveCategoryRules([rule({})], { storage: null })).toThrow(/nicht gespeichert/);
  });
});
