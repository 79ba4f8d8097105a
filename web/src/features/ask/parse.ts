// The ask assistant's reading of a German question: amount, date, period and the kind of question,
// by fixed rules tried in order. Umlauts may be written as letters or as ae, oe, ue.
import { addDays, addMonths, daysInMonth, isValidDate, type PlanDate } from '@/lib/dates';

export type IntentKind = 'safe' | 'afford' | 'balance' | 'spending' | 'subscriptions' | 'upcoming' | 'lowest' | 'goal' | 'save';

export type Intent =
  | { kind: 'unknown' }
  | { kind: 'afford'; amountCents: number; title: string; date: PlanDate | null; every?: 'month' | 'year'; months?: number }
  | { kind: 'balance'; date: PlanDate | null }
  | { kind: 'goal'; term: string | null }
  | { kind: 'spending'; term: string | null; previousMonth: boolean }
  | { kind: 'upcoming'; income: boolean }
  | { kind: 'subscriptions' }
  | { kind: 'lowest' }
  | { kind: 'safe' }
  | { kind: 'save' };

export type AffordIntent = Extract<Intent, { kind: 'afford' }>;

/** A pattern whose umlauts also match their two-letter spelling; case-insensitive, Unicode. */
function re(source: string, flags = 'iu'): RegExp {
  return new RegExp(source.replace(/ä/g, '(?:ä|ae)').replace(/ö/g, '(?:ö|oe)').replace(/ü/g, '(?:ü|ue)'), flags);
}

function has(text: string, source: string): boolean {
  return re(source).test(text);
}

/** The working copy: lower case, every run of white space one blank. */
export function workingCopy(text: string): string {
  return text.trim().toLowerCase().replace(/\s+/g, ' ');
}

const amountNumber = String.raw`(\d{1,3}(?:\.\d{3})+|\d+)(?:[.,](\d{1,2}))?`;

function centsOf(whole: string, decimals: string | undefined): number | null {
  const cents = 100 * Number(whole.replace(/\./g, '')) + Number((decimals ?? '').padEnd(2, '0'));
  return Number.isSafeInteger(cents) && cents > 0 ? cents : null;
}

/** The amount of a question in cents, or null. */
export function readQuestionAmount(low: string): number | null {
  const withCurrency = re(String.raw`(?<![\d,.])` + amountNumber + String.raw`\s*(?:€|euro|eur|tacken|ocken)`).exec(low);
  if (withCurrency) return centsOf(withCurrency[1], withCurrency[2]);
  if (!has(low, String.raw`leisten|kauf|holen|gönn|\bdrin\b|anschaff|bestell|ausgeb`)) return null;
  const after = re(String.raw`\b(?:für|um|kostet|zu)\s+(\d{1,3}(?:\.\d{3})+|\d+)(?:[.,](\d{1,2})(?![\d.]))?`, 'giu');
  for (const m of low.matchAll(after)) {
    const rest = low.slice((m.index ?? 0) + m[0].length);
    if (/^[\d.,]*\s*(?:tag|woche|monat|jahr|uhr|%|\.)/u.test(rest)) continue;
    const cents = centsOf(m[1], m[2]);
    if (cents !== null) return cents;
  }
  return null;
}

const monthPattern = String.raw`(jan(?:uar)?|feb(?:ruar)?|märz|apr(?:il)?|mai|jun(?:i)?|jul(?:i)?|aug(?:ust)?|sep(?:t(?:ember)?)?|okt(?:ober)?|nov(?:ember)?|dez(?:ember)?)\b`;
const monthStarts = ['jan', 'feb', 'm', 'apr', 'mai', 'jun', 'jul', 'aug', 'sep', 'okt', 'nov', 'dez'];

function monthNumber(name: string): number {
  const n = name.toLowerCase();
  if (n.startsWith('mä') || n.startsWith('mae')) return 3;
  const i = monthStarts.findIndex((start, index) => index !== 2 && n.startsWith(start));
  return i + 1;
}

