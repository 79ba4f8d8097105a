import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createEvent, createGoal, createSubscription, type Plan } from '@/lib/plan';
import { projectHorizon } from '@/lib/balances';
import {
  balanceBreakdown, bufferSensitivity, categorySplit, goalDateEstimate, safeToSpendBreakdown, scenarioDiff,
  subscriptionEquivalents,
} from './explain';
import { findSavingsHints } from './hints';
import { plan, stamp } from './testPlan.test-util';

afterEach(() => setLanguage('de'));

const expense = (id: string, title: string, cents: number, startDate: string, more: Parameters<typeof createEvent>[0] = {}) =>
  createEvent({ id, title, amountCents: cents, startDate, ...more });

describe('balanceBreakdown', () => {
  it('explains the balance date itself with no payments', () => {
    const p = plan();
    const b = balanceBreakdown(p, '2025-03-01')!;
    expect(b).toMatchObject({ openingCents: 100_000, asOf: '2025-03-01', contributions: [], closingCents: 100_000, exact: true });
    expect(balanceBreakdown(p, '2024-12-31')).toBeNull();
  });

  it('groups two rent payments and keeps a one-off fee apart', () => {
    const p = plan({
      events: [expense('rent', 'Miete', 50_000, '2025-03-03', { recurrenceType: 'monthly' })],
      subscriptions: [createSubscription({
        id: 's', serviceName: 'Video', amountCents: 1_000, nextBillingDate: '2025-03-10',
        pricePhases: [{ startDate: '2025-03-05', amountCents: 2_500, kind: 'once' }],
      })],
    });
    const b = balanceBreakdown(p, '2025-04-15')!;
    expect(b.contributions.map((g) => [g.key, g.title, g.count, g.firstDate, g.lastDate, g.totalCents])).toEqual([
      ['rent:expense', 'Miete', 2, '2025-03-03', '2025-04-03', -100_000],
      ['s:fee:expense', 'Video · Einmalige Gebühr (Gebühr)', 1, '2025-03-05', '2025-03-05', -2_500],
      ['s:expense', 'Video', 2, '2025-03-10', '2025-04-10', -2_000],
    ]);
    expect(b).toMatchObject({ incomeCents: 0, outflowCents: -104_500, closingCents: -4_500, exact: true });
    const split = categorySplit(b);
    expect(split).toMatchObject({ expenseCents: -100_000, subscriptionCents: -4_500, incomeCents: 0 });
    expect(split.assumptions[1]).toBe('Alle Beträge sind fest geplant (keine Schätzungen).');
  });
});

describe('safe-to-spend explained', () => {
  const p = plan({
    events: [
      expense('rent', 'Miete', 30_000, '2025-03-03'),
      createEvent({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 200_000, startDate: '2025-03-10' }),
      expense('later', 'Später', 5_000, '2025-03-20'),
    ],
    goals: [createGoal({ id: 'g', title: 'Urlaub', targetAmountCents: 100_000, alreadySavedCents: 20_000, targetDate: '2026-03-01' })],
  });

  it('adds up to the lowest balance', () => {
    const b = safeToSpendBreakdown(p);
    expect(b).toMatchObject({ lowestCents: 50_000, lowestDate: '2025-03-03', endDate: '2025-03-10', amountCents: 40_000, exact: true, ignoredIncomeCents: 200_000 });
    expect(b.contributions.map((g) => g.key)).toEqual(['rent:expense']);
    expect(b.reservations).toEqual([{ goalId: 'g', title: 'Urlaub', savedCents: 20_000, installmentCents: 0 }]);
    const estimated = categorySplit({ contributions: [{ ...b.contributions[0], estimated: true }, { ...b.contributions[0], estimated: true }] });
    expect(estimated.assumptions[1]).toBe('2 Positionen sind geschätzt und können abweichen.');
    setLanguage('en');
    expect(categorySplit({ contributions: [{ ...b.contributions[0], estimated: true }] }).assumptions[1]).toBe('1 item is estimated and may differ.');
  });

  it.each([
    [30_000, [0, 10_000, 25_000, 30_000, 50_000, 100_000]],
    [25_000, [0, 10_000, 25_000, 50_000, 100_000]],
  ])('buffer %d gives the rows %j', (buffer, rows) => {
    const result = bufferSensitivity({ ...p, bufferCents: buffer });
    expect(result.map((r) => r.bufferCents)).toEqual(rows);
    expect(result.filter((r) => r.current).map((r) => r.bufferCents)).toEqual([buffer]);
    // The lowest free amount is 500 € (1,000 € − 300 € rent − 200 € held back for the goal).
    expect(result.find((r) => r.bufferCents === 25_000)?.amountCents).toBe(25_000);
    expect(result.find((r) => r.bufferCents === 100_000)?.amountCents).toBe(0);
  });
});

