// The occurrence engine in compact form. Each record becomes one or more streams (an event, a
// subscription's billings, each one-off fee, a goal's transfers); a stream's dates are day numbers
// and its amounts plain numbers in shared typed arrays. Balances are summed straight from these
// arrays; occurrence objects with their text ids are built only when a list is asked for.
import { tr } from '@/lib/i18n';
import type { Plan, Subscription } from '@/lib/plan';
import { dateText, monthDay, parseDay } from './calendar';
import { DayList, Series, seriesDays, seriesStep } from './series';
import { forEachInternalFlow, internalFlowId, isInternalRecordId } from './views';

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
    /**
     * A run instead of items (`step` 0 for items): `count` dates of one `amount`, `step` days
     * apart from the day `first`, or with `months`, `step` months apart from the month index
     * `first` on `dayOfMonth` (clamped to month ends).
     */
    readonly step = 0,
    readonly months = false,
    readonly first = 0,
    readonly dayOfMonth = 0,
    readonly count = 0,
    readonly amount = 0,
  ) {}

  get size(): number {
    return this.step ? this.count : this.end - this.start;
  }
}

/** Day of the j-th date of a run. */
function runDay(stream: Stream, j: number): number {
  return stream.months ? monthDay(stream.first + j * stream.step, stream.dayOfMonth) : stream.first + j * stream.step;
}