const numberWords: Readonly<Record<string, number>> = {
  ein: 1, eins: 1, einem: 1, einer: 1, einen: 1, zwei: 2, drei: 3, vier: 4, fünf: 5, fuenf: 5, sechs: 6, sieben: 7, acht: 8, neun: 9,
  zehn: 10, elf: 11, zwölf: 12, zwoelf: 12,
};
const numberWordPattern = 'ein(?:s|em|er|en)?|zwei|drei|vier|fünf|sechs|sieben|acht|neun|zehn|elf|zwölf';

function countOf(text: string): number {
  return /^\d+$/.test(text) ? Number(text) : numberWords[text.toLowerCase()] ?? 0;
}

function date(year: number, month: number, day: number): PlanDate | null {
  const text = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
  return isValidDate(text) ? text : null;
}

/** The next such day on or after the anchor: this year, else next year. */
function nextDay(anchor: PlanDate, month: number, day: number): PlanDate | null {
  const year = Number(anchor.slice(0, 4));
  const thisYear = date(year, month, day);
  if (thisYear && thisYear >= anchor) return thisYear;
  return date(year + 1, month, day);
}

function monthEnd(year: number, month: number): PlanDate {
  return date(year, month, daysInMonth(year, month)) as PlanDate;
}

/** The last day of the month, at its next occurrence from the anchor. */
function nextMonthEnd(anchor: PlanDate, month: number): PlanDate {
  const year = Number(anchor.slice(0, 4));
  const end = monthEnd(year, month);
  return end >= anchor ? end : monthEnd(year + 1, month);
}

/** The date a question names, relative to the anchor; null when it names none (or one that does not exist). */
export function readQuestionDate(low: string, anchor: PlanDate): PlanDate | null {
  const numeric = /(?<!\d)(\d{1,2})\.(\d{1,2})\.(?:(\d{4}|\d{2})(?!\d))?/u.exec(low);
  if (numeric) {
    const day = Number(numeric[1]);
    const month = Number(numeric[2]);
    if (numeric[3]) {
      const year = numeric[3].length === 2 ? 2000 + Number(numeric[3]) : Number(numeric[3]);
      return date(year, month, day);
    }
    return nextDay(anchor, month, day);
  }
  const named = re(String.raw`(?<!\d)(\d{1,2})\.?\s*` + monthPattern).exec(low);
  if (named) return nextDay(anchor, monthNumber(named[2]), Number(named[1]));
  const year = Number(anchor.slice(0, 4));
  const month = Number(anchor.slice(5, 7));
  if (has(low, 'weihnacht')) return nextDay(anchor, 12, 24);
  if (has(low, String.raw`silvester|jahresende|ende des jahr|ende dieses jahr`)) return nextDay(anchor, 12, 31);
  if (has(low, String.raw`monatsende|ende des monats|ende dieses monats|ende vom monat`)) return monthEnd(year, month);
  if (has(low, String.raw`(?:nächsten|kommenden) monat`)) return month === 12 ? monthEnd(year + 1, 1) : monthEnd(year, month + 1);
  const span = re(String.raw`\bin (\d{1,3}|${numberWordPattern}) (tag(?:en?)?|wochen?|monat(?:en?)?|jahr(?:en?)?)\b`).exec(low);
  if (span) {
    const n = countOf(span[1].replace(/ue/g, 'ü').replace(/oe/g, 'ö'));
    const unit = span[2];
    if (unit.startsWith('tag')) return addDays(anchor, n);
    if (unit.startsWith('woche')) return addDays(anchor, 7 * n);
    if (unit.startsWith('monat')) return addMonths(anchor, n);
    return addMonths(anchor, 12 * n);
  }
  const inMonth = re(String.raw`\b(?:im|ende) ` + monthPattern).exec(low);
  if (inMonth) return nextMonthEnd(anchor, monthNumber(inMonth[1]));
  if (has(low, String.raw`\b(?:heute|jetzt|gerade|aktuell)\b`)) return anchor;
  return null;
}

