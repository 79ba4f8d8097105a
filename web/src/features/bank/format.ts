// How the bank components write dates, times and amounts.
import { localeTag, tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { instantMs } from './time';

/** Day, month (two digits), year, hour and minute in the current locale; "noch nie" when absent. */
export function formatDateTime(stamp: string | null | undefined): string {
  const ms = instantMs(stamp);
  if (ms === null) return tr('noch nie', 'never');
  return new Intl.DateTimeFormat(localeTag(), {
    day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', timeZone: 'Europe/Berlin',
  }).format(ms);
}

/** Day, long month name and year of a time stamp's day in Berlin; "–" when absent. */
export function formatLongDate(stamp: string | null | undefined): string {
  const ms = instantMs(stamp);
  if (ms === null) return '–';
  return new Intl.DateTimeFormat(localeTag(), { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'Europe/Berlin' }).format(ms);
}

/** A plan date as day, month (two digits) and year. */
export function formatPlanDate(date: string | null | undefined): string {
  if (!date) return '–';
  const instant = new Date(`${date}T12:00:00Z`);
  if (Number.isNaN(instant.getTime())) return date;
  return new Intl.DateTimeFormat(localeTag(), { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' }).format(instant);
}

/** A signed amount with "−" or "+" before its absolute value. */
export function signedAmount(cents: number, currency = 'EUR'): string {
  return `${cents < 0 ? '−' : '+'}${formatAmount(Math.abs(cents), currency)}`;
}
