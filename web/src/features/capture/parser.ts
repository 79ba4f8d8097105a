// German sentence parser for quick capture: fixed keyword rules, regular expressions
// and a reader for German number words. No learning, no network.
import { addDays, dayNumber, isValidDate } from '@/lib/dates';
import { categoryFor, endsWord, hasAnyWord, hasWord, includesAny, type CaptureKind } from '@/lib/categoryWords';


export type SentenceCurrency = 'EUR' | 'USD' | 'CHF' | 'GBP';
export type SentenceStatus = 'done' | 'planned' | 'hypothetical';
export type SentenceMissing = 'amount' | 'kind' | 'date' | 'counterparty';
export type SentenceAssumed = 'date-today' | 'amount-without-currency';

export interface SentenceParse {
  kind: CaptureKind | null;
  amountCents: number | null;
  currency: SentenceCurrency;
  date: string | null;
  description: string;
  category: string | null;
  method: 'cash' | 'card' | 'bank' | null;
  accountHint: string | null;
  counterparty: string | null;
  dueDate: string | null;
  status: SentenceStatus;
  missing: SentenceMissing[];
  assumed: SentenceAssumed[];
  text: string;
}

const MAX_SENTENCE = 300;
const MAX_DESCRIPTION = 80;

const LOAN_KINDS: readonly CaptureKind[] = ['lend', 'borrow', 'repay-in', 'repay-out'];


// ---------------------------------------------------------------------------
// Number words

const UNITS: Record<string, number> = {
  null: 0,
  ein: 1,
  eins: 1,
  eine: 1,
  einen: 1,
  einem: 1,
  zwei: 2,
  zwo: 2,
  drei: 3,
  vier: 4,
  fünf: 5,
  sechs: 6,
  sieben: 7,
  acht: 8,
  neun: 9,
  zehn: 10,
  elf: 11,
  zwölf: 12,
  dreizehn: 13,
  vierzehn: 14,
  fünfzehn: 15,
  sechzehn: 16,
  siebzehn: 17,
  achtzehn: 18,
  neunzehn: 19,
  zwanzig: 20,
  dreißig: 30,
  dreissig: 30,
  vierzig: 40,
  fünfzig: 50,
  sechzig: 60,
  siebzig: 70,
  achtzig: 80,
  neunzig: 90,
};

const TENS = new Set(['zwanzig', 'dreißig', 'dreissig', 'vierzig', 'fünfzig', 'sechzig', 'siebzig', 'achtzig', 'neunzig']);

function unitValue(word: string): number | null {
  if (word === '') return 0;
  if (Object.prototype.hasOwnProperty.call(UNITS, word)) return UNITS[word];
  const und = word.indexOf('und');
  if (und > 0) {
    const unit = word.slice(0, und);
    const tens = word.slice(und + 3);
    if (TENS.has(tens) && Object.prototype.hasOwnProperty.call(UNITS, unit)) {
      const u = UNITS[unit];
      if (u >= 1 && u <= 9) return UNITS[tens] + u;
    }
  }
  return null;
}

function hundredsValue(word: string): number | null {
  const at = word.indexOf('hundert');
  if (at < 0) return unitValue(word);
  const prefix = word.slice(0, at);
  const suffix = word.slice(at + 'hundert'.length);
  const p = prefix === '' ? 1 : unitValue(prefix);
  if (p === null || p > 9) return null;
  const s = unitValue(suffix);
  if (s === null) return null;
  return 100 * p + s;
}

function thousandsValue(word: string): number | null {
  const at = word.indexOf('tausend');
  if (at < 0) return hundredsValue(word);
  const prefix = word.slice(0, at);
  const suffix = word.slice(at + 'tausend'.length);
  const p = prefix === '' ? 1 : hundredsValue(prefix);
  const s = suffix === '' ? 0 : hundredsValue(suffix);
  if (p === null || s === null) return null;
  return 1000 * p + s;
}