const articleWords = 'ein|eine|einen|den|die|das|ne|nen|neue|neues|neuen';

function capitalise(text: string): string {
  return text ? text[0].toLocaleUpperCase('de-DE') + text.slice(1) : text;
}

/** The thing a purchase question is about, from the question as typed; "Kauf" without one. */
export function purchaseTitle(text: string): string {
  const between = String.raw`\s+([\p{L}\d\- ]{1,31}?)\s+(?:für|um|zu)\b`;
  const m = re(String.raw`(?:^|\s)(?:${articleWords})` + between).exec(text) ?? re(String.raw`\bmir` + between).exec(text);
  if (!m) return 'Kauf';
  const title = m[1].trim().replace(re(String.raw`^(?:neue|neuen|neuer|neues)\s+`), '').trim();
  return title ? capitalise(title) : 'Kauf';
}

function readPeriod(low: string): { every?: 'month' | 'year'; months?: number } {
  let every: 'month' | 'year' | undefined;
  if (has(low, String.raw`\b(?:im|pro|je|jeden) mon(?:at)?|/mon|monatlich|\bmtl\b|/m\b`)) every = 'month';
  else if (has(low, String.raw`\b(?:im|pro|je|jedes) jahr|jährlich`)) every = 'year';
  if (!every) return {};
  const d = re(String.raw`\b(?:für|über|lang|ganze|ganzen|ganzes) (\d+|${numberWordPattern}|halbes) (jah\p{L}*|monat\p{L}*)`).exec(low);
  if (d) {
    const n = d[1] === 'halbes' ? 0.5 : countOf(d[1].replace(/ue/g, 'ü').replace(/oe/g, 'ö'));
    const months = d[2].startsWith('jah') ? Math.round(n * 12) : n;
    if (months > 0 && months <= 600) return { every, months };
  }
  return { every };
}

const termStops = new Set(['aus', 'ausgegeben', 'im', 'in', 'diesen', 'diesem', 'letzten', 'letzte', 'pro', 'so', 'eigentlich', 'insgesamt']);

/** The words after "für" that name what money goes to, or null (fewer than 3 characters). */
export function spendingTerm(low: string): string | null {
  const at = re(String.raw`\bfür `).exec(low);
  if (!at) return null;
  const words: string[] = [];
  for (const raw of low.slice((at.index ?? 0) + at[0].length).split(' ')) {
    const ends = /[.,!?;:]/u.exec(raw);
    const token = ends ? raw.slice(0, ends.index) : raw;
    if (termStops.has(token) || token.startsWith('ausgeb') || !/^[\p{L}&-]+$/u.test(token)) break;
    words.push(token);
    if (ends) break;
  }
  if (words.length > 0 && ['das', 'den', 'die', 'mein', 'meine', 'meinen'].includes(words[0])) words.shift();
  const term = words.join(' ').trim();
  return term.length >= 3 ? term : null;
}

