// Currency and unit words in statement headers and cells.

/** Currency codes recognised in text (besides any three capitals). */
export const knownCurrencyCodes: ReadonlySet<string> = new Set([
  'USD', 'GBP', 'CHF', 'JPY', 'PLN', 'CZK', 'SEK', 'NOK', 'DKK', 'HUF', 'TRY', 'CNY', 'CAD', 'AUD', 'RON', 'BGN',
  'HRK', 'RSD', 'ISK', 'KRW', 'MXN', 'BRL', 'ZAR', 'INR', 'THB', 'AED', 'SGD', 'HKD', 'NZD', 'ILS', 'MYR', 'PHP',
  'IDR', 'VND', 'TWD', 'SAR', 'QAR', 'KWD', 'BHD', 'OMR', 'EGP', 'NGN', 'ARS', 'CLP', 'COP', 'UYU', 'UAH', 'RUB',
  'KZT', 'AZN', 'AMD', 'MDL', 'MKD', 'LKR', 'PKR', 'BDT', 'NPR', 'JOD', 'DZD', 'XOF', 'XAF', 'XPF', 'XCD',
]);

/** Three-letter words never taken as a currency code. */
export const nonCurrencyWords: ReadonlySet<string> = new Set([
  'EUR', 'DEN', 'DER', 'DIE', 'DAS', 'DEM', 'DES', 'EIN', 'UND', 'VON', 'MIT', 'AUS', 'BEI', 'ZUM', 'ZUR', 'PER',
  'VOM', 'BIS', 'PRO', 'THE', 'AND', 'FOR', 'NEU', 'ALT', 'NEW', 'OLD', 'NET', 'RAW', 'TAG', 'UHR', 'JAN', 'FEB',
  'MAR', 'APR', 'MAI', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OKT', 'OCT', 'NOV', 'DEZ', 'DEC', 'PDF', 'CSV', 'XML',
  'TXT', 'BIC', 'BLZ', 'KTO', 'REF', 'SOL', 'HAB',
]);

/** A three-letter word counts as a code when it is not a common word and is known or in capitals. */
export function isAcceptableCurrencyCode(word: string): boolean {
  const upper = word.toUpperCase();
  if (nonCurrencyWords.has(upper)) return false;
  return knownCurrencyCodes.has(upper) || /^[A-Z]{3}$/.test(word);
}

const symbols = /[$£¥₹₽₺₩₣]/;
const letter = 'A-Za-zÀ-ÖØ-öø-ÿ';
const bracketOrAfterIn = new RegExp(
  `[(\\[{]\\s*([A-Za-z]{3})\\s*[)\\]}]|(?<![${letter}])(?:in|en)[ _/\\-]([A-Za-z]{3})(?![${letter}])`, 'gi',
);
const threeLetterWord = new RegExp(`(?<![${letter}])([A-Za-z]{3})(?![${letter}])`, 'g');

/** The currency a text names: a symbol, a code in brackets or after "in"/"en", or a known code word. */
export function currencyInText(text: string): string | null {
  const symbol = symbols.exec(text);
  if (symbol) return symbol[0];
  bracketOrAfterIn.lastIndex = 0;
  for (let m = bracketOrAfterIn.exec(text); m; m = bracketOrAfterIn.exec(text)) {
    const code = m[1] ?? m[2];
    if (isAcceptableCurrencyCode(code)) return code.toUpperCase();
  }
  threeLetterWord.lastIndex = 0;
  for (let m = threeLetterWord.exec(text); m; m = threeLetterWord.exec(text)) {
    if (knownCurrencyCodes.has(m[1])) return m[1];
  }
  return null;
}

const amountWordCode = new RegExp(
  `(?<![${letter}])(?:betrag|umsatz|amount|soll|haben|debit|credit|saldo|kontostand|balance|endsaldo|anfangssaldo)` +
    `(?:[ _/\\-]+(?:in|en))?[ _/\\-]+([A-Za-z]{3})(?![${letter}])`,
  'gi',
);

/** The non-euro currency an amount or balance header names, or null. */
export function detectAmountCurrency(header: string): string | null {
  const inText = currencyInText(header);
  if (inText) return inText;
  amountWordCode.lastIndex = 0;
  for (let m = amountWordCode.exec(header); m; m = amountWordCode.exec(header)) {
    if (isAcceptableCurrencyCode(m[1])) return m[1].toUpperCase();
  }
  return null;
}

const otherUnit = new RegExp(`(?<![${letter}])(?:cents?|ct\\.?|pfennig|t€|teur|k€|tausend|mio\\.?)(?![${letter}])`, 'i');

/** True when a header names a unit other than whole euros (cents, thousands, millions). */
export function namesOtherUnit(header: string): boolean {
  return otherUnit.test(header);
}

const foreignWord = /fremdwährung|fremdwaehrung|foreign|original/i;
const euroWord = new RegExp(`(?<![${letter}])eur(?![${letter}])|€`, 'i');

/** A header about foreign-currency amounts that does not name the euro. */
export function isForeignAmountHeader(header: string): boolean {
  return foreignWord.test(header) && !euroWord.test(header);
}
