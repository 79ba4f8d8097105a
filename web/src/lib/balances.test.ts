import { afterEach, describe, expect, it } from 'vitest';
import { fixtureIds, fixturePlan } from '@/lib/fixtures/plan';
import { setLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { deepFreeze } from '@/lib/store/structure';
import { accountView, occurrencesBetween } from '@/lib/occurrences';
import {
  goalEarmark,
  goalSavedOnAccount,
  irregularCycleMonths,
  projectHorizon,
  projectThrough,
  safeToSpend,
  subscriptionMonthlyEquivalent,
  type Projection,
} from '@/lib/balances';
import { event, furtherAccount, goal, stamp, subscription, testPlan, transfer } from './forecast/testPlans';

afterEach(() => setLanguage('de'));

const rentOnThirdDay = event({ id: 'rent', title: 'Miete', amountCents: 30_000, startDate: '2024-03-03' });
const salaryOn = (date: string, fields: Parameters<typeof event>[0] | object = {}) =>
  event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 250_000, startDate: date, recurrenceType: 'monthly', ...fields });

/** A copy without the projection's compact data, so that safe-to-spend walks its occurrence list. */
const plainCopy = (projection: Projection): Projection => ({ ...projection, occurrences: [...projection.occurrences] });

describe('safe-to-spend', () => {
  const plan = (events: Plan['events'], fields: Parameters<typeof testPlan>[2] = {}) => testPlan('2024-03-01', 100_000, { bufferCents: 10_000, events, ...fields });

  it('is the lowest free amount up to the next confirmed income, minus the buffer', () => {
    const result = safeToSpend(plan([rentOnThirdDay, salaryOn('2024-03-10')]));
    expect(result).toMatchObject({ amountCents: 60_000, lowestCents: 70_000, lowestDate: '2024-03-03', startDate: '2024-03-01', endDate: '2024-03-10', nextIncomeDate: '2024-03-10', openingCents: 100_000, bufferCents: 10_000, scheduledCents: 30_000 });
  });

  it.each([
    ['the salary is estimated', [rentOnThirdDay, salaryOn('2024-03-10', { confidence: 'estimated' })], {}],
    ['only a transfer comes in', [rentOnThirdDay], { accounts: [furtherAccount('sav', 'Tagesgeld', 'EUR', '2024-03-01')], transfers: [transfer('t', 'sav', 'primary', 500_000, '2024-03-10')] }],
    ['there is no income at all', [rentOnThirdDay], {}],
  ])('is null when %s', (_, events, fields) => {
    const result = safeToSpend(plan(events, fields));
    expect(result).toMatchObject({ amountCents: null, nextIncomeDate: null, endDate: '2025-02-28', lowestCents: 70_000 });
  });

  // Income and irregular payments count only inside the twelve months from the start, also when a
  // longer projection is handed in.
  it.each([
    ['its own twelve-month projection', null],
    ['a handed-in two-year projection', 24],
    ['a handed-in ten-year projection', 120],
  ])('looks no further than twelve months with %s', (_, months) => {
    const p = plan([rentOnThirdDay, event({ id: 'late', title: 'Bonus', direction: 'income', amountCents: 500_000, startDate: '2025-06-10' }), event({ id: 'car', title: 'Auto', amountCents: 900_000, startDate: '2025-04-01' })], {
      reserveIrregularCosts: true,
      subscriptions: [subscription({ id: 'bi', serviceName: 'Kammer', amountCents: 24_000, billingFrequency: 'yearly', nextBillingDate: '2025-05-01' })],
    });
    const projection = months === null ? null : projectHorizon(p, months);
    const result = safeToSpend(p, projection);
    expect(result).toMatchObject({ amountCents: null, nextIncomeDate: null, endDate: '2025-02-28', lowestCents: 70_000, lowestDate: '2024-03-03', scheduledCents: 30_000, irregularReserves: [], irregularReservedCents: 0 });
    if (projection) expect(safeToSpend(p, plainCopy(projection))).toEqual(result);
  });

  it('counts the expenses of a start day that brings the salary, not the salary', () => {
    const result = safeToSpend(plan([event({ id: 'x', title: 'Einkauf', amountCents: 5_000, startDate: '2024-03-01' }), salaryOn('2024-03-01')]));
    expect(result).toMatchObject({ startDate: '2024-03-01', endDate: '2024-03-01', lowestCents: 95_000, amountCents: 85_000 });
  });

  it('is 0 when the lowest amount is below the buffer', () => {
    const result = safeToSpend(plan([event({ id: 'x', title: 'Auto', amountCents: 95_000, startDate: '2024-03-02' }), salaryOn('2024-03-10')]));
    expect(result).toMatchObject({ lowestCents: 5_000, amountCents: 0 });
  });

  it('starts at a later day with that day\'s opening balance', () => {
    const p = plan([rentOnThirdDay, salaryOn('2024-03-10')]);
    const result = safeToSpend(p, projectHorizon(p, 13), '2024-03-05');
    expect(result).toMatchObject({ startDate: '2024-03-05', openingCents: 70_000, nextIncomeDate: '2024-03-10', lowestCents: 70_000, scheduledCents: 0 });
    // A start before the balance date counts from the balance date.
    expect(safeToSpend(p, null, '2024-01-01').startDate).toBe('2024-03-01');
  });

  it('holds back what goals without transfer save on the account', () => {
    const p = plan([salaryOn('2024-05-02')], {
      goals: [goal({ id: 'g', title: 'Sofa', targetAmountCents: 180_000, alreadySavedCents: 72_000, monthlyContributionCents: 12_000, targetDate: '2025-01-01' })],
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 200_000, balanceAsOfDate: '2024-03-01', createdAt: '2024-01-01T00:00:00Z', updatedAt: '2024-01-01T00:00:00Z' },
    });
    expect(goalEarmark(p.goals[0], '2024-03-01', '2024-05-01')).toEqual({ savedCents: 72_000, installmentCents: 24_000 });
    const result = safeToSpend(p);
    expect(result).toMatchObject({ endDate: '2024-05-02', goalSavedCents: 72_000, goalInstallmentCents: 24_000, earmarkedCents: 96_000, lowestCents: 104_000, amountCents: 94_000, assumedSavedLocation: true });
  });

  it('does not hold back the saving of a goal that transfers it', () => {
    const transferring = goal({ id: 'g', title: 'Reise', targetAmountCents: 100_000, alreadySavedCents: 40_000, monthlyContributionCents: 10_000, targetDate: '2025-01-01', transferEnabled: true });
    expect(goalSavedOnAccount(transferring)).toBe(false);
    expect(goalEarmark(transferring, '2024-03-01', '2024-12-01')).toEqual({ savedCents: 0, installmentCents: 0 });
    const result = safeToSpend(plan([salaryOn('2024-04-05')], { goals: [transferring] }));
    // Only the first monthly transfer (1 April) leaves the account before the salary.
    expect(result).toMatchObject({ earmarkedCents: 0, transferCents: 10_000, lowestCents: 90_000, assumedSavedLocation: false });
  });

  it.each([
    ['this-account', false, true],
    ['elsewhere', false, false],
    [null, false, true],
    [null, true, false],
    ['this-account', true, true],
  ] as const)('goal saved location %s with transfer %s is on the account: %s', (savedLocation, transferEnabled, expected) => {
    expect(goalSavedOnAccount(goal({ title: 'G', targetAmountCents: 100, targetDate: '2025-01-01', savedLocation, transferEnabled }))).toBe(expected);
  });

  it('reserves a growing part of a yearly payment due after the end date', () => {
    const p = plan([salaryOn('2024-07-02'), event({ id: 'tax', title: 'Steuer', amountCents: 120_000, startDate: '2025-01-01', recurrenceType: 'yearly' })], {
      reserveIrregularCosts: true,
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: '2024-07-01', createdAt: '2024-01-01T00:00:00Z', updatedAt: '2024-01-01T00:00:00Z' },
    });
    const result = safeToSpend(p);
    expect(result.irregularReserves).toEqual([{ recordId: 'tax', title: 'Steuer', category: 'Sonstiges', dueDate: '2025-01-01', cycleStart: '2024-01-01', amountCents: 120_000, reservedCents: 60_000 }]);
    expect(result).toMatchObject({ lowestDate: '2024-07-02', lowestCents: 40_000, irregularReservedCents: 60_000, amountCents: 30_000 });
    expect(safeToSpend({ ...p, reserveIrregularCosts: false })).toMatchObject({ irregularReserves: [], irregularReservedCents: 0, amountCents: 90_000 });
  });

  it('reserves quarterly subscriptions due after the next income, never monthly ones', () => {
    const p = plan([salaryOn('2024-03-10')], {
      reserveIrregularCosts: true,
      subscriptions: [
        subscription({ id: 'q', serviceName: 'Cloud', amountCents: 3_000, billingFrequency: 'quarterly', nextBillingDate: '2024-04-15' }),
        subscription({ id: 'm', serviceName: 'Musik', amountCents: 999, nextBillingDate: '2024-03-20' }),
      ],
    });
    const result = safeToSpend(p);
    expect(result.irregularReserves.map((r) => [r.recordId, r.dueDate, r.cycleStart])).toEqual([['q', '2024-04-15', '2024-01-15']]);
    // 55 of 91 days elapsed on 10 March: ceil(3000 × 55 / 91) = 1814.
    expect(result.irregularReservedCents).toBe(1_814);
  });

  it('reserves for the yearly billing of a subscription, not for a one-off fee that comes first', () => {
    const yearly = subscription({
      id: 'y', serviceName: 'Versicherung', amountCents: 120_000, billingFrequency: 'yearly', nextBillingDate: '2024-09-01',
      pricePhases: [{ startDate: '2024-04-01', endDate: null, amountCents: 1_000, kind: 'once' }],
    });
    const p = plan([salaryOn('2024-03-10')], { reserveIrregularCosts: true, subscriptions: [yearly] });
    const result = safeToSpend(p);
    // On 10 March 191 of the cycle's 366 days have passed: ceil(120,000 × 191 / 366) = 62,623.
    expect(result.irregularReserves.map((r) => [r.recordId, r.dueDate, r.cycleStart, r.amountCents, r.reservedCents])).toEqual([['y', '2024-09-01', '2023-09-01', 120_000, 62_623]]);
    expect(safeToSpend(p, plainCopy(projectHorizon(p, 12)))).toEqual(result);
    expect(irregularCycleMonths(p, { kind: 'subscription', recordId: 'y', direction: 'expense', fee: true })).toBeNull();
    expect(irregularCycleMonths(p, { kind: 'subscription', recordId: 'y', direction: 'expense', fee: false })).toBe(12);
  });

  it.each([
    ['quarterly event', { recurrenceType: 'quarterly' }, 3],
    ['yearly event', { recurrenceType: 'yearly' }, 12],
    ['every 6 months', { recurrenceType: 'custom', customRecurrenceConfiguration: { unit: 'months', interval: 6 } }, 6],
    ['every month by custom rule', { recurrenceType: 'custom', customRecurrenceConfiguration: { unit: 'months', interval: 1 } }, null],
    ['every 2 years', { recurrenceType: 'custom', customRecurrenceConfiguration: { unit: 'years', interval: 2 } }, 24],
    ['every 8 weeks', { recurrenceType: 'custom', customRecurrenceConfiguration: { unit: 'weeks', interval: 8 } }, null],
    ['monthly event', { recurrenceType: 'monthly' }, null],
    ['yearly income', { recurrenceType: 'yearly', direction: 'income' }, null],
  ] as const)('irregular cycle of a %s', (_, fields, expected) => {
    const record = event({ id: 'e', title: 'E', amountCents: 100, startDate: '2024-04-01', ...(fields as Parameters<typeof event>[0]) });
    expect(irregularCycleMonths(plan([record]), { kind: 'event', recordId: 'e', direction: record.direction })).toBe(expected);
  });

  it('gives the same result from a projection of its own and from a plain occurrence list', () => {
    const p = fixturePlan();
    p.reserveIrregularCosts = true;
    const projection = projectHorizon(p, 24);
    for (const from of [null, '2025-01-29', '2025-03-02']) {
      expect(safeToSpend(p, plainCopy(projection), from)).toEqual(safeToSpend(p, projection, from));
    }
  });

  it('uses the shared fixture: transfers, loans and the goal transfer before the salary', () => {
    const result = safeToSpend(fixturePlan());
    expect(result).toMatchObject({ nextIncomeDate: '2025-01-28', endDate: '2025-01-28', transferCents: 50_000, scheduledCents: 499, lowestCents: 199_501, amountCents: 149_501 });
  });
});

