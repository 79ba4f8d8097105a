// The occurrence engine in compact form. Each record becomes one or more streams (an event, a
// subscription's billings, each one-off fee, a goal's transfers); a stream's dates are day numbers
// and its amounts plain numbers in shared typed arrays. Balances are summed straight from these
// arrays; occurrence objects with their text ids are built only when a list is asked for.
import { fromDayNumber } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan, Subscription } from '@/lib/plan';
import { addMonthsToCivil, civilParts, DateTexts, monthsBetweenTexts, parseDay } from './calendar';
import { DayList, seriesDays } from './series';
import { isInternalRecordId } from './views';

export type OccurrenceKind = 'event' | 'subscription' | 'goal';
export type OccurrenceDirection = 'income' | 'expense' | 'transfer';

/** One dated payment of a plan (derived, never stored). */
export interface Occurrence {
  /** kind + ":" + recordId + ":" + date, plus ":fee" + phase index for a one-off fee. */
  id: string;
  recordId: string;
  kind: OccurrenceKind;
  date: string;
  title: string;
  category: string;
  direction: OccurrenceDirection;
  /** Always above 0; the direction gives the sign. */
  amountCents: number;
  estimated: boolean;
  fee: boolean;
  scenario: boolean;
  overdue?: true;
  dueDate?: string;
  pending?: true;
}

/** Where an occurrence goes in a day's balance. */
export const FlowClass = {
  /** Income of a transfer leg or loan flow: moves the balance, counts in no sum. */
  internalIncome: 0,
  /** Outgoing transfer leg, loan flow or goal transfer. */
  transfer: 1,
  income: 2,
  subscription: 3,
  oneTime: 4,
  recurring: 5,
} as const;

export interface Stream {
  kind: OccurrenceKind;
  recordId: string;
  /** kind + ":" + recordId + ":"; the id of an occurrence is key + date + suffix. */
  key: string;
  suffix: string;
  title: string;
  category: string;
  direction: OccurrenceDirection;
  estimated: boolean;
  fee: boolean;
  flow: number;
  /** Items [start, end) in the compact arrays, ascending by day. */
  start: number;
  end: number;
}

export interface CompactOccurrences {
  fromDay: number;
  toDay: number;
  streams: Stream[];
  days: Int32Array;
  amounts: Float64Array;
  length: number;
}

export function flowOf(recordId: string, kind: OccurrenceKind, direction: OccurrenceDirection, once: boolean): number {
  if (direction === 'transfer') return FlowClass.transfer;
  if (isInternalRecordId(recordId)) return direction === 'income' ? FlowClass.internalIncome : FlowClass.transfer;
  if (direction === 'income') return FlowClass.income;
  if (kind === 'subscription') return FlowClass.subscription;
  return once ? FlowClass.oneTime : FlowClass.recurring;
}

/** Settled occurrence ids indexed by stream key, then suffix, then day. */
export type SettledIndex = Map<string, Map<string, Set<number>>>;

const feeSuffix = /:fee\d+$/;

export function indexSettled(ids: ReadonlySet<string>): SettledIndex | null {
  if (ids.size === 0) return null;
  const index: SettledIndex = new Map();
  const add = (base: string, suffix: string) => {
    if (base.length < 12 || base.charCodeAt(base.length - 11) !== 58) return;
    const day = parseDay(base.slice(-10));
    if (Number.isNaN(day)) return;
    const key = base.slice(0, -10);
    let bySuffix = index.get(key);
    if (!bySuffix) index.set(key, (bySuffix = new Map()));
    let days = bySuffix.get(suffix);
    if (!days) bySuffix.set(suffix, (days = new Set()));
    days.add(day);
  };
  for (const id of ids) {
    add(id, '');
    const fee = feeSuffix.exec(id);
    if (fee) add(id.slice(0, fee.index), fee[0]);
  }
  return index;
}

class Items {
  days = new Int32Array(4096);
  amounts = new Float64Array(4096);
  length = 0;

  push(day: number, amount: number): void {
    if (this.length === this.days.length) {
      const days = new Int32Array(this.length * 2);
      days.set(this.days);
      this.days = days;
      const amounts = new Float64Array(this.length * 2);
      amounts.set(this.amounts);
      this.amounts = amounts;
    }
    this.days[this.length] = day;
    this.amounts[this.length] = amount;
    this.length++;
  }
}

interface PhaseTable {
  starts: number[];
  ends: number[];
  amounts: number[];
}

function recurringPhases(subscription: Subscription): PhaseTable | null {
  const phases = subscription.pricePhases ?? [];
  let table: PhaseTable | null = null;
  for (const phase of phases) {
    if (phase.kind !== 'recurring') continue;
    table ??= { starts: [], ends: [], amounts: [] };
    table.starts.push(parseDay(phase.startDate));
    table.ends.push(phase.endDate ? parseDay(phase.endDate) : Number.POSITIVE_INFINITY);
    table.amounts.push(phase.amountCents);
  }
  return table;
}

