import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createEvent, createSubscription, planSchema, type Plan, type PlanEvent } from '@/lib/plan';
import { createEmptyPlan, validatePlan } from '@/lib/store';
import { fixtureIds, fixturePlan, fixtureToday } from '@/lib/fixtures/plan';
import {
  categoriesFromField, defaultHousehold, eventMonthlyCents, householdSaveMessage, householdSplit, incomeFromField, legacyStep,
  memberNameFromField, readHousehold, startingHousehold, withHousehold, type Household,
} from './household';

afterEach(() => setLanguage('de'));

const today = fixtureToday;

function expense(fields: Partial<PlanEvent> & Pick<PlanEvent, 'amountCents' | 'recurrenceType'>): PlanEvent {
  return createEvent({ title: 'Posten', category: 'Wohnen', startDate: '2025-01-01', ...fields });
}

/** The fixture's accounts (EUR main, EUR savings, USD) with only the given payments. */
function planWith(events: PlanEvent[], subscriptions: Plan['subscriptions'] = []): Plan {
  return { ...fixturePlan(), events, subscriptions, loans: [], transfers: [] };
}

const household = (fields: Partial<Household> = {}): Household => ({ ...defaultHousehold(), enabled: true, ...fields });

describe('household split', () => {
  it('splits by income as three to one, B paying the rest', () => {
    const plan = planWith([expense({ amountCents: 100_100, recurrenceType: 'monthly' })]);
    const split = householdSplit(plan, household({ mode: 'income', memberAIncomeCents: 300_000, memberBIncomeCents: 100_000 }), today);
    expect(split).toEqual({
      totalSharedMonthlyCents: 100_100, shareAPercent: 75, shareBPercent: 25, memberACents: 75_075, memberBCents: 25_025,
      matchedItems: 1, currency: 'EUR', otherCurrencyItems: 0,
    });
  });

  it.each([
    ['income mode with no incomes', household({ mode: 'income' }), 1, [1, 0, 50, 50]],
    ['equal mode rounds the half cent up for A', household(), 1, [1, 0, 50, 50]],
    ['equal mode ignores the incomes', household({ memberAIncomeCents: 900_000, memberBIncomeCents: 100 }), 1001, [501, 500, 50, 50]],
    ['income mode with only B earning', household({ mode: 'income', memberBIncomeCents: 200_000 }), 1000, [0, 1000, 0, 100]],
  ] as const)('%s', (_name, setting, total, [a, b, pa, pb]) => {
    const split = householdSplit(planWith([expense({ amountCents: total, recurrenceType: 'monthly' })]), setting, today);
    expect([split.memberACents, split.memberBCents, split.shareAPercent, split.shareBPercent]).toEqual([a, b, pa, pb]);
    expect(split.memberACents + split.memberBCents).toBe(split.totalSharedMonthlyCents);
  });

  it.each([
    ['daily', 100, null, Math.round((365 * 100) / 12)],
    ['weekly', 1000, null, 4333],
    ['monthly', 1234, null, 1234],
    ['quarterly', 1000, null, 333],
    ['yearly', 48_000, null, 4000],
    ['custom', 1200, { unit: 'weeks', interval: 2 }, Math.round((1200 * 26) / 12)],
    ['custom', 1200, { unit: 'months', interval: 3 }, 400],
    ['custom', 1200, { unit: 'years', interval: 2 }, 50],
    ['custom', 1200, { unit: 'days', interval: 10 }, Math.round((1200 * 36.5) / 12)],
  ] as const)('a %s payment of %i cents counts as its monthly value', (recurrenceType, amountCents, config, monthly) => {
    const event = expense({ amountCents, recurrenceType, customRecurrenceConfiguration: config ? { ...config } : null });
    expect(eventMonthlyCents(event)).toBe(monthly);
    expect(householdSplit(planWith([event]), household(), today).totalSharedMonthlyCents).toBe(monthly);
  });

  it('counts a category only once it is listed, ignoring case and blanks', () => {
    const insurance = expense({ amountCents: 48_000, recurrenceType: 'yearly', category: '  Versicherungen ' });
    expect(householdSplit(planWith([insurance]), household(), today).matchedItems).toBe(0);
    const listed = householdSplit(planWith([insurance]), household({ sharedCategories: ['Wohnen', 'VERSICHERUNGEN'] }), today);
    expect([listed.matchedItems, listed.totalSharedMonthlyCents]).toEqual([1, 4000]);
  });

  it('leaves out income, one-offs, ended and subscription payments, and other currencies', () => {
    const counted = expense({ amountCents: 1000, recurrenceType: 'monthly' });
    const events = [
      counted,
      expense({ amountCents: 5000, recurrenceType: 'monthly', direction: 'income' }),
      expense({ amountCents: 5000, recurrenceType: 'once' }),
      expense({ amountCents: 5000, recurrenceType: 'monthly', endDate: '2025-01-14' }),
      expense({ amountCents: 5000, recurrenceType: 'monthly', source: 'subscription', sourceSubscriptionId: fixtureIds.streaming }),
      { ...expense({ amountCents: 5000, recurrenceType: 'monthly' }), source: 'subscription' as const },
      expense({ amountCents: 5000, recurrenceType: 'monthly', sourceSubscriptionId: fixtureIds.streaming }),
      { ...expense({ amountCents: 5000, recurrenceType: 'monthly' }), status: 'cancelled' } as PlanEvent,
      expense({ amountCents: 5000, recurrenceType: 'monthly', accountId: fixtureIds.usd }),
      expense({ amountCents: 700, recurrenceType: 'monthly', accountId: fixtureIds.savings }),
      expense({ amountCents: 300, recurrenceType: 'monthly', endDate: today }),
    ];
    const split = householdSplit(planWith(events), household(), today);
    expect(split).toMatchObject({ totalSharedMonthlyCents: 2000, matchedItems: 3, otherCurrencyItems: 1 });
  });

  it('counts subscriptions by their monthly value, none while paused', () => {
    const subscription = (fields: Parameters<typeof createSubscription>[0]) => createSubscription({
      serviceName: 'Internetanschluss', category: 'Internet', amountCents: 12_000, billingFrequency: 'quarterly', nextBillingDate: '2025-02-01',
      ...fields,
    });
    const plan = planWith([], [subscription({}), subscription({ status: 'paused' }), subscription({ accountId: fixtureIds.usd })]);
    expect(householdSplit(plan, household(), today)).toMatchObject({ totalSharedMonthlyCents: 4000, matchedItems: 1, otherCurrencyItems: 1 });
  });
});

