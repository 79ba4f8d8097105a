// Forecast speed on a large plan: ten-year daily projection and safe-to-spend, against a naive
// engine written here (string dates, every series walked from its start, every occurrence built
// and sorted, then summed day by day).
import { expect, it } from 'vitest';
import { addDays, addMonths } from '@/lib/dates';
import { projectHorizon, safeToSpend } from '@/lib/balances';
import { accountView, occurrencesBetween, primaryAccountView } from '@/lib/occurrences';
import { planSchema, type Plan, type PlanEvent } from '@/lib/plan';
import { measure, record } from './harness';

const stamp = '2025-01-01T08:00:00.000Z';
const balanceDate = '2025-01-01';

/** Deterministic pseudo-random numbers (mulberry32). */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function largePlan(): Plan {
  const next = random(20250101);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
  const int = (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1));
  const day = (from: string, spread: number) => addDays(from, int(0, spread));
  const accounts = Array.from({ length: 19 }, (_, i) => ({
    id: `acc-${i}`,
    name: `Konto ${i}`,
    openingBalanceCents: int(0, 5_000_000),
    balanceAsOfDate: balanceDate,
    currency: i < 15 ? 'EUR' : 'USD',
    kind: pick(['savings', 'checking', 'household', 'cash'] as const),
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const eurIds = ['primary', ...accounts.filter((a) => a.currency === 'EUR').map((a) => a.id)];
  const usdIds = accounts.filter((a) => a.currency === 'USD').map((a) => a.id);
  const rhythms = ['once', 'daily', 'weekly', 'monthly', 'quarterly', 'yearly', 'custom'] as const;
  const units = ['days', 'weeks', 'months', 'years'] as const;
  const events = Array.from({ length: 3000 }, (_, i) => {
    const recurrenceType = rhythms[i % rhythms.length];
    const startDate = day('2024-06-01', 900);
    const income = i % 9 === 0;
    return {
      id: `evt-${i}`,
      title: `Zahlung ${i}`,
      category: pick(['Wohnen', 'Lebensmittel', 'Mobilität', 'Versicherungen', 'Freizeit']),
      direction: income ? ('income' as const) : ('expense' as const),
      amountCents: income ? int(50_000, 400_000) : int(100, 120_000),
      recurrenceType,
      customRecurrenceConfiguration: recurrenceType === 'custom' ? { unit: units[i % 4], interval: int(2, 6) } : null,
      startDate,
      nextOccurrenceDate: startDate,
      endDate: i % 3 === 0 ? day('2027-01-01', 2500) : null,
      accountId: i % 5 === 4 ? pick(eurIds) : 'primary',
      confidence: i % 4 === 0 ? ('estimated' as const) : ('confirmed' as const),
      pauses: i % 6 === 0 ? [{ startDate: '2026-07-01', endDate: '2026-09-30' }] : [],
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
  const subscriptions = Array.from({ length: 500 }, (_, i) => ({
    id: `sub-${i}`,
    serviceName: `Dienst ${i}`,
    amountCents: int(199, 4_999),
    billingFrequency: pick(['weekly', 'monthly', 'monthly', 'monthly', 'quarterly', 'yearly'] as const),
    nextBillingDate: day(balanceDate, 60),
    status: i % 25 === 0 ? ('paused' as const) : i % 10 === 0 ? ('cancelled' as const) : ('active' as const),
    cancellationEffectiveDate: i % 10 === 0 ? day('2027-01-01', 1000) : null,
    pricePhases: [
      { startDate: day(balanceDate, 200), endDate: day('2025-09-01', 200), amountCents: int(0, 999), kind: 'recurring' as const, label: 'promotion' as const },
      { startDate: day('2026-06-01', 1500), endDate: null, amountCents: int(500, 6_999), kind: 'recurring' as const, label: 'increase' as const },
      { startDate: day(balanceDate, 300), endDate: null, amountCents: int(500, 5_000), kind: 'once' as const },
    ],
    accountId: i % 7 === 6 ? pick(eurIds) : null,
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const goals = Array.from({ length: 100 }, (_, i) => ({
    id: `goal-${i}`,
    title: `Ziel ${i}`,
    targetAmountCents: int(100_000, 5_000_000),
    alreadySavedCents: int(0, 100_000),
    targetDate: day('2026-01-01', 3000),
    priority: pick(['low', 'medium', 'high'] as const),
    monthlyContributionCents: int(0, 50_000),
    transferEnabled: i % 2 === 0,
    accountId: i % 4 === 3 ? pick(eurIds) : null,
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const transfers = Array.from({ length: 2000 }, (_, i) => {
    const usd = i % 20 === 0;
    const ids = usd ? usdIds : eurIds;
    const fromAccountId = i % 3 === 2 ? pick(ids) : usd ? ids[0] : 'primary';
    let toAccountId = pick(ids);
    if (toAccountId === fromAccountId) toAccountId = ids[(ids.indexOf(fromAccountId) + 1) % ids.length];
    const date = day(balanceDate, 3600);
    return {
      id: `trf-${i}`,
      fromAccountId,
      toAccountId,
      amountCents: int(1_000, 200_000),
      date,
      arrivalDate: addDays(date, int(0, 3)),
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
  const loans = Array.from({ length: 2000 }, (_, i) => {
    const date = day('2024-06-01', 3000);
    const principalCents = int(10_000, 500_000);
    const repayments = Array.from({ length: i % 4 }, (_, r) => ({
      id: `rep-${i}-${r}`,
      date: addMonths(date, r + 1),
      amountCents: Math.floor(principalCents / 5),
      accountId: r % 2 ? pick(eurIds) : 'primary',
    }));
    return {
      id: `loan-${i}`,
      direction: i % 2 ? ('lent' as const) : ('borrowed' as const),
      counterparty: `Person ${i}`,
      principalCents,
      accountId: i % 3 ? 'primary' : pick(eurIds),
      date,
      status: i % 17 === 0 ? ('cancelled' as const) : ('open' as const),
      repayments,
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
  return planSchema.parse({
    version: 1,
    isDemo: false,
    account: {
      id: 'primary',
      name: 'Girokonto',
      openingBalanceCents: 1_500_000,
      balanceAsOfDate: balanceDate,
      currency: 'EUR',
      openItemsFrom: addDays(balanceDate, -31),
      createdAt: stamp,
      updatedAt: stamp,
    },
    accounts,
    events,
    subscriptions,
    goals,
    transfers,
    loans,
    scenarios: [],
    documents: [],
    bufferCents: 100_000,
    reserveIrregularCosts: true,
    optimisticPercent: 90,
    conservativePercent: 115,
  });
}

interface NaiveOccurrence {
  id: string;
  recordId: string;
  date: string;
  direction: 'income' | 'expense' | 'transfer';
  internal: boolean;
  amountCents: number;
}

/** Every series walked from its start with string dates, every occurrence built, sorted, summed per day. */
function naiveClosings(plan: Plan, from: string, to: string): number[] {
  const view = primaryAccountView(plan);
  const all = naiveOccurrences(view, from, to);
  const openFrom = view.account.openItemsFrom;
  if (openFrom && openFrom < from) {
    for (const item of naiveOccurrences(view, openFrom, addDays(from, -1))) {
      if (item.direction !== 'income') all.push({ ...item, date: from });
    }
  }
  all.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const closings: number[] = [];
  let balance = view.account.openingBalanceCents;
  let index = 0;
  for (let date = from; date <= to; date = addDays(date, 1)) {
    for (; index < all.length && all[index].date === date; index++) {
      const occurrence = all[index];
      balance += occurrence.direction === 'income' ? occurrence.amountCents : -occurrence.amountCents;
    }
    closings.push(balance);
  }
  return closings;
}

function naiveOccurrences(view: Plan, from: string, to: string): NaiveOccurrence[] {
  const all: NaiveOccurrence[] = [];
  const push = (kind: string, recordId: string, date: string, direction: NaiveOccurrence['direction'], amountCents: number, suffix = '') => {
    if (amountCents > 0) {
      all.push({
        id: `${kind}:${recordId}:${date}${suffix}`,
        recordId,
        date,
        direction,
        internal: direction !== 'transfer' && (recordId.startsWith('xfer-') || recordId.startsWith('loan-')),
        amountCents,
      });
    }
  };
  const stepOf = (event: Pick<PlanEvent, 'recurrenceType' | 'customRecurrenceConfiguration'>): [boolean, number] | null => {
    const custom = event.customRecurrenceConfiguration;
    switch (event.recurrenceType) {
      case 'daily': return [false, 1];
      case 'weekly': return [false, 7];
      case 'monthly': return [true, 1];
      case 'quarterly': return [true, 3];
      case 'yearly': return [true, 12];
      case 'custom':
        if (!custom) return null;
        return custom.unit === 'days' ? [false, custom.interval] : custom.unit === 'weeks' ? [false, custom.interval * 7] : custom.unit === 'months' ? [true, custom.interval] : [true, custom.interval * 12];
      default: return null;
    }
  };
  const walk = (start: string, step: [boolean, number] | null, lo: string, hi: string, visit: (date: string) => void) => {
    if (!step) {
      if (start >= lo && start <= hi) visit(start);
      return;
    }
    for (let k = 0; ; k++) {
      const date = step[0] ? addMonths(start, k * step[1]) : addDays(start, k * step[1]);
      if (date > hi) break;
      if (date >= lo) visit(date);
    }
  };
  for (const event of view.events) {
    if (event.sourceSubscriptionId || event.source === 'subscription') continue;
    const amount = event.confidence === 'estimated' && event.direction === 'expense' ? Math.round(event.amountCents) : event.amountCents;
    const lo = event.nextOccurrenceDate > from ? event.nextOccurrenceDate : from;
    const hi = event.endDate && event.endDate < to ? event.endDate : to;
    walk(event.startDate, stepOf(event), lo, hi, (date) => {
      if (!event.pauses.some((pause) => date >= pause.startDate && date <= pause.endDate)) push('event', event.id, date, event.direction, amount);
    });
  }
  for (const subscription of view.subscriptions) {
    if (subscription.status === 'paused') continue;
    const lower = subscription.contractStartDate && subscription.contractStartDate > from ? subscription.contractStartDate : from;
    const effective = subscription.cancellationEffectiveDate;
    const upper = effective && addDays(effective, -1) < to ? addDays(effective, -1) : to;
    const lo = subscription.nextBillingDate > lower ? subscription.nextBillingDate : lower;
    walk(subscription.nextBillingDate, stepOf({ recurrenceType: subscription.billingFrequency, customRecurrenceConfiguration: null }), lo, upper, (date) => {
      const phase = subscription.pricePhases
        .filter((p) => p.kind === 'recurring' && p.startDate <= date && (!p.endDate || p.endDate >= date))
        .reduce<(typeof subscription.pricePhases)[number] | null>((best, p) => (!best || p.startDate >= best.startDate ? p : best), null);
      push('subscription', subscription.id, date, 'expense', phase ? phase.amountCents : subscription.amountCents);
    });
    subscription.pricePhases.forEach((phase, index) => {
      if (phase.kind === 'once' && phase.startDate >= lower && phase.startDate <= upper) push('subscription', subscription.id, phase.startDate, 'expense', phase.amountCents, `:fee${index}`);
    });
  }
  for (const goal of view.goals) {
    if (!goal.transferEnabled || goal.monthlyContributionCents <= 0) continue;
    for (let j = 1; ; j++) {
      const date = addMonths(view.account.balanceAsOfDate, j);
      if (date > to || date > goal.targetDate) break;
      const rest = goal.targetAmountCents - goal.alreadySavedCents - (j - 1) * goal.monthlyContributionCents;
      if (rest <= 0) break;
      if (date >= from) push('goal', goal.id, date, 'transfer', Math.min(rest, goal.monthlyContributionCents));
    }
  }
  return all;
}

function checkAgainstNaive(plan: Plan, lastDay: string): number {
  const projection = projectHorizon(plan, 120);
  expect(projection.days.length).toBe(3652);
  // The naive engine and the fast one agree on every closing balance.
  expect(projection.days.map((day) => day.closingCents)).toEqual(naiveClosings(plan, balanceDate, lastDay));
  return projection.occurrences.length;
}

it('forecast of a large plan', async () => {
  const plan = largePlan();
  const lastDay = addDays(addMonths(balanceDate, 120), -1);
  const occurrenceCount = checkAgainstNaive(plan, lastDay);
  const baselineName = 'forecast naive ten-year daily balances';

  const ten = await measure(() => projectHorizon(plan, 120));
  record({ name: 'forecast projectHorizon(plan, 120)', ...ten, baseline: baselineName, note: 'days, months, totals, goals; occurrence list built on first read' });
  const year = projectHorizon(plan, 12);
  const reuse = await measure(() => safeToSpend(plan, year));
  record({ name: 'forecast safeToSpend(plan, projection)', ...reuse, note: 'reuses a twelve-month projection' });
  const alone = await measure(() => safeToSpend(plan));
  record({ name: 'forecast safeToSpend(plan)', ...alone, note: 'makes its own twelve-month projection' });
  const further = await measure(() => projectHorizon(accountView(plan, 'acc-3'), 120));
  record({ name: 'forecast projectHorizon(accountView, 120)', ...further, note: 'a further account' });
  const window = await measure(() => occurrencesBetween(plan, balanceDate, addDays(balanceDate, 90)));
  record({ name: 'forecast occurrencesBetween 91 days', ...window });
  const tenWithList = await measure(() => projectHorizon(plan, 120).occurrences.length, 7, 1);
  record({ name: 'forecast projectHorizon(plan, 120) + occurrence list', ...tenWithList, baseline: baselineName, note: `${occurrenceCount} occurrence objects` });
  const baseline = await measure(() => naiveClosings(plan, balanceDate, lastDay), 5, 1);
  record({ name: baselineName, ...baseline, note: `${occurrenceCount} occurrences, ${plan.events.length} events, ${plan.subscriptions.length} subscriptions, ${plan.goals.length} goals, ${plan.transfers.length} transfers, ${plan.loans.length} loans, ${plan.accounts.length + 1} accounts` });
});
