// Suggested values from the plain text of a till receipt, an invoice or a subscription screenshot
// (read on the device or by the AI gateway's own text recognition). Keyword and pattern rules for
// German documents, line by line; what is not found stays null and the dialog asks for it.
import type { BillingFrequency } from '@/lib/plan';
import { isValidDate, type PlanDate } from '@/lib/dates';
import { parseAmountText } from '@/lib/amountText';
import { categoryFor, hasAnyWord, hasWord, includesAny } from '@/lib/categoryWords';

export interface ReceiptText {
  merchant: string | null;
  date: PlanDate | null;
  totalCents: number | null;
  vatCents: number | null;
  methodHint: 'cash' | 'card' | null;
  category: string | null;
  /** Number of lines read. */
  lines: number;
}

export interface SubscriptionText {
  serviceName: string | null;
  amountCents: number | null;
  billingFrequency: BillingFrequency | null;
  nextBillingDate: PlanDate | null;
}

const maxLines = 400;
const maxName = 80;

function readLines(text: string): string[] {
  return String(text ?? '')
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .slice(0, maxLines);
}

const threeLetters = /\p{L}{3}/u;

// An amount: German with thousands dots and a decimal comma, or digits with a point or comma and two
// decimals; a minus before or after it.
const amountCore = String.raw`[-−]?\s?(?:\d{1,3}(?:\.\d{3})+,\d{2}|\d+[.,]\d{2})(?:\s?[-−])?`;
const amountAtEnd = new RegExp(String.raw`(?<![\d.,])(${amountCore})\s*(?:€|eur)?$`, 'iu');
const amountSomewhere = String.raw`(?<![\d.,])(${amountCore})(?![\d])`;
const hasAmount = new RegExp(amountSomewhere, 'iu');

/** Cents of an amount as matched above. */
function amountValue(matched: string): number | null {
  const compact = matched.replace(/\s/g, '');
  // A lone decimal point ("12.40") reads as a decimal comma.
  const german = /^[-−]?\d+\.\d{2}[-−]?$/.test(compact) ? compact.replace('.', ',') : compact;
  return parseAmountText(german);
}

function lineAmount(line: string): number | null {
  const m = amountAtEnd.exec(line);
  return m ? amountValue(m[1]) : null;
}

const dayMonthYear = /(?<!\d)(\d{1,2})\.(\d{1,2})\.(\d{4}|\d{2})(?!\d)/;

function planDateOf(day: number, month: number, year: number): PlanDate | null {
  const text = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
  return isValidDate(text) ? text : null;
}

// Receipts ------------------------------------------------------------------------------------------

const notMerchantParts = ['rechnung', 'beleg', 'kasse', 'datum', 'uhrzeit'];
const totalParts = ['summe', 'gesamt', 'total', 'zu zahlen', 'betrag', 'endbetrag', 'rechnungsbetrag', 'gesamtbetrag', 'zahlbetrag'];
const notTotalParts = ['zwischensumme', 'netto', 'gegeben', 'rückgeld'];
/** Total words that mark a line as the gross total, never a tax line ("Summe inkl. MwSt 12,40"). */
const grossTotalParts = totalParts.filter((part) => part !== 'betrag');
const vatWords = ['mwst', 'ust', 'mehrwertsteuer'];
const cardParts = ['ec-karte', 'girocard', 'kreditkarte', 'visa', 'mastercard', 'kartenzahlung'];
/** Whole words only: "Barcode" or "Bartels" are not cash. */
const cashWords = ['bar', 'bargeld', 'barzahlung'];
const changeParts = ['gegeben', 'rückgeld'];

function receiptMerchant(lines: readonly string[]): string | null {
  for (const line of lines) {
    if (!threeLetters.test(line)) continue;
    const low = line.toLowerCase();
    if (includesAny(low, notMerchantParts) || hasWord(low, 'bon')) continue;
    return line.slice(0, maxName);
  }
  return null;
}

/** The first line with a date decides, even when its date is no real day. */
function firstDate(lines: readonly string[]): PlanDate | null {
  for (const line of lines) {
    const m = dayMonthYear.exec(line);
    if (!m) continue;
    const year = m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]);
    return planDateOf(Number(m[1]), Number(m[2]), year);
  }
  return null;
}

function paymentHint(text: string): 'cash' | 'card' | null {
  const low = text.toLowerCase();
  const card = includesAny(low, cardParts);
  const cash = hasAnyWord(low, cashWords);
  if (card && cash) return null;
  if (card) return 'card';
  if (cash || includesAny(low, changeParts)) return 'cash';
  return null;
}

