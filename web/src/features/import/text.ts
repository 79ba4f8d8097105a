// Small text readers of the statement engine (dates, IBANs, cut texts), also used by the broker import
// and quick capture; amounts are read by the shared amount reader.
import { digitRunEnd, digitsValue } from '@/lib/amountText';
import { daysInMonth, type PlanDate } from '@/lib/dates';

export { hasExplicitSign, parseAmountText, stripEuroMarks } from '@/lib/amountText';

/** Amounts above this magnitude are refused in statements. */
export const maxStatementAmountCents = 1e11;

const minYear = 1990;
const maxYear = 2199;

const DOT = 46;
const HYPHEN = 45;

/** Reads d.m.yy, d.m.yyyy or yyyy-mm-dd; the day must exist and the year lie in 1990..2199. */
export function parseDateText(text: string): PlanDate | null {
  const value = text.trim();
  const n = value.length;
  const firstEnd = digitRunEnd(value, 0);
  let year: number;
  let month: number;
  let day: number;
  if (firstEnd >= 1 && firstEnd <= 2 && value.charCodeAt(firstEnd) === DOT) {
    const monthEnd = digitRunEnd(value, firstEnd + 1);
    const yearEnd = digitRunEnd(value, monthEnd + 1);
    const monthDigits = monthEnd - firstEnd - 1;
    const yearDigits = yearEnd - monthEnd - 1;
    if (monthDigits < 1 || monthDigits > 2 || value.charCodeAt(monthEnd) !== DOT || yearEnd !== n) return null;
    if (yearDigits !== 2 && yearDigits !== 4) return null;
    day = digitsValue(value, 0, firstEnd);
    month = digitsValue(value, firstEnd + 1, monthEnd);
    year = digitsValue(value, monthEnd + 1, yearEnd) + (yearDigits === 2 ? 2000 : 0);
  } else if (
    n === 10 && firstEnd === 4 && value.charCodeAt(4) === HYPHEN && digitRunEnd(value, 5) === 7 && value.charCodeAt(7) === HYPHEN &&
    digitRunEnd(value, 8) === 10
  ) {
    year = digitsValue(value, 0, 4);
    month = digitsValue(value, 5, 7);
    day = digitsValue(value, 8, 10);
  } else {
    return null;
  }
  if (year < minYear || year > maxYear || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return `${year}-${month < 10 ? '0' : ''}${month}-${day < 10 ? '0' : ''}${day}` as PlanDate;
}

/** All white space removed, upper-cased. */
const compactAlready = /^[A-Z0-9]*$/;

export function compactIban(text: string): string {
  return compactAlready.test(text) ? text : text.replace(/\s+/g, '').toUpperCase();
}

const ibanShape = /^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/;

/** True for a compact IBAN of the right shape whose check digits hold (ISO 13616, mod 97). */
export function isValidIban(compact: string): boolean {
  if (!ibanShape.test(compact)) return false;
  const moved = compact.slice(4) + compact.slice(0, 4);
  let rest = 0;
  for (const char of moved) {
    const code = char.charCodeAt(0);
    rest = code >= 65 ? (rest * 100 + code - 55) % 97 : (rest * 10 + code - 48) % 97;
  }
  return rest === 1;
}

/** Cuts text to at most `max` UTF-16 units without leaving half a surrogate pair behind. */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  let cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}

const ibanLike = /(?<![A-Za-z0-9])[A-Za-z]{2}\d{2}(?: ?[A-Za-z0-9]){11,30}(?![A-Za-z0-9])/;
const trailingLetterChunk = / [A-Za-z]+$/;

/**
 * The first IBAN-like text (two letters, two digits, 11 to 30 letters or digits, single
 * blanks allowed between them), or null. A trailing blank-separated run of letters only
 * ("… 00 BLZ", "… 00 EUR") is a following word, not part of the IBAN.
 */
export function findIbanLike(text: string): string | null {
  const m = ibanLike.exec(text);
  if (!m) return null;
  let found = m[0];
  for (;;) {
    const chunk = trailingLetterChunk.exec(found);
    if (!chunk) break;
    const shorter = found.slice(0, chunk.index);
    if (shorter.replace(/ /g, '').length < 15) break;
    found = shorter;
  }
  return found;
}
