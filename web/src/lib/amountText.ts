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