export function parseReceiptText(text: string): ReceiptText {
  const lines = readLines(text);
  let total: number | null = null;
  let vat = 0;
  for (const line of lines) {
    const low = line.toLowerCase();
    const amount = lineAmount(line);
    if (amount === null || amount <= 0) continue;
    if (includesAny(low, totalParts) && !includesAny(low, notTotalParts)) {
      if (total === null || amount > total) total = amount;
    }
    if (hasAnyWord(low, vatWords) && !includesAny(low, grossTotalParts)) vat += amount;
  }
  return {
    merchant: receiptMerchant(lines),
    date: firstDate(lines),
    totalCents: total,
    vatCents: vat > 0 && Number.isSafeInteger(vat) ? vat : null,
    methodHint: paymentHint(String(text ?? '')),
    category: categoryFor(String(text ?? ''), 'expense'),
    lines: lines.length,
  };
}

// Subscriptions -------------------------------------------------------------------------------------

const rhythmFollower = /^\s*(?:€|eur)?\s*(?:\/|(?:pro|je|im)(?![\p{L}])|monatlich|jährlich|jaehrlich|vierteljährlich|vierteljaehrlich|wöchentlich|woechentlich)/iu;
const connector = /^\s*(?:€|eur)?\s*(?:\/|(?:pro|je|im)(?![\p{L}]))?\s*/iu;
const unitCount = /^(\d+)\s*(?:woche|monat|jahr)/iu;

const rhythmRules: ReadonlyArray<readonly [RegExp, BillingFrequency]> = [
  [/quartal|vierteljährlich|vierteljaehrlich/i, 'quarterly'],
  [/jahr|jährlich|jaehrlich/i, 'yearly'],
  [/woche|wöchentlich|woechentlich/i, 'weekly'],
  [/monat|monatlich/i, 'monthly'],
];

/** The rule whose pattern occurs first in the text; list order on equal position. */
function earliestRhythm(rest: string): BillingFrequency | null {
  let best: { at: number; rhythm: BillingFrequency } | null = null;
  for (const [pattern, rhythm] of rhythmRules) {
    const m = pattern.exec(rest);
    if (m && (best === null || m.index < best.at)) best = { at: m.index, rhythm };
  }
  return best?.rhythm ?? null;
}

/** A half or a multiple of a unit right after the amount ("2 Monate", "halbes Jahr"). */
function otherUnitThanOne(rest: string): boolean {
  const after = rest.replace(connector, '');
  if (/^halb/iu.test(after)) return true;
  const m = unitCount.exec(after);
  return m !== null && Number(m[1]) !== 1;
}

function priceAndRhythm(lines: readonly string[]): { amountCents: number | null; rhythm: BillingFrequency } | null {
  for (const line of lines) {
    for (const m of line.matchAll(new RegExp(amountSomewhere, 'giu'))) {
      const rest = line.slice((m.index ?? 0) + m[0].length);
      if (!rhythmFollower.test(rest)) continue;
      if (otherUnitThanOne(rest)) break;
      const rhythm = earliestRhythm(rest);
      if (!rhythm) continue;
      const cents = amountValue(m[1]);
      return { amountCents: cents !== null && cents > 0 ? cents : null, rhythm };
    }
  }
  return null;
}

const nextBillingCue = /(?:nächste|naechste)\s*(?:abbuchung|zahlung|abrechnung|belastung)|verlängert sich am|wird am .*abgebucht/iu;
const fullDate = /(?<!\d)(\d{1,2})\.(\d{1,2})\.(\d{4})(?!\d)/;

function nextBillingDate(lines: readonly string[]): PlanDate | null {
  for (const line of lines) {
    if (!nextBillingCue.test(line)) continue;
    const m = fullDate.exec(line);
    const date = m ? planDateOf(Number(m[1]), Number(m[2]), Number(m[3])) : null;
    if (date) return date;
  }
  return null;
}

const notServiceStarts = ['abo', 'abonnement', 'zahlung', 'mein konto', 'konto', 'einstellungen', 'fiktiv', 'preis', 'vielen dank'];
const notServiceParts = ['abo & zahlung', 'testkonto', 'zahlungsmethode', 'nächste', 'naechste'];

function serviceName(lines: readonly string[]): string | null {
  for (const line of lines) {
    if (!threeLetters.test(line) || line.includes('€') || hasAmount.test(line)) continue;
    const low = line.toLowerCase();
    if (notServiceStarts.some((start) => low.startsWith(start)) || includesAny(low, notServiceParts)) continue;
    return line.slice(0, maxName);
  }
  return null;
}

/** Used for the gateway's local text recognition of a subscription document. */
export function parseSubscriptionText(text: string): SubscriptionText {
  const lines = readLines(text);
  const price = priceAndRhythm(lines);
  return {
    serviceName: serviceName(lines),
    amountCents: price?.amountCents ?? null,
    billingFrequency: price?.rhythm ?? null,
    nextBillingDate: nextBillingDate(lines),
  };
}