describe('goalDateEstimate', () => {
  const goal = (fields: Parameters<typeof createGoal>[0]) => createGoal({ id: 'g', title: 'Ziel', targetAmountCents: 100_000, targetDate: '2024-12-31', ...fields });
  it.each([
    ['300 of 1,000 saved, 100 a month', { alreadySavedCents: 30_000, monthlyContributionCents: 10_000 }, { installments: 7, firstInstallment: '2024-02-15', completion: '2024-08-15', beforeTarget: true }],
    ['no saving', {}, { installments: null, firstInstallment: null, completion: null, beforeTarget: false }],
    ['reached', { alreadySavedCents: 100_000 }, { installments: 0, firstInstallment: null, completion: '2024-01-15', beforeTarget: true }],
    ['too slow', { monthlyContributionCents: 1_000 }, { installments: 100, completion: '2032-05-15', beforeTarget: false }],
  ] as const)('%s', (_name, fields, expected) => {
    expect(goalDateEstimate(goal({ ...fields }), '2024-01-15')).toMatchObject({ ...expected, cashAvailable: null });
  });
});

describe('scenarioDiff', () => {
  it('shows one dropped subscription billing with a positive delta', () => {
    const p = plan({ subscriptions: [createSubscription({ id: 's', serviceName: 'Video', amountCents: 1_299, nextBillingDate: '2025-03-10' })] });
    const base = projectHorizon(p, 1);
    const sim = projectHorizon(p, 1, [{ type: 'cancel', subscriptionId: 's', effectiveDate: '2025-03-05' }]);
    const diff = scenarioDiff(p, base, sim);
    expect(diff.changes).toEqual([{ date: '2025-03-10', title: 'Video', beforeCents: -1_299, afterCents: null, deltaCents: 1_299, estimated: false }]);
    expect(diff).toMatchObject({ netCents: 1_299, exact: true, estimatedChanges: 0, endDate: '2025-03-31' });
    expect(diff.base).toMatchObject({ endCents: 98_701, firstNegative: null, firstBelowBuffer: null });
  });
});

describe('subscriptionEquivalents', () => {
  it('converts each subscription to one month with its rule', () => {
    const p = plan({
      subscriptions: [
        createSubscription({ id: 'w', serviceName: 'Woche', amountCents: 999, billingFrequency: 'weekly', nextBillingDate: '2025-03-03' }),
        createSubscription({ id: 'y', serviceName: 'Jahr', amountCents: 11_900, billingFrequency: 'yearly', nextBillingDate: '2025-06-01' }),
        createSubscription({ id: 'q', serviceName: 'Quartal', amountCents: 3_000, billingFrequency: 'quarterly', nextBillingDate: '2025-04-01',
          pricePhases: [{ startDate: '2025-01-01', amountCents: 3_300, kind: 'recurring' }] }),
        createSubscription({ id: 'p', serviceName: 'Pause', amountCents: 500, nextBillingDate: '2025-03-05', status: 'paused' }),
        createSubscription({ id: 'l', serviceName: 'Später', amountCents: 500, nextBillingDate: '2025-09-05', contractStartDate: '2025-09-01' }),
        createSubscription({ id: 'c', serviceName: 'Weg', amountCents: 500, nextBillingDate: '2025-03-05', status: 'cancelled', cancellationEffectiveDate: '2025-03-01' }),
      ],
    });
    const result = subscriptionEquivalents(p, '2025-02-01');
    expect(result.asOf).toBe('2025-03-01');
    expect(result.rows.map((r) => [r.id, r.monthlyCents, r.rule])).toEqual([
      ['w', 4_329, '× 52 ÷ 12'],
      ['y', 992, '÷ 12'],
      ['q', 1_100, '÷ 3 (aktueller Preis laut Preisphase)'],
      ['p', 0, 'Pausiert – zählt nicht'],
      ['l', 0, 'Beginnt später – zählt noch nicht'],
      ['c', 0, 'Gekündigt – zählt nicht mehr'],
    ]);
    expect(result.totalCents).toBe(6_421);
  });
});

