// The occurrence engine in compact form. Each record becomes one or more streams (an event, a
// subscription's billings, each one-off fee, a goal's transfers); a stream's dates are day numbers
// and its amounts plain numbers in shared typed arrays. Balances are summed straight from these
// arrays; occurrence objects with their text ids are built only when a list is asked for.
import { fromDayNumber } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan, Subscription } from '@/lib/plan';
import { addMonthsToCivil, civilParts, dateText, monthsBetweenTexts, parseDay } from './calendar';
import { DayList, seriesDays, seriesStep } from './series';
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

export class Stream {
  constructor(
    readonly kind: OccurrenceKind,
    readonly recordId: string,
    /** kind + ":" + recordId + ":"; the id of an occurrence is key + date + suffix. */
    readonly key: string,
    readonly suffix: string,
    readonly title: string,
    readonly category: string,
    readonly direction: OccurrenceDirection,
    readonly estimated: boolean,
    readonly fee: boolean,
    /** A `FlowClass` value. */
    readonly flow: number,
    /** Items [start, end) in the compact arrays, ascending by day (none for a run). */
    readonly start: number,
    readonly end: number,
    /** A run instead of items: `count` days from `first`, `step` days apart, each of `amount`. */
    readonly step = 0,
    readonly first = 0,
    readonly count = 0,
    readonly amount = 0,
  ) {}

  get size(): number {
    return this.step ? this.count : this.end - this.start;
  }
}

/** Index of the first day of a stream after `day` (its size when there is none). */
export function firstAfter(stream: Stream, days: Int32Array, day: number): number {
  if (stream.step) {
    const k = day < stream.first ? 0 : Math.floor((day - stream.first) / stream.step) + 1;
    return Math.min(k, stream.count);
  }
  let lo = stream.start;
  let hi = stream.end;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (days[mid] <= day) lo = mid + 1;
    else hi = mid;
  }
  return lo - stream.start;
}

/** Day and amount of the j-th occurrence of a stream. */
export function streamDay(stream: Stream, days: Int32Array, j: number): number {
  return stream.step ? stream.first + j * stream.step : days[stream.start + j];
}