/** Value of one German number word ("dreiundzwanzig" → 23), or null when it is none. */
export function numberWordValue(word: string): number | null {
  const w = String(word ?? '').toLowerCase();
  if (w === '') return null;
  const at = w.indexOf('million');
  if (at >= 0) {
    const prefix = w.slice(0, at);
    let rest = w.slice(at + 'million'.length);
    if (rest.startsWith('en')) rest = rest.slice(2);
    const multiplier = prefix === '' || prefix === 'eine' ? 1 : hundredsValue(prefix);
    const restValue = rest === '' ? 0 : numberWordValue(rest);
    if (multiplier === null || restValue === null) return null;
    return 1_000_000 * multiplier + restValue;
  }
  return thousandsValue(w);
}

// ---------------------------------------------------------------------------
// Amounts

interface AmountRead {
  amountCents: number | null;
  currency: SentenceCurrency;
  withoutCurrency: boolean;
}

function toCents(integerDigits: string, decimals: string | undefined): number | null {
  const whole = integerDigits.replace(/\./g, '');
  const frac = (decimals ?? '').padEnd(2, '0');
  // Digits only, so the value is exact whenever it is a safe integer.
  const cents = Number(whole) * 100 + Number(frac || '0');
  return Number.isSafeInteger(cents) ? cents : null;
}

const CURRENCY_WORD = '(?:euro|eur|€)(?![\\p{L}])';
// Integer part: German thousands groups or plain digits; never starts inside another number.
const INTEGER = '(?<![\\d.,])(\\d{1,3}(?:\\.\\d{3})+(?!\\d)|\\d+)';

// Digits before a currency word. The one or two digits after the word count as cents only when
// they stand alone (not followed by a point, another digit or a decimal comma), so "20 euro 1.3."
// does not read the start of a date as cents while "20 euro 50, Kaffee" keeps its cents.
const AMOUNT_BEFORE = new RegExp(
  `${INTEGER}(?:[.,](\\d{1,2}))?\\s*${CURRENCY_WORD}(?: (?:und )?(\\d{1,2})(?![\\d.]|,\\d)(?: ?cent(?![\\p{L}]))?)?`,
  'u',
);
const AMOUNT_AFTER = new RegExp(
  `(?<![\\p{L}])${CURRENCY_WORD}\\s*(\\d{1,3}(?:\\.\\d{3})+(?!\\d)|\\d+)(?:[.,](\\d{1,2}))?(?![\\d])`,
  'u',
);
const CENTS_ONLY = /(?<![\d.,])(\d{1,2}) ?(?:cent|ct)(?![\p{L}])/u;
const BARE_NUMBER = /(?<![\d.,])(\d+)(?:,(\d{1,2}))?(?![\d.,])/g;

function readCurrency(low: string): SentenceCurrency {
  if (hasAnyWord(low, ['dollar', 'usd'])) return 'USD';
  if (hasAnyWord(low, ['franken', 'chf'])) return 'CHF';
  if (hasAnyWord(low, ['pfund', 'gbp'])) return 'GBP';
  return 'EUR';
}

// The sentence is at most 300 characters, so trying every run from a start token stays cheap.
function longestNumberRun(tokens: string[], start: number): { end: number; value: number } | null {
  let best: { end: number; value: number } | null = null;
  let joined = '';
  for (let j = start; j < tokens.length; j++) {
    joined += tokens[j];
    const value = numberWordValue(joined);
    if (value !== null) best = { end: j + 1, value };
  }
  return best;
}

type WordAmount = { cents: number } | 'stop' | null;

function readNumberWords(text: string): WordAmount {
  const tokens = text.split(/[\s,.!?;:]+/).filter((t) => t !== '');
  for (let i = 0; i < tokens.length; i++) {
    const run = longestNumberRun(tokens, i);
    if (!run) continue;
    const next = tokens[run.end];
    if (next === 'euro' || next === 'eur' || next === '€') {
      let k = run.end + 1;
      if (tokens[k] === 'und') k++;
      const centsRun = longestNumberRun(tokens, k);
      const cents = centsRun ? centsRun.value : 0;
      if (cents > 99) return 'stop';
      const total = 100 * run.value + cents;
      return Number.isSafeInteger(total) ? { cents: total } : 'stop';
    }
    if ((next === 'cent' || next === 'ct') && run.value < 100) return { cents: run.value };
  }
  return null;
}