/** Reads one question (steps before any follow-up): the intent, or unknown. */
export function parseQuestion(text: string, anchor: PlanDate): Intent {
  const trimmed = text.trim();
  const low = workingCopy(trimmed);
  if (!low) return { kind: 'unknown' };
  const amount = readQuestionAmount(low);
  const when = readQuestionDate(low, anchor);

  const aboWithoutLeisten = (() => {
    const m = /\babos?\b/u.exec(low);
    return m ? !low.slice(m.index).includes('leisten') : false;
  })();
  if (amount !== null && !has(low, String.raw`sparziel|\bziel\b`) && !aboWithoutLeisten) {
    return { kind: 'afford', amountCents: amount, title: purchaseTitle(trimmed), date: when, ...readPeriod(low) };
  }

  if (has(low, String.raw`sparziel|\bziel\b|wann (?:hab|habe|erreiche)\b|zusammen|zusammengespart|wie weit bin ich|fehlt noch`)) {
    const named = re(String.raw`(?:sparziel|\bziel)\s+(?:für\s+)?([\p{L}\-]+)`).exec(low);
    return { kind: 'goal', term: named ? named[1] : spendingTerm(low) };
  }
  if (has(low, String.raw`wo kann ich sparen|sparen kann|spartipp|spar tipp|sparvorschl|sparpotenzial|mehr sparen|wie spar|geld sparen|zu viel aus|kündigen`)) {
    return { kind: 'save' };
  }
  if (has(low, String.raw`\babo|verträge|fixkosten|monatliche kosten|monatlich kosten|monatlich fest|feste kosten`) && !has(low, String.raw`\bfür \S+ aus\b`)) {
    return { kind: 'subscriptions' };
  }
  if (!has(low, String.raw`kann ich|darf ich|soll ich`)) {
    const term = spendingTerm(low);
    if (has(low, String.raw`ausgegeben|\bausgaben\b|kostet mich|wo geht (?:mein|das) geld|wofür|meiste(?:n|ns)? geld`)
      || (has(low, String.raw`ausgeb|gebe ich|geb ich`) && term !== null)) {
      return { kind: 'spending', term, previousMonth: has(low, String.raw`letzten monat|vormonat|vorigen monat`) };
    }
  }
  if (has(low, String.raw`abgebucht|abbuchung|als nächstes|was kommt|was steht an|nächsten? zahlung|zahlungen kommen|bald fällig|bald groß|kommen bald|demnächst|vom konto ab|kommt rein|einnahme|wann kommt`)) {
    return { kind: 'upcoming', income: has(low, String.raw`kommt rein|einnahme|gehalt`) };
  }
  if (has(low, String.raw`tiefst|knapp|ins minus|im minus|engpass|niedrigst|reicht (?:mein|das) geld|überzogen|\beng\b|pleite|blank`)) {
    return { kind: 'lowest' };
  }
  if (has(low, String.raw`ausgeben|safe|frei verfügbar|geld frei|geld ist frei|\bfrei\b|übrig|spielraum|verballern|verprassen|raushauen|budget|bleibt mir`)) {
    return { kind: 'safe' };
  }
  if (when !== null || has(low, String.raw`kontostand|prognose|wie ?viel (?:geld )?(?:hab|hätte|werde|wird)|wieviel (?:geld )?hab|stand (?:am|im|in)\b|habe ich (?:dann|noch)|auf (?:dem|meinem) konto|konto (?:im|am|in)\b`)) {
    return { kind: 'balance', date: when };
  }
  return { kind: 'unknown' };
}

export type FollowUp =
  | { kind: 'afford'; intent: AffordIntent }
  | { kind: 'price'; item: string; intent: AffordIntent };

const startPattern = String.raw`^(?:und wenn|und|oder|auch|was ist mit|wie wär'?s mit)\b\s*`;

/** A short question after a purchase answer: a new price, or a new thing whose price is asked for. */
export function readFollowUp(text: string, earlier: AffordIntent): FollowUp | null {
  const trimmed = text.trim().replace(/\s+/g, ' ');
  const start = re(startPattern).exec(trimmed);
  if (!start && trimmed.split(' ').length > 4) return null;
  let item = start ? trimmed.slice(start[0].length) : trimmed;
  item = item.replace(/[?!.]+$/u, '').trim();
  item = item.replace(re(String.raw`\s*\b(?:für|um|zu)\s+\d.*$`), '').trim();
  item = item.replace(re(String.raw`\s*(?<![\d,.])` + amountNumber + String.raw`\s*(?:€|euro|eur)?$`), '').trim();
  const bare = item.replace(re(String.raw`^(?:${articleWords}|einer|einem)\s+`), '').trim();
  const title = bare ? capitalise(bare) : earlier.title;
  const low = workingCopy(trimmed);
  let amount = readQuestionAmount(low);
  if (amount === null) {
    const closing = re(amountNumber + String.raw`\s*(?:€|euro|eur)?\s*[?!.]*$`).exec(low);
    if (closing) amount = centsOf(closing[1], closing[2]);
  }
  if (amount !== null) return { kind: 'afford', intent: { kind: 'afford', amountCents: amount, title, date: earlier.date } };
  if (start && item && bare.length <= 40) {
    const intent: AffordIntent = { ...earlier, title };
    return { kind: 'price', item, intent };
  }
  return null;
}

