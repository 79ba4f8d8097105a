import { describe, expect, it } from 'vitest';
import { ZodError } from 'zod';
import { createDemoPlan, createEmptyPlan } from '@/lib/store/demo';
import type { Plan } from '@/lib/plan';
import {
  buildSetupPlan, checkIncomeStep, checkSubscriptionStep, isEmptyPlan, setupChecklistItems, setupDefaults, SetupError, type SetupAnswers,
} from './setup';

const today = '2025-03-10';
const answers = (fields: Partial<SetupAnswers> = {}): SetupAnswers => ({
  account: '', balanceCents: 0, asOf: today, incomeFrequency: 'monthly', incomeCents: 0, payday: '',
  rentCents: 0, rentDate: '2025-04-01', variableCents: 0, variableDate: '2025-04-01', subName: '', subCents: 0, subDate: today,
  bufferCents: 0, goalName: '', targetCents: 0, goalDate: '2026-03-10', rateCents: 0, situation: '', profession: '', priorities: [],
  ...fields,
});

describe('empty plan', () => {
  const empty = createEmptyPlan(today);
  const stamp = `${today}T00:00:00.000Z`;
  it.each<[string, (p: Plan) => Plan, boolean]>([
    ['a fresh plan', (p) => p, true],
    ['the demo plan', () => createDemoPlan(today), false],
    ['an opening balance', (p) => ({ ...p, account: { ...p.account, openingBalanceCents: -1 } }), false],
    ['a completed profile', (p) => ({ ...p, profile: { ...p.profile, completedAt: stamp } }), false],
    ['a buffer alone', (p) => ({ ...p, bufferCents: 5_000 }), true],
    ['a booking', (p) => ({ ...p, transactions: [{ id: 't' } as never] }), false],
    ['a holding', (p) => ({ ...p, holdings: [{ id: 'h' } as never] }), false],
    ['a bank connection', (p) => ({ ...p, bankConnections: [{ id: 'c' } as never] }), false],
  ])('%s', (_, change, expected) => {
    expect(isEmptyPlan(change(empty))).toBe(expected);
  });
});

describe('checklist', () => {
  it('marks each first step by what the plan holds', () => {
    const built = buildSetupPlan(answers({ balanceCents: 1, incomeCents: 200_000, payday: '2025-03-28', bufferCents: 10_000 }), today);
    const done = (p: Plan) => Object.fromEntries(setupChecklistItems(p).map((i) => [i.id, i.done]));
    expect(done(createEmptyPlan(today))).toEqual({ balance: false, income: false, costs: false, bank: false, buffer: false });
    expect(done(built)).toEqual({ balance: true, income: true, costs: false, bank: false, buffer: true });
    expect(setupChecklistItems(built).map((i) => i.href)).toEqual([
      '/settings/?edit=account', '/payments/?new=1', '/subscriptions/?new=1', '/banks/', '/settings/?edit=assumptions',
    ]);
  });
});

describe('step checks', () => {
  it.each([
    ['monthly', 100, '', true], ['weekly', 100, '', true], ['biweekly', 100, '2025-03-20', false],
    ['monthly', 0, '', false], ['irregular', 100, '', false], ['none', 100, '', false],
  ] as const)('%s income of %i without a payday "%s" refused: %s', (frequency, cents, payday, refused) => {
    expect(checkIncomeStep(frequency, cents, payday) !== null).toBe(refused);
  });

  it.each([
    ['Netflix', '', 0, true], ['', '9,99', 999, true], ['Netflix', '0', 0, false], ['', '0', 0, false], ['Netflix', '9,99', 999, false],
  ])('subscription "%s" with "%s" refused: %s', (name, text, cents, refused) => {
    expect(checkSubscriptionStep(name, text, cents) !== null).toBe(refused);
  });
});