/** Index of the first day of a stream after `day` (its size when there is none). */
export function firstAfter(stream: Stream, days: Int32Array, day: number): number {
  if (stream.step && !stream.months) {
    const k = day < stream.first ? 0 : Math.floor((day - stream.first) / stream.step) + 1;
    return Math.min(k, stream.count);
  }
  let lo = 0;
  let hi = stream.size;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (streamDay(stream, days, mid) <= day) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Day and amount of the j-th occurrence of a stream. */
export function streamDay(stream: Stream, days: Int32Array, j: number): number {
  return stream.step ? runDay(stream, j) : days[stream.start + j];
}

export function streamAmount(stream: Stream, amounts: Float64Array, j: number): number {
  return stream.step ? stream.amount : amounts[stream.start + j];
}

/** Days and amounts of the items of one kind of internal flow. */
export interface FlowItems {
  days: Int32Array;
  amounts: Float64Array;
}

export interface CompactOccurrences {
  fromDay: number;
  toDay: number;
  streams: Stream[];
  days: Int32Array;
  amounts: Float64Array;
  /** Occurrences of the streams. */
  length: number;
  /**
   * Transfer legs and loan flows taken straight from their records (going out, coming in) when
   * the plan was a view without their events; they count in the sums but have no occurrences here.
   */
  flowsOut: FlowItems;
  flowsIn: FlowItems;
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
 * The runs of one series over its indices [from, to), found without allocating: the parts
 * outside every cut (index ranges left out), split at the breaks (indices where the amount may
 * change); parts of an amount of 0 or less are dropped. Reused from series to series.
 */
class SeriesRuns {
  // Lists with a length of their own: kept at their size from series to series.
  /** Pairs [from, to) of indices left out. */
  private readonly cuts: number[] = [];
  private cutCount = 0;
  private readonly breaks: number[] = [];
  private breakCount = 0;
  private readonly bounds: number[] = [];
  /** Triplets of the runs found: first index, count, amount. */
  readonly runs: number[] = [];

  /** Starts over with the dates of the series inside the pauses and the settled days left out. */
  reset(series: Series, pauses: readonly { startDate: string; endDate: string }[], settled: ReadonlySet<number> | undefined): void {
    this.cutCount = 0;
    this.breakCount = 0;
    for (const pause of pauses) {
      const from = parseDay(pause.startDate);
      const to = parseDay(pause.endDate);
      if (from <= to) this.cut(series.firstFrom(from), series.firstFrom(to + 1));
    }
    if (settled) {
      for (const day of settled) {
        const k = series.firstFrom(day);
        if (series.dayAt(k) === day) this.cut(k, k + 1);
      }
    }
  }

  private cut(from: number, to: number): void {
    this.cuts[this.cutCount++] = from;
    this.cuts[this.cutCount++] = to;
  }

  addBreak(k: number): void {
    this.breaks[this.breakCount++] = k;
  }

  /** Finds the runs; returns how many. */
  find(from: number, to: number, amountAt: number | ((k: number) => number)): number {
    const { cuts, bounds, runs } = this;
    bounds[0] = from;
    bounds[1] = to;
    let size = 2;
    for (let i = 0; i < this.cutCount; i++) bounds[size++] = cuts[i];
    for (let i = 0; i < this.breakCount; i++) bounds[size++] = this.breaks[i];
    // A handful of bounds: sorted in place.
    for (let i = 1; i < size; i++) {
      const value = bounds[i];
      let j = i - 1;
      for (; j >= 0 && bounds[j] > value; j--) bounds[j + 1] = bounds[j];
      bounds[j + 1] = value;
    }
    let found = 0;
    for (let i = 0; i < size - 1; i++) {
      const a = Math.max(from, bounds[i]);
      const b = Math.min(to, bounds[i + 1]);
      if (!(b > a) || this.isCut(a)) continue;
      const amount = typeof amountAt === 'number' ? amountAt : amountAt(a);
      if (!(amount > 0)) continue;
      const last = (found - 1) * 3;
      if (found > 0 && runs[last] + runs[last + 1] === a && runs[last + 2] === amount) {
        runs[last + 1] += b - a;
      } else {
        runs[found * 3] = a;
        runs[found * 3 + 1] = b - a;
        runs[found * 3 + 2] = amount;
        found++;
      }
    }
    return found;
  }

  private isCut(k: number): boolean {
    const cuts = this.cuts;
    for (let i = 0; i < this.cutCount; i += 2) if (k >= cuts[i] && k < cuts[i + 1]) return true;
    return false;
  }
}

const anchorScratch = new DayList();
const seriesRuns = new SeriesRuns();
const scratchItems = new Items();
const scratchOut = new Items();
const scratchIn = new Items();

function copyItems(items: Items): FlowItems {
  return { days: items.days.slice(0, items.length), amounts: items.amounts.slice(0, items.length) };
}

/**
 * The occurrences of a single-account plan (or a plan with only its primary account) in
 * [fromDay, toDay], with estimated expenses scaled by `percent`. Occurrences whose id is in
 * `settled` are left out. Series become runs; one-off payments and fees are items. With `flows`,
 * the plan is a view without the events of transfers and loans, whose flows are taken from
 * the records of `flows` instead.
 */
export function collectOccurrences(
  plan: Plan,
  fromDay: number,
  toDay: number,
  percent: number,
  settled: SettledIndex | null,
  flows: Plan | null = null,
): CompactOccurrences {
  const items = scratchItems;
  items.clear();
  scratchOut.clear();
  scratchIn.clear();
  let total = 0;
  const streams: Stream[] = [];
  const settledFor = (key: string, suffix: string) => settled?.get(key)?.get(suffix);
  // Streams of the runs `seriesRuns` finds for a series of a record.
  const addRuns = (
    kind: OccurrenceKind,
    recordId: string,
    key: string,
    title: string,
    category: string,
    direction: OccurrenceDirection,
    estimated: boolean,
    flow: number,
    series: Series,
    from: number,
    to: number,
    amountAt: number | ((k: number) => number),
  ) => {
    const count = seriesRuns.find(from, to, amountAt);
    const { runs } = seriesRuns;
    const { months, step } = series.step;
    for (let r = 0; r < count * 3; r += 3) {
      const first = months ? series.startMonth + runs[r] * step : series.startDay + runs[r] * step;
      const size = runs[r + 1];
      streams.push(new Stream(kind, recordId, key, '', title, category, direction, estimated, false, flow, 0, 0, step, months, first, series.dayOfMonth, size, runs[r + 2]));
      total += size;
    }
  };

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
      const { title, category, direction } = event;
      if (once) {
        if (skip?.has(onceDay) || pauses.some((pause) => onceDay >= parseDay(pause.startDate) && onceDay <= parseDay(pause.endDate))) continue;
        streams.push(new Stream('event', event.id, key, '', title, category, direction, estimated, false, flow, items.length, items.length + 1));
        items.push(onceDay, amount);
        continue;
      }
      const step = seriesStep(event.recurrenceType, event.customRecurrenceConfiguration);
      if (!step) continue;
      const series = new Series(event.startDate, step);
      const from = series.firstFrom(lo);
      const to = series.firstFrom(hi + 1);
      if (!(to > from)) continue;
      seriesRuns.reset(series, pauses, skip);
      addRuns('event', event.id, key, title, category, direction, estimated, flow, series, from, to, amount);
    }

    for (const subscription of plan.subscriptions) {
      if (subscription.status === 'paused') continue;
      const lower = subscription.contractStartDate ? Math.max(fromDay, parseDay(subscription.contractStartDate)) : fromDay;
      const upper = subscription.cancellationEffectiveDate
        ? Math.min(toDay, parseDay(subscription.cancellationEffectiveDate) - 1)
        : toDay;
      if (!(upper >= lower)) continue;
      const key = 'subscription:' + subscription.id + ':';
      const { serviceName, category } = subscription;
      const lo = Math.max(lower, parseDay(subscription.nextBillingDate));
      const step = seriesStep(subscription.billingFrequency, null);
      if (upper >= lo && step) {
        const series = new Series(billingCycleStartOf(subscription), step);
        const from = series.firstFrom(lo);
        const to = series.firstFrom(upper + 1);
        if (to > from) {
          // The price changes only where a recurring phase starts or ends.
          const phases = recurringPhases(subscription);
          seriesRuns.reset(series, [], settledFor(key, ''));
          let price: number | ((k: number) => number) = subscription.amountCents;
          if (phases) {
            for (const day of phases.starts) seriesRuns.addBreak(series.firstFrom(day));
            for (const day of phases.ends) if (day < upper) seriesRuns.addBreak(series.firstFrom(day + 1));
            price = (k: number) => priceOnDay(subscription.amountCents, phases, series.dayAt(k));
          }
          addRuns('subscription', subscription.id, key, serviceName, category, 'expense', false, FlowClass.subscription, series, from, to, price);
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
        const title = serviceName + tr(' · Einmalige Gebühr', ' · One-off fee');
        streams.push(new Stream('subscription', subscription.id, key, suffix, title, category, 'expense', false, true, FlowClass.subscription, items.length, items.length + 1));
        items.push(day, phase.amountCents);
      }
    }

    const balanceDate = plan.account.balanceAsOfDate;
    const monthly = new Series(balanceDate, seriesStep('monthly', null)!);
    for (const goal of plan.goals) {
      const contribution = goal.monthlyContributionCents;
      if (!goal.transferEnabled || !(contribution > 0)) continue;
      const lo = Math.max(fromDay, monthly.dayAt(1));
      const hi = Math.min(toDay, parseDay(goal.targetDate));
      if (!(hi >= lo)) continue;
      // Transfer j (from 1) moves what is left after j − 1 full ones, at most the contribution.
      const left = goal.targetAmountCents - goal.alreadySavedCents;
      let full = Math.max(0, Math.floor(left / contribution));
      while (full > 0 && full * contribution > left) full--;
      while ((full + 1) * contribution <= left) full++;
      const from = monthly.firstFrom(lo);
      const to = Math.min(monthly.firstFrom(hi + 1), full + 2);
      if (!(to > from)) continue;
      const key = 'goal:' + goal.id + ':';
      const amountAt = (j: number) => (j <= full ? contribution : left - full * contribution);
      seriesRuns.reset(monthly, [], settledFor(key, ''));
      seriesRuns.addBreak(full + 1);
      addRuns('goal', goal.id, key, goal.title, 'Spartransfer', 'transfer', false, FlowClass.transfer, monthly, from, to, amountAt);
    }
  }

  if (flows && toDay >= fromDay) {
    // As the one-off events of the view would be.
    forEachInternalFlow(flows, plan.account.id, (leg, record, repayment, income, amount, date) => {
      const day = parseDay(date);
      if (!(amount > 0 && day >= fromDay && day <= toDay)) return;
      if (settled && settledFor('event:' + internalFlowId(leg, record, repayment) + ':', '')?.has(day)) return;
      (income ? scratchIn : scratchOut).push(day, amount);
    });
  }

  // The scratch arrays are reused by the next call; the result keeps exact copies.
  const { days, amounts } = copyItems(items);
  return { fromDay, toDay, streams, days, amounts, length: total + items.length, flowsOut: copyItems(scratchOut), flowsIn: copyItems(scratchIn) };
}

function concatItems(x: FlowItems, y: FlowItems): FlowItems {
  const days = new Int32Array(x.days.length + y.days.length);
  days.set(x.days);
  days.set(y.days, x.days.length);
  const amounts = new Float64Array(days.length);
  amounts.set(x.amounts);
  amounts.set(y.amounts, x.amounts.length);
  return { days, amounts };
}

/** Two compact forms of one window as one: the streams of `a`, then those of `b`. */
export function joinCompact(a: CompactOccurrences, b: CompactOccurrences): CompactOccurrences {
  const offset = a.days.length;
  const moved = b.streams.map(
    (s) =>
      new Stream(s.kind, s.recordId, s.key, s.suffix, s.title, s.category, s.direction, s.estimated, s.fee, s.flow, s.start + offset, s.end + offset, s.step, s.months, s.first, s.dayOfMonth, s.count, s.amount),
  );
  const { days, amounts } = concatItems(a, b);
  return {
    fromDay: a.fromDay,
    toDay: a.toDay,
    streams: a.streams.concat(moved),
    days,
    amounts,
    length: a.length + b.length,
    flowsOut: concatItems(a.flowsOut, b.flowsOut),
    flowsIn: concatItems(a.flowsIn, b.flowsIn),
  };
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
    if (stream.step && !stream.months) {
      for (let j = 0, day = stream.first - fromDay + 1; j < stream.count; j++, day += stream.step) positions[day]++;
    } else if (stream.step) {
      for (let j = 0; j < stream.count; j++) positions[runDay(stream, j) - fromDay + 1]++;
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
