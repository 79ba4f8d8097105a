// Amounts as people and banks write them, read to the cent: shared by the statement engine, the
// broker import, the receipt reader and the wizards' balance fields.

const leadingCurrency = /^(?:eur|€)\s*/i;
const trailingCurrency = /\s*(?:eur|€)$/i;
const leadingSignGap = /^([+\-−])\s+/;
const trailingMinusGap = /\s+([-−])$/;
const blank = /[ \u00a0\u202f]/g;
const anyWhite = /\s/;
const groupedWithBlanks = /^[+\-−]?\d{1,3}(?:[ \u00a0\u202f]\d{3})+(?:[.,]\d{1,2})?[-−]?$/;

const decimalForm = /^(\d*)[.,](\d{1,2})$/;
const germanThousands = /^(\d{1,3}(?:\.\d{3})+)(?:,(\d{1,2}))?$/;
const englishThousands = /^(\d{1,3}(?:,\d{3})+)\.(\d{1,2})$/;
const swissThousands = /^(\d{1,3}(?:'\d{3})+)(?:[.,](\d{1,2}))?$/;
const wholeEuros = /^(\d+)$/;

/** Removes a leading and a trailing "EUR"/"€" (any case) and trims. */
export function stripEuroMarks(text: string): string {
  return text.trim().replace(leadingCurrency, '').replace(trailingCurrency, '').trim();
}

/**
 * Reads an amount in any of the notations banks write: decimal comma or point, German,
 * English or Swiss thousands, blanks as thousands groups, leading sign or trailing minus,
 * "EUR"/"€" before or after. Returns signed cents, or null when the text is not clearly
 * one amount (so "1,234" is unreadable rather than a guess).
 */
export function parseAmountText(text: string): number | null {
  const plain = plainAmountCents(text);
  if (plain !== undefined) return plain;
  // A text that starts with a digit or sign and ends with a digit has no "EUR"/"€" or blanks to strip.
  let value = startsPlain(text) && endsWithDigit(text) ? text : stripEuroMarks(text);
  if (value === '') return null;
  if (anyWhite.test(value)) {
    value = value.replace(leadingSignGap, '$1').replace(trailingMinusGap, '$1');
    if (anyWhite.test(value)) {
      if (!groupedWithBlanks.test(value)) return null;
      value = value.replace(blank, '');
    }
  }
  let negative = false;
  const first = value[0];
  if (first === '-' || first === '−') {
    negative = true;
    value = value.slice(1);
  } else if (first === '+') {
    value = value.slice(1);
  } else {
    const last = value[value.length - 1];
    if (last === '-' || last === '−') {
      negative = true;
      value = value.slice(0, -1);
    }
  }
  let whole: string;
  let decimals: string;
  let m: RegExpExecArray | null;
  if ((m = decimalForm.exec(value))) {
    whole = m[1];
    decimals = m[2];
  } else if ((m = germanThousands.exec(value))) {
    whole = m[1].replace(/\./g, '');
    decimals = m[2] ?? '';
  } else if ((m = englishThousands.exec(value))) {
    whole = m[1].replace(/,/g, '');
    decimals = m[2];
  } else if ((m = swissThousands.exec(value))) {
    whole = m[1].replace(/'/g, '');
    decimals = m[2] ?? '';
  } else if ((m = wholeEuros.exec(value))) {
    whole = m[1];
    decimals = '';
  } else {
    return null;
  }
  const cents = 100 * Number(whole === '' ? '0' : whole) + Number(decimals.padEnd(2, '0'));
  if (!Number.isSafeInteger(cents)) return null;
  if (cents === 0) return 0;
  return negative ? -cents : cents;
}

// Whole parts up to this many digits are exact in cents.
const maxPlainDigits = 13;

/**
 * The cents of the commonest notations, read without the general rules: an optional "-" or
 * "+", digits (grouped by "." in threes, or not), and a decimal part of "," or "." with one or
 * two digits (after groups only ","). Undefined for any other text, which the general rules read.
 */
function plainAmountCents(text: string): number | undefined {
  const n = text.length;
  const first = text.charCodeAt(0);
  const start = first === 45 || first === 43 ? 1 : 0;
  let end = digitRunEnd(text, start);
  let wholeDigits = end - start;
  let euros = digitsValue(text, start, end);
  let cents = 0;
  if (end < n) {
    const separator = text.charCodeAt(end);
    if (separator !== 44 && separator !== 46) return undefined;
    let next = digitRunEnd(text, end + 1);
    if (next === n && next - end - 1 >= 1 && next - end - 1 <= 2) {
      cents = decimalCents(text, end + 1, next);
    } else {
      if (separator !== 46 || wholeDigits < 1 || wholeDigits > 3) return undefined;
      for (;;) {
        if (next - end - 1 !== 3) return undefined;
        euros = digitsValue(text, end + 1, next, euros);
        wholeDigits += 3;
        end = next;
        if (end === n) break;
        const mark = text.charCodeAt(end);
        next = digitRunEnd(text, end + 1);
        if (mark === 46) continue;
        if (mark !== 44 || next !== n || next - end - 1 < 1 || next - end - 1 > 2) return undefined;
        cents = decimalCents(text, end + 1, next);
        break;
      }
    }
  } else if (wholeDigits === 0) {
    return undefined;
  }
  if (wholeDigits > maxPlainDigits) return undefined;
  const value = euros * 100 + cents;
  if (value === 0) return 0;
  return first === 45 ? -value : value;
}

/** The end of the run of ASCII digits at `from`. */
export function digitRunEnd(text: string, from: number): number {
  let i = from;
  for (let code = text.charCodeAt(i); code >= 48 && code <= 57; code = text.charCodeAt(++i));
  return i;
}

/** `value` followed by the ASCII digits from `from` to `to`, as a number. */
export function digitsValue(text: string, from: number, to: number, value = 0): number {
  let result = value;
  for (let i = from; i < to; i++) result = result * 10 + text.charCodeAt(i) - 48;
  return result;
}

/** One or two decimal digits as cents ("5" is 50, "05" is 5). */
function decimalCents(text: string, from: number, to: number): number {
  return (text.charCodeAt(from) - 48) * 10 + (to - from === 2 ? text.charCodeAt(from + 1) - 48 : 0);
}

function startsPlain(text: string): boolean {
  const code = text.charCodeAt(0);
  return (code >= 48 && code <= 57) || code === 45 || code === 43 || code === 0x2212;
}

function endsWithDigit(text: string): boolean {
  const code = text.charCodeAt(text.length - 1);
  return code >= 48 && code <= 57;
}

/** True when the amount text carries a sign of its own ("+5", "-5", "5-"). */
export function hasExplicitSign(text: string): boolean {
  const value = stripEuroMarks(text);
  if (value === '') return false;
  const first = value[0];
  const last = value[value.length - 1];
  return first === '+' || first === '-' || first === '−' || last === '-' || last === '−';
}
