// Column mapping for statement headers without a known profile, by the words in the header.
import { detectAmountCurrency, knownCurrencyCodes, namesOtherUnit } from './currency';
import { emptyMapping, type ColumnMapping } from './types';

const notLetter = '(?![a-zäöü])';

const exactDateWords = ['buchungstag', 'buchungtag', 'buchungsdatum', 'buchung', 'booking date', 'posting date'];
const secondDateWords = ['transaction date', 'transaktionsdatum', 'kaufdatum', 'belegdatum'];
const plainDate = new RegExp(`^(?:datum|date)${notLetter}`);
const anyDateHeading = new RegExp(
  `^(?:${[...exactDateWords, ...secondDateWords, 'datum', 'date', 'valuta', 'wertstellung'].join('|')})${notLetter}`,
);

const markerHeadingSource =
  'soll\\s*[/-]\\s*haben(?:\\s*-?\\s*kennzeichen)?|s\\s*/\\s*h|h\\s*/\\s*s|kennzeichen|debit\\s*/\\s*credit|' +
  'credit\\s*/\\s*debit|cr\\s*/\\s*dr|dr\\s*/\\s*cr|d\\s*/\\s*c|c\\s*/\\s*d';
const markerHeading = new RegExp(`^(?:${markerHeadingSource})$`);
const balanceWithMarker = new RegExp(`^(?:saldo|kontostand|balance)\\s*[-(]?\\s*(?:${markerHeadingSource})\\s*\\)?$`);

const amountPrefix = '(?:(?:betrag|umsatz|amount)\\s*[-/(]?\\s*)?';
const afterSplitWord = '(?=$|[ )/\\-_\\[(])';
const debitHeading = new RegExp(`^${amountPrefix}(?:(?:soll|ausgang|debit)${afterSplitWord}|lastschrift(?=$|\\s*\\())`);
const creditHeading = new RegExp(`^${amountPrefix}(?:(?:haben|eingang|gutschrift|credit)${afterSplitWord})`);
const excludedWords = /saldo|kontostand|balance|bestand|zins|karte|card|limit/;
const amountHeading = /^(?:betrag|umsatz(?![a-zäöüß])|amount)/;
// Words that may follow "Umsatz" in an amount heading ("Umsatz in EUR", "Umsatz (€)"); any other
// word names something else ("Umsatz getätigt von" holds the card that was used).
const umsatzAmountWords = new Set([
  'in', 'eur', 'euro', 'betrag', 'soll', 'haben', 'debit', 'credit', 'brutto', 'netto', 'fremdwährung', 'fremdwaehrung',
  'original', 'originalwährung', 'originalwaehrung', 'foreign', 'currency', 'cent', 'cents', 'ct', 'pfennig', 'teur',
  'tausend', 'mio',
]);
// The booked amount of card exports, used only where no other amount heading exists.
const bookedAmountHeading = /^buchungsbetrag(?![a-zäöüß])/;
const balanceHeading = /^(?:saldo|kontostand|balance)(?:\s*(?:eur|€|\(eur\)|\(€\)|in eur|in €))?$/;

const currencyHeading = new RegExp(
  '^(?:(?:betrags?|umsatz|konto|buchungs?|transaktions?|saldo|abrechnungs?|amount|booking|transaction|account|balance)' +
    '(?:\\s+|_|-)?)?(?:währung|waehrung|currency|whrg\\.?|ccy)(?:(?:\\s+|_|-)?(?:betrag|umsatz|konto|saldo))?$',
);