/** Price of a billing on a day: the running recurring phase with the latest start (later in the list on a tie). */
export function priceOnDay(base: number, table: PhaseTable | null, day: number): number {
  if (!table) return base;
  let best = -1;
  let bestStart = 0;
  for (let i = 0; i < table.starts.length; i++) {
    const start = table.starts[i];
    if (start <= day && table.ends[i] >= day && (best < 0 || start >= bestStart)) {
      best = i;
      bestStart = start;
    }
  }
  return best < 0 ? base : table.amounts[best];
}

/** The date a subscription's billing series is counted from. */
export function billingCycleStartOf(subscription: Subscription): string {
  const anchor = subscription.billingAnchorDate;
  const next = subscription.nextBillingDate;
  if (!anchor || anchor === next) return next;
  const nextDay = parseDay(next);
  const scratch = new DayList();
  seriesDays(anchor, subscription.billingFrequency, null, nextDay, nextDay, scratch);
  return scratch.length > 0 ? anchor : next;
}

const scratch = new DayList();

/**
 * The occurrences of a single-account plan (or a plan with only its primary account) in
 * [fromDay, toDay], with estimated expenses scaled by `percent`. Occurrences whose id is in
 * `settled` are left out.
 */
export function collectOccurrences(
  plan: Plan,
  fromDay: number,
  toDay: number,
  percent: number,
  settled: SettledIndex | null,
): CompactOccurrences {
  const items = new Items();
  const streams: Stream[] = [];
  const settledFor = (key: string, suffix: string) => settled?.get(key)?.get(suffix);
  const open = (stream: Omit<Stream, 'start' | 'end'>): Stream => ({ ...stream, start: items.length, end: items.length });
  const close = (stream: Stream) => {
    stream.end = items.length;
    if (stream.end > stream.start) streams.push(stream);
  };

  if (toDay >= fromDay) {
    for (const event of plan.events) {
      if (event.sourceSubscriptionId || event.source === 'subscription') continue;
      const estimated = event.confidence === 'estimated';
      const amount = estimated && event.direction === 'expense' ? Math.round((event.amountCents * percent) / 100) : event.amountCents;
      if (!(amount > 0)) continue;
      const lo = Math.max(fromDay, parseDay(event.nextOccurrenceDate));
      const hi = event.endDate ? Math.min(toDay, parseDay(event.endDate)) : toDay;
      if (!(hi >= lo)) continue;
      seriesDays(event.startDate, event.recurrenceType, event.customRecurrenceConfiguration, lo, hi, scratch);
      if (scratch.length === 0) continue;
      const key = 'event:' + event.id + ':';
      const stream = open({
        kind: 'event',
        recordId: event.id,
        key,
        suffix: '',
        title: event.title,
        category: event.category,
        direction: event.direction,
        estimated,
        fee: false,
        flow: flowOf(event.id, 'event', event.direction, event.recurrenceType === 'once'),
      });
      const pauses = event.pauses ?? [];
      const skip = settledFor(key, '');
      const days = scratch.days;
      const n = scratch.length;
      if (pauses.length === 0 && !skip) {
        for (let i = 0; i < n; i++) items.push(days[i], amount);
      } else {
        const pauseStarts = pauses.map((pause) => parseDay(pause.startDate));
        const pauseEnds = pauses.map((pause) => parseDay(pause.endDate));
        outer: for (let i = 0; i < n; i++) {
          const day = days[i];
          for (let p = 0; p < pauseStarts.length; p++) {
            if (day >= pauseStarts[p] && day <= pauseEnds[p]) continue outer;
          }
          if (skip?.has(day)) continue;
          items.push(day, amount);
        }
      }
      close(stream);
    }

    for (const subscription of plan.subscriptions) {
      if (subscription.status === 'paused') continue;
      const lower = subscription.contractStartDate ? Math.max(fromDay, parseDay(subscription.contractStartDate)) : fromDay;
      const upper = subscription.cancellationEffectiveDate
        ? Math.min(toDay, parseDay(subscription.cancellationEffectiveDate) - 1)
        : toDay;
      if (!(upper >= lower)) continue;
      const key = 'subscription:' + subscription.id + ':';
      const lo = Math.max(lower, parseDay(subscription.nextBillingDate));
      if (upper >= lo) {
        seriesDays(billingCycleStartOf(subscription), subscription.billingFrequency, null, lo, upper, scratch);
        if (scratch.length > 0) {
          const stream = open({
            kind: 'subscription',
            recordId: subscription.id,
            key,
            suffix: '',
            title: subscription.serviceName,
            category: subscription.category,
            direction: 'expense',
            estimated: false,
            fee: false,
            flow: FlowClass.subscription,
          });
          const phases = recurringPhases(subscription);
          const skip = settledFor(key, '');
          for (let i = 0; i < scratch.length; i++) {
            const day = scratch.days[i];
            const price = priceOnDay(subscription.amountCents, phases, day);
            if (price > 0 && !skip?.has(day)) items.push(day, price);
          }
          close(stream);
        }
      }
      const phases = subscription.pricePhases ?? [];
      for (let index = 0; index < phases.length; index++) {
        const phase = phases[index];
        if (phase.kind !== 'once' || !(phase.amountCents > 0)) continue;
        const day = parseDay(phase.startDate);
        if (!(day >= lower && day <= upper)) continue;
        const suffix = ':fee' + index;
        if (settledFor(key, suffix)?.has(day)) continue;
        const stream = open({
          kind: 'subscription',
          recordId: subscription.id,
          key,
          suffix,
          title: subscription.serviceName + tr(' · Einmalige Gebühr', ' · One-off fee'),
          category: subscription.category,
          direction: 'expense',
          estimated: false,
          fee: true,
          flow: FlowClass.subscription,
        });
        items.push(day, phase.amountCents);
        close(stream);
      }
    }

    const balanceDate = plan.account.balanceAsOfDate;
    const [by, bm, bd] = civilParts(balanceDate);
    for (const goal of plan.goals) {
      const monthly = goal.monthlyContributionCents;
      if (!goal.transferEnabled || !(monthly > 0)) continue;
      const lo = Math.max(fromDay, addMonthsToCivil(by, bm, bd, 1));
      const hi = Math.min(toDay, parseDay(goal.targetDate));
      if (!(hi >= lo)) continue;
      const key = 'goal:' + goal.id + ':';
      const stream = open({
        kind: 'goal',
        recordId: goal.id,
        key,
        suffix: '',
        title: goal.title,
        category: 'Spartransfer',
        direction: 'transfer',
        estimated: false,
        fee: false,
        flow: FlowClass.transfer,
      });
      const skip = settledFor(key, '');
      const left = goal.targetAmountCents - goal.alreadySavedCents;
      for (let j = Math.max(1, monthsBetweenTexts(balanceDate, fromDayNumber(lo))); ; j++) {
        const day = addMonthsToCivil(by, bm, bd, j);
        if (day > hi) break;
        if (day < lo) continue;
        const rest = left - (j - 1) * monthly;
        if (rest <= 0) break;
        if (!skip?.has(day)) items.push(day, rest < monthly ? rest : monthly);
      }
      close(stream);
    }
  }

  return { fromDay, toDay, streams, days: items.days, amounts: items.amounts, length: items.length };
}

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function compareOccurrences(a: Occurrence, b: Occurrence): number {
  return compareText(a.date, b.date) || compareText(a.id, b.id);
}

