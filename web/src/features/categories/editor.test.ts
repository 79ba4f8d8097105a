import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createEvent, type Plan, type PlanEvent } from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store';
import { appliedMessage, emptyRuleForm, ruleApplication, ruleFromForm, ruleSummary } from './editor';
import { previewRuleChanges, saveCategoryRules, type CategoryRule } from './rules';
import { MemoryStorage } from './memoryStorage.test-util';

afterEach(() => setLanguage('de'));

const payment = (title: string, category = 'Sonstiges', direction: PlanEvent['direction'] = 'expense') =>
  createEvent({ title, category, direction, amountCents: 1000, startDate: '2025-01-10' });

const planWith = (events: PlanEvent[]): Plan => ({ ...createEmptyPlan('2025-01-01'), events });

function rule(fields: Partial<CategoryRule>): CategoryRule {
  return { id: 'r1', name: 'Regel', matchMode: 'contains', pattern: 'rewe', direction: 'any', setCategory: 'Lebensmittel', enabled: true, ...fields };
}

describe('new rule from the form', () => {
  it('needs a search term and a category', () => {
    for (const fields of [{ pattern: '  ', setCategory: 'Strom' }, { pattern: 'Stadtwerke', setCategory: ' ' }]) {
      expect(ruleFromForm({ ...emptyRuleForm, ...fields }, 'id').error).toBe('Bitte Suchbegriff und Zielkategorie ausfüllen.');
    }
  });

  it('trims the fields, names it after pattern and category cut to 80 characters, and leaves out an empty title', () => {
    const long = ruleFromForm({ ...emptyRuleForm, pattern: 'p'.repeat(120), setCategory: 'c'.repeat(80), renameTitle: '   ' }, 'id').rule;
    expect(long?.name).toBe(`${'p'.repeat(120)} → ${'c'.repeat(80)}`.slice(0, 80));
    expect(long && 'renameTitle' in long).toBe(false);
    expect(() => saveCategoryRules([long as CategoryRule], { storage: new MemoryStorage() })).not.toThrow();

    const built = ruleFromForm({
      pattern: ' Stadtwerke ', matchMode: 'startsWith', direction: 'expense', setCategory: ' Strom ', renameTitle: ' Stadtwerke Strom ', name: ' ',
    }, 'id-2').rule;
    expect(built).toEqual({
      id: 'id-2', name: 'Stadtwerke → Strom', matchMode: 'startsWith', pattern: 'Stadtwerke', direction: 'expense', setCategory: 'Strom',
      renameTitle: 'Stadtwerke Strom', enabled: true,
    });
    expect(ruleSummary(built as CategoryRule)).toBe('Beginnt mit „Stadtwerke“ → Kategorie „Strom“ · Titel „Stadtwerke Strom“');
  });
});

describe('applying the rules', () => {
  it('counts and changes every affected payment, beyond the twelve the preview lists', () => {
    const events = [...Array.from({ length: 30 }, (_, i) => payment(`REWE Markt ${i}`)), payment('Miete', 'Wohnen')];
    const application = ruleApplication([rule({})], () => '2025-02-01T10:00:00.000Z');
    const next = application.transform(planWith(events));
    expect(application.applied()).toBe(30);
    expect(next.events.filter((e) => e.category === 'Lebensmittel' && e.updatedAt === '2025-02-01T10:00:00.000Z')).toHaveLength(30);
    expect(next.events.at(-1)).toEqual(events.at(-1));
  });

  it('reports what the stored plan gave, not what the preview showed', () => {
    const shown = planWith([payment('REWE 1'), payment('REWE 2'), payment('REWE 3')]);
    expect(previewRuleChanges(shown, [rule({})])).toHaveLength(3);
    // Meanwhile another window sorted two of them already.
    const stored = planWith([payment('REWE 1', 'Lebensmittel'), payment('REWE 2', 'Lebensmittel'), payment('REWE 3')]);
    const application = ruleApplication([rule({})]);
    application.transform(stored);
    expect(application.applied()).toBe(1);
    expect(appliedMessage(application.applied())).toBe('1 Zahlung aktualisiert.');
  });

  it('counts a rule that only renames, and none that already matches', () => {
    const rename = rule({ setCategory: 'Lebensmittel', renameTitle: 'REWE Supermarkt' });
    const application = ruleApplication([rename]);
    application.transform(planWith([payment('rewe 42', 'Lebensmittel'), payment('REWE Supermarkt', 'Lebensmittel')]));
    expect(application.applied()).toBe(1);
  });

  it.each([
    [0, 'de', '0 Zahlungen aktualisiert.'],
    [1, 'de', '1 Zahlung aktualisiert.'],
    [30, 'de', '30 Zahlungen aktualisiert.'],
    [1, 'en', '1 payment updated.'],
    [2, 'en', '2 payments updated.'],
  ] as const)('%i applied in %s reads %j', (count, language, text) => {
    setLanguage(language);
    expect(appliedMessage(count)).toBe(text);
  });
});