const statusHeadings = new Set(['status', 'info', 'buchungsstatus', 'umsatzstatus']);
const referenceHeadings = new Set([
  'transaktions-id', 'transaktionsid', 'transaction id', 'transactionid', 'buchungs-referenz', 'buchungsreferenz',
  'buchungs-id', 'buchungsid', 'umsatz-id', 'umsatzid', 'bank reference', 'bankreference', 'reference id', 'referenceid',
]);
const counterpartyIbanHeadings = new Set([
  'kontonummer/iban', 'iban/kontonummer', 'iban', 'kontonummer', 'gegenkonto', 'counterparty iban',
  'iban zahlungsbeteiligter', 'partner iban', 'partneriban',
]);
const blzHeadings = new Set(['blz', 'bankleitzahl', 'bic/blz', 'blz/bic', 'bank code', 'bankcode']);
const ownIbanHeadings = new Set(['auftragskonto', 'iban auftragskonto', 'iban kontoinhaber', 'eigenes konto', 'own account']);
const counterpartyWords =
  /begünstigter|beguenstigter|zahlungspflichtiger|empfänger|empfaenger|auftraggeber|payee|counterparty|gegenkonto.*name|zahlungsbeteiligter|partner name|partnername/;

/** Lower-cased, trimmed, blanks around "/" removed (for the exact heading lists). */
function headingKey(cell: string): string {
  return cell.trim().toLowerCase().replace(/\s*\/\s*/g, '/');
}

export function isDateHeading(cell: string): boolean {
  return anyDateHeading.test(cell.trim().toLowerCase());
}

export function isCurrencyHeading(cell: string): boolean {
  return currencyHeading.test(cell.trim().toLowerCase());
}

export function isMarkerHeading(cell: string): boolean {
  return markerHeading.test(cell.trim().toLowerCase());
}

/** "Umsatz" followed by words that name no amount or currency. */
function namesNoAmount(lower: string): boolean {
  if (!lower.startsWith('umsatz')) return false;
  const words = lower.slice(6).match(/[a-zäöüß]+/g) ?? [];
  return words.some((word) => !umsatzAmountWords.has(word) && !knownCurrencyCodes.has(word.toUpperCase()));
}

function isPlainAmountHeading(lower: string): boolean {
  return amountHeading.test(lower) && !excludedWords.test(lower) && !currencyHeading.test(lower) && !namesNoAmount(lower);
}

function isBookedAmountHeading(lower: string): boolean {
  return bookedAmountHeading.test(lower) && !excludedWords.test(lower) && !currencyHeading.test(lower);
}

/**
 * An amount heading: begins with "betrag", "umsatz" (as a word, not followed by words naming
 * something else) or "amount", or is "Buchungsbetrag"; no balance or card words.
 */
export function isAmountHeading(cell: string): boolean {
  const lower = cell.trim().toLowerCase();
  return isPlainAmountHeading(lower) || isBookedAmountHeading(lower);
}

export function isDebitHeading(cell: string): boolean {
  const lower = cell.trim().toLowerCase();
  return !markerHeading.test(lower) && debitHeading.test(lower) && !excludedWords.test(lower);
}

export function isCreditHeading(cell: string): boolean {
  const lower = cell.trim().toLowerCase();
  return !markerHeading.test(lower) && creditHeading.test(lower) && !excludedWords.test(lower);
}

export function isBalanceHeading(cell: string): boolean {
  return balanceHeading.test(cell.trim().toLowerCase());
}

// Choosing among amount columns, any foreign word counts, even next to "EUR" ("Betrag
// Originalwährung EUR" is the original amount converted, not the booked one).
const foreignWords = /fremdwährung|fremdwaehrung|foreign|original/;

function isForeignOrOtherUnit(cell: string): boolean {
  return foreignWords.test(cell.toLowerCase()) || namesOtherUnit(cell);
}

function mentionsEur(cell: string): boolean {
  const lower = cell.toLowerCase();
  return lower.includes('eur') || lower.includes('€');
}

