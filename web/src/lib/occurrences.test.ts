import { afterEach, describe, expect, it } from 'vitest';
import { fixtureIds, fixturePlan } from '@/lib/fixtures/plan';
import { setLanguage } from '@/lib/i18n';
import { createEvent, planSchema, type BankTransaction, type Plan, type ScenarioChange } from '@/lib/plan';
import { projectHorizon, projectThrough } from '@/lib/balances';
import { deepFreeze } from '@/lib/store/structure';
import {
  accountBuffer,
  accountView,
  applyScenario,
  billingCycleStart,
  isInternalRecordId,
  isTransferRecordId,
  occurrenceDates,
  occurrencesBetween,
  openItemOccurrences,
  primaryAccountView,
  projectedOccurrencesBetween,
  settledOccurrenceIds,
  subscriptionPriceOn,
  type Occurrence,
} from '@/lib/occurrences';
import { event, furtherAccount, goal, stamp, subscription, testPlan, transfer } from './forecast/testPlans';

afterEach(() => setLanguage('de'));

const brief = (list: Occurrence[]) => list.map((o) => `${o.date} ${o.id} ${o.direction} ${o.amountCents}`);

describe('occurrenceDates', () => {
  it.each([
    ['monthly from the 31st', '2024-01-31', 'monthly', '2024-01-01', '2024-04-30', null, ['2024-01-31', '2024-02-29', '2024-03-31', '2024-04-30']],
    ['monthly, window from April', '2024-01-31', 'monthly', '2024-04-01', '2024-05-31', null, ['2024-04-30', '2024-05-31']],
    ['monthly from the 31st in a common year', '2023-01-31', 'monthly', '2023-02-01', '2023-03-31', null, ['2023-02-28', '2023-03-31']],
    ['weekly from a Monday', '2024-01-01', 'weekly', '2024-01-03', '2024-01-20', null, ['2024-01-08', '2024-01-15']],
    ['every two weeks', '2024-01-01', 'custom', '2024-01-02', '2024-02-05', { unit: 'weeks', interval: 2 }, ['2024-01-15', '2024-01-29']],
    ['every ten days', '2024-01-01', 'custom', '2024-01-05', '2024-02-01', { unit: 'days', interval: 10 }, ['2024-01-11', '2024-01-21', '2024-01-31']],
    ['every two months from the 31st', '2024-08-31', 'custom', '2024-08-01', '2025-03-01', { unit: 'months', interval: 2 }, ['2024-08-31', '2024-10-31', '2024-12-31', '2025-02-28']],
    ['every two years from a leap day', '2024-02-29', 'custom', '2024-03-01', '2029-01-01', { unit: 'years', interval: 2 }, ['2026-02-28', '2028-02-29']],
    ['custom without configuration', '2024-01-01', 'custom', '2024-01-01', '2024-12-31', null, []],
    ['yearly from a leap day', '2024-02-29', 'yearly', '2024-01-01', '2028-12-31', null, ['2024-02-29', '2025-02-28', '2026-02-28', '2027-02-28', '2028-02-29']],
    ['quarterly from 30 November', '2023-11-30', 'quarterly', '2024-01-01', '2024-12-31', null, ['2024-02-29', '2024-05-30', '2024-08-30', '2024-11-30']],
    ['daily across the year end', '2024-12-30', 'daily', '2024-12-31', '2025-01-02', null, ['2024-12-31', '2025-01-01', '2025-01-02']],
    ['once inside the window', '2024-03-05', 'once', '2024-03-01', '2024-03-31', null, ['2024-03-05']],
    ['once before the window', '2024-02-05', 'once', '2024-03-01', '2024-03-31', null, []],
    ['start after the window', '2024-05-01', 'monthly', '2024-03-01', '2024-03-31', null, []],
    ['window ending before it starts', '2024-01-01', 'daily', '2024-03-02', '2024-03-01', null, []],
  ] as const)('%s', (_, start, type, from, to, custom, expected) => {
    expect(occurrenceDates(start, type, from, to, custom)).toEqual(expected);
  });

  it('yields 3,661 dates for a daily series over the longest window', () => {
    const dates = occurrenceDates('2020-01-01', 'daily', '2024-01-01', '2034-01-08');
    expect(dates).toHaveLength(3661);
    expect(dates.at(-1)).toBe('2034-01-08');
  });
});

