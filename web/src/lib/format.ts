// Dates and amounts as screens show them: in the current UI language (German or British English).
import { currentLanguage, localeTag } from '@/lib/i18n';
import { formatMoneyIn } from '@/lib/money';

const dayFormatters = new Map<string, Intl.DateTimeFormat>();

/**
 * Formats a plan date in the UI locale (default: day two-digit and month short); read at noon UTC and
 * shown in UTC so the calendar day never shifts. One formatter per language and options is kept.
 */
export function formatDay(date: string, options: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'short' }): string {
  const instant = new Date(`${date}T12:00:00Z`);
  if (Number.isNaN(instant.getTime())) return date;
  const key = `${currentLanguage()} ${JSON.stringify(options)}`;
  let formatter = dayFormatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(localeTag(), { ...options, timeZone: 'UTC' });
    dayFormatters.set(key, formatter);
  }
  return formatter.format(instant);
}

/**
 * An amount in cents as the UI language writes it: "1.234,56 €" in German, "€1,234.56" in English.
 * Texts written into the plan (notes, reasons, letters) stay German with `formatMoney`.
 */
export function formatAmount(cents: number, currency: string = 'EUR'): string {
  return formatMoneyIn(localeTag(), cents, currency);
}

/** A signed amount: "+" before positive amounts, the minus sign of the format before negative ones. */
export function formatSignedAmount(cents: number, currency: string = 'EUR'): string {
  return (cents > 0 ? '+' : '') + formatAmount(cents, currency);
}
