// The month grid of the billing calendar: leading blanks from Monday, one cell per day with its
// payments and deadlines.
import { addDays, addMonths, dayNumber, type PlanDate } from '@/lib/dates';
import { localeTag, tr } from '@/lib/i18n';
import type { Occurrence } from '@/lib/occurrences';
import type { Subscription } from '@/lib/plan';

export const maxDots = 3;

export interface CalendarDay {
  date: PlanDate;
  day: number;
  /** Position in the grid (blanks + day index), for the staggered entry. */
  index: number;
  occurrences: Occurrence[];
  /** Directions of the first three occurrences, for the dots. */
  dots: Occurrence['direction'][];
  /** The first occurrence's title with " +n" for the others; empty without occurrences. */
  caption: string;
  deadline: boolean;
  today: boolean;
  label: string;
}

export interface CalendarMonth {
  blanks: number;
  days: CalendarDay[];
}

const weekdayTexts: readonly (readonly [string, string])[] = [
  ['Mo', 'Mo'], ['Di', 'Tu'], ['Mi', 'We'], ['Do', 'Th'], ['Fr', 'Fr'], ['Sa', 'Sa'], ['So', 'Su'],
];

/** The weekday header, Monday first, in the current language. */
export function weekdayLabels(): string[] {
  return weekdayTexts.map(([de, en]) => tr(de, en));
}

const formats = new Map<string, Intl.DateTimeFormat>();

/** One formatter per language and kind, read at noon UTC so the day never shifts. */
function formatIn(kind: 'month' | 'day', date: PlanDate): string {
  const locale = localeTag();
  const key = `${kind}:${locale}`;
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, kind === 'month'
      ? { month: 'long', year: 'numeric', timeZone: 'UTC' }
      : { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
    formats.set(key, format);
  }
  return format.format(new Date(`${date}T12:00:00Z`));
}

/** Month name and year of the date in the current language. */
export function monthTitle(date: PlanDate): string {
  return formatIn('month', `${date.slice(0, 7)}-01`);
}

const longDay = (date: PlanDate) => formatIn('day', date);

/** The weekday of a date counted from Monday = 0 (Sunday = 6). */
export function weekdayFromMonday(date: PlanDate): number {
  // Day number 0 is 1970-01-01, a Thursday.
  return (((dayNumber(date) + 3) % 7) + 7) % 7;
}

/** The cells of the month that starts on `first`. */
export function calendarMonth(first: PlanDate, occurrences: readonly Occurrence[], asOf: PlanDate, deadlines: readonly Subscription[] = []): CalendarMonth {
  const blanks = weekdayFromMonday(first);
  const last = addDays(addMonths(first, 1), -1);
  const byDate = new Map<string, Occurrence[]>();
  for (const o of occurrences) {
    const list = byDate.get(o.date);
    if (list) list.push(o);
    else byDate.set(o.date, [o]);
  }
  const deadlineDates = new Set(deadlines.map((s) => s.cancellationDeadline).filter((d): d is string => !!d));
  const days: CalendarDay[] = [];
  for (let date = first, i = 0; date <= last; date = addDays(date, 1), i++) {
    const list = byDate.get(date) ?? [];
    const deadline = deadlineDates.has(date);
    const count = list.length;
    days.push({
      date,
      day: i + 1,
      index: blanks + i,
      occurrences: list,
      dots: list.slice(0, maxDots).map((o) => o.direction),
      caption: count === 0 ? '' : count === 1 ? list[0].title : `${list[0].title} +${count - 1}`,
      deadline,
      today: date === asOf,
      label: `${longDay(date)}, ${tr(`${count} Zahlungen`, `${count} payments`)}${deadline ? tr(', Kündigungstermin', ', cancellation deadline') : ''}`,
    });
  }
  return { blanks, days };
}
