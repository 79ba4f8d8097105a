import { describe, expect, it } from 'vitest';
import { planSchema, type Plan } from '@/lib/plan';
import { safeToSpend } from '@/lib/balances';
import type { MonthSpending } from '@/features/budgets/spending';
import { spendTodayMessage } from './cards';
import {
  balanceAtAnchor, balanceOutlook, closingOn, dashboardAnchor, dashboardProjection, goalRows, horizonEndOf, keyFigures, paymentIconFor,
  ringCircumference, ringSlices, subscriptionsMonthlyCents, upcomingPayments, whatIfChanges, whatIfValid,
} from './model';

const stamp = '2025-01-01T00:00:00.000Z';

function plan(fields: Record<string, unknown> = {}, account: Record<string, unknown> = {}): Plan {
  return planSchema.parse({
    version: 1, isDemo: false,
    account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: '2025-03-10', createdAt: stamp, updatedAt: stamp, ...account },
    events: [], subscriptions: [], goals: [], scenarios: [], documents: [],
    bufferCents: 10_000, optimisticPercent: 90, conservativePercent: 115,
    ...fields,
  });
}

const event = (id: string, title: string, direction: 'income' | 'expense', amountCents: number, startDate: string, recurrenceType = 'once', extra = {}) => ({
  id, title, direction, amountCents, startDate, nextOccurrenceDate: startDate, recurrenceType, accountId: 'primary', createdAt: stamp, updatedAt: stamp, ...extra,
});

describe('anchor and base projection', () => {
  it('counts from the later of today and the balance date', () => {
    expect(dashboardAnchor(plan(), '2025-03-12')).toBe('2025-03-12');
    expect(dashboardAnchor(plan(), '2025-03-01')).toBe('2025-03-10');
    expect(horizonEndOf('2025-01-31')).toBe('2026-01-30');
  });

  it('with a future balance date shows the stored opening balance over twelve months from it', () => {
    const p = plan({ events: [event('rent', 'Miete', 'expense', 30_000, '2025-03-10', 'monthly')] });
    const anchor = dashboardAnchor(p, '2025-03-01');
    const projection = dashboardProjection(p, anchor);
    expect(projection.days[0].date).toBe('2025-03-10');
    expect(projection.days.at(-1)!.date).toBe('2026-03-09');
    expect(balanceAtAnchor(p, projection, anchor)).toBe(100_000);
  });

  it('with an old balance date starts from the opening of the anchor day', () => {
    const p = plan({ events: [event('rent', 'Miete', 'expense', 30_000, '2025-03-12')] });
    const anchor = dashboardAnchor(p, '2025-03-15');
    const projection = dashboardProjection(p, anchor);
    expect(projection.days.at(-1)!.date).toBe('2026-03-14');
    expect(balanceAtAnchor(p, projection, anchor)).toBe(70_000);
  });

  it('reads a missing day from the last day before it, or the first day', () => {
    const p = plan({ events: [event('a', 'A', 'expense', 1_000, '2025-03-11'), event('b', 'B', 'expense', 2_000, '2025-03-20')] });
    const projection = dashboardProjection(p, '2025-03-10');
    expect(closingOn(projection, '2025-03-15')).toBe(99_000);
    expect(closingOn(projection, '2025-01-01')).toBe(100_000);
    expect(closingOn(projection, '2030-01-01')).toBe(97_000);
  });

  it('gives the balances in 30 days, 6 and 12 months and the key figures', () => {
    const p = plan({
      events: [
        event('rent', 'Miete', 'expense', 50_000, '2025-03-31', 'monthly'),
        event('pay', 'Gehalt', 'income', 40_000, '2025-04-01', 'monthly'),
      ],
    });
    const projection = dashboardProjection(p, '2025-03-10');
    const outlook = balanceOutlook(projection, '2025-03-10');
    // 8 April: one rent, one salary; 9 September: 6 and 6; 9 March 2026: 12 and 12.
    expect(outlook).toEqual({ in30Days: 90_000, in6Months: 40_000, in12Months: -20_000 });
    // Month end: 31 March after the rent; lowest: 28 February 2026, after the twelfth rent and before the twelfth salary.
    expect(keyFigures(p, projection, '2025-03-10')).toEqual({ monthEndCents: 50_000, lowestCents: -60_000 });
  });
});

