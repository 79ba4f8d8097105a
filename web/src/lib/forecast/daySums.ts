// Per-day sums of a projection, added up from compact occurrences. The sum and difference arrays
// are scratch space reused by the next projection; callers copy what they keep.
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

/** The sum of a stream's kind of expense. */
function kindSumOf(sums: DaySums, stream: Stream): Float64Array {
  return stream.flow === FlowClass.subscription ? sums.subscription : stream.flow === FlowClass.oneTime ? sums.oneTime : sums.recurring;
}

/** Calls `add` with each sum a stream's amounts go to, in order. */
function forEachTarget(sums: DaySums, stream: Stream, add: (target: Float64Array) => void): void {
  switch (stream.flow) {
    case FlowClass.internalIncome:
      add(sums.internalIncome);
      return;
    case FlowClass.transfer:
      add(sums.transfer);
      return;
    case FlowClass.income:
      add(sums.income);
      return;
    default:
      add(sums.expense);
      add(kindSumOf(sums, stream));
      if (stream.estimated) add(sums.estimated);
  }
}

/**
 * Runs go into difference arrays per step and target: +amount at the first date, −amount one
 * step after the last; a running sum with that stride adds them up. Runs of day steps use one
 * cell per day; runs of month steps a grid of 31 cells per month (one per day of the month),
 * whose cells go to their days (clamped to month ends) afterwards.
 */
class RunSums {
  private readonly dayRuns = new Map<number, Map<Float64Array, Float64Array>>();
  private readonly monthRuns = new Map<number, Map<Float64Array, Float64Array>>();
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

  add(stream: Stream, target: Float64Array): void {
    const runs = stream.months ? this.monthRuns : this.dayRuns;
    let byTarget = runs.get(stream.step);
    if (!byTarget) runs.set(stream.step, (byTarget = new Map()));
    let diff = byTarget.get(target);
    if (!diff) byTarget.set(target, (diff = this.newDiff(stream)));
    this.mark(diff, stream, stream.amount);
  }

  addConfirmed(stream: Stream): void {
    const runs = stream.months ? this.confirmedMonths : this.confirmedDays;
    let diff = runs.get(stream.step);
    if (!diff) runs.set(stream.step, (diff = this.newDiff(stream)));
    this.mark(diff, stream, 1);
  }

  private newDiff(stream: Stream): Float64Array {
    return differencePool.take(stream.months ? this.gridSize : this.span);
  }

  private mark(diff: Float64Array, stream: Stream, amount: number): void {
    let first = stream.first - this.firstDay;
    let after = first + stream.count * stream.step;
    if (stream.months) {
      first = (stream.first - this.firstMonth) * 31 + stream.dayOfMonth - 1;
      after = first + stream.count * stream.step * 31;
    }
    diff[first] += amount;
    if (after < (stream.months ? this.gridSize : this.span)) diff[after] -= amount;
  }

  /** Adds up a grid of month runs and passes each cell's value with its day (from the first). */
  private eachMonthCell(step: number, diff: Float64Array, visit: (day: number, value: number) => void): void {
    const stride = step * 31;
    for (let c = 0, month = this.firstMonth; c < this.gridSize; month++) {
      for (let dayOfMonth = 1; dayOfMonth <= 31; dayOfMonth++, c++) {
        if (c >= stride) diff[c] += diff[c - stride];
        if (diff[c] !== 0) visit(monthDay(month, dayOfMonth) - this.firstDay, diff[c]);
      }
    }
  }

  finish(confirmedIncome: Uint8Array): void {
    const span = this.span;
    for (const [step, byTarget] of this.dayRuns) {
      for (const [target, diff] of byTarget) {
        for (let d = 0; d < span; d++) {
          if (d >= step) diff[d] += diff[d - step];
          target[d] += diff[d];
        }
      }
    }
    for (const [step, byTarget] of this.monthRuns) {
      for (const [target, diff] of byTarget) {
        this.eachMonthCell(step, diff, (day, value) => {
          target[day] += value;
        });
      }
    }
    for (const [step, diff] of this.confirmedDays) {
      for (let d = 0; d < span; d++) {
        if (d >= step) diff[d] += diff[d - step];
        if (diff[d] > 0) confirmedIncome[d] = 1;
      }
    }
    for (const [step, diff] of this.confirmedMonths) {
      this.eachMonthCell(step, diff, (day, value) => {
        if (value > 0) confirmedIncome[day] = 1;
      });
    }
  }
}