describe('findSavingsHints', () => {
  it('finds a price step and one duplicate for names differing in case and blanks', () => {
    const p = plan({
      subscriptions: [
        createSubscription({ id: 'a', serviceName: 'Netflix', amountCents: 1_399, nextBillingDate: '2025-03-10',
          pricePhases: [{ startDate: '2025-07-01', amountCents: 1_699, kind: 'recurring' }] }),
        createSubscription({ id: 'b', serviceName: '  NETFLIX ', amountCents: 500, nextBillingDate: '2025-03-12' }),
      ],
    });
    const hints = findSavingsHints(p);
    expect(hints).toEqual([
      {
        id: 'price:a', title: 'Netflix wird teurer', route: '/subscriptions', recordIds: ['a'],
        reason: 'Die nächste Preisstufe beginnt mit der Abbuchung am 10.07.2025.',
        calculation: '16,99\u00a0€ statt 13,99\u00a0€ je Abrechnung, also 3,00\u00a0€ mehr.',
      },
      {
        id: 'duplicate:netflix', title: 'Mehrere Abos bei Netflix', route: '/subscriptions', recordIds: ['a', 'b'],
        reason: 'Im Plan stehen 2 Verträge mit demselben Anbieternamen. Prüfe, welche Tarife du behalten möchtest.',
        // 4 × 13,99 + 8 × 16,99 + 12 × 5,00
        calculation: 'Zusammen 251,88\u00a0€ im angezeigten Zeitraum.',
      },
    ]);
  });

  it('warns about a goal saved too slowly', () => {
    const p = plan({ goals: [createGoal({ id: 'g', title: 'Auto', targetAmountCents: 120_000, targetDate: '2025-09-01', monthlyContributionCents: 10_000 })] });
    expect(findSavingsHints(p)).toEqual([{
      id: 'goal-rate:g', title: 'Sparrate für „Auto“ prüfen', route: '/goals', recordIds: ['g'],
      reason: 'Mit der aktuellen Rate fehlen zum Zieltermin 600,00\u00a0€.',
      calculation: '1.200,00\u00a0€ auf 6 mögliche Monatsraten verteilt ergeben 200,00\u00a0€ je Rate.',
    }]);
  });

  it.each([
    [250_000, 1],
    [215_000, 0],
  ])('April expenses of %d after 2,000 € in March give %d month hints', (april, count) => {
    const p = plan({
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2025-02-15', createdAt: stamp, updatedAt: stamp } as Plan['account'],
      events: [
        expense('feb', 'Februar', 100_000, '2025-02-20'),
        expense('mar', 'März', 200_000, '2025-03-05'),
        expense('apr', 'April', april, '2025-04-05', { confidence: 'estimated' }),
      ],
    });
    const hints = findSavingsHints(p).filter((h) => h.id.startsWith('month:'));
    expect(hints).toHaveLength(count);
    if (count) {
      expect(hints[0]).toEqual({
        id: 'month:2025-04-30', title: 'Höhere Ausgaben im April', route: '/payments', recordIds: ['apr'],
        reason: 'Die geplanten Ausgaben steigen gegenüber dem Vormonat um 500,00\u00a0€.',
        calculation: '2.500,00\u00a0€ im April gegenüber 2.000,00\u00a0€ im Vormonat. Enthält geschätzte Ausgaben.',
      });
    }
  });
});

describe('with a further account', () => {
  const savings = { id: 'savings', name: 'Tagesgeld', openingBalanceCents: 0, balanceAsOfDate: '2025-03-01', createdAt: stamp, updatedAt: stamp };
  const withSavings = (fields: Record<string, unknown>) =>
    plan({
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: '2025-03-01', bufferCents: 80_000, createdAt: stamp, updatedAt: stamp },
      accounts: [savings],
      ...fields,
    });

  it('compares a scenario with the buffer the primary account has in force', () => {
    // Plan buffer 100 €, the account's own 800 €: the balance of 750 € from 5 March is below the one that applies.
    const p = withSavings({ events: [expense('car', 'Auto', 25_000, '2025-03-05')] });
    const base = projectHorizon(p, 1);
    const sim = projectHorizon(p, 1, [{ type: 'event', event: expense('car', 'Auto', 30_000, '2025-03-05') }]);
    const diff = scenarioDiff(p, base, sim);
    expect(diff.base.firstBelowBuffer).toBe('2025-03-05');
    expect(diff.sim.firstBelowBuffer).toBe('2025-03-05');
    expect(diff).toMatchObject({ netCents: -5_000, exact: true });
  });

  it('names only the spending records behind a month hint, not a transfer to savings', () => {
    const p = withSavings({
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2025-02-15', createdAt: stamp, updatedAt: stamp },
      accounts: [{ ...savings, balanceAsOfDate: '2025-02-15' }],
      events: [expense('mar', 'März', 200_000, '2025-03-05'), expense('apr', 'April', 250_000, '2025-04-05')],
      transfers: [{ id: 't', fromAccountId: 'primary', toAccountId: 'savings', amountCents: 10_000, date: '2025-04-07', arrivalDate: '2025-04-07', note: '', createdAt: stamp, updatedAt: stamp }],
    });
    const hints = findSavingsHints(p).filter((h) => h.id.startsWith('month:'));
    expect(hints.map((h) => [h.id, h.recordIds])).toEqual([['month:2025-04-30', ['apr']]]);
    expect(hints[0].reason).toBe('Die geplanten Ausgaben steigen gegenüber dem Vormonat um 500,00\u00a0€.');
  });
});
