// Per-day sums of a projection, added up from compact occurrences. Each occurrence goes to one
// part (its flow class, estimated expenses apart); the sums of a day are made from its parts.
// The arrays are scratch space reused by the next projection; callers copy what they keep.
import { civilParts, dateText, monthDay, monthIndexOf } from './calendar';
import type { Occurrence } from './engine';
import { FlowClass, flowOf, streamAmount, type CompactOccurrences, type FlowItems, type Stream } from './engine';

export interface DaySums {
  /** Days covered, from the first. */
  span: number;
  income: Float64Array;
  internalIncome: Float64Array;
  expense: Float64Array;
  subscription: Float64Array;
  transfer: Float64Array;
  estimated: Float64Array;
  recurring: Float64Array;
  oneTime: Float64Array;
  /** 1 on days with a confirmed, non-internal income (a new array, kept by the projection). */
  confirmedIncome: Uint8Array;
}

/** Zeroed arrays of at least a given length, handed out until the next `reset`. */
class ScratchPool {
  private arrays: Float64Array[] = [];
  private used = 0;

  reset(): void {
    this.used = 0;
  }

  take(length: number): Float64Array {
    let array = this.arrays[this.used];
    if (!array || array.length < length) {
      array = new Float64Array(length);
      this.arrays[this.used] = array;
    } else {
      array.fill(0, 0, length);
    }
    this.used++;
    return array;
  }
}

const sumPool = new ScratchPool();
const differencePool = new ScratchPool();

// Parts 0-5 are the flow classes; an estimated expense goes to its class's part + 6.
const partCount = 12;
const estimatedPart = 6;

function partOf(flow: number, estimated: boolean): number {
  return estimated && flow >= FlowClass.subscription ? flow + estimatedPart : flow;
}

/**
 * Runs go into difference arrays per step and part: +amount at the first date, −amount one
 * step after the last; a running sum with that stride adds them up. Runs of day steps use one
 * cell per day; runs of month steps a grid of 31 cells per month (one per day of the month),
 * whose cells go to their days (clamped to month ends) afterwards.
 */
class RunSums {
  /** Difference arrays by step in days or months and part (`key`). */
  private readonly dayRuns = new Map<number, Float64Array>();
  private readonly monthRuns = new Map<number, Float64Array>();
  private readonly confirmedDays = new Map<number, Float64Array>();
  private readonly confirmedMonths = new Map<number, Float64Array>();
  private readonly firstMonth: number;
  private readonly gridSize: number;

  constructor(
    private readonly firstDay: number,
    private readonly span: number,
  ) {
    const [y, m] = civilParts(dateText(firstDay));
    const [ly, lm] = civilParts(dateText(firstDay + span - 1));
    this.firstMonth = monthIndexOf(y, m);
    this.gridSize = (monthIndexOf(ly, lm) - this.firstMonth + 1) * 31;
  }

  add(stream: Stream, part: number): void {
    this.mark(stream.months ? this.monthRuns : this.dayRuns, stream.step * partCount + part, stream, stream.amount);
  }

  addConfirmed(stream: Stream): void {
    this.mark(stream.months ? this.confirmedMonths : this.confirmedDays, stream.step, stream, 1);
  }

  private mark(diffs: Map<number, Float64Array>, key: number, stream: Stream, amount: number): void {
    const size = stream.months ? this.gridSize : this.span;
    let diff = diffs.get(key);
    if (!diff) diffs.set(key, (diff = differencePool.take(size)));
    let first = stream.first - this.firstDay;
    let after = first + stream.count * stream.step;
    if (stream.months) {
      first = (stream.first - this.firstMonth) * 31 + stream.dayOfMonth - 1;
      after = first + stream.count * stream.step * 31;
    }
    diff[first] += amount;
    if (after < size) diff[after] -= amount;
  }

  /** Adds up a difference array of day runs into `target` (days from the first). */
  private sumDays(step: number, diff: Float64Array, target: Float64Array | Uint8Array): void {
    const flags = target instanceof Uint8Array;
    for (let d = 0; d < this.span; d++) {
      if (d >= step) diff[d] += diff[d - step];
      if (diff[d] === 0) continue;
      if (flags) target[d] = 1;
      else target[d] += diff[d];
    }
  }

  /** The same for a grid of month runs: each cell's value goes to its day. */
  private sumMonths(step: number, diff: Float64Array, target: Float64Array | Uint8Array): void {
    const flags = target instanceof Uint8Array;
    const stride = step * 31;
    for (let c = 0, month = this.firstMonth; c < this.gridSize; month++) {
      for (let dayOfMonth = 1; dayOfMonth <= 31; dayOfMonth++, c++) {
        if (c >= stride) diff[c] += diff[c - stride];
        if (diff[c] === 0) continue;
        const day = monthDay(month, dayOfMonth) - this.firstDay;
        if (flags) target[day] = 1;
        else target[day] += diff[c];
      }
    }
  }