export function streamAmount(stream: Stream, amounts: Float64Array, j: number): number {
  return stream.step ? stream.amount : amounts[stream.start + j];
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

/** Days with their amounts; a stream's items are appended as one run. */
class Items extends DayList {
  amounts = new Float64Array(this.days.length);

  protected override grow(size: number): void {
    super.grow(size);
    const amounts = new Float64Array(size);
    amounts.set(this.amounts.subarray(0, this.length));
    this.amounts = amounts;
  }

  push(day: number, amount: number): void {
    if (this.length === this.days.length) this.reserve(1);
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
  anchorScratch.clear();
  return seriesDays(anchor, subscription.billingFrequency, null, nextDay, nextDay, anchorScratch) > 0 ? anchor : next;
}

/**
 * The parts of a run of `count` days from `first`, `step` days apart, that lie outside every pause:
 * pairs of the first index and the length.
 */
function runsBetweenPauses(pauses: readonly { startDate: string; endDate: string }[], first: number, count: number, step: number): [number, number][] {
  if (pauses.length === 0) return [[0, count]];
  const cut: [number, number][] = [];
  for (const pause of pauses) {
    const from = Math.max(0, Math.ceil((parseDay(pause.startDate) - first) / step));
    const to = Math.min(count - 1, Math.floor((parseDay(pause.endDate) - first) / step));
    if (from <= to) cut.push([from, to]);
  }
  cut.sort((a, b) => a[0] - b[0]);
  const runs: [number, number][] = [];
  let next = 0;
  for (const [from, to] of cut) {
    if (from > next) runs.push([next, from - next]);
    if (to + 1 > next) next = to + 1;
  }
  if (next < count) runs.push([next, count - next]);
  return runs;
}

const anchorScratch = new DayList();
const scratchItems = new Items();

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
  const items = scratchItems;
  items.clear();
  let total = 0;
  const streams: Stream[] = [];
  const settledFor = (key: string, suffix: string) => settled?.get(key)?.get(suffix);

  if (toDay >= fromDay) {
    for (const event of plan.events) {
      if (event.sourceSubscriptionId || event.source === 'subscription') continue;
      const estimated = event.confidence === 'estimated';
      const amount = estimated && event.direction === 'expense' ? Math.round((event.amountCents * percent) / 100) : event.amountCents;
      if (!(amount > 0)) continue;
      const nextDay = parseDay(event.nextOccurrenceDate);
      const lo = Math.max(fromDay, nextDay);
      const hi = event.endDate ? Math.min(toDay, parseDay(event.endDate)) : toDay;
      if (!(hi >= lo)) continue;
      const pauses = event.pauses ?? [];
      const once = event.recurrenceType === 'once';
      // One payment (the transfer legs and loan flows of a view are thousands of these).
      const onceDay = !once ? 0 : event.startDate === event.nextOccurrenceDate ? nextDay : parseDay(event.startDate);
      if (once && !(onceDay >= lo && onceDay <= hi)) continue;
      const key = 'event:' + event.id + ':';
      const skip = settledFor(key, '');
      const flow = flowOf(event.id, 'event', event.direction, once);
      if (once) {
        if (skip?.has(onceDay) || pauses.some((pause) => onceDay >= parseDay(pause.startDate) && onceDay <= parseDay(pause.endDate))) continue;
        streams.push(new Stream('event', event.id, key, '', event.title, event.category, event.direction, estimated, false, flow, items.length, items.length + 1));
        items.push(onceDay, amount);
        continue;
      }
      if (!skip) {
        // A series in steps of days with one amount is kept as runs, one between two pauses.
        const step = seriesStep(event.recurrenceType, event.customRecurrenceConfiguration);
        if (!step) continue;
        if (!step.months) {
          const startDay = parseDay(event.startDate);
          if (startDay > hi) continue;
          const first = startDay + Math.max(0, Math.ceil((lo - startDay) / step.step)) * step.step;
          if (first > hi) continue;
          const count = Math.floor((hi - first) / step.step) + 1;
          const { title, category, direction } = event;
          const at = items.length;
          for (const [from, size] of runsBetweenPauses(pauses, first, count, step.step)) {
            streams.push(new Stream('event', event.id, key, '', title, category, direction, estimated, false, flow, at, at, step.step, first + from * step.step, size, amount));
            total += size;
          }
          continue;
        }
      }
      const start = items.length;
      const count = seriesDays(event.startDate, event.recurrenceType, event.customRecurrenceConfiguration, lo, hi, items);
      if (count === 0) continue;
      items.amounts.fill(amount, start, items.length);
      if (pauses.length > 0 || skip) {
        const pauseStarts = pauses.map((pause) => parseDay(pause.startDate));
        const pauseEnds = pauses.map((pause) => parseDay(pause.endDate));
        const days = items.days;
        let kept = start;
        outer: for (let i = start; i < items.length; i++) {
          const day = days[i];
          for (let p = 0; p < pauseStarts.length; p++) {
            if (day >= pauseStarts[p] && day <= pauseEnds[p]) continue outer;
          }
          if (skip?.has(day)) continue;
          days[kept++] = day;
        }
        items.length = kept;
      }
      if (items.length > start) {
        streams.push(new Stream('event', event.id, key, '', event.title, event.category, event.direction, estimated, false, flow, start, items.length));
      }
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
        const start = items.length;
        if (seriesDays(billingCycleStartOf(subscription), subscription.billingFrequency, null, lo, upper, items) > 0) {
          const phases = recurringPhases(subscription);
          const skip = settledFor(key, '');
          const { days, amounts } = items;
          let kept = start;
          for (let i = start; i < items.length; i++) {
            const day = days[i];
            const price = priceOnDay(subscription.amountCents, phases, day);
            if (price > 0 && !skip?.has(day)) {
              days[kept] = day;
              amounts[kept++] = price;
            }
          }
          items.length = kept;
          if (kept > start) {
            const { serviceName, category } = subscription;
            streams.push(new Stream('subscription', subscription.id, key, '', serviceName, category, 'expense', false, false, FlowClass.subscription, start, kept));
          }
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
        const title = subscription.serviceName + tr(' · Einmalige Gebühr', ' · One-off fee');
        streams.push(
          new Stream('subscription', subscription.id, key, suffix, title, subscription.category, 'expense', false, true, FlowClass.subscription, items.length, items.length + 1),
        );
        items.push(day, phase.amountCents);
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
      const start = items.length;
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
      if (items.length > start) {
        streams.push(new Stream('goal', goal.id, key, '', goal.title, 'Spartransfer', 'transfer', false, false, FlowClass.transfer, start, items.length));
      }
    }
  }

  // The scratch arrays are reused by the next call; the result keeps exact copies.
  const days = items.days.slice(0, items.length);
  return { fromDay, toDay, streams, days, amounts: items.amounts.slice(0, items.length), length: total + items.length };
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
export function materialize(compact: CompactOccurrences): Occurrence[] {
  const { fromDay, length, days, amounts } = compact;
  if (length === 0) return [];
  const span = compact.toDay - fromDay + 1;
  const positions = new Int32Array(span + 1);
  for (const stream of compact.streams) {
    if (stream.step) {
      for (let j = 0, day = stream.first - fromDay + 1; j < stream.count; j++, day += stream.step) positions[day]++;
    } else {
      for (let i = stream.start; i < stream.end; i++) positions[days[i] - fromDay + 1]++;
    }
  }
  for (let d = 1; d <= span; d++) positions[d] += positions[d - 1];
  const { order, exact } = rankStreams(compact.streams);
  const result = new Array<Occurrence>(length);
  for (const stream of order) {
    const { kind, recordId, key, suffix, title, category, direction, estimated, fee } = stream;
    const size = stream.size;
    for (let j = 0; j < size; j++) {
      const day = streamDay(stream, days, j);
      const date = dateText(day);
      result[positions[day - fromDay]++] = {
        id: key + date + suffix,
        recordId,
        kind,
        date,
        title,
        category,
        direction,
        amountCents: streamAmount(stream, amounts, j),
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
