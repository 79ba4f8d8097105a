// Money is integer cents. Amount text is parsed with string and big-integer arithmetic only
// (no float step); `formatMoney` always uses the German number format (texts stored in the plan use
// it); screens show amounts in the UI language through `formatAmount` in `@/lib/format`.
import { parseAmountText } from '@/lib/amountText';
import { currentLanguage, tr, type Language } from '@/lib/i18n';

/** Largest supported magnitude of an amount or balance: one billion euros in cents. */
export const maxAmountCents = 100_000_000_000;

/** Raised by `parseAmount`; the message is already in the current language. */
export class AmountError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AmountError';
  }
}

/** Exact decimal text of cents ÷ 100 for a safe integer, e.g. -5 → "-0.05". */
function centsToDecimal(cents: number): string {
  const negative = cents < 0;
  const digits = String(Math.abs(cents)).padStart(3, '0');
  return `${negative ? '-' : ''}${digits.slice(0, -2)}.${digits.slice(-2)}`;
}

/** Locales amounts are written in: German always for stored texts, British English on English screens. */
export type MoneyLocale = 'de-DE' | 'en-GB';

const formatters = new Map<string, Intl.NumberFormat | null>();

function currencyFormatter(locale: MoneyLocale, code: string): Intl.NumberFormat | null {
  const key = `${locale} ${code}`;
  let formatter = formatters.get(key);
  if (formatter === undefined) {
    try {
      formatter = new Intl.NumberFormat(locale, { style: 'currency', currency: code });
    } catch {
      formatter = null;
    }
    formatters.set(key, formatter);
  }
  return formatter;
}

/** Currency text of an amount in cents in the given locale, exact for every safe integer. Never fails. */
export function formatMoneyIn(locale: MoneyLocale, cents: number, currency: string = 'EUR'): string {
  const exact = Number.isSafeInteger(cents);
  // Intl accepts decimal strings, which keeps large amounts exact; -0 prints as 0.
  const value: string | number = exact ? centsToDecimal(cents === 0 ? 0 : cents) : cents / 100;
  const formatter = currencyFormatter(locale, currency);
  if (formatter) return formatter.format(value as Intl.StringNumericLiteral);
  const plain = exact ? String(value) : (cents / 100).toFixed(2);
  return `${locale === 'de-DE' ? plain.replace('.', ',') : plain} ${currency}`;
}

/**
 * German currency text of an amount in cents, whatever the UI language:
 * 123456 → "1.234,56 €" (no-break space before the symbol). Never fails.
 */
export function formatMoney(cents: number, currency: string = 'EUR'): string {
  return formatMoneyIn('de-DE', cents, currency);
}

/** Text shaped like German thousands grouping: 1.234 or -12.345.678,9 */
const GERMAN_GROUPED = /^-?\d{1,3}(?:\.\d{3})+(?:,\d{1,2})?$/;
/** Text shaped like English thousands grouping, as English screens show amounts: 1,234 or -12,345,678.9 */
const ENGLISH_GROUPED = /^-?\d{1,3}(?:,\d{3})+(?:\.\d{1,2})?$/;
const AMOUNT = /^(-?)(\d+)(?:[.,](\d{1,2}))?$/;
const MAX_CENTS_BIG = BigInt(maxAmountCents);

/**
 * Reads an amount typed by the user as signed cents; at most two decimals, blanks and "€" anywhere.
 * Both languages read the German form: "1.234,56" → 123456, "1.150" → 115000 (grouping), "12,5" → 1250,
 * and a plain decimal point: "12.50" → 1250. English also reads the form its screens show, with
 * commas grouping thousands: "€1,150.00" and "1,150" → 115000; in German "1,150" has three decimals
 * and is refused. Raises `AmountError` with a message in the current language.
 */
export function parseAmount(input: string | number, language: Language = currentLanguage()): number {
  let text = String(input).trim().replace(/\s/g, '').replace(/€/g, '');
  if (typeof input === 'string') {
    if (GERMAN_GROUPED.test(text)) text = text.replace(/\./g, '');
    else if (language === 'en' && ENGLISH_GROUPED.test(text)) text = text.replace(/,/g, '');
  }
  const match = AMOUNT.exec(text);
  if (!match) {
    throw new AmountError(
      tr('Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.', 'Please enter an amount with at most two decimal places.'),
    );
  }
  const magnitude = BigInt(match[2]) * 100n + BigInt((match[3] ?? '').padEnd(2, '0'));
  if (magnitude > MAX_CENTS_BIG) {
    throw new AmountError(tr('Dieser Betrag liegt außerhalb des unterstützten Bereichs.', 'This amount is outside the supported range.'));
  }
  const cents = Number(magnitude);
  // "-0" and "-0,00" are zero, not negative zero (which would print as "-0,00 €").
  return match[1] === '-' && cents !== 0 ? -cents : cents;
}

/**
 * An amount typed into a field that also takes the forms of bank and broker files: read as the screen
 * shows amounts (`parseAmount`) first, then as those files write them; null when neither reads it.
 */
export function parseTypedAmount(text: string): number | null {
  try {
    return parseAmount(text);
  } catch (e) {
    if (e instanceof AmountError) return parseAmountText(text);
    throw e;
  }
}
