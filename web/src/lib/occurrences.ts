// The occurrence engine: the dated payments of a plan inside a window of days, with what-if
// changes, overdue items before the balance date and pending bank bookings. Pure functions of
// the plan and the window; the clock is never read (callers pass dates such as `todayBerlin`).
import { fromDayNumber } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { CustomRecurrence, Plan, ScenarioChange, Subscription } from '@/lib/plan';
import { parseDay } from './forecast/calendar';
import type { OpenItemParts } from './forecast/daySums';
import {
  billingCycleStartOf,
  collectOccurrences,
  compareOccurrences,
  indexSettled,
  joinCompact,
  materialize,
  type CompactOccurrences,
  type Occurrence,
} from './forecast/engine';
import { viewOccurrences, windowDay } from './forecast/lists';
import { DayList, seriesDays, type RecurrenceType } from './forecast/series';
import { applyScenario, internalEvents, internalTitles, primaryAccountView, primaryViewWithoutFlows, settledOccurrenceIds } from './forecast/views';

export type { Occurrence, OccurrenceDirection, OccurrenceKind } from './forecast/engine';
export {
  accountBuffer,
  accountView,
  applyScenario,
  isInternalRecordId,
  isTransferRecordId,
  loanIdPrefix,
  primaryAccountView,
  settledOccurrenceIds,
  transferIdPrefix,
} from './forecast/views';

/** Longest window: its last day at most this many days after its first (3,661 days in all). */
export const maxWindowDays = 3660;
/** Overdue items are collected in chunks of this many days. */
export const openItemsChunkDays = 1826;
/** Default look-back for overdue items after a bank balance. */
export const openItemsWindowDays = 31;

/** The dates of a series inside [from, to], ascending. */
export function occurrenceDates(
  start: string,
  type: RecurrenceType,
  from: string,
  to: string,
  custom: CustomRecurrence | null = null,
): string[] {
  const list = new DayList();
  seriesDays(start, type, custom, windowDay(from), windowDay(to), list);
  const dates = new Array<string>(list.length);
  for (let i = 0; i < list.length; i++) dates[i] = fromDayNumber(list.days[i]);
  return dates;
}

/** Price in cents of a billing of the subscription on the date. */
export function subscriptionPriceOn(subscription: Subscription, date: string): number {
  let best = -1;
  let bestStart = '';
  const phases = subscription.pricePhases ?? [];
  for (let i = 0; i < phases.length; i++) {
    const phase = phases[i];
    if (phase.kind !== 'recurring') continue;
    if (phase.startDate <= date && (!phase.endDate || phase.endDate >= date) && (best < 0 || phase.startDate >= bestStart)) {
      best = i;
      bestStart = phase.startDate;
    }
  }
  return best < 0 ? subscription.amountCents : phases[best].amountCents;
}

/** The date a subscription's billing series is counted from. */
export function billingCycleStart(subscription: Subscription): string {
  return billingCycleStartOf(subscription);
}

function windowTooLong(): Error {
  return new Error(tr('Bitte einen Zeitraum von höchstens zehn Jahren wählen.', 'Please choose a period of at most ten years.'));
}

/**
 * The occurrences of the plan's primary account in [from, to] (both included), sorted by date
 * and id. Estimated expenses are scaled by `percent`; with `changes` the what-if result is
 * returned and occurrences that only it has (or that differ there) are marked `scenario`.
 */
export function occurrencesBetween(
  plan: Plan,
  from: string,
  to: string,
  changes: readonly ScenarioChange[] | null = null,
  percent = 100,
): Occurrence[] {
  const fromDay = windowDay(from);
  const toDay = windowDay(to);
  if (toDay - fromDay > maxWindowDays) throw windowTooLong();
  if (changes && changes.length > 0) return viewOccurrences(primaryAccountView(plan), fromDay, toDay, changes, percent, null);
  // Without changes only the transfer legs and loan flows dated in the window become events.
  const { view, flows } = primaryViewWithoutFlows(plan);
  const own = collectOccurrences(view, fromDay, toDay, percent, null);
  const internal = flows ? internalEvents(flows, view.account.id, internalTitles(), [fromDay, toDay]) : [];
  if (internal.length === 0) return materialize(own);
  return materialize(joinCompact(own, collectOccurrences({ ...view, events: internal, subscriptions: [], goals: [] }, fromDay, toDay, percent, null)));
}

/**
 * The occurrences a projection of the plan holds in [from, to], without building its whole list:
 * the window's part from the balance date on, occurrences settled by reconciliations left out,
 * and the open items dated on the balance date (when the window starts there).
 */