describe('built plan', () => {
  it('turns a weekly income into a weekly payment and its monthly equivalent', () => {
    const plan = buildSetupPlan(answers({ incomeFrequency: 'weekly', incomeCents: 50_000, payday: '2025-03-14' }), today);
    expect(plan.events.map((e) => [e.title, e.direction, e.recurrenceType, e.amountCents, e.startDate])).toEqual([
      ['Gehalt', 'income', 'weekly', 50_000, '2025-03-14'],
    ]);
    expect(plan.profile.approxMonthlyIncomeCents).toBe(216_667);
  });

  it('turns a fortnightly income into a custom two-week rhythm', () => {
    const plan = buildSetupPlan(answers({ incomeFrequency: 'biweekly', incomeCents: 120_000, payday: '2025-03-14' }), today);
    expect(plan.events[0].recurrenceType).toBe('custom');
    expect(plan.events[0].customRecurrenceConfiguration).toEqual({ unit: 'weeks', interval: 2 });
    expect(plan.profile.approxMonthlyIncomeCents).toBe(260_000);
  });

  it('ignores an income amount when there is no income', () => {
    const plan = buildSetupPlan(answers({ incomeFrequency: 'none', incomeCents: 120_000, payday: '2025-03-14' }), today);
    expect(plan.events).toEqual([]);
    expect(plan.profile).toMatchObject({ incomeFrequency: 'none', approxMonthlyIncomeCents: null });
  });

  it('writes the whole plan: account, costs, subscription, goal, buffer and profile', () => {
    const plan = buildSetupPlan(answers({
      account: 'Giro', balanceCents: -25_050, asOf: '2025-03-08', rentCents: 90_000, variableCents: 40_000,
      subName: 'Netflix', subCents: 1_399, bufferCents: 20_000, goalName: 'Urlaub', targetCents: 150_000, rateCents: 10_000,
      situation: 'employed', profession: 'Pflege', priorities: ['saving', 'unknown'],
    }), today, '2025-03-10T09:00:00.000Z');
    expect(plan.account).toMatchObject({ name: 'Giro', openingBalanceCents: -25_050, balanceAsOfDate: '2025-03-08' });
    expect(plan.bufferCents).toBe(20_000);
    expect(plan.events.map((e) => [e.title, e.category, e.recurrenceType, e.confidence])).toEqual([
      ['Wohnen', 'Wohnen', 'monthly', 'confirmed'], ['Lebenshaltung', 'Lebensmittel', 'monthly', 'estimated'],
    ]);
    expect(plan.subscriptions.map((s) => [s.serviceName, s.amountCents, s.billingFrequency, s.status])).toEqual([['Netflix', 1_399, 'monthly', 'active']]);
    expect(plan.goals.map((g) => [g.title, g.targetAmountCents, g.monthlyContributionCents, g.targetDate])).toEqual([['Urlaub', 150_000, 10_000, '2026-03-10']]);
    expect(plan.profile).toEqual({
      lifeSituation: 'employed', professionCategory: 'Pflege', incomeFrequency: 'monthly', approxMonthlyIncomeCents: null,
      priorities: ['saving'], completedAt: '2025-03-10T09:00:00.000Z',
    });
    expect(isEmptyPlan(plan)).toBe(false);
  });

  it('refuses a goal target without a name, and lets the subscription record refuse what it refuses', () => {
    expect(() => buildSetupPlan(answers({ targetCents: 10_000 }), today)).toThrow(SetupError);
    expect(() => buildSetupPlan(answers({ goalName: 'Auto' }), today)).toThrow(SetupError);
    // A subscription name with a fee of 0 passes its step; the built plan keeps it at 0.
    expect(buildSetupPlan(answers({ subName: 'Gratis' }), today).subscriptions[0].amountCents).toBe(0);
    expect(() => buildSetupPlan(answers({ rentCents: 1, rentDate: 'nie' as never }), today)).toThrow(ZodError);
  });

  it('defaults its dates from today', () => {
    expect(setupDefaults('2025-12-15')).toEqual({ firstOfNextMonth: '2026-01-01', inTwelveMonths: '2026-12-15' });
  });
});