describe('widget rows', () => {
  it('lists the next four expenses from the anchor, without transfer legs and income', () => {
    const p = plan({
      events: [
        event('pay', 'Gehalt', 'income', 200_000, '2025-03-11'),
        ...['a', 'b', 'c', 'd', 'e'].map((id, i) => event(id, `Posten ${id}`, 'expense', 1_000, `2025-03-1${i + 2}`)),
      ],
    });
    const projection = dashboardProjection(p, '2025-03-10');
    expect(upcomingPayments(projection, '2025-03-10').map((o) => o.recordId)).toEqual(['a', 'b', 'c', 'd']);
    expect(upcomingPayments(projection, '2025-03-14').map((o) => o.recordId)).toEqual(['c', 'd', 'e']);
  });

  it.each([
    ['Miete Juni', 'event', 'house', 'lilac'],
    ['DSL-Anschluss', 'event', 'wifi', 'blue'],
    ['HAFTPFLICHT', 'event', 'shield', 'sand'],
    ['Wocheneinkauf', 'event', 'shopping-basket', 'sage'],
    ['Bahncard', 'event', 'train-front', 'blue'],
    ['Spotify', 'subscription', 'music-2', 'sage'],
    ['Zeitung', 'subscription', 'monitor-smartphone', 'lilac'],
    ['Zeitung', 'event', 'receipt-text', 'sand'],
    // The first rule that matches wins: rent before internet.
    ['Miete und Internet', 'event', 'house', 'lilac'],
  ] as const)('icon of "%s" (%s)', (title, kind, icon, tone) => {
    expect(paymentIconFor(title, kind)).toEqual({ icon, tone });
  });

  it('shows goals of the main account with progress and status', () => {
    const goal = (id: string, saved: number, target: number, extra = {}) => ({
      id, title: id, targetAmountCents: target, alreadySavedCents: saved, targetDate: '2026-03-01', priority: 'medium',
      monthlyContributionCents: 0, createdAt: stamp, updatedAt: stamp, ...extra,
    });
    const p = plan({
      accounts: [{ id: 'savings', name: 'Spar', openingBalanceCents: 0, balanceAsOfDate: '2025-03-10', createdAt: stamp, updatedAt: stamp }],
      goals: [
        goal('done', 120_000, 100_000, { savedLocation: 'elsewhere' }), goal('half', 50_000, 100_000, { monthlyContributionCents: 10_000 }),
        goal('far', 999, 100_000), goal('other', 0, 100_000, { accountId: 'savings' }), goal('fifth', 0, 1_000), goal('sixth', 0, 1_000),
      ],
    }, { openingBalanceCents: 500_000 });
    const rows = goalRows(p, dashboardProjection(p, '2025-03-10'));
    expect(rows.map((r) => [r.id, r.progress, r.status])).toEqual([
      ['done', 100, 'reached'], ['half', 50, 'on-track'], ['far', 0, 'adjust'], ['fifth', 0, 'adjust'],
    ]);
  });

  it('sums the monthly equivalent of the main account subscriptions', () => {
    const sub = (id: string, amountCents: number, billingFrequency: string, extra = {}) => ({
      id, serviceName: id, amountCents, billingFrequency, nextBillingDate: '2025-03-20', status: 'active', createdAt: stamp, updatedAt: stamp, ...extra,
    });
    const p = plan({ subscriptions: [sub('a', 999, 'weekly'), sub('b', 11_900, 'yearly'), sub('c', 1_000, 'monthly', { status: 'paused' })] });
    expect(subscriptionsMonthlyCents(p, '2025-03-10')).toBe(4_329 + 992);
  });
});