/** Amount of a sentence with its currency and whether it came from a bare number. */
export function readAmount(sentence: string): AmountRead {
  const text = ` ${String(sentence ?? '').toLowerCase().replace(/€/g, ' € ').replace(/\s+/g, ' ').trim()} `;
  const currency = readCurrency(text);
  const found = (amountCents: number | null, withoutCurrency = false): AmountRead => ({
    amountCents,
    currency,
    withoutCurrency: amountCents !== null && withoutCurrency,
  });

  const before = AMOUNT_BEFORE.exec(text);
  if (before) {
    if (before[2] !== undefined) return found(toCents(before[1], before[2]));
    const whole = toCents(before[1], undefined);
    if (whole === null) return found(null);
    return found(before[3] !== undefined ? whole + Number(before[3]) : whole);
  }
  const after = AMOUNT_AFTER.exec(text);
  if (after) return found(toCents(after[1], after[2]));
  const cents = CENTS_ONLY.exec(text);
  if (cents) return found(Number(cents[1]));
  const words = readNumberWords(text);
  if (words === 'stop') return found(null);
  if (words) return found(words.cents);
  const bare = [...text.matchAll(BARE_NUMBER)];
  if (bare.length === 1) return found(toCents(bare[0][1], bare[0][2]), true);
  return found(null);
}

// ---------------------------------------------------------------------------
// Dates

const WEEKDAYS = ['sonntag', 'montag', 'dienstag', 'mittwoch', 'donnerstag', 'freitag', 'samstag'] as const;
const MONTHS: Record<string, number> = {
  januar: 1,
  februar: 2,
  märz: 3,
  maerz: 3,
  april: 4,
  mai: 5,
  juni: 6,
  juli: 7,
  august: 8,
  september: 9,
  oktober: 10,
  november: 11,
  dezember: 12,
};

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

function planDate(year: number, month: number, day: number): string | null {
  if (year < 1900 || year > 2199) return null;
  const text = `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(day)}`;
  return isValidDate(text) ? text : null;
}

function weekdayOf(date: string): number {
  // 1970-01-01 was a Thursday; 0 = Sunday.
  return (((dayNumber(date) + 4) % 7) + 7) % 7;
}

function dateWithoutYear(month: number, day: number, today: string, forward: boolean): string | null {
  const year = Number(today.slice(0, 4));
  const candidate = planDate(year, month, day);
  if (candidate === null) return null;
  if (forward && candidate < today) return planDate(year + 1, month, day);
  if (!forward && dayNumber(candidate) - dayNumber(today) > 183) return planDate(year - 1, month, day);
  return candidate;
}

const NUMERIC_DATE = /(?<![\d.])(\d{1,2})\.(\d{1,2})\.(\d{4}|\d{2})?(?!\d)/;
const MONTH_DATE = new RegExp(
  `(?<![\\d.])(\\d{1,2})\\.?\\s*(${Object.keys(MONTHS).join('|')})(?![\\p{L}])(?:\\s+(\\d{4})(?!\\d))?`,
  'u',
);