function addFlows(target: Float64Array, flows: FlowItems, firstDay: number): void {
  const { days, amounts } = flows;
  for (let i = 0; i < days.length; i++) target[days[i] - firstDay] += amounts[i];
}

/** Open items in the form their sums need: the overdue chunks as compact occurrences and the pending bookings. */
export interface OpenItemParts {
  /** One per chunk, settled occurrences left out; income among them is no open item. */
  overdue: CompactOccurrences[];
  pending: Occurrence[];
}

/** Adds an open item's amount to the first day's sums. */
function addOpenItem(sums: DaySums, flow: number, amount: number, estimated: boolean): void {
  switch (flow) {
    case FlowClass.internalIncome:
      sums.internalIncome[0] += amount;
      break;
    case FlowClass.transfer:
      sums.transfer[0] += amount;
      break;
    case FlowClass.income:
      sums.income[0] += amount;
      if (!estimated) sums.confirmedIncome[0] = 1;
      break;
    case FlowClass.subscription:
      sums.expense[0] += amount;
      sums.subscription[0] += amount;
      break;
    case FlowClass.oneTime:
      sums.expense[0] += amount;
      sums.oneTime[0] += amount;
      if (estimated) sums.estimated[0] += amount;
      break;
    default:
      sums.expense[0] += amount;
      sums.recurring[0] += amount;
      if (estimated) sums.estimated[0] += amount;
  }
}

/** Open items all fall on the first day; a record counts as one-off by `onceIds`. */
function addOpenItems(sums: DaySums, open: OpenItemParts, onceIds: ReadonlySet<string>): void {
  for (const compact of open.overdue) {
    for (const amount of compact.flowsOut.amounts) addOpenItem(sums, FlowClass.transfer, amount, false);
    for (const stream of compact.streams) {
      if (stream.direction === 'income') continue;
      let total = 0;
      for (let j = 0; j < stream.size; j++) total += streamAmount(stream, compact.amounts, j);
      const flow = flowOf(stream.recordId, stream.kind, stream.direction, onceIds.has(stream.recordId));
      addOpenItem(sums, flow, total, stream.estimated);
    }
  }
  for (const item of open.pending) {
    addOpenItem(sums, flowOf(item.recordId, item.kind, item.direction, onceIds.has(item.recordId)), item.amountCents, item.estimated);
  }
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
  const sums: DaySums = {
    span,
    income: sumPool.take(span),
    internalIncome: sumPool.take(span),
    expense: sumPool.take(span),
    subscription: sumPool.take(span),
    transfer: sumPool.take(span),
    estimated: sumPool.take(span),
    recurring: sumPool.take(span),
    oneTime: sumPool.take(span),
    confirmedIncome: new Uint8Array(span),
  };
  const { days, amounts } = compact;
  const runs = new RunSums(firstDay, span);
  let stream: Stream;
  const addRun = (target: Float64Array) => runs.add(stream, target);
  const addItems = (target: Float64Array) => {
    for (let i = stream.start; i < stream.end; i++) target[days[i] - firstDay] += amounts[i];
  };
  for (stream of compact.streams) {
    if (stream.flow === FlowClass.income && !stream.estimated) {
      if (stream.step) runs.addConfirmed(stream);
      else for (let i = stream.start; i < stream.end; i++) sums.confirmedIncome[days[i] - firstDay] = 1;
    }
    forEachTarget(sums, stream, stream.step ? addRun : addItems);
  }
  runs.finish(sums.confirmedIncome);
  addFlows(sums.transfer, compact.flowsOut, firstDay);
  addFlows(sums.internalIncome, compact.flowsIn, firstDay);
  if (open.overdue.some((chunk) => chunk.streams.length > 0 || chunk.flowsOut.days.length > 0) || open.pending.length) {
    addOpenItems(sums, open, onceIds());
  }
  return sums;
}