describe('events', () => {
  const base = (fields: Parameters<typeof event>[0], percent = 100) =>
    occurrencesBetween(testPlan('2024-01-01', 0, { events: [event({ id: 'e', title: 'Miete', amountCents: 12_000, ...fields })] }), '2024-01-01', '2024-06-30', null, percent);

  it('yields nothing before nextOccurrenceDate', () => {
    const list = base({ startDate: '2024-01-15', recurrenceType: 'monthly', nextOccurrenceDate: '2024-03-01' });
    expect(list.map((o) => o.date)).toEqual(['2024-03-15', '2024-04-15', '2024-05-15', '2024-06-15']);
  });

  it('skips dates inside a pause, bounds included', () => {
    const list = base({ startDate: '2024-01-15', recurrenceType: 'monthly', endDate: '2024-04-15', pauses: [{ startDate: '2024-02-01', endDate: '2024-02-29' }, { startDate: '2024-04-15', endDate: '2024-04-15' }] });
    expect(list.map((o) => o.date)).toEqual(['2024-01-15', '2024-03-15']);
  });

  it.each([
    ['one pause', 'daily', [['2024-01-03', '2024-01-08']], ['2024-01-01', '2024-01-02', '2024-01-09', '2024-01-10']],
    ['overlapping pauses out of order', 'daily', [['2024-01-06', '2024-01-08'], ['2024-01-02', '2024-01-06']], ['2024-01-01', '2024-01-09', '2024-01-10']],
    ['a pause over the start and one on the last day', 'daily', [['2023-12-01', '2024-01-02'], ['2024-01-10', '2024-01-10']], ['2024-01-03', '2024-01-04', '2024-01-05', '2024-01-06', '2024-01-07', '2024-01-08', '2024-01-09']],
    ['a pause between two weekly dates', 'weekly', [['2024-01-02', '2024-01-07']], ['2024-01-01', '2024-01-08']],
    ['a pause over every date', 'weekly', [['2024-01-01', '2024-01-31']], []],
  ] as const)('skips paused days of a series in days: %s', (_name, recurrenceType, pauses, dates) => {
    const fields = { startDate: '2024-01-01', recurrenceType, endDate: '2024-01-10', pauses: pauses.map(([startDate, endDate]) => ({ startDate, endDate })) };
    expect(base(fields).map((o) => o.date)).toEqual(dates);
    const days = projectThrough(testPlan('2024-01-01', 0, { events: [event({ id: 'e', title: 'Kaffee', amountCents: 100, ...fields })] }), '2024-01-10').days;
    expect(days.filter((d) => d.expenseCents > 0).map((d) => d.date)).toEqual(dates);
  });

  it.each([
    ['estimated expense at 115 %', 'expense', 'estimated', 115, [13_800]],
    ['estimated expense at 0 %', 'expense', 'estimated', 0, []],
    ['estimated income keeps its amount', 'income', 'estimated', 300, [12_000]],
    ['confirmed expense keeps its amount', 'expense', 'confirmed', 300, [12_000]],
  ] as const)('%s', (_, direction, confidence, percent, amounts) => {
    const list = base({ startDate: '2024-02-01', direction, confidence }, percent);
    expect(list.map((o) => o.amountCents)).toEqual(amounts);
    expect(list.every((o) => o.estimated === (confidence === 'estimated'))).toBe(true);
  });

  it('rounds scaled amounts half up', () => {
    expect(base({ startDate: '2024-02-01', amountCents: 10, confidence: 'estimated' }, 115).map((o) => o.amountCents)).toEqual([12]);
    expect(base({ startDate: '2024-02-01', amountCents: 30, confidence: 'estimated' }, 105).map((o) => o.amountCents)).toEqual([32]);
  });

  it('never projects a payment that stands for a subscription', () => {
    const plan = testPlan('2024-01-01', 0, {
      subscriptions: [subscription({ id: 's', serviceName: 'Musik', amountCents: 999, nextBillingDate: '2024-01-05', status: 'paused' })],
      events: [event({ id: 'e', title: 'Musik', amountCents: 999, startDate: '2024-01-05', recurrenceType: 'monthly', sourceSubscriptionId: 's' })],
    });
    expect(occurrencesBetween(plan, '2024-01-01', '2024-12-31')).toEqual([]);
  });
});