/** Date named by day words, weekdays or day.month[.year]; forward picks the coming day. */
export function resolveDateWords(text: string, today: string, forward: boolean): string | null {
  const low = String(text ?? '').toLowerCase();
  if (!isValidDate(today)) return null;
  const relative: [string, number][] = [
    ['vorgestern', -2],
    ['gestern', -1],
    ['übermorgen', 2],
    ['morgen', 1],
    ['heute', 0],
  ];
  for (const [word, delta] of relative) if (hasWord(low, word)) return addDays(today, delta);

  for (let target = 0; target < WEEKDAYS.length; target++) {
    if (!hasWord(low, WEEKDAYS[target])) continue;
    const current = weekdayOf(today);
    if (forward) {
      const ahead = ((target - current + 7) % 7) || 7;
      return addDays(today, ahead);
    }
    const back = ((current - target + 7) % 7) || 7;
    return addDays(today, -back);
  }

  const numeric = NUMERIC_DATE.exec(low);
  if (numeric) {
    const day = Number(numeric[1]);
    const month = Number(numeric[2]);
    if (numeric[3] !== undefined) {
      const year = numeric[3].length === 2 ? 2000 + Number(numeric[3]) : Number(numeric[3]);
      return planDate(year, month, day);
    }
    return dateWithoutYear(month, day, today, forward);
  }

  const named = MONTH_DATE.exec(low);
  if (named) {
    const day = Number(named[1]);
    const month = MONTHS[named[2]];
    if (named[3] !== undefined) return planDate(Number(named[3]), month, day);
    return dateWithoutYear(month, day, today, forward);
  }
  return null;
}


// ---------------------------------------------------------------------------
// Kind and counterparty

const NAME = "(\\p{Lu}[\\p{L}'’\\-]{1,30})(?![\\p{L}'’\\-])";
const REFUSED_NAMES = new Set([
  'Ich', 'Er', 'Sie', 'Es', 'Wir', 'Ihr', 'Euro', 'Cent', 'Bar', 'Heute', 'Gestern', 'Morgen', 'Freitag', 'Montag',
  'Dienstag', 'Mittwoch', 'Donnerstag', 'Samstag', 'Sonntag', 'Girokonto', 'Konto', 'Sparkonto',
]);

const NAME_AT_START_HAT = new RegExp(`^${NAME} hat(?![\\p{L}])`, 'u');
const NAME_AFTER_VON = new RegExp(`(?<![\\p{L}])von ${NAME}`, 'u');
const NAME_AFTER_HABE = new RegExp(`(?<![\\p{L}])[Hh]abe? ${NAME}`, 'u');
const NAME_AFTER_AN = new RegExp(`(?<![\\p{L}])an ${NAME}`, 'u');
const NAME_AT_START = new RegExp(`^${NAME} `, 'u');

function firstName(sentence: string, patterns: RegExp[]): string | null {
  for (const pattern of patterns) {
    const m = pattern.exec(sentence);
    if (m && !REFUSED_NAMES.has(m[1])) return m[1];
  }
  return null;
}

const REPAY_WORDS = ['zurückgegeben', 'zurückgezahlt', 'zurückbezahlt', 'zurücküberwiesen', 'zurückgeben', 'zurückzahlen'];
const LOAN_WORDS = ['geliehen', 'verliehen', 'geborgt'];