export function projectedOccurrencesBetween(plan: Plan, from: string, to: string): Occurrence[] {
  const balanceDate = plan.account.balanceAsOfDate;
  const start = from > balanceDate ? from : balanceDate;
  if (start > to) return [];
  const settled = settledOccurrenceIds(primaryAccountView(plan));
  const list = settled.size ? occurrencesBetween(plan, start, to).filter((o) => !settled.has(o.id)) : occurrencesBetween(plan, start, to);
  if (start !== balanceDate) return list;
  const open = openItemOccurrences(plan);
  if (open.length === 0) return list;
  let onFirstDay = 0;
  while (onFirstDay < list.length && list[onFirstDay].date === balanceDate) onFirstDay++;
  return open.concat(list.slice(0, onFirstDay)).sort(compareOccurrences).concat(list.slice(onFirstDay));
}

/** Windows of the overdue-item chunks: from the account's `openItemsFrom` up to the day before its balance date. */
function overdueChunks(view: Plan): [number, number][] {
  const account = view.account;
  const from = account.openItemsFrom;
  const chunks: [number, number][] = [];
  if (!from || from >= account.balanceAsOfDate) return chunks;
  const balanceDay = parseDay(account.balanceAsOfDate);
  for (let chunk = parseDay(from); chunk < balanceDay; chunk += openItemsChunkDays) {
    chunks.push([chunk, Math.min(chunk + openItemsChunkDays - 1, balanceDay - 1)]);
  }
  return chunks;
}

/** Pending bank bookings of the view's account (unless its balance includes them), dated on its balance date. */
function pendingBookings(view: Plan): Occurrence[] {
  const account = view.account;
  const result: Occurrence[] = [];
  if (account.balanceIncludesPending === true) return result;
  const currency = account.currency ?? 'EUR';
  for (const booking of view.transactions ?? []) {
    if (booking.status !== 'pending' || booking.accountId !== account.id || !(booking.amountCents < 0)) continue;
    if ((booking.currency ?? 'EUR') !== currency) continue;
    result.push({
      id: 'bank:pending:' + booking.id,
      recordId: 'bank-pending-' + booking.id,
      kind: 'event',
      date: account.balanceAsOfDate,
      title: booking.counterparty || tr('Vorgemerkte Buchung', 'Pending booking'),
      category: 'Vorgemerkt',
      direction: 'expense',
      amountCents: -booking.amountCents,
      estimated: false,
      fee: false,
      scenario: false,
      pending: true,
    });
  }
  return result;
}

/**
 * Overdue unpaid items (collected from the account's `openItemsFrom` up to the day before its
 * balance date) followed by pending bank bookings; all are dated on the balance date.
 */
export function openItemOccurrences(plan: Plan, changes: readonly ScenarioChange[] | null = null, percent = 100): Occurrence[] {
  const view = primaryAccountView(plan);
  const balanceDate = view.account.balanceAsOfDate;
  const result: Occurrence[] = [];
  const chunks = overdueChunks(view);
  const settled = chunks.length ? settledOccurrenceIds(view, view.account.id) : null;
  for (const [from, to] of chunks) {
    for (const occurrence of viewOccurrences(view, from, to, changes, percent, null)) {
      if (occurrence.direction === 'income' || settled?.has(occurrence.id)) continue;
      result.push({
        id: occurrence.id,
        recordId: occurrence.recordId,
        kind: occurrence.kind,
        date: balanceDate,
        title: occurrence.title,
        category: occurrence.category,
        direction: occurrence.direction,
        amountCents: occurrence.amountCents,
        estimated: occurrence.estimated,
        fee: occurrence.fee,
        scenario: occurrence.scenario,
        overdue: true,
        dueDate: occurrence.date,
      });
    }
  }
  return result.concat(pendingBookings(view));
}

/**
 * The open items of a single-account view as `openItemOccurrences` finds them, without the
 * overdue items' objects; `flows` as for `collectOccurrences`.
 */
export function openItemParts(view: Plan, changes: readonly ScenarioChange[] | null, percent: number, flows: Plan | null = null): OpenItemParts {
  const chunks = overdueChunks(view);
  const overdue: CompactOccurrences[] = [];
  if (chunks.length) {
    const settled = indexSettled(settledOccurrenceIds(view, view.account.id));
    const scenarioView = applyScenario(view, changes);
    for (const [from, to] of chunks) overdue.push(collectOccurrences(scenarioView, from, to, percent, settled, flows));
  }
  return { overdue, pending: pendingBookings(view) };
}
