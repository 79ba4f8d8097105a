// Randomised plans (fixed seed): every explanation adds up to the figure it explains.
import { describe, expect, it } from 'vitest';
import { addDays, addMonths } from '@/lib/dates';
import type { Plan } from '@/lib/plan';
import { projectHorizon, safeToSpend } from '@/lib/balances';
import { event, furtherAccount, goal, subscription, testPlan, transfer, stamp } from '@/lib/forecast/testPlans';
import { fixturePlan } from '@/lib/fixtures/plan';
import { balanceBreakdown, categorySplit, safeToSpendBreakdown, scenarioDiff } from './explain';

/** Small deterministic generator (mulberry32). */
function generator(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (min: number, max: number) => min + Math.floor(next() * (max - min + 1));
  const pick = <T,>(items: readonly T[]): T => items[int(0, items.length - 1)];
  const chance = (p: number) => next() < p;
  return { int, pick, chance };
}

type Random = ReturnType<typeof generator>;

function randomPlan(r: Random, n: number): Plan {
  const balanceDate = addDays('2024-01-01', r.int(0, 700));
  const day = (from: number, to: number) => addDays(balanceDate, r.int(from, to));
  const multi = r.chance(0.5);
  const events = Array.from({ length: r.int(0, 7) }, (_, i) =>
    event({
      id: `e${n}-${i}`,
      title: `Posten ${i}`,
      direction: r.chance(0.3) ? 'income' : 'expense',
      amountCents: r.int(0, 300_000),
      startDate: day(-90, 200),
      recurrenceType: r.pick(['once', 'monthly', 'weekly', 'quarterly', 'yearly'] as const),
      confidence: r.chance(0.3) ? 'estimated' : 'confirmed',
    }),
  );
  const subscriptions = Array.from({ length: r.int(0, 4) }, (_, i) =>
    subscription({
      id: `s${n}-${i}`,
      serviceName: r.pick(['Video', ' video ', 'Musik', 'Cloud']),
      amountCents: r.int(100, 5_000),
      billingFrequency: r.pick(['weekly', 'monthly', 'quarterly', 'yearly'] as const),
      nextBillingDate: day(0, 60),
      pricePhases: r.chance(0.5)
        ? [
            { startDate: day(10, 200), amountCents: r.int(100, 9_000), kind: 'recurring' as const },
            ...(r.chance(0.5) ? [{ startDate: day(0, 90), amountCents: r.int(100, 3_000), kind: 'once' as const }] : []),
          ]
        : [],
    }),
  );
  const goals = Array.from({ length: r.int(0, 3) }, (_, i) => {
    const target = r.int(10_000, 500_000);
    return goal({
      id: `g${n}-${i}`,
      title: `Ziel ${i}`,
      targetAmountCents: target,
      alreadySavedCents: r.int(0, target + 10_000),
      targetDate: day(-10, 500),
      monthlyContributionCents: r.chance(0.2) ? 0 : r.int(1_000, 40_000),
      transferEnabled: r.chance(0.5),
      savedLocation: r.pick([null, 'this-account', 'elsewhere'] as const),
    });
  });
  const currency = r.pick(['EUR', 'EUR', 'USD']);
  const pending = r.chance(0.5)
    ? [
        { id: `t${n}`, date: balanceDate, amountCents: -r.int(1, 50_000), currency: r.pick(['EUR', 'USD']), importedAt: stamp, accountId: 'primary', status: 'pending' as const },
      ]
    : [];
  return testPlan(balanceDate, r.int(-200_000, 1_000_000), {
    account: {
      currency,
      openItemsFrom: r.chance(0.4) ? addDays(balanceDate, -r.int(1, 60)) : null,
      bufferCents: multi && r.chance(0.5) ? r.int(0, 80_000) : undefined,
    } as never,
    events,
    subscriptions,
    goals,
    transactions: pending,
    bufferCents: r.int(0, 60_000),
    reserveIrregularCosts: r.chance(0.6),
    ...(multi
      ? {
          accounts: [furtherAccount('savings', 'Tagesgeld', currency, balanceDate, 100_000)],
          transfers: [
            transfer(`x${n}`, 'primary', 'savings', r.int(1, 90_000), day(0, 100)),
            transfer(`y${n}`, 'savings', 'primary', r.int(1, 90_000), day(0, 100), day(100, 120)),
          ],
          loans: [
            {
              id: `l${n}`, direction: r.pick(['lent', 'borrowed'] as const), counterparty: 'Max', principalCents: r.int(20_000, 80_000),
              accountId: 'primary', date: day(0, 50), dueDate: null,
              repayments: [{ id: `r${n}`, date: day(50, 150), amountCents: r.int(1, 20_000), accountId: 'primary' }],
              createdAt: stamp, updatedAt: stamp,
            },
          ],
        }
      : {}),
  } as never);
}

describe('explanations add up', () => {
  const plans = [fixturePlan(), ...Array.from({ length: 60 }, (_, n) => randomPlan(generator(20_250_301 + n), n))];

  it.each(plans.map((plan, n) => [n, plan] as const))('plan %i', (_n, plan) => {
    const projection = projectHorizon(plan, 12);
    const r = generator(7 + _n);
    const days = projection.days;
    for (const index of [0, 1, r.int(0, days.length - 1), r.int(0, days.length - 1), days.length - 1]) {
      const day = days[index];
      const b = balanceBreakdown(plan, day.date, projection)!;
      const groups = b.contributions.reduce((sum, g) => sum + g.totalCents, 0);
      expect(b.openingCents + groups, day.date).toBe(day.closingCents);
      expect(b.exact).toBe(true);
      // The panel's lines by kind of flow count each group exactly once.
      const split = categorySplit(b);
      expect(b.openingCents + split.incomeCents + split.expenseCents + split.subscriptionCents + split.transferCents + split.internalCents).toBe(
        day.closingCents,
      );
    }

    const from = r.chance(0.5) ? null : addDays(plan.account.balanceAsOfDate, r.int(-5, 120));
    const s = safeToSpendBreakdown(plan, projection, from);
    const totals = s.contributions.reduce((sum, g) => sum + g.totalCents, 0);
    const reserved = s.reservations.reduce((sum, g) => sum + g.savedCents + g.installmentCents, 0);
    expect(s.openingCents + totals - reserved - s.irregularReservedCents).toBe(s.lowestCents);
    expect(s.exact).toBe(true);
    expect(s.amountCents).toBe(safeToSpend(plan, projection, from).amountCents);
    if (s.amountCents !== null) expect(s.amountCents).toBe(Math.max(0, s.lowestCents - s.bufferCents));

    const sim = projectHorizon(plan, 12, [{ type: 'pauseIncome', eventId: plan.events[0]?.id ?? 'none', startDate: plan.account.balanceAsOfDate, endDate: addMonths(plan.account.balanceAsOfDate, 2) }]);
    expect(scenarioDiff(plan, projection, sim).exact).toBe(true);
  });
});
