// Dates of a recurring series as day numbers. Every date is computed from the series start
// (never from the previous date), so a start on the 31st lands on shorter months' last days
// and returns to the 31st afterwards.
import { fromDayNumber } from '@/lib/dates';
import type { CustomRecurrence, PlanEvent } from '@/lib/plan';
import { addMonthsToCivil, civilParts, monthsBetweenTexts, parseDay } from './calendar';

export type RecurrenceType = PlanEvent['recurrenceType'];

/** Step of a series: a number of days or of months; null for a single date or no series. */
export interface SeriesStep {
  months: boolean;
  step: number;
}

export function seriesStep(type: RecurrenceType, custom: CustomRecurrence | null | undefined): SeriesStep | null {
  switch (type) {
    case 'daily':
      return { months: false, step: 1 };
    case 'weekly':
      return { months: false, step: 7 };
    case 'monthly':
      return { months: true, step: 1 };
    case 'quarterly':
      return { months: true, step: 3 };
    case 'yearly':
      return { months: true, step: 12 };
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

/** A growable list of day numbers, reused between calls to avoid allocations in hot loops. */
export class DayList {
  days = new Int32Array(256);
  length = 0;

  clear(): void {
    this.length = 0;
  }

  push(day: number): void {
    if (this.length === this.days.length) {
      const grown = new Int32Array(this.days.length * 2);
      grown.set(this.days);
      this.days = grown;
    }
    this.days[this.length++] = day;
  }
}

/**
 * Writes the days of a series inside [fromDay, toDay] into `out` (cleared first), ascending.
 * `once` (step null with `single`) yields the start alone when it lies in the window.
 */
export function seriesDays(
  startText: string,
  type: RecurrenceType,
  custom: CustomRecurrence | null | undefined,
  fromDay: number,
  toDay: number,
  out: DayList,
): void {
  out.clear();
  const startDay = parseDay(startText);
  if (!(toDay >= fromDay) || !(startDay <= toDay)) return;
  if (type === 'once') {
    if (startDay >= fromDay) out.push(startDay);
    return;
  }
  const step = seriesStep(type, custom);
  if (!step) return;
  if (!step.months) {
    const size = step.step;
    let k = Math.max(0, Math.ceil((fromDay - startDay) / size));
    for (let day = startDay + k * size; day <= toDay; k++, day = startDay + k * size) {
      if (day >= fromDay) out.push(day);
    }
    return;
  }
  const [y, m, d] = civilParts(startText);
  const size = step.step;
  const fromText = fromDayNumber(fromDay);
  let k = Math.max(0, Math.floor(monthsBetweenTexts(startText, fromText) / size));
  for (;;) {
    const day = addMonthsToCivil(y, m, d, k * size);
    if (day > toDay) break;
    if (day >= fromDay) out.push(day);
    k++;
  }
}