/**
 * Streams in the order their occurrences take within one day. Ids are key + date + suffix, so
 * the keys decide unless one key is a prefix of another (record ids with ":"); then `exact` is
 * false and days must be sorted by their full ids.
 */
export function rankStreams(streams: readonly Stream[]): { order: Stream[]; exact: boolean } {
  const order = [...streams].sort((a, b) => compareText(a.key, b.key) || compareText(a.suffix, b.suffix));
  let exact = true;
  for (let i = 1; i < order.length; i++) {
    const previous = order[i - 1].key;
    const key = order[i].key;
    if (key !== previous && key.startsWith(previous)) {
      exact = false;
      break;
    }
  }
  return { order, exact };
}

/** The occurrence objects of compact occurrences, sorted by date and id. */
export function materialize(compact: CompactOccurrences, texts: DateTexts = new DateTexts(compact.fromDay)): Occurrence[] {
  const { fromDay, length, days, amounts } = compact;
  if (length === 0) return [];
  const span = compact.toDay - fromDay + 1;
  const positions = new Int32Array(span + 1);
  for (let i = 0; i < length; i++) positions[days[i] - fromDay + 1]++;
  for (let d = 1; d <= span; d++) positions[d] += positions[d - 1];
  const { order, exact } = rankStreams(compact.streams);
  const result = new Array<Occurrence>(length);
  for (const stream of order) {
    const { kind, recordId, key, suffix, title, category, direction, estimated, fee } = stream;
    for (let i = stream.start; i < stream.end; i++) {
      const date = texts.text(days[i]);
      result[positions[days[i] - fromDay]++] = {
        id: key + date + suffix,
        recordId,
        kind,
        date,
        title,
        category,
        direction,
        amountCents: amounts[i],
        estimated,
        fee,
        scenario: false,
      };
    }
  }
  if (!exact) {
    // Record ids with ":" in them: sort each day by the full ids.
    let start = 0;
    while (start < length) {
      let end = start + 1;
      while (end < length && result[end].date === result[start].date) end++;
      const day = result.slice(start, end).sort(compareOccurrences);
      for (let i = 0; i < day.length; i++) result[start + i] = day[i];
      start = end;
    }
  }
  return result;
}