describe('what-if', () => {
  const base = { kind: 'buy' as const, amountText: '899', date: '2025-03-10' };

  it.each([
    ['the default purchase', base, true],
    ['an amount of 0', { ...base, amountText: '0' }, false],
    ['a text without an amount', { ...base, amountText: 'viel' }, false],
    ['a date before the balance date', { ...base, date: '2025-03-09' }, false],
    ['an impossible date', { ...base, date: '2025-02-30' }, false],
  ])('%s', (_, input, valid) => {
    const p = plan();
    expect(whatIfValid(p, input)).toBe(valid);
    expect(whatIfChanges(p, input)).toHaveLength(valid ? 1 : 0);
  });

  it('makes one payment per kind: a once purchase, a monthly expense, a monthly income', () => {
    const p = plan();
    const made = (['buy', 'monthly', 'income'] as const).map((kind) => {
      const [change] = whatIfChanges(p, { ...base, kind, amountText: '12,50' });
      if (change.type !== 'event') throw new Error('expected an event');
      return [change.event.title, change.event.direction, change.event.recurrenceType, change.event.amountCents];
    });
    expect(made).toEqual([
      ['Geplanter Kauf', 'expense', 'once', 1_250], ['Zusätzliche Ausgabe', 'expense', 'monthly', 1_250], ['Zusätzliches Einkommen', 'income', 'monthly', 1_250],
    ]);
    const changes = whatIfChanges(p, base);
    const days = dashboardProjection(p, '2025-03-10', changes).days;
    expect(days.at(-1)!.closingCents).toBe(100_000 - 89_900);
  });
});

describe('spend-today check', () => {
  const p = plan({ events: [event('rent', 'Miete', 'expense', 30_000, '2025-03-12'), event('pay', 'Gehalt', 'income', 200_000, '2025-03-20')] });
  const safe = safeToSpend(p, dashboardProjection(p, '2025-03-10'), '2025-03-10');

  it.each([
    ['nothing for an empty or zero amount', '0', null],
    ['fits within safe-to-spend', '100,00', 'positive'],
    ['eats into the buffer', '650,00', 'warning'],
    ['overdraws', '800,00', 'negative'],
  ])('%s', (_, text, tone) => {
    expect(safe.amountCents).toBe(60_000);
    expect(spendTodayMessage(safe, text)?.tone ?? null).toBe(tone);
  });

  it('without a confirmed income names the missing income', () => {
    const noIncome = plan({ events: [event('rent', 'Miete', 'expense', 30_000, '2025-03-12')] });
    const s = safeToSpend(noIncome, dashboardProjection(noIncome, '2025-03-10'), '2025-03-10');
    expect(s.amountCents).toBeNull();
    expect(spendTodayMessage(s, '10')?.text).toContain('fehlt ein bestätigtes Einkommen');
  });
});

describe('spending ring', () => {
  const month = (cents: number[]): MonthSpending => ({
    month: '2025-03', currency: 'EUR', totalCents: cents.reduce((a, b) => a + b, 0),
    categories: cents.map((c, i) => ({ category: `K${i}`, cents: c, count: 1, share: 0 })),
  });

  it('shows five slices plus the rest with six or more categories, only five with exactly five', () => {
    expect(ringSlices(month([60, 50, 40, 30, 20, 10, 5])).map((s) => s.label)).toEqual(['K0', 'K1', 'K2', 'K3', 'K4', 'Rest']);
    expect(ringSlices(month([60, 50, 40, 30, 20])).map((s) => s.label)).toEqual(['K0', 'K1', 'K2', 'K3', 'K4']);
  });

  it('lays the slices end to end around the circle', () => {
    const slices = ringSlices(month([75, 25]));
    expect(slices[0].offset).toBe(-0);
    expect(slices[1].offset).toBeCloseTo(-0.75 * ringCircumference);
    expect(slices[0].dash).toBe(`${0.75 * ringCircumference - 1.2} ${ringCircumference}`);
  });
});