describe('subscriptions', () => {
  const billed = (fields: Parameters<typeof subscription>[0], from = '2024-01-01', to = '2024-12-31') =>
    occurrencesBetween(testPlan('2024-01-01', 0, { subscriptions: [subscription({ id: 's', serviceName: 'Video', amountCents: 1_299, ...fields })] }), from, to);

  it('stops billing the day before the effective cancellation date', () => {
    const list = billed({ nextBillingDate: '2024-01-01', status: 'cancelled', cancellationEffectiveDate: '2024-05-01' });
    expect(list.map((o) => o.date)).toEqual(['2024-01-01', '2024-02-01', '2024-03-01', '2024-04-01']);
  });

  it('bills nothing while paused and nothing before the contract start', () => {
    expect(billed({ nextBillingDate: '2024-01-01', status: 'paused' })).toEqual([]);
    expect(billed({ nextBillingDate: '2024-01-10', contractStartDate: '2024-10-01' }).map((o) => o.date)).toEqual(['2024-10-10', '2024-11-10', '2024-12-10']);
  });

  it('charges a one-off fee phase with its own id, also before the next billing', () => {
    const list = billed({
      nextBillingDate: '2024-04-01',
      pricePhases: [
        { startDate: '2024-03-10', amountCents: 2_500, kind: 'once' },
        { startDate: '2024-04-01', amountCents: 0, kind: 'once' },
      ],
    }, '2024-01-01', '2024-04-30');
    expect(brief(list)).toEqual([
      '2024-03-10 subscription:s:2024-03-10:fee0 expense 2500',
      '2024-04-01 subscription:s:2024-04-01 expense 1299',
    ]);
    expect(list[0]).toMatchObject({ fee: true, title: 'Video · Einmalige Gebühr', kind: 'subscription' });
  });

  it('prices each billing by its running recurring phase', () => {
    const phased = subscription({
      id: 's',
      serviceName: 'Video',
      amountCents: 1_299,
      nextBillingDate: '2024-05-22',
      pricePhases: [
        { startDate: '2024-06-01', amountCents: 1_699, kind: 'recurring', label: 'increase' },
        { startDate: '2024-09-01', endDate: '2024-10-31', amountCents: 0, kind: 'recurring', label: 'promotion' },
        { startDate: '2024-09-01', endDate: '2024-09-30', amountCents: 499, kind: 'recurring', label: 'promotion' },
      ],
    });
    expect(['2024-05-22', '2024-06-22', '2024-09-22', '2024-10-22', '2024-11-22'].map((d) => subscriptionPriceOn(phased, d))).toEqual([1_299, 1_699, 499, 0, 1_699]);
    const list = occurrencesBetween(testPlan('2024-01-01', 0, { subscriptions: [phased] }), '2024-05-01', '2024-11-30');
    // The free month yields no occurrence.
    expect(list.map((o) => `${o.date} ${o.amountCents}`)).toEqual(['2024-05-22 1299', '2024-06-22 1699', '2024-07-22 1699', '2024-08-22 1699', '2024-09-22 499', '2024-11-22 1699']);
  });

  it.each([
    ['no anchor', null, '2024-03-31', 'monthly', '2024-03-31'],
    ['anchor on the 31st that hits the next billing', '2024-01-31', '2024-03-31', 'monthly', '2024-01-31'],
    ['anchor that does not hit it', '2024-01-15', '2024-03-31', 'monthly', '2024-03-31'],
    ['yearly anchor', '2023-02-28', '2024-02-28', 'yearly', '2023-02-28'],
  ] as const)('billing series start: %s', (_, anchor, next, frequency, expected) => {
    expect(billingCycleStart(subscription({ serviceName: 'X', amountCents: 100, billingAnchorDate: anchor, nextBillingDate: next, billingFrequency: frequency }))).toBe(expected);
  });

  it('keeps month ends when the anchor is on the 31st', () => {
    const list = billed({ billingAnchorDate: '2024-01-31', nextBillingDate: '2024-02-29' }, '2024-02-01', '2024-05-31');
    expect(list.map((o) => o.date)).toEqual(['2024-02-29', '2024-03-31', '2024-04-30', '2024-05-31']);
  });
});

describe('goal transfers', () => {
  it.each([
    ['whole instalments', 72_000, 9, 12_000],
    ['a smaller last instalment', 78_000, 9, 6_000],
  ])('%s', (_, alreadySavedCents, count, last) => {
    const plan = testPlan('2024-01-15', 0, {
      goals: [goal({ id: 'g', title: 'Auto', targetAmountCents: 180_000, alreadySavedCents, monthlyContributionCents: 12_000, targetDate: '2026-01-01', transferEnabled: true })],
    });
    const list = occurrencesBetween(plan, '2024-01-01', '2025-12-31');
    expect(list).toHaveLength(count);
    expect(list[0]).toMatchObject({ date: '2024-02-15', kind: 'goal', direction: 'transfer', category: 'Spartransfer', amountCents: 12_000, id: 'goal:g:2024-02-15' });
    expect(list.at(-1)!.amountCents).toBe(last);
  });

  it('stops at the target date and ignores goals without transfer', () => {
    const plan = testPlan('2024-01-31', 0, {
      goals: [
        goal({ id: 'g', title: 'Urlaub', targetAmountCents: 500_000, monthlyContributionCents: 10_000, targetDate: '2024-04-29', transferEnabled: true }),
        goal({ id: 'h', title: 'Rücklage', targetAmountCents: 500_000, monthlyContributionCents: 10_000, targetDate: '2025-01-01' }),
      ],
    });
    expect(occurrencesBetween(plan, '2024-01-01', '2024-12-31').map((o) => o.date)).toEqual(['2024-02-29', '2024-03-31']);
  });
});