  /** Adds the runs to their parts, and marks the days of confirmed income. */
  finish(parts: readonly Float64Array[], confirmedIncome: Uint8Array): void {
    for (const [key, diff] of this.dayRuns) this.sumDays(Math.floor(key / partCount), diff, parts[key % partCount]);
    for (const [key, diff] of this.monthRuns) this.sumMonths(Math.floor(key / partCount), diff, parts[key % partCount]);
    for (const [step, diff] of this.confirmedDays) this.sumDays(step, diff, confirmedIncome);
    for (const [step, diff] of this.confirmedMonths) this.sumMonths(step, diff, confirmedIncome);
  }
}

/** Open items in the form their sums need: the overdue chunks as compact occurrences and the pending bookings. */
export interface OpenItemParts {
  /** One per chunk, settled occurrences left out; income among them is no open item. */
  overdue: CompactOccurrences[];
  pending: Occurrence[];
}

/** Open items all fall on the first day; a record counts as one-off by `onceIds`. */
function addOpenItems(parts: readonly Float64Array[], confirmedIncome: Uint8Array, open: OpenItemParts, onceIds: ReadonlySet<string>): void {
  const add = (flow: number, amount: number, estimated: boolean) => {
    parts[partOf(flow, estimated)][0] += amount;
    if (flow === FlowClass.income && !estimated) confirmedIncome[0] = 1;
  };
  for (const compact of open.overdue) {
    for (const amount of compact.flowsOut.amounts) add(FlowClass.transfer, amount, false);
    for (const stream of compact.streams) {
      if (stream.direction === 'income') continue;
      let total = 0;
      for (let j = 0; j < stream.size; j++) total += streamAmount(stream, compact.amounts, j);
      add(flowOf(stream.recordId, stream.kind, stream.direction, onceIds.has(stream.recordId)), total, stream.estimated);
    }
  }
  for (const item of open.pending) {
    add(flowOf(item.recordId, item.kind, item.direction, onceIds.has(item.recordId)), item.amountCents, item.estimated);
  }
}

function addFlows(target: Float64Array, flows: FlowItems, firstDay: number): void {
  const { days, amounts } = flows;
  for (let i = 0; i < days.length; i++) target[days[i] - firstDay] += amounts[i];
}

/**
 * The day sums of a projection of `span` days from `firstDay`: the compact occurrences, then the
 * open items on the first day. `onceIds` (the open items' records that are one-off events) is
 * asked for only when there may be open items.
 */
export function daySums(
  compact: CompactOccurrences,
  open: OpenItemParts,
  onceIds: () => ReadonlySet<string>,
  firstDay: number,
  span: number,
): DaySums {
  sumPool.reset();
  differencePool.reset();
  const parts: Float64Array[] = [];
  for (let i = 0; i < partCount; i++) parts.push(sumPool.take(span));
  const confirmedIncome = new Uint8Array(span);
  const { days, amounts } = compact;
  const runs = new RunSums(firstDay, span);
  for (const stream of compact.streams) {
    const confirmed = stream.flow === FlowClass.income && !stream.estimated;
    const part = partOf(stream.flow, stream.estimated);
    if (stream.step) {
      runs.add(stream, part);
      if (confirmed) runs.addConfirmed(stream);
      continue;
    }
    const target = parts[part];
    for (let i = stream.start; i < stream.end; i++) {
      target[days[i] - firstDay] += amounts[i];
      if (confirmed) confirmedIncome[days[i] - firstDay] = 1;
    }
  }
  runs.finish(parts, confirmedIncome);
  addFlows(parts[FlowClass.transfer], compact.flowsOut, firstDay);
  addFlows(parts[FlowClass.internalIncome], compact.flowsIn, firstDay);
  if (open.overdue.some((chunk) => chunk.streams.length > 0 || chunk.flowsOut.days.length > 0) || open.pending.length) {
    addOpenItems(parts, confirmedIncome, open, onceIds());
  }

  // Each kind of expense with its estimated part, and the day's expense and estimated sums.
  const subscription = parts[FlowClass.subscription];
  const oneTime = parts[FlowClass.oneTime];
  const recurring = parts[FlowClass.recurring];
  const expense = sumPool.take(span);
  const estimated = sumPool.take(span);
  for (let d = 0; d < span; d++) {
    const estimatedSubscription = parts[FlowClass.subscription + estimatedPart][d];
    const estimatedOneTime = parts[FlowClass.oneTime + estimatedPart][d];
    const estimatedRecurring = parts[FlowClass.recurring + estimatedPart][d];
    subscription[d] += estimatedSubscription;
    oneTime[d] += estimatedOneTime;
    recurring[d] += estimatedRecurring;
    estimated[d] = estimatedSubscription + estimatedOneTime + estimatedRecurring;
    expense[d] = subscription[d] + oneTime[d] + recurring[d];
  }
  return {
    span,
    income: parts[FlowClass.income],
    internalIncome: parts[FlowClass.internalIncome],
    expense,
    subscription,
    transfer: parts[FlowClass.transfer],
    estimated,
    recurring,
    oneTime,
    confirmedIncome,
  };
}