function kindAndCounterparty(sentence: string, low: string): { kind: CaptureKind | null; counterparty: string | null } {
  if (includesAny(low, ['abgehoben', 'abheben', 'geld geholt', 'vom automaten'])) return { kind: 'withdrawal', counterparty: null };
  if (includesAny(low, ['eingezahlt', 'einzahlen', 'auf das konto gebracht', 'aufs konto gebracht'])) {
    return { kind: 'deposit', counterparty: null };
  }
  if (includesAny(low, REPAY_WORDS) && !includesAny(low, LOAN_WORDS)) {
    const toMe = hasWord(low, 'hat mir') || /(?<![\p{L}])mir(?![\p{L}]).*zurück/u.test(low) || hasWord(low, 'bekommen');
    if (toMe && !/^ich(?![\p{L}])/u.test(low)) {
      return { kind: 'repay-in', counterparty: firstName(sentence, [NAME_AT_START_HAT, NAME_AFTER_VON]) };
    }
    return { kind: 'repay-out', counterparty: firstName(sentence, [NAME_AFTER_HABE, NAME_AFTER_AN]) };
  }
  if (includesAny(low, [...LOAN_WORDS, 'leihe', 'borge'])) {
    const fromOther =
      hasWord(sentence, 'hat mir') ||
      /(?<![\p{L}])mir(?![\p{L}]).*geliehen/u.test(low) ||
      /(?<![\p{L}])von \p{Lu}/u.test(sentence);
    const iLentTo = low.startsWith('ich habe ') && /^\p{Lu}/u.test(sentence.slice(9));
    if (fromOther && !iLentTo) {
      return { kind: 'borrow', counterparty: firstName(sentence, [NAME_AT_START_HAT, NAME_AFTER_VON]) };
    }
    return { kind: 'lend', counterparty: firstName(sentence, [NAME_AFTER_HABE, NAME_AFTER_AN, NAME_AT_START]) };
  }
  if (includesAny(low, ['geschenkt bekommen', 'zum geburtstag bekommen', 'geschenk bekommen'])) return { kind: 'gift', counterparty: null };
  if (includesAny(low, ['erstattet', 'rückerstattung', 'zurückerstattet', 'gutgeschrieben'])) return { kind: 'refund', counterparty: null };
  if (hasAnyWord(low, ['bekommen', 'erhalten', 'verdient', 'eingenommen'])) return { kind: 'income', counterparty: null };
  if (includesAny(low, ['bezahlt', 'gezahlt', 'ausgegeben', 'gekauft', 'kostete', 'gekostet', 'getankt'])) {
    return { kind: 'expense', counterparty: null };
  }
  return { kind: null, counterparty: null };
}

// ---------------------------------------------------------------------------
// Due date of a loan

const DAY_WORD = `(?:${WEEKDAYS.join('|')}|übermorgen|morgen|\\d{1,2}\\.\\d{1,2}\\.(?:\\d{4}|\\d{2})?)`;
const DUE_RETURN = new RegExp(
  `(?:gibt|zahlt|bringt)[^.]*?(?:(?:am|bis) )?(?<![\\p{L}\\d])(${DAY_WORD})(?![\\p{L}\\d])[^.]*?zurück`,
  'u',
);
const DUE_UNTIL = new RegExp(
  `(?<![\\p{L}])bis (${WEEKDAYS.join('|')}|\\d{1,2}\\.\\d{1,2}\\.(?:\\d{4}|\\d{2})?)(?![\\p{L}\\d])`,
  'u',
);

function findDueDate(low: string, today: string): { dueDate: string | null; rest: string } {
  const a = DUE_RETURN.exec(low);
  const b = DUE_UNTIL.exec(low);
  const m = a && b ? (a.index <= b.index ? a : b) : a ?? b;
  if (!m) return { dueDate: null, rest: low };
  const rest = low.slice(0, m.index) + ' '.repeat(m[0].length) + low.slice(m.index + m[0].length);
  return { dueDate: resolveDateWords(m[1], today, true), rest };
}

// ---------------------------------------------------------------------------
// Description

const STOP_WORDS = new Set([
  'ich', 'habe', 'hab', 'hat', 'mir', 'mich', 'heute', 'gestern', 'vorgestern', 'morgen', 'übermorgen', 'für', 'fürs',
  'einen', 'ein', 'eine', 'euro', 'eur', 'cent', 'bar', 'in', 'mit', 'der', 'die', 'das', 'den', 'dem', 'am', 'im',
  'vom', 'von', 'an', 'auf', 'zu', 'zum', 'zur', 'und', 'bezahlt', 'gezahlt', 'ausgegeben', 'gekauft', 'kostete',
  'gekostet', 'karte', 'bargeld', 'bekommen', 'erhalten', 'geschenkt', 'es', 'sie', 'er', 'mal', 'noch', 'schon',
  'gerade', 'wieder', 'dann', 'so',
]);