describe('projections', () => {
  const plain = (balanceDate: string) => testPlan(balanceDate, 0);

  it('keeps the projection of a stored plan per language: transfer legs are titled in the language of the moment', () => {
    const stored = deepFreeze(testPlan('2024-03-01', 100_000, {
      accounts: [furtherAccount('sav', 'Tagesgeld', 'EUR', '2024-03-01')], transfers: [transfer('t', 'primary', 'sav', 5_000, '2024-03-05')],
    }));
    const title = () => projectHorizon(stored, 1).occurrences.find((o) => o.recordId === 'xfer-out-t')?.title;
    expect(title()).toBe('Umbuchung an Tagesgeld');
    expect(projectHorizon(stored, 1)).toBe(projectHorizon(stored, 1));
    setLanguage('en');
    expect(title()).toBe('Transfer to Tagesgeld');
  });

  it('projects a further account of a changed stored plan afresh', () => {
    const stored = (amountCents: number) => deepFreeze(testPlan('2024-03-01', 100_000, {
      accounts: [furtherAccount('sav', 'Tagesgeld', 'EUR', '2024-03-01')], transfers: [transfer('t', 'primary', 'sav', amountCents, '2024-03-05')],
    }));
    const first = stored(5_000);
    expect(accountView(first, 'sav')).toBe(accountView(first, 'sav'));
    expect(Object.isFrozen(accountView(first, 'sav'))).toBe(true);
    expect(projectHorizon(accountView(first, 'sav'), 1).days.at(-1)!.closingCents).toBe(5_000);
    expect(projectHorizon(accountView(stored(7_000), 'sav'), 1).days.at(-1)!.closingCents).toBe(7_000);
  });

  it.each([
    ['30 means 30 days', '2024-01-31', 30, 30, '2024-02-29'],
    ['12 months from the 31st', '2024-01-31', 12, 366, '2025-01-30'],
    ['1 month from a leap day', '2024-02-29', 1, 29, '2024-03-28'],
    ['ten years', '2024-01-01', 120, 3_653, '2033-12-31'],
    ['0 months is one day', '2024-01-01', 0, 1, '2024-01-01'],
    ['more than ten years is capped', '2024-01-01', 200, 3_660, '2034-01-07'],
  ])('projectHorizon: %s', (_, balanceDate, months, length, last) => {
    const days = projectHorizon(plain(balanceDate), months).days;
    expect(days).toHaveLength(length);
    expect(days[0].date).toBe(balanceDate);
    expect(days.at(-1)!.date).toBe(last);
  });

  it('reuses the projection of a frozen plan without changes, and computes afresh otherwise', () => {
    const rent = event({ id: 'rent', title: 'Miete', amountCents: 50_000, recurrenceType: 'monthly', startDate: '2024-01-05' });
    const frozen = Object.freeze(testPlan('2024-01-01', 100_000, { events: [rent] }));
    expect(projectHorizon(frozen, 12)).toBe(projectHorizon(frozen, 12));
    expect(projectHorizon(frozen, 12)).not.toBe(projectHorizon(frozen, 6));
    expect(projectHorizon(frozen, 12, null, 115)).not.toBe(projectHorizon(frozen, 12));
    expect(projectThrough(frozen, '2024-12-31')).toBe(projectHorizon(frozen, 12));
    const cancel = [{ type: 'event' as const, event: { ...rent, amountCents: 1 } }];
    expect(projectHorizon(frozen, 12, cancel)).not.toBe(projectHorizon(frozen, 12, cancel));
    // A plan that can still change is never answered from the kept projections.
    const open = testPlan('2024-01-01', 100_000, { events: [rent] });
    const before = projectHorizon(open, 12);
    open.events = [];
    expect(projectHorizon(open, 12)).not.toBe(before);
    expect(projectHorizon(open, 12).totalExpensesCents).toBe(0);
  });

  it('projectThrough ends on the last date and has one day for a date before the balance date', () => {
    expect(projectThrough(plain('2024-01-01'), '2024-01-10').days.map((d) => d.date).at(-1)).toBe('2024-01-10');
    expect(projectThrough(plain('2024-01-01'), '2023-06-01').days.map((d) => d.date)).toEqual(['2024-01-01']);
  });

  it('finds the negative periods and the first lowest day', () => {
    const p = testPlan('2024-01-01', 10_000, {
      events: [
        event({ id: 'a', title: 'A', amountCents: 15_000, startDate: '2024-01-05' }),
        event({ id: 'b', title: 'B', direction: 'income', amountCents: 10_000, startDate: '2024-01-08' }),
        event({ id: 'c', title: 'C', amountCents: 10_000, startDate: '2024-01-10' }),
        event({ id: 'd', title: 'D', direction: 'income', amountCents: 10_000, startDate: '2024-01-11' }),
      ],
    });
    const projection = projectThrough(p, '2024-01-15');
    expect(projection.negativePeriods).toEqual([{ startDate: '2024-01-05', endDate: '2024-01-07' }, { startDate: '2024-01-10', endDate: '2024-01-10' }]);
    expect(projection).toMatchObject({ lowestCents: -5_000, lowestDate: '2024-01-05', totalIncomeCents: 20_000, totalExpensesCents: 25_000 });
  });

  it('sorts every flow into its sum', () => {
    const p = testPlan('2024-01-01', 100_000, {
      accounts: [furtherAccount('sav', 'Tagesgeld')],
      transfers: [transfer('t', 'primary', 'sav', 20_000, '2024-01-02'), transfer('u', 'sav', 'primary', 5_000, '2024-01-02')],
      events: [
        event({ id: 'once', title: 'Reparatur', amountCents: 1_000, startDate: '2024-01-02' }),
        event({ id: 'rec', title: 'Strom', amountCents: 2_000, startDate: '2024-01-02', recurrenceType: 'monthly', confidence: 'estimated' }),
        event({ id: 'in', title: 'Gehalt', direction: 'income', amountCents: 50_000, startDate: '2024-01-02', recurrenceType: 'monthly' }),
      ],
      subscriptions: [subscription({ id: 's', serviceName: 'Video', amountCents: 500, nextBillingDate: '2024-01-02' })],
      goals: [goal({ id: 'g', title: 'Ziel', targetAmountCents: 100_000, monthlyContributionCents: 3_000, targetDate: '2025-01-01', transferEnabled: true, accountId: 'primary' })],
    });
    const day = projectHorizon(p, 1, null, 150).days[1];
    expect(day).toEqual({
      date: '2024-01-02',
      openingCents: 100_000,
      closingCents: 100_000 + 50_000 + 5_000 - 1_000 - 3_000 - 500 - 20_000,
      incomeCents: 50_000,
      expenseCents: 1_000 + 3_000 + 500,
      subscriptionCents: 500,
      transferCents: 20_000,
      estimatedCents: 3_000,
      recurringExpenseCents: 3_000,
      oneTimeExpenseCents: 1_000,
    });
    const month = projectHorizon(p, 2).months;
    expect(month.map((m) => [m.date, m.transferCents])).toEqual([['2024-01-31', 20_000], ['2024-02-29', 3_000 + 0]]);
  });

  it('moves a transfer between two USD accounts without counting it as spending or income', () => {
    const p = testPlan('2024-01-01', 100_000, {
      accounts: [furtherAccount('usd1', 'Dollar 1', 'USD', '2024-01-01', 80_000), furtherAccount('usd2', 'Dollar 2', 'USD', '2024-01-01', 1_000)],
      transfers: [transfer('t', 'usd1', 'usd2', 30_000, '2024-01-03', '2024-01-05')],
    });
    const from = projectHorizon(accountView(p, 'usd1'), 1);
    const to = projectHorizon(accountView(p, 'usd2'), 1);
    expect(from.days[2]).toMatchObject({ closingCents: 50_000, transferCents: 30_000, expenseCents: 0 });
    expect(to.days[3].closingCents).toBe(1_000);
    expect(to.days[4]).toMatchObject({ closingCents: 31_000, incomeCents: 0 });
    expect(to.totalIncomeCents).toBe(0);
    expect(projectHorizon(p, 1).days.at(-1)!.closingCents).toBe(100_000);
  });

  it('applies loans on the accounts they touch', () => {
    const projection = projectHorizon(fixturePlan(), 3);
    const day = (date: string) => projection.days.find((d) => d.date === date)!;
    expect(day('2025-01-05')).toMatchObject({ transferCents: 50_000, closingCents: 200_000 });
    expect(day('2025-03-01')).toMatchObject({ incomeCents: 0 });
    expect(day('2025-03-01').closingCents - day('2025-03-01').openingCents).toBe(20_000 - 15_000);
    const savings = projectHorizon(accountView(fixturePlan(), fixtureIds.savings), 3);
    expect(savings.days.find((d) => d.date === '2025-02-03')).toMatchObject({ closingCents: 1_030_000, incomeCents: 0 });
  });

  it('builds its occurrence list to match its days, with open items first on the balance day', () => {
    const p = fixturePlan();
    p.account = { ...p.account, openItemsFrom: '2024-12-01' };
    p.events.push(event({ id: 'daily', title: 'Kaffee', amountCents: 350, startDate: '2024-12-20', recurrenceType: 'daily', endDate: '2026-01-10' }));
    p.transactions.push({ id: 'pend', date: '2024-12-31', amountCents: -1_000, currency: 'EUR', counterparty: 'Bäcker', purpose: '', bankReference: null, importedAt: '2025-01-01T00:00:00Z', sourceName: '', accountId: 'primary', status: 'pending' });
    const projection = projectHorizon(p, 14);
    const list = projection.occurrences;
    expect(list.slice(0, 3).map((o) => o.id)).toEqual(['bank:pending:pend', 'event:daily:2024-12-20', 'event:daily:2024-12-21']);
    expect(list.filter((o) => o.overdue)).toHaveLength(12);
    const sums = new Map<string, number>();
    for (const o of list) {
      const internal = o.recordId.startsWith('xfer-') || o.recordId.startsWith('loan-');
      const sign = o.direction === 'income' ? 1 : -1;
      sums.set(o.date, (sums.get(o.date) ?? 0) + (internal || o.direction !== 'transfer' ? sign : -1) * o.amountCents);
    }
    for (const day of projection.days) expect(day.closingCents - day.openingCents).toBe(sums.get(day.date) ?? 0);
    expect([...list].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.id < b.id ? -1 : 1))).toEqual(list);
    expect(occurrencesBetween(p, '2025-01-01', '2026-02-28').length + 12 + 1).toBe(list.length);
  });

  describe('series kept as runs', () => {
    const settle = (occurrenceId: string) => ({
      id: 'r-' + occurrenceId, occurrenceId, recordId: 'x', accountId: 'primary', dueDate: '2024-01-01', status: 'matched' as const, method: 'user' as const, confidence: 100, createdAt: stamp,
    });
    const pause = (startDate: string, endDate: string) => ({ startDate, endDate });
    // Each case: a plan from its balance date, a horizon in months, and the record's expected
    // occurrences as "date amount" (settled ones left out).
    it.each([
      ['a monthly series from the 31st: month ends, a leap day, a pause and a settled date', testPlan('2024-01-31', 0, {
        events: [event({ id: 'm', title: 'M', amountCents: 100, startDate: '2023-12-31', recurrenceType: 'monthly', endDate: '2024-10-15', pauses: [pause('2024-04-01', '2024-05-31')] })],
        reconciliations: [settle('event:m:2024-07-31')],
      }), 12, ['2024-01-31 100', '2024-02-29 100', '2024-03-31 100', '2024-06-30 100', '2024-08-31 100', '2024-09-30 100']],
      ['a yearly series from a leap day', testPlan('2024-03-01', 0, {
        events: [event({ id: 'y', title: 'Y', amountCents: 100, startDate: '2020-02-29', recurrenceType: 'yearly' })],
      }), 60, ['2025-02-28 100', '2026-02-28 100', '2027-02-28 100', '2028-02-29 100', '2029-02-28 100']],
      ['a custom series of two months that ends mid-horizon', testPlan('2024-01-01', 0, {
        events: [event({ id: 'c', title: 'C', amountCents: 100, startDate: '2023-11-30', recurrenceType: 'custom', customRecurrenceConfiguration: { unit: 'months', interval: 2 }, endDate: '2024-07-30' })],
      }), 12, ['2024-01-30 100', '2024-03-30 100', '2024-05-30 100', '2024-07-30 100']],
      ['a weekly series split by a pause and a settled date', testPlan('2024-01-01', 0, {
        events: [event({ id: 'w', title: 'W', amountCents: 100, startDate: '2024-01-01', recurrenceType: 'weekly', endDate: '2024-02-12', pauses: [pause('2024-01-10', '2024-01-22')] })],
        reconciliations: [settle('event:w:2024-02-05')],
      }), 12, ['2024-01-01 100', '2024-01-08 100', '2024-01-29 100', '2024-02-12 100']],
      ['quarterly billings from the 30th through price phases, a free one dropped, up to the cancellation', testPlan('2024-11-01', 0, {
        subscriptions: [subscription({
          id: 's', serviceName: 'S', amountCents: 1_000, billingFrequency: 'quarterly', nextBillingDate: '2024-11-30', cancellationEffectiveDate: '2026-02-28',
          pricePhases: [
            { startDate: '2025-02-28', endDate: '2025-05-29', amountCents: 500, kind: 'recurring', label: 'promotion' },
            { startDate: '2025-05-30', endDate: '2025-08-30', amountCents: 0, kind: 'recurring', label: 'promotion' },
          ],
        })],
      }), 24, ['2024-11-30 1000', '2025-02-28 500', '2025-11-30 1000']],
      ['goal transfers on month ends, the last one the rest, a settled one left out', testPlan('2024-01-31', 0, {
        goals: [goal({ id: 'g', title: 'G', targetAmountCents: 1_000, monthlyContributionCents: 300, targetDate: '2025-01-01', transferEnabled: true, accountId: 'primary' })],
        reconciliations: [settle('goal:g:2024-03-31')],
      }), 12, ['2024-02-29 300', '2024-04-30 300', '2024-05-31 100']],
      ['transfer legs from their records: overdue, settled and before the balance date', testPlan('2024-01-10', 0, {
        account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-10', openItemsFrom: '2024-01-01', createdAt: stamp, updatedAt: stamp },
        accounts: [furtherAccount('sav', 'Tagesgeld', 'EUR', '2024-01-10')],
        transfers: [
          transfer('due', 'primary', 'sav', 100, '2024-01-05'), transfer('back', 'sav', 'primary', 200, '2024-01-05'),
          transfer('out', 'primary', 'sav', 300, '2024-02-01'), transfer('done', 'primary', 'sav', 400, '2024-02-02'), transfer('in', 'sav', 'primary', 500, '2024-02-03', '2024-02-05'),
        ],
        reconciliations: [settle('event:xfer-out-done:2024-02-02')],
      }), 1, ['2024-01-10 100', '2024-02-01 300', '2024-02-05 500']],
    ])('%s', (_, plan, months, expected) => {
      for (const p of [plan, deepFreeze(structuredClone(plan))]) {
        const projection = projectHorizon(p, months);
        expect(projection.occurrences.map((o) => `${o.date} ${o.amountCents}`)).toEqual(expected);
        // The days move by what the list holds, into the sums of its kinds.
        for (const day of projection.days) {
          const list = projection.occurrences.filter((o) => o.date === day.date);
          const flow = (o: (typeof list)[number]) => (o.direction === 'income' ? o.amountCents : -o.amountCents);
          expect(day.closingCents - day.openingCents).toBe(list.reduce((sum, o) => sum + flow(o), 0));
          expect(day.subscriptionCents).toBe(list.filter((o) => o.kind === 'subscription').reduce((sum, o) => sum + o.amountCents, 0));
        }
      }
    });
  });

  it('marks the occurrences of what-if changes', () => {
    const projection = projectHorizon(fixturePlan(), 2, [{ type: 'cancel', subscriptionId: fixtureIds.streaming, effectiveDate: '2025-02-01' }, { type: 'event', event: event({ id: 'bonus', title: 'Bonus', direction: 'income', amountCents: 10_000, startDate: '2025-01-10' }) }]);
    expect(projection.occurrences.filter((o) => o.scenario).map((o) => o.id)).toEqual(['event:bonus:2025-01-10']);
    expect(projection.occurrences.some((o) => o.recordId === fixtureIds.streaming && o.date >= '2025-02-01')).toBe(false);
  });

  it('stops with a message when the totals leave the exact number range', () => {
    const huge = Array.from({ length: 30 }, (_, i) => event({ id: `e${i}`, title: 'Groß', direction: 'income', amountCents: 100_000_000_000, startDate: '2024-01-01', recurrenceType: 'daily' }));
    const p = testPlan('2024-01-01', 0, { events: huge });
    expect(() => projectHorizon(p, 12)).not.toThrow();
    expect(() => projectHorizon(p, 120)).toThrow('Die geplanten Gesamtsummen überschreiten den unterstützten Zahlenbereich.');
    setLanguage('en');
    expect(() => projectHorizon(p, 120)).toThrow('The planned totals exceed the supported number range.');
  });
});

