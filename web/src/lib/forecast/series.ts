// Dates of a recurring series as day numbers. Every date is computed from the series start
// (never from the previous date), so a start on the 31st lands on shorter months' last days
// and returns to the 31st afterwards.
import { fromDayNumber } from '@/lib/dates';
import type { CustomRecurrence, PlanEvent } from '@/lib/plan';
import { addMonthsToCivil, civilParts, dayOfMonthOfText, monthDay, monthIndexOfText, parseDay } from './calendar';

export type RecurrenceType = PlanEvent['recurrenceType'];

/** Step of a series: a number of days or of months; null for a single date or no series. */
export interface SeriesStep {
  months: boolean;
  step: number;
}

const fixedSteps: Readonly<Record<string, Readonly<SeriesStep>>> = {
  daily: Object.freeze({ months: false, step: 1 }),
  weekly: Object.freeze({ months: false, step: 7 }),
  monthly: Object.freeze({ months: true, step: 1 }),
  quarterly: Object.freeze({ months: true, step: 3 }),
  yearly: Object.freeze({ months: true, step: 12 }),
};

export function seriesStep(type: RecurrenceType, custom: CustomRecurrence | null | undefined): Readonly<SeriesStep> | null {
  switch (type) {
    case 'daily':
    case 'weekly':
    case 'monthly':
    case 'quarterly':
    case 'yearly':
      return fixedSteps[type];
    case 'custom': {
      if (!custom) return null;
      const interval = custom.interval;
      if (!(Number.isInteger(interval) && interval >= 1)) return null;
      switch (custom.unit) {
        case 'days':
          return { months: false, step: interval };
        case 'weeks':
          return { months: false, step: interval * 7 };
        case 'months':
          return { months: true, step: interval };
        case 'years':
          return { months: true, step: interval * 12 };
        default:
          return null;
      }
    }
    default:
      return null;
  }
}

/** A growable list of day numbers; series append to it. */
export class DayList {
  days = new Int32Array(1024);
  length = 0;

  clear(): void {
    this.length = 0;
  }

  /** Makes room for `count` more days. */
  reserve(count: number): void {
    const needed = this.length + count;
    if (needed <= this.days.length) return;
    let size = this.days.length * 2;
    while (size < needed) size *= 2;
    this.grow(size);
  }

  protected grow(size: number): void {
    const days = new Int32Array(size);
    days.set(this.days.subarray(0, this.length));
    this.days = days;
  }
}

let monthCacheDay = Number.NaN;
let monthCacheYear = 0;
let monthCacheMonth = 0;

/** Year and month of a day number (the last one asked for is cached). */
function yearMonthOf(day: number): [number, number] {
  if (day !== monthCacheDay) {
    const text = fromDayNumber(day);
    monthCacheDay = day;
    monthCacheYear = Number(text.slice(0, 4));
    monthCacheMonth = Number(text.slice(5, 7));
  }
  return [monthCacheYear, monthCacheMonth];
}

/**
 * Appends the days of a series inside [fromDay, toDay] to `out`, ascending; returns how many.
 * `once` yields the start alone when it lies in the window.
 */
export function seriesDays(
  startText: string,
  type: RecurrenceType,
  custom: CustomRecurrence | null | undefined,
  fromDay: number,
  toDay: number,
  out: DayList,
): number {
  const startDay = parseDay(startText);
  if (!(toDay >= fromDay) || !(startDay <= toDay)) return 0;
  if (type === 'once') {
    if (startDay < fromDay) return 0;
    out.reserve(1);
    out.days[out.length++] = startDay;
    return 1;
  }
  const step = seriesStep(type, custom);
  if (!step) return 0;
  const size = step.step;
  if (!step.months) {
    const k = Math.max(0, Math.ceil((fromDay - startDay) / size));
    const first = startDay + k * size;
    if (first > toDay) return 0;
    const count = Math.floor((toDay - first) / size) + 1;
    out.reserve(count);
    const days = out.days;
    let at = out.length;
    for (let i = 0, day = first; i < count; i++, day += size) days[at++] = day;
    out.length = at;
    return count;
  }
  const [y, m, d] = civilParts(startText);
  const [fy, fm] = yearMonthOf(fromDay);
  let k = Math.max(0, Math.floor(((fy - y) * 12 + (fm - m)) / size));
  const before = out.length;
  for (;;) {
    const day = addMonthsToCivil(y, m, d, k * size);
    if (day > toDay) break;
    if (day >= fromDay) {
      if (out.length === out.days.length) out.reserve(1);
      out.days[out.length++] = day;
    }
    k++;
  }
  return out.length - before;
}

// Average days per month, for a first guess of a month index.
const daysPerMonth = 365.2425 / 12;

/** A recurring series by index: the day of its k-th date (k ≥ 0, counted from the start) and back. */
export class Series {
  readonly startDay: number;
  /** Month index and day of the start, for month steps. */
  readonly startMonth: number;
  readonly dayOfMonth: number;

  constructor(
    startText: string,
    readonly step: Readonly<SeriesStep>,
  ) {
    this.startDay = parseDay(startText);
    this.startMonth = monthIndexOfText(startText);
    this.dayOfMonth = dayOfMonthOfText(startText);
  }

  dayAt(k: number): number {
    return this.step.months ? monthDay(this.startMonth + k * this.step.step, this.dayOfMonth) : this.startDay + k * this.step.step;
  }

  /** The smallest index whose day is on or after `day` (0 for a day on or before the start, or NaN). */
  firstFrom(day: number): number {
    if (!(day > this.startDay)) return 0;
    const step = this.step.step;
    if (!this.step.months) return Math.ceil((day - this.startDay) / step);
    // The guess is off by at most one date either way.
    let k = Math.max(0, Math.floor((day - this.startDay) / (step * daysPerMonth)));
    while (k > 0 && this.dayAt(k - 1) >= day) k--;
    while (this.dayAt(k) < day) k++;
    return k;
  }
}