function describe(sentence: string, kind: CaptureKind | null, counterparty: string | null): string {
  const who = counterparty ?? '…';
  switch (kind) {
    case 'withdrawal':
      return 'Bargeldabhebung';
    case 'deposit':
      return 'Bareinzahlung';
    case 'lend':
      return `Darlehen an ${who}`;
    case 'borrow':
      return `Darlehen von ${who}`;
    case 'repay-in':
      return `Rückzahlung von ${who}`;
    case 'repay-out':
      return `Rückzahlung an ${who}`;
    default:
      break;
  }
  const cleaned = sentence
    .replace(/\d{1,3}(?:\.\d{3})+(?:[.,]\d{1,2})?|\d+(?:[.,]\d{1,2})?/g, ' ')
    .replace(/[€,.!?;:"„“”]/g, ' ');
  const weekdays = new Set<string>(WEEKDAYS);
  const words = cleaned.split(/\s+/).filter((word) => {
    if (word === '') return false;
    const low = word.toLowerCase();
    if (STOP_WORDS.has(low) || weekdays.has(low)) return false;
    if (numberWordValue(low) !== null) return false;
    return !(counterparty !== null && word === counterparty);
  });
  const text = words.join(' ').slice(0, MAX_DESCRIPTION).trim();
  if (text === '' && kind === 'gift') return 'Geschenk';
  return text;
}

// ---------------------------------------------------------------------------

function readMethod(low: string, kind: CaptureKind | null): SentenceParse['method'] {
  if (hasAnyWord(low, ['bar', 'bargeld', 'in bar', 'cash']) || kind === 'withdrawal') return 'cash';
  if (hasAnyWord(low, ['karte', 'ec-karte', 'girocard', 'kreditkarte', 'apple pay', 'google pay'])) return 'card';
  if (endsWord(low, 'überwiesen') || endsWord(low, 'überweisung') || low.includes('paypal') || low.includes('lastschrift')) {
    return 'bank';
  }
  return null;
}

const ACCOUNT_HINT = /(?<![\p{L}])(?:vom|von meinem|aufs|auf das|auf mein|auf) ([\p{L}-]*konto)(?![\p{L}])/u;

/** Reads one German sentence into a booking proposal. `today` is the caller's Berlin date. */
export function parseSentence(text: string, today: string): SentenceParse {
  const sentence = String(text ?? '').trim().slice(0, MAX_SENTENCE);
  const low = sentence.toLowerCase();

  const amount = readAmount(sentence);
  const hypothetical = hasAnyWord(low, ['wenn ich', 'falls ich', 'würde', 'könnte', 'hätte', 'angenommen']);
  const { kind, counterparty } = kindAndCounterparty(sentence, low);
  const future = hasAnyWord(low, ['werde', 'wird', 'morgen', 'nächste woche', 'bald', 'übermorgen']);

  let dueDate: string | null = null;
  let dateText = low;
  if (kind === 'lend' || kind === 'borrow') {
    const due = findDueDate(low, today);
    dueDate = due.dueDate;
    dateText = due.rest;
  }

  const named = resolveDateWords(dateText, today, future);
  const validToday = isValidDate(today) ? today : null;
  const date = named ?? (hypothetical ? null : validToday);

  const hint = ACCOUNT_HINT.exec(low);
  const status: SentenceStatus = hypothetical ? 'hypothetical' : date !== null && validToday !== null && date > validToday ? 'planned' : 'done';

  const missing: SentenceMissing[] = [];
  if (amount.amountCents === null) missing.push('amount');
  if (kind === null) missing.push('kind');
  if (date === null) missing.push('date');
  if (kind !== null && LOAN_KINDS.includes(kind) && counterparty === null) missing.push('counterparty');
  const assumed: SentenceAssumed[] = [];
  if (named === null && date !== null) assumed.push('date-today');
  if (amount.withoutCurrency) assumed.push('amount-without-currency');

  return {
    kind,
    amountCents: amount.amountCents,
    currency: amount.currency,
    date,
    description: describe(sentence, kind, counterparty),
    category: categoryFor(sentence, kind),
    method: readMethod(low, kind),
    accountHint: hint ? hint[1] : null,
    counterparty,
    dueDate,
    status,
    missing,
    assumed,
    text: sentence,
  };
}