/** Maps the columns of any statement header by its words. */
export function guessColumnMapping(header: readonly string[]): ColumnMapping {
  const cells = header.map((cell) => cell.trim().toLowerCase());
  const keys = header.map(headingKey);
  const mapping = emptyMapping();
  const firstIndex = (test: (cell: string, i: number) => boolean): number | null => {
    for (let i = 0; i < cells.length; i++) if (test(cells[i], i)) return i;
    return null;
  };

  mapping.date =
    firstIndex((c) => exactDateWords.includes(c)) ??
    firstIndex((c) => secondDateWords.includes(c)) ??
    firstIndex((c) => plainDate.test(c)) ??
    firstIndex((c) => anyDateHeading.test(c)) ??
    (cells.length > 0 ? 0 : null);

  const marker = firstIndex((c) => markerHeading.test(c));
  let debit = firstIndex((c, i) => i !== marker && debitHeading.test(c) && !excludedWords.test(c));
  let credit = firstIndex((c, i) => i !== marker && creditHeading.test(c) && !excludedWords.test(c));

  const amountCandidates: number[] = [];
  cells.forEach((c, i) => {
    if (i === marker || i === debit || i === credit) return;
    if (isPlainAmountHeading(c)) amountCandidates.push(i);
  });
  if (amountCandidates.length === 0) {
    cells.forEach((c, i) => {
      if (i !== marker && i !== debit && i !== credit && isBookedAmountHeading(c)) amountCandidates.push(i);
    });
  }
  const amount =
    amountCandidates.find((i) => mentionsEur(header[i]) && detectAmountCurrency(header[i]) === null && !isForeignOrOtherUnit(header[i])) ??
    amountCandidates.find((i) => !isForeignOrOtherUnit(header[i])) ??
    amountCandidates[0] ??
    null;
  mapping.amount = amount;

  const balance = firstIndex((c) => balanceHeading.test(c));
  mapping.balance = balance;

  if (marker !== null) {
    const afterAmount = amount !== null && marker === amount + 1;
    const belongsToBalance = balance !== null && marker === balance + 1 && !afterAmount;
    const unclear = amount !== null && balance !== null && !belongsToBalance && !afterAmount;
    mapping.signUnclear = unclear;
    if (amount !== null && !belongsToBalance && !unclear) mapping.sign = marker;
    const explicitBalanceSign = firstIndex((c) => balanceWithMarker.test(c));
    if (explicitBalanceSign !== null) mapping.balanceSign = explicitBalanceSign;
    else if (belongsToBalance || (amount === null && balance !== null)) mapping.balanceSign = marker;
  } else {
    mapping.balanceSign = firstIndex((c) => balanceWithMarker.test(c));
  }

  if (!(debit !== null && credit !== null) && amount !== null) {
    debit = null;
    credit = null;
  }
  mapping.debit = debit;
  mapping.credit = credit;

  const purpose =
    firstIndex((c) => c.includes('verwendungszweck') || c.startsWith('purpose') || c.includes('payment reference') || c.includes('paymentreference')) ??
    firstIndex((c) =>
      c.includes('verwendungszweck') || c.includes('buchungstext') || c.includes('beschreibung') || c.includes('description') ||
      c.includes('purpose') || c.includes('payment reference') || c === 'reference');
  mapping.purpose = purpose;

  const payee = firstIndex((c) => c.startsWith('zahlungsempfänger') || c.startsWith('zahlungsempfaenger'));
  const payer = firstIndex((c, i) => i !== payee && c.startsWith('zahlungspflichtige'));
  if (payee !== null && payer !== null) {
    mapping.counterparty = payee;
    mapping.payer = payer;
  } else {
    mapping.counterparty = firstIndex((c, i) => i !== purpose && (counterpartyWords.test(c) || c.startsWith('name')));
  }

  mapping.status = firstIndex((c) => statusHeadings.has(c));
  mapping.reference = firstIndex((_c, i) => referenceHeadings.has(keys[i]));
  mapping.counterpartyIban = firstIndex((_c, i) => counterpartyIbanHeadings.has(keys[i]));
  mapping.counterpartyBlz = firstIndex((_c, i) => blzHeadings.has(keys[i]));
  mapping.ownIban = firstIndex((c) => ownIbanHeadings.has(c));
  mapping.currency = firstIndex((c) => currencyHeading.test(c));
  return mapping;
}