describe('goal forecasts', () => {
  const forecast = (fields: Parameters<typeof goal>[0], opening = 1_000_000, bufferCents = 0) =>
    projectHorizon(testPlan('2024-01-01', opening, { bufferCents, goals: [goal({ id: 'g', title: 'Ziel', ...fields })] }), 12).goals[0];

  it.each([
    ['due in 2 months', '2024-03-01', 2, 15_000],
    ['due in less than a month', '2024-01-31', 0, 30_000],
    ['due in 7 months, rounded up', '2024-08-01', 7, 4_286],
  ])('required monthly saving when %s', (_, targetDate, months, required) => {
    expect(forecast({ targetAmountCents: 30_000, targetDate })).toMatchObject({ monthsRemaining: months, requiredMonthlyCents: required, remainingCents: 30_000 });
  });

  it('is feasible when the rate reaches the target and the cash holds', () => {
    expect(forecast({ targetAmountCents: 120_000, alreadySavedCents: 60_000, monthlyContributionCents: 10_000, targetDate: '2024-07-01' })).toEqual({
      id: 'g',
      remainingCents: 60_000,
      monthsRemaining: 6,
      requiredMonthlyCents: 10_000,
      projectedSavedCents: 120_000,
      fundedByRate: true,
      cashAvailable: true,
      cashEvaluatedThrough: '2024-07-01',
      feasible: true,
    });
  });

  it('is not feasible when the earmarks undercut the buffer before the target date', () => {
    const result = forecast({ targetAmountCents: 120_000, alreadySavedCents: 60_000, monthlyContributionCents: 10_000, targetDate: '2024-07-01' }, 90_000, 20_000);
    // 90,000 − 60,000 saved − 10,000 after one month = 20,000; the second month undercuts the buffer.
    expect(result).toMatchObject({ fundedByRate: true, cashAvailable: false, feasible: false });
    expect(forecast({ targetAmountCents: 100, alreadySavedCents: 100, targetDate: '2024-07-01' }, 0, 20_000)).toMatchObject({ remainingCents: 0, feasible: true, cashAvailable: false });
  });

  it('evaluates the cash through the last projected day at most', () => {
    expect(forecast({ targetAmountCents: 100, targetDate: '2030-01-01' }).cashEvaluatedThrough).toBe('2024-12-31');
  });
});