describe('household record', () => {
  it('is kept by the plan schema and read back; an invalid record counts as absent', () => {
    const plan = validatePlan(withHousehold(createEmptyPlan(today), household({ memberAName: 'Alex' })));
    expect(readHousehold(plan)?.memberAName).toBe('Alex');
    const tooLong = { ...plan, household: { ...household(), memberBName: 'x'.repeat(61) } } as Plan;
    expect(readHousehold(planSchema.parse(tooLong))).toBeNull();
    expect(() => withHousehold(plan, { ...household(), mode: 'thirds' } as unknown as Household)).toThrow();
  });

  it('moves the legacy record into a plan without one, and only drops it when the plan has one', () => {
    const legacy = JSON.stringify(household({ memberAName: 'Alt' }));
    const empty = createEmptyPlan(today);
    const withOwn = withHousehold(empty, household({ memberAName: 'Neu' }));
    expect(legacyStep(empty, legacy)).toEqual({ kind: 'move', household: household({ memberAName: 'Alt' }) });
    expect(legacyStep(withOwn, legacy)).toEqual({ kind: 'remove' });
    for (const raw of [null, '{broken', '[]', JSON.stringify({ ...household(), memberAName: '' })]) {
      expect(legacyStep(empty, raw)).toEqual({ kind: 'none' });
    }
    expect(startingHousehold(withOwn, legacy).memberAName).toBe('Neu');
    expect(startingHousehold(empty, legacy).memberAName).toBe('Alt');
    expect(startingHousehold(empty, '{broken')).toEqual(defaultHousehold());
  });
});

describe('household fields', () => {
  it.each([
    ['', 0], ['  ', 0], ['2.500,00', 250_000], ['1234,5', 123_450], ['-50', 0],
  ])('income %j is stored as %i cents', (text, cents) => {
    expect(incomeFromField(text)).toBe(cents);
  });

  it('refuses an income it cannot read', () => {
    expect(() => incomeFromField('zwei')).toThrow('Bitte gib einen Betrag wie 2.500,00 ein.');
    expect(() => incomeFromField('1,234')).toThrow('Bitte gib einen Betrag wie 2.500,00 ein.');
  });

  it('splits the categories at commas, trims, cuts and falls back to one category', () => {
    expect(categoriesFromField(' Miete , ,Strom,')).toEqual(['Miete', 'Strom']);
    expect(categoriesFromField(' , ')).toEqual(['Wohnen']);
    expect(categoriesFromField('x'.repeat(90))).toEqual(['x'.repeat(80)]);
    expect(categoriesFromField(Array.from({ length: 60 }, (_, i) => `K${i}`).join(','))).toHaveLength(50);
  });

  it('turns an emptied name into the default at once and cuts long ones', () => {
    expect(memberNameFromField('', 'Person A')).toBe('Person A');
    expect(memberNameFromField('   ', 'Person B')).toBe('Person B');
    expect(memberNameFromField('y'.repeat(70), 'Person A')).toHaveLength(60);
  });

  it('says "encrypted" only while the plan is stored encrypted', () => {
    expect(householdSaveMessage(true, true)).toBe('Haushaltseinstellungen verschlüsselt gespeichert.');
    expect(householdSaveMessage(true, false)).toBe('Haushaltseinstellungen gespeichert.');
    expect(householdSaveMessage(false, true)).toBe('Speichern fehlgeschlagen.');
    setLanguage('en');
    expect(householdSaveMessage(true, false)).toBe('Household settings saved.');
  });
});
