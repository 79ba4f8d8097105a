// A rejected statement line corrected by hand: the date and amount the user typed, checked with
// the same rules as the file, and the row it becomes.
import { hash64 } from '@/lib/hash';
import { normalizeMerchantText } from '@/features/merchants';
import { markerKind } from './balances';
import { hasExplicitSign, maxStatementAmountCents, parseAmountText, parseDateText, stripEuroMarks } from './text';
import type { RowError, StatementRow } from './types';

/** At most this many rejected lines are offered for correction. */
export const maxCorrectableLines = 20;

/** Whether a rejected line may be corrected at all. */
export function isCorrectable(error: RowError): boolean {
  return error.code !== 'pending' && error.code !== 'cancelled' && error.code !== 'sign-conflict' && error.code !== 'columns' && error.code !== 'currency';
}

/** The row a correction yields, or null while the texts do not make a safe booking. */
export function correctedRow(error: RowError, dateText: string, amountText: string): StatementRow | null {
  if (!isCorrectable(error)) return null;
  const signed = hasExplicitSign(stripEuroMarks(amountText));
  if ((error.code === 'sign-missing' || error.raw.signUnclear) && !signed) return null;
  const currency = (error.raw.currency ?? '').trim().toUpperCase();
  if (currency !== '' && currency !== 'EUR' && currency !== '€') return null;
  const date = parseDateText(dateText);
  let cents = parseAmountText(amountText);
  if (date === null || cents === null || Math.abs(cents) > maxStatementAmountCents) return null;
  if (error.raw.sign !== undefined) {
    // The line's debit/credit marker sets the sign, unless the user typed a sign into a changed amount.
    const marker = markerKind(error.raw.sign);
    if (marker === null && !signed) return null;
    const changed = amountText.trim() !== error.raw.amount.trim();
    if (marker !== null && !(signed && changed)) cents = marker === 'debit' ? -Math.abs(cents) : Math.abs(cents);
  }
  if (cents === 0) cents = 0;
  const key = `${date}|${cents}|${normalizeMerchantText(`${error.raw.counterparty} ${error.raw.purpose}`)}`;
  const long = `fp:${key}|fix${error.line}`;
  const id = long.length > 150 ? `fp:${key.slice(0, 100)}#${hash64(key)}|fix${error.line}` : long;
  return {
    line: error.line,
    date,
    amountCents: cents,
    counterparty: error.raw.counterparty.slice(0, 200),
    purpose: error.raw.purpose.slice(0, 500),
    balanceCents: null,
    duplicateOf: null,
    reference: null,
    id,
    counterpartyIban: '',
    ownIban: (error.raw.ownIban ?? '').replace(/\s+/g, '').toUpperCase().slice(0, 40),
  };
}