describe('subscriptionMonthlyEquivalent', () => {
  it.each([
    ['weekly 9.99 €', { amountCents: 999, billingFrequency: 'weekly' }, '2024-06-01', 4_329],
    ['yearly 119.00 €', { amountCents: 11_900, billingFrequency: 'yearly' }, '2024-06-01', 992],
    ['quarterly 30.00 €', { amountCents: 3_000, billingFrequency: 'quarterly' }, '2024-06-01', 1_000],
    ['monthly 12.99 €', { amountCents: 1_299, billingFrequency: 'monthly' }, '2024-06-01', 1_299],
    ['paused', { amountCents: 1_299, status: 'paused' }, '2024-06-01', 0],
    ['before the contract start', { amountCents: 1_299, contractStartDate: '2024-07-01' }, '2024-06-01', 0],
    ['on the effective cancellation date', { amountCents: 1_299, cancellationEffectiveDate: '2024-06-01' }, '2024-06-01', 0],
    ['the day before it', { amountCents: 1_299, cancellationEffectiveDate: '2024-06-01' }, '2024-05-31', 1_299],
    ['in a price phase', { amountCents: 1_299, billingFrequency: 'yearly', pricePhases: [{ startDate: '2024-05-01', amountCents: 6_006, kind: 'recurring' }] }, '2024-06-01', 501],
  ] as const)('%s', (_, fields, date, expected) => {
    const record = subscription({ serviceName: 'S', nextBillingDate: '2024-01-01', ...(fields as Parameters<typeof subscription>[0]) });
    expect(subscriptionMonthlyEquivalent(record, date)).toBe(expected);
  });
});
