import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { planSchema, type Plan } from '@/lib/plan';
import { fixtureIds, fixturePlan } from '@/lib/fixtures/plan';
import {
  applyAccountEdit, applyBasisEdit, checkAccountEdit, inflationFieldText, parseInflation, personalDetailLines,
} from './basis';

const refused = 'Bitte einen Wert zwischen 0 und 20 % angeben, z. B. 2,0.';

afterEach(() => setLanguage('de'));

describe('inflation field', () => {
  it.each([
    ['2,5', 250], ['2.5', 250], [' 20 ', 2000], ['2,55', 255], ['0,01', 1], ['0', null], ['0,00', null], ['', null], ['   ', null],
  ])('%j is stored as %j basis points', (text, expected) => {
    expect(parseInflation(text)).toBe(expected);
  });

  it.each(['20,01', '21', '2,555', '-1', '1,2,3', 'zwei', '100', ',5'])('%j is refused', (text) => {
    expect(() => parseInflation(text)).toThrow(refused);
  });

  it('shows stored basis points with a decimal comma and nothing when off', () => {
    expect([250, 200, 1, null, undefined].map(inflationFieldText)).toEqual(['2,5', '2', '0,01', '', '']);
  });
});

/** The fixture with a payment carrying corrections for the main account and for the savings account. */
function planWithCorrections(): Plan {
  const plan = fixturePlan();
  return planSchema.parse({
    ...plan,
    events: plan.events.map((e, i) => (i === 0 ? {
      ...e,
      balanceCorrections: [
        { accountId: fixtureIds.primary, deltaCents: -4_000 },
        { accountId: fixtureIds.savings, deltaCents: 1_500 },
      ],
    } : e)),
  });
}

const corrections = (plan: Plan) => plan.events[0].balanceCorrections?.map((c) => c.accountId) ?? [];

describe('main-account edit', () => {
  const now = '2025-02-01T10:00:00.000Z';

  it.each([
    ['name only', { name: 'Hauskonto' }, [fixtureIds.primary, fixtureIds.savings]],
    ['the date', { balanceAsOfDate: '2025-01-20' }, [fixtureIds.savings]],
    ['the balance', { openingBalanceCents: 123_456 }, [fixtureIds.savings]],
  ])('changing %s keeps the corrections %j', (_label, change, kept) => {
    const plan = planWithCorrections();
    const edit = { name: plan.account.name, openingBalanceCents: plan.account.openingBalanceCents, balanceAsOfDate: plan.account.balanceAsOfDate, ...change };
    const next = planSchema.parse(applyAccountEdit(plan, edit, now));
    expect(corrections(next)).toEqual(kept);
    expect(next.account).toMatchObject({ ...edit, updatedAt: now });
  });

  it('trims the name and refuses an empty name or a missing date', () => {
    expect(checkAccountEdit({ name: '  Giro  ', openingBalanceCents: 0, balanceAsOfDate: '2025-01-01' }).name).toBe('Giro');
    expect(() => checkAccountEdit({ name: '   ', openingBalanceCents: 0, balanceAsOfDate: '2025-01-01' })).toThrow('Bitte gib einen Kontonamen ein.');
    expect(() => checkAccountEdit({ name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '' })).toThrow();
    expect(() => checkAccountEdit({ name: 'x'.repeat(121), openingBalanceCents: 0, balanceAsOfDate: '2025-01-01' })).toThrow();
  });
});

describe('calculation-basis edit', () => {
  it('writes the five fields; inflation off removes the stored value', () => {
    const plan = planSchema.parse({ ...fixturePlan(), inflationBasisPoints: 250 });
    const edit = { bufferCents: 0, reserveIrregularCosts: true, inflationBasisPoints: null, optimisticPercent: 100, conservativePercent: 300 };
    const next = planSchema.parse(applyBasisEdit(plan, edit));
    expect('inflationBasisPoints' in next).toBe(false);
    expect(next).toMatchObject({ bufferCents: 0, reserveIrregularCosts: true, optimisticPercent: 100, conservativePercent: 300 });
    expect(planSchema.parse(applyBasisEdit(next, { ...edit, inflationBasisPoints: 180 })).inflationBasisPoints).toBe(180);
  });
});

describe('personal details', () => {
  it('lists what is set, in the current language, and nothing for an empty profile', () => {
    const plan = fixturePlan();
    expect(personalDetailLines(plan.profile)).toEqual([]);
    const profile = { ...plan.profile, lifeSituation: 'employed' as const, professionCategory: ' Pflege ', incomeFrequency: 'biweekly' as const, priorities: ['buffer' as const, 'debt' as const] };
    expect(personalDetailLines(profile).map((l) => `${l.label}: ${l.value}`)).toEqual([
      'Lebenssituation: Angestellt', 'Beruf: Pflege', 'Einkommen: Alle zwei Wochen', 'Wichtig: Finanzielles Polster aufbauen, Schulden abbauen',
    ]);
    setLanguage('en');
    expect(personalDetailLines(profile).map((l) => l.value)).toEqual(['Employed', 'Pflege', 'Every two weeks', 'Build a financial cushion, Pay off debt']);
  });
});