describe('transfers and loans', () => {
  const accounts = [furtherAccount('sav', 'Tagesgeld'), furtherAccount('usd1', 'Dollar 1', 'USD'), furtherAccount('usd2', 'Dollar 2', 'USD')];
  const plan = () =>
    testPlan('2024-01-01', 100_000, {
      accounts,
      transfers: [transfer('t1', 'primary', 'sav', 30_000, '2024-02-01', '2024-02-03'), transfer('t2', 'usd1', 'usd2', 5_000, '2024-03-01')],
      loans: [
        { id: 'l1', direction: 'lent', counterparty: 'Max', principalCents: 50_000, accountId: 'primary', date: '2024-01-05', repayments: [{ id: 'r1', date: '2024-03-01', amountCents: 20_000, accountId: 'sav' }], createdAt: stamp, updatedAt: stamp },
        { id: 'l2', direction: 'borrowed', counterparty: 'Eva', principalCents: 40_000, accountId: 'sav', date: '2024-01-10', repayments: [{ id: 'r2', date: '2024-02-10', amountCents: 40_000, accountId: 'primary' }], createdAt: stamp, updatedAt: stamp },
        { id: 'l3', direction: 'lent', counterparty: 'Tom', principalCents: 10_000, accountId: 'primary', date: '2024-01-06', status: 'cancelled', createdAt: stamp, updatedAt: stamp },
      ],
    });

  it.each([
    ['primary', ['2024-01-05 event:loan-issue-l1:2024-01-05 expense 50000 Verliehen an Max', '2024-02-01 event:xfer-out-t1:2024-02-01 expense 30000 Umbuchung an Tagesgeld', '2024-02-10 event:loan-repay-l2-r2:2024-02-10 expense 40000 Rückzahlung an Eva']],
    ['sav', ['2024-01-10 event:loan-issue-l2:2024-01-10 income 40000 Geliehen von Eva', '2024-02-03 event:xfer-in-t1:2024-02-03 income 30000 Umbuchung von Girokonto', '2024-03-01 event:loan-repay-l1-r1:2024-03-01 income 20000 Rückzahlung von Max']],
    ['usd1', ['2024-03-01 event:xfer-out-t2:2024-03-01 expense 5000 Umbuchung an Dollar 2']],
    ['usd2', ['2024-03-01 event:xfer-in-t2:2024-03-01 income 5000 Umbuchung von Dollar 1']],
  ])('the view of %s holds its own legs and loan flows', (id, expected) => {
    const list = occurrencesBetween(accountView(plan(), id), '2024-01-01', '2024-12-31');
    expect(list.map((o) => `${brief([o])[0]} ${o.title}`)).toEqual(expected);
    expect(list.every((o) => isInternalRecordId(o.recordId) && o.category === (isTransferRecordId(o.recordId) ? 'Umbuchung' : 'Darlehen'))).toBe(true);
  });

  it.each([
    ['a leg on the first day', '2024-02-01', '2024-02-09'],
    ['a leg on the last day', '2024-01-06', '2024-02-10'],
    ['no leg inside', '2024-02-02', '2024-02-09'],
    ['the whole year', '2024-01-01', '2024-12-31'],
  ])('the plan holds its legs and loan flows in a window with %s as its primary account view does', (_, from, to) => {
    const withRent = { ...plan(), events: [event({ id: 'rent', title: 'Miete', amountCents: 90_000, startDate: '2024-01-05', recurrenceType: 'monthly' })] };
    const expected = occurrencesBetween(accountView(withRent, 'primary'), from, to);
    for (const p of [withRent, deepFreeze(structuredClone(withRent))]) expect(occurrencesBetween(p, from, to)).toEqual(expected);
  });

  it('builds synthetic events like new one-off events of the viewed account', () => {
    const view = accountView(plan(), 'primary');
    const leg = view.events.find((e) => e.id === 'xfer-out-t1')!;
    expect(leg).toEqual(createEvent({ id: 'xfer-out-t1', title: 'Umbuchung an Tagesgeld', category: 'Umbuchung', amountCents: 30_000, startDate: '2024-02-01', accountId: 'primary', createdAt: stamp, updatedAt: stamp }));
    expect(view).toMatchObject({ accounts: [], transfers: [], loans: [], bufferCents: 0 });
  });

  it('titles in English and falls back to "Account" for a missing account', () => {
    setLanguage('en');
    const broken = { ...plan(), transfers: [transfer('t9', 'primary', 'gone', 100, '2024-02-01')] };
    expect(occurrencesBetween(broken, '2024-01-01', '2024-12-31').map((o) => o.title)).toContain('Transfer to Account');
    expect(occurrencesBetween(plan(), '2024-01-01', '2024-01-31').map((o) => o.title)).toEqual(['Lent to Max']);
  });

  it('raises for an unknown account', () => {
    expect(() => accountView(plan(), 'nope')).toThrow('Unbekanntes Konto.');
    setLanguage('en');
    expect(() => accountView(plan(), 'nope')).toThrow('Unknown account.');
  });

  it('primaryAccountView returns a plan without further accounts, transfers or loans as it is', () => {
    const single = testPlan('2024-01-01', 0);
    expect(primaryAccountView(single)).toBe(single);
    expect(primaryAccountView(plan())).not.toBe(plan());
  });

  it.each([
    ['primary with its own buffer', { bufferCents: 7_000 }, 'primary', 7_000],
    ['primary without one uses the plan buffer', {}, 'primary', 25_000],
    ['further account without one', {}, 'sav', 0],
    ['unknown account', {}, 'nope', 0],
  ])('accountBuffer: %s', (_, account, id, expected) => {
    const p = testPlan('2024-01-01', 0, { account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-01', createdAt: stamp, updatedAt: stamp, ...account }, accounts: [furtherAccount('sav', 'Tagesgeld')], bufferCents: 25_000 });
    expect(accountBuffer(p, id)).toBe(expected);
  });
});

describe('synthetic titles of long account names', () => {
  const withTarget = (name: string) =>
    testPlan('2024-01-01', 100_000, { accounts: [furtherAccount('sav', name)], transfers: [transfer('t', 'primary', 'sav', 1_000, '2024-01-02')] });

  it.each([
    ['237 characters fit unchanged', 'a'.repeat(237), 'Umbuchung an ' + 'a'.repeat(237)],
    ['238 characters are shortened', 'b'.repeat(238), 'Umbuchung an ' + 'b'.repeat(236) + '…'],
    ['250 characters are shortened', 'c'.repeat(250), 'Umbuchung an ' + 'c'.repeat(236) + '…'],
    ['a surrogate pair is never split', 'd'.repeat(235) + '😀' + 'e'.repeat(13), 'Umbuchung an ' + 'd'.repeat(235) + '…'],
  ])('%s', (_, name, title) => {
    const plan = withTarget(name);
    const [leg] = occurrencesBetween(plan, '2024-01-01', '2024-01-31');
    expect(leg.title).toBe(title);
    expect(leg.title.length).toBeLessThanOrEqual(250);
    // The view stays a valid plan and every projection works.
    expect(planSchema.safeParse(accountView(plan, 'primary')).success).toBe(true);
    expect(projectHorizon(plan, 1).days).toHaveLength(31);
    expect(projectHorizon(accountView(plan, 'sav'), 1).days[1].closingCents).toBe(1_000);
  });
});

describe('the ten-year window', () => {
  const plan = testPlan('2024-01-01', 0, { events: [event({ id: 'e', title: 'Kaffee', amountCents: 300, startDate: '2024-01-01', recurrenceType: 'daily' })] });

  it.each([
    ['3,654 days', '2024-01-01', '2034-01-02', 3_655],
    ['the longest window of 3,661 days', '2024-01-01', '2034-01-08', 3_661],
  ])('accepts %s', (_, from, to, count) => {
    expect(occurrencesBetween(plan, from, to)).toHaveLength(count);
  });

  it.each([
    ['one day too long', '2024-01-01', '2034-01-09'],
    ['2020 to 2030', '2020-01-01', '2030-12-31'],
  ])('raises for %s', (_, from, to) => {
    expect(() => occurrencesBetween(plan, from, to)).toThrow('Bitte einen Zeitraum von höchstens zehn Jahren wählen.');
    setLanguage('en');
    expect(() => occurrencesBetween(plan, from, to)).toThrow('Please choose a period of at most ten years.');
  });

  it('raises for a bound that is no date', () => {
    expect(() => occurrencesBetween(plan, '2024-02-30', '2024-03-01')).toThrow('Bitte ein gültiges Datum eingeben.');
  });
});

describe('ordering', () => {
  it('sorts by date, then by id in character-code order', () => {
    const plan = testPlan('2024-01-01', 0, {
      events: ['b', 'B', 'a-1', 'a'].map((id) => event({ id, title: id, amountCents: 100, startDate: '2024-01-02' })),
      subscriptions: [subscription({ id: 'A', serviceName: 'S', amountCents: 100, nextBillingDate: '2024-01-01' })],
      goals: [],
    });
    expect(occurrencesBetween(plan, '2024-01-01', '2024-01-31').map((o) => o.id)).toEqual([
      'subscription:A:2024-01-01',
      'event:B:2024-01-02',
      'event:a-1:2024-01-02',
      'event:a:2024-01-02',
      'event:b:2024-01-02',
    ]);
  });

  it('sorts by the full id when one record id extends another with ":"', () => {
    const plan = testPlan('2024-01-01', 0, {
      events: [
        event({ id: 'x', title: 'x', amountCents: 100, startDate: '2024-01-01', recurrenceType: 'daily' }),
        event({ id: 'x:!', title: 'x2', amountCents: 100, startDate: '2024-01-01', recurrenceType: 'daily' }),
      ],
    });
    const ids = occurrencesBetween(plan, '2024-01-01', '2024-01-02').map((o) => o.id);
    expect(ids).toEqual(['event:x:!:2024-01-01', 'event:x:2024-01-01', 'event:x:!:2024-01-02', 'event:x:2024-01-02']);
    expect(ids).toEqual([...ids].sort((a, b) => (a.slice(-10) < b.slice(-10) ? -1 : a.slice(-10) > b.slice(-10) ? 1 : a < b ? -1 : 1)));
  });
});

describe('open items', () => {
  const rent = event({ id: 'rent', title: 'Miete', amountCents: 90_000, startDate: '2010-01-03', recurrenceType: 'monthly' });
  const salary = event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, startDate: '2010-01-28', recurrenceType: 'monthly' });

  it('collects overdue expenses in chunks from openItemsFrom, all on the balance date', () => {
    const plan = testPlan('2024-01-01', 0, { account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-01', openItemsFrom: '2013-01-17', createdAt: stamp, updatedAt: stamp }, events: [rent, salary] });
    const items = openItemOccurrences(plan);
    // 4,000 days: 2013-02-03 up to 2023-12-03, 131 months.
    expect(items).toHaveLength(131);
    expect(items.every((o) => o.date === '2024-01-01' && o.overdue && o.direction === 'expense')).toBe(true);
    expect(items[0]).toMatchObject({ id: 'event:rent:2013-02-03', dueDate: '2013-02-03' });
    expect(items.at(-1)).toMatchObject({ id: 'event:rent:2023-12-03', dueDate: '2023-12-03' });
  });

  it('leaves out overdue items that a reconciliation settled', () => {
    const reconciliation = (occurrenceId: string, status: 'matched' | 'skipped' | 'suggested') => ({ id: occurrenceId + status, occurrenceId, recordId: 'rent', accountId: 'primary', dueDate: '2023-12-03', status, method: 'user' as const, confidence: 100, createdAt: stamp });
    const plan = testPlan('2024-01-01', 0, {
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-01', openItemsFrom: '2023-10-01', createdAt: stamp, updatedAt: stamp },
      events: [rent],
      reconciliations: [reconciliation('event:rent:2023-12-03', 'skipped'), reconciliation('event:rent:2023-11-03', 'suggested'), reconciliation('event:rent:2024-02-03', 'matched')],
    });
    expect(openItemOccurrences(plan).map((o) => o.dueDate)).toEqual(['2023-10-03', '2023-11-03']);
    expect(settledOccurrenceIds(plan)).toEqual(new Set(['event:rent:2023-12-03', 'event:rent:2024-02-03']));
    expect(projectHorizon(plan, 3).occurrences.map((o) => o.id)).toEqual(['event:rent:2023-10-03', 'event:rent:2023-11-03', 'event:rent:2024-01-03', 'event:rent:2024-03-03']);
  });

  it('gives any window of a projection without building its list: settled ones out, open items first', () => {
    const reconciliation = (occurrenceId: string) => ({ id: occurrenceId, occurrenceId, recordId: 'rent', accountId: 'primary', dueDate: '2024-02-03', status: 'matched' as const, method: 'user' as const, confidence: 100, createdAt: stamp });
    const early = event({ id: 'a-early', title: 'Zeitung', amountCents: 900, startDate: '2024-01-01', recurrenceType: 'monthly' });
    const plan = testPlan('2024-01-01', 0, {
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-01', openItemsFrom: '2023-11-01', createdAt: stamp, updatedAt: stamp },
      events: [rent, salary, early],
      reconciliations: [reconciliation('event:rent:2024-02-03')],
      transactions: [{ id: 'p1', date: '2023-12-30', amountCents: -4_500, counterparty: 'Karte', importedAt: stamp, accountId: 'primary', status: 'pending' }],
    });
    const whole = projectHorizon(plan, 6).occurrences;
    for (const [from, to] of [['2024-01-01', '2024-01-31'], ['2024-02-01', '2024-02-29'], ['2024-01-15', '2024-06-30'], ['2023-06-01', '2024-01-01']]) {
      expect(brief(projectedOccurrencesBetween(plan, from, to)), `${from} – ${to}`).toEqual(brief(whole.filter((o) => o.date >= from && o.date <= to)));
    }
    expect(projectedOccurrencesBetween(plan, '2024-03-01', '2024-02-01')).toEqual([]);
  });

  const booking = (id: string, amountCents: number, fields: Partial<BankTransaction> = {}) => ({ id, date: '2023-12-30', amountCents, counterparty: 'Kartenzahlung', importedAt: stamp, accountId: 'primary', status: 'pending' as const, ...fields });
  it.each([
    ['a pending card payment', {}, [booking('p1', -4_500)], ['bank:pending:p1 4500 Kartenzahlung']],
    ['without a counterparty', {}, [booking('p1', -4_500, { counterparty: '' })], ['bank:pending:p1 4500 Vorgemerkte Buchung']],
    ['when the balance already contains it', { balanceIncludesPending: true }, [booking('p1', -4_500)], []],
    ['in another currency', {}, [booking('p1', -4_500, { currency: 'USD' })], []],
    ['a positive booking', {}, [booking('p1', 4_500)], []],
    ['a booked one', {}, [booking('p1', -4_500, { status: 'booked' })], []],
    ['without an account', {}, [booking('p1', -4_500, { accountId: null })], []],
  ])('pending bookings: %s', (_, account, transactions, expected) => {
    const plan = testPlan('2024-01-01', 0, { account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-01', createdAt: stamp, updatedAt: stamp, ...account }, transactions });
    const items = openItemOccurrences(plan);
    expect(items.map((o) => `${o.id} ${o.amountCents} ${o.title}`)).toEqual(expected);
    for (const item of items) expect(item).toMatchObject({ recordId: 'bank-pending-p1', date: '2024-01-01', category: 'Vorgemerkt', direction: 'expense', kind: 'event', pending: true, estimated: false });
  });
});

describe('what-if changes', () => {
  const plan = (): Plan =>
    testPlan('2024-01-01', 0, {
      accounts: [furtherAccount('sav', 'Tagesgeld')],
      events: [
        event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, startDate: '2024-01-28', recurrenceType: 'monthly' }),
        event({ id: 'rent', title: 'Miete', amountCents: 90_000, startDate: '2024-01-03', recurrenceType: 'monthly' }),
      ],
      subscriptions: [
        subscription({ id: 'video', serviceName: 'Video', amountCents: 1_299, nextBillingDate: '2024-01-01', cancellationEffectiveDate: '2024-09-01' }),
        subscription({ id: 'paused', serviceName: 'Musik', amountCents: 999, nextBillingDate: '2024-01-01', status: 'paused' }),
      ],
    });

  it.each([
    ['a later cancellation keeps the earlier effective date', '2024-10-01', '2024-09-01'],
    ['an earlier one replaces it', '2024-07-01', '2024-07-01'],
  ])('%s', (_, effectiveDate, expected) => {
    const changed = applyScenario(plan(), [{ type: 'cancel', subscriptionId: 'video', effectiveDate }]);
    expect(changed.subscriptions[0]).toMatchObject({ status: 'cancelled', cancellationEffectiveDate: expected });
  });

  it('does not cancel a paused subscription and never changes the plan', () => {
    const original = plan();
    const copy = structuredClone(original);
    const changed = applyScenario(original, [
      { type: 'cancel', subscriptionId: 'paused', effectiveDate: '2024-03-01' },
      { type: 'pauseIncome', eventId: 'salary', startDate: '2024-03-01', endDate: '2024-04-30' },
      { type: 'pauseIncome', eventId: 'salary', startDate: '2024-03-01', endDate: '2024-04-30' },
      { type: 'pauseIncome', eventId: 'rent', startDate: '2024-03-01', endDate: '2024-04-30' },
    ]);
    expect(changed.subscriptions[1]).toBe(original.subscriptions[1]);
    expect(changed.events[0].pauses).toEqual([{ startDate: '2024-03-01', endDate: '2024-04-30' }]);
    expect(changed.events[1].pauses).toEqual([]);
    expect(original).toEqual(copy);
  });

  it('ignores records of unknown accounts and moves a replaced event to the end', () => {
    const stranger = event({ id: 'x', title: 'Fremd', amountCents: 100, startDate: '2024-01-02', accountId: 'nowhere' });
    const raised = { ...plan().events[0], amountCents: 320_000 };
    const changed = applyScenario(plan(), [
      { type: 'event', event: stranger },
      { type: 'event', event: raised },
      { type: 'goal', goal: goal({ id: 'g', title: 'Ziel', targetAmountCents: 100, targetDate: '2025-01-01', accountId: 'nowhere' }) },
    ]);
    expect(changed.events.map((e) => e.id)).toEqual(['rent', 'salary']);
    expect(changed.goals).toEqual([]);
  });

  it('marks occurrences that exist only with the changes or differ there', () => {
    const changes: ScenarioChange[] = [
      { type: 'event', event: { ...plan().events[0], amountCents: 320_000 } },
      { type: 'event', event: event({ id: 'car', title: 'Auto', amountCents: 500_000, startDate: '2024-02-10' }) },
      { type: 'cancel', subscriptionId: 'video', effectiveDate: '2024-02-01' },
    ];
    const list = occurrencesBetween(plan(), '2024-01-01', '2024-02-29', changes);
    expect(list.filter((o) => o.scenario).map((o) => o.id)).toEqual(['event:salary:2024-01-28', 'event:car:2024-02-10', 'event:salary:2024-02-28']);
    expect(list.map((o) => o.id)).not.toContain('subscription:video:2024-02-01');
    expect(occurrencesBetween(plan(), '2024-01-01', '2024-02-29').some((o) => o.scenario)).toBe(false);
  });

  it('keeps a further account free of a changed subscription of the primary account', () => {
    const changes: ScenarioChange[] = [{ type: 'subscription', subscription: subscription({ id: 'news', serviceName: 'Zeitung', amountCents: 1_000, nextBillingDate: '2024-01-05' }) }];
    expect(occurrencesBetween(accountView(plan(), 'sav'), '2024-01-01', '2024-01-31', changes)).toEqual([]);
    expect(occurrencesBetween(plan(), '2024-01-01', '2024-01-31', changes).map((o) => o.id)).toContain('subscription:news:2024-01-05');
  });
});

describe('the shared fixture', () => {
  it('projects every record kind of the primary account', () => {
    const list = occurrencesBetween(fixturePlan(), '2025-01-01', '2025-03-31');
    expect(brief(list)).toEqual([
      `2025-01-05 event:loan-issue-${fixtureIds.loan}:2025-01-05 expense 50000`,
      '2025-01-20 subscription:sub-streaming:2025-01-20 expense 499',
      '2025-01-28 event:evt-salary:2025-01-28 income 320000',
      `2025-02-01 event:xfer-out-${fixtureIds.transfer}:2025-02-01 expense 30000`,
      '2025-02-01 goal:goal-holiday:2025-02-01 transfer 15000',
      '2025-02-01 subscription:sub-streaming:2025-02-01:fee2 expense 999',
      '2025-02-03 event:evt-rent:2025-02-03 expense 95000',
      '2025-02-20 subscription:sub-streaming:2025-02-20 expense 499',
      '2025-02-28 event:evt-salary:2025-02-28 income 320000',
      `2025-03-01 event:loan-repay-${fixtureIds.loan}-${fixtureIds.repayment}:2025-03-01 income 20000`,
      '2025-03-01 goal:goal-holiday:2025-03-01 transfer 15000',
      '2025-03-03 event:evt-rent:2025-03-03 expense 95000',
      '2025-03-20 subscription:sub-streaming:2025-03-20 expense 1299',
      '2025-03-28 event:evt-salary:2025-03-28 income 320000',
    ]);
  });

  it('skips the paused August rent and scales the estimated insurance', () => {
    const list = occurrencesBetween(fixturePlan(), '2025-04-01', '2025-09-30', null, 120);
    expect(list.filter((o) => o.recordId === 'evt-rent').map((o) => o.date)).toEqual(['2025-04-03', '2025-05-03', '2025-06-03', '2025-07-03', '2025-09-03']);
    expect(list.find((o) => o.recordId === 'evt-insurance')).toMatchObject({ amountCents: 57_600, estimated: true });
  });
});
