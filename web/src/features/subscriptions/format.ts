import { localeTag } from '@/lib/i18n';

const longDateFormats = new Map<string, Intl.DateTimeFormat>();

/** Day, month name and year in the current language ("1. März 2026" / "1 March 2026"). */
export function longDate(date: string): string {
  const locale = localeTag();
  let format = longDateFormats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
    longDateFormats.set(locale, format);
  }
  const [year, month, day] = date.split('-').map(Number);
  return format.format(Date.UTC(year, month - 1, day));
}
