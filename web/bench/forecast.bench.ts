// Forecast speed on a large plan: ten-year daily projection and safe-to-spend, against a naive
// engine written here (string dates, every series walked from its start, every occurrence built
// and sorted, then summed day by day).
import { expect, it } from 'vitest';
import { addDays, addMonths } from '@/lib/dates';
import { projectHorizon, safeToSpend } from '@/lib/balances';
import { accountView, occurrencesBetween, primaryAccountView } from '@/lib/occurrences';
import type { Plan, PlanEvent } from '@/lib/plan';
import { measure, record } from './harness';
import { balanceDate, largePlan } from './largePlan';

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