/** Keywords and sample question of each intent, for the suggestions after a question not understood. */
export const intentHints: readonly { intent: IntentKind; keywords: readonly string[]; question: string; needsAmount?: true }[] = [
  { intent: 'safe', keywords: ['verfügbar', 'verfuegbar', 'gönn', 'goenn', 'shopp', 'taschengeld', 'frei', 'übrig', 'uebrig', 'bleibt', 'moneten', 'kohle', 'ausgeb', 'spielraum', 'budget', 'flüssig'], question: 'Wie viel kann ich ausgeben?' },
  { intent: 'afford', keywords: ['kauf', 'holen', 'anschaff', 'leisten', 'bestellen', 'gönn', 'teuer', 'preis'], question: 'Kann ich mir das für … € leisten?', needsAmount: true },
  { intent: 'balance', keywords: ['kontostand', 'konto', 'stand', 'entwickel', 'monatsende', 'ende', 'silvester', 'sommer', 'winter', 'zukunft', 'prognose', 'später', 'haben', 'dann'], question: 'Wie viel habe ich Ende des Monats?' },
  { intent: 'spending', keywords: ['ausgab', 'ausgegeb', 'verschwend', 'drauf', 'rausgehau', 'verballert', 'kategorie', 'wofür', 'wofuer', 'wohin', 'bestell', 'amazon', 'essen', 'geld weg'], question: 'Wofür gebe ich am meisten aus?' },
  { intent: 'subscriptions', keywords: ['abo', 'vertrag', 'verträg', 'vertraeg', 'laufend', 'fixkost', 'monatlich', 'netflix', 'spotify', 'summe', 'mitgliedschaft'], question: 'Was kosten mich meine Abos?' },
  { intent: 'upcoming', keywords: ['zahlung', 'abbuch', 'bucht', 'rate', 'fällig', 'faellig', 'gehalt', 'lohn', 'morgen', 'demnächst', 'kommt', 'dran', 'wieder geld', 'überweis', 'rechnung'], question: 'Was wird als Nächstes abgebucht?' },
  { intent: 'lowest', keywords: ['dispo', 'minus', 'knapp', 'kritisch', 'eng', 'reicht', 'reichen', 'pleite', 'überzog', 'ueberzog', 'tief', 'rot', 'blank'], question: 'Wird es irgendwann knapp?' },
  { intent: 'goal', keywords: ['sparziel', 'ziel', 'zusammen', 'erreich', 'wie lange', 'im plan', 'urlaub', 'schaffe'], question: 'Wann erreiche ich mein Sparziel?' },
  { intent: 'save', keywords: ['spar', 'streich', 'kündig', 'kuendig', 'weniger', 'günstiger', 'guenstiger', 'brauch', 'unnötig', 'verzicht'], question: 'Wo kann ich sparen?' },
];

export interface Suggestion { intent: IntentKind; question: string; needsAmount?: boolean }

/** Three suggestions: intents whose keywords occur, most first (ties in list order), then safe, balance and upcoming. */
export function suggestionsFor(text: string): Suggestion[] {
  const low = workingCopy(text);
  const scored = intentHints
    .map((hint, order) => ({ hint, order, score: hint.keywords.filter((k) => low.includes(k)).length }))
    .filter((s) => s.score > 0)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .map((s) => s.hint);
  for (const fallback of ['safe', 'balance', 'upcoming'] as const) {
    const hint = intentHints.find((h) => h.intent === fallback);
    if (hint && !scored.includes(hint)) scored.push(hint);
  }
  return scored.slice(0, 3).map((h) => ({ intent: h.intent, question: h.question, ...(h.needsAmount ? { needsAmount: true } : {}) }));
}
