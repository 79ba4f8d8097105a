// Reconciliation: pairs planned occurrences of an account with the bank bookings that paid them,
// so the forecast stops counting what has already left the account.
import { addDays, dayNumber, isValidDate } from '@/lib/dates';
import type { BankTransaction, Plan, Reconciliation } from '@/lib/plan';
import { accountView, occurrencesBetween, settledOccurrenceIds, type Occurrence } from '@/lib/occurrences';
import { matchMerchant } from '@/features/merchants';

export const matchScoreThreshold = 50;
export const matchConfidenceMargin = 10;
export const pendingMatchWindowDays = 10;

/** Words that never count as name tokens. */
export const matchStopWords: readonly string[] = [
  'gmbh', 'sagt', 'danke', 'lastschrift', 'sepa', 'kartenzahlung', 'debit', 'card', 'zahlung', 'online', 'monat',
  'monatlich', 'abo', 'beitrag', 'rechnung', 'kunde', 'kundennr', 'mandat', 'referenz', 'und', 'der', 'die', 'das',
];
const STOP = new Set(matchStopWords);

const PAYMENT_SERVICES = [
  'paypal', 'klarna', 'stripe', 'adyen', 'sumup', 'mollie', 'unzer', 'payone', 'computop', 'wero', 'giropay', 'sofort',
  'amazon payments', 'google pay', 'apple pay', 'zettle', 'nexi', 'worldline',
];

type MatchBooking = Pick<BankTransaction, 'id' | 'date' | 'amountCents' | 'counterparty' | 'purpose'> &
  Partial<Pick<BankTransaction, 'kind' | 'status' | 'accountId' | 'currency'>>;
type MatchOccurrence = Pick<Occurrence, 'id' | 'recordId' | 'date' | 'title' | 'direction' | 'amountCents' | 'estimated'> &
  Partial<Pick<Occurrence, 'dueDate'>>;

/** Lower case, umlauts spelled out, everything but a-z and 0-9 as single blanks. */
export function foldMatchText(text: string): string {
  return String(text ?? '')
    .toLowerCase()
    .replace(/ä/g, 'ae')
    .replace(/ö/g, 'oe')
    .replace(/ü/g, 'ue')
    .replace(/ß/g, 'ss')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

function words(folded: string): string[] {
  return folded === '' ? [] : folded.split(' ');
}

/** Words of a title that can identify a payee. */
export function nameTokens(title: string): string[] {
  return words(foldMatchText(title)).filter((w) => w.length >= 4 && !STOP.has(w) && !/^\d+$/.test(w));
}

export function isPaymentServiceName(text: string): boolean {
  const folded = foldMatchText(text);
  return PAYMENT_SERVICES.some((name) => folded.startsWith(name));
}

function bookingWords(booking: Pick<MatchBooking, 'counterparty' | 'purpose'>): Set<string> {
  return new Set(words(foldMatchText(`${booking.counterparty ?? ''} ${booking.purpose ?? ''}`)));
}

export function namesOverlap(title: string, booking: Pick<MatchBooking, 'counterparty' | 'purpose'>): boolean {
  const tokens = nameTokens(title);
  if (tokens.length === 0) return false;
  const present = bookingWords(booking);
  return tokens.some((t) => present.has(t));
}

function strongBookingText(booking: Pick<MatchBooking, 'counterparty' | 'purpose'>): string {
  const counterparty = booking.counterparty ?? '';
  return `${isPaymentServiceName(counterparty) ? '' : counterparty} ${booking.purpose ?? ''}`;
}

export function isStrongNameMatch(title: string, booking: Pick<MatchBooking, 'counterparty' | 'purpose'>): boolean {
  const text = strongBookingText(booking);
  const present = new Set(words(foldMatchText(text)));
  const titleWords = words(foldMatchText(title));
  if (titleWords.some((w) => /^\d+$/.test(w) && !present.has(w))) return false;
  const entry = matchMerchant(title);
  if (entry && entry.kind === 'subscription' && matchMerchant(text)?.key === entry.key) return true;
  const tokens = nameTokens(title);
  return tokens.length > 0 && tokens.every((t) => present.has(t));
}

export function isStrongMatch(occurrence: Pick<MatchOccurrence, 'recordId' | 'title'>, booking: MatchBooking): boolean {
  if (occurrence.recordId.startsWith('xfer-')) return booking.kind === 'internal';
  return isStrongNameMatch(occurrence.title, booking);
}

function amountPoints(occurrence: MatchOccurrence, bookingCents: number): number | null {
  const diff = Math.abs(Math.abs(bookingCents) - occurrence.amountCents);
  if (diff === 0) return 50;
  if (diff <= Math.max(100, Math.round(occurrence.amountCents * 0.03))) return 30;
  if (occurrence.estimated && diff <= Math.round(occurrence.amountCents * 0.15)) return 25;
  return null;
}

function datePoints(daysAfterDue: number): number | null {
  if (!Number.isFinite(daysAfterDue) || daysAfterDue < -3) return null;
  const d = Math.abs(daysAfterDue);
  if (d === 0) return 30;
  if (d <= 3) return 20;
  if (d <= 7) return 10;
  if (d <= 10) return 0;
  return null;
}

function dueOf(occurrence: MatchOccurrence): string {
  return occurrence.dueDate ?? occurrence.date;
}

/** Score of a pair from 0 to 100, or null when the pair cannot match. */
export function scoreMatch(occurrence: MatchOccurrence, booking: MatchBooking): number | null {
  if (!booking.amountCents) return null;
  if (booking.amountCents > 0 !== (occurrence.direction === 'income')) return null;
  const amount = amountPoints(occurrence, booking.amountCents);
  if (amount === null) return null;
  const date = datePoints(dayNumber(booking.date) - dayNumber(dueOf(occurrence)));
  if (date === null) return null;
  const names = namesOverlap(occurrence.title, booking) ? 20 : 0;
  return Math.min(100, amount + date + names);
}

export function reconciliationId(occurrenceId: string, transactionId?: string | null): string {
  return transactionId ? `rec:${occurrenceId}:${transactionId}` : `rec:${occurrenceId}`;
}

export interface ReconcileOptions {
  suggestOnly?: boolean;
  conservativePendingOnly?: boolean;
}

const SLICE_DAYS = 1826;

/** The account's occurrences in [from, to], fetched in slices the occurrence engine accepts. */
function accountOccurrences(view: Plan, from: string, to: string): Occurrence[] {
  const result: Occurrence[] = [];
  for (let start = from; start <= to; start = addDays(start, SLICE_DAYS)) {
    const sliceEnd = addDays(start, SLICE_DAYS - 1);
    result.push(...occurrencesBetween(view, start, sliceEnd < to ? sliceEnd : to));
  }
  return result;
}

interface Pair {
  occ: Occurrence;
  tx: BankTransaction;
  score: number;
  strong: boolean;
}

interface TitleFacts {
  tokens: string[];
  digitWords: string[];
  merchantKey: string | null;
}

interface BookingFacts {
  words: Set<string>;
  strongWords: Set<string>;
  strongText: string;
  merchantKey: string | null | undefined;
}

/** Scores every occurrence against the bookings dated from 3 days before to 10 days after it. */
function candidatePairs(occurrences: readonly Occurrence[], bookings: readonly BankTransaction[], rejected: Set<string>): Pair[] {
  const byDay = new Map<number, BankTransaction[]>();
  for (const tx of bookings) {
    const day = dayNumber(tx.date);
    if (!Number.isFinite(day)) continue;
    const list = byDay.get(day);
    if (list) list.push(tx);
    else byDay.set(day, [tx]);
  }
  const titles = new Map<string, TitleFacts>();
  const facts = new Map<string, BookingFacts>();
  const titleFacts = (title: string): TitleFacts => {
    let f = titles.get(title);
    if (!f) {
      const entry = matchMerchant(title);
      f = {
        tokens: nameTokens(title),
        digitWords: words(foldMatchText(title)).filter((w) => /^\d+$/.test(w)),
        merchantKey: entry && entry.kind === 'subscription' ? entry.key : null,
      };
      titles.set(title, f);
    }
    return f;
  };
  const bookingFacts = (tx: BankTransaction): BookingFacts => {
    let f = facts.get(tx.id);
    if (!f) {
      const strongText = strongBookingText(tx);
      f = { words: bookingWords(tx), strongWords: new Set(words(foldMatchText(strongText))), strongText, merchantKey: undefined };
      facts.set(tx.id, f);
    }
    return f;
  };
  // Same rule as isStrongNameMatch, on cached facts.
  const strongName = (title: TitleFacts, booking: BookingFacts): boolean => {
    if (title.digitWords.some((w) => !booking.strongWords.has(w))) return false;
    if (title.merchantKey !== null) {
      if (booking.merchantKey === undefined) booking.merchantKey = matchMerchant(booking.strongText)?.key ?? null;
      if (booking.merchantKey === title.merchantKey) return true;
    }
    return title.tokens.length > 0 && title.tokens.every((t) => booking.strongWords.has(t));
  };

  const pairs: Pair[] = [];
  for (const occ of occurrences) {
    const due = dayNumber(dueOf(occ));
    const title = titleFacts(occ.title);
    const transferLeg = occ.recordId.startsWith('xfer-');
    for (let day = due - 3; day <= due + 10; day++) {
      const list = byDay.get(day);
      if (!list) continue;
      const date = datePoints(day - due);
      if (date === null) continue;
      for (const tx of list) {
        if (!tx.amountCents || tx.amountCents > 0 !== (occ.direction === 'income')) continue;
        const amount = amountPoints(occ, tx.amountCents);
        if (amount === null || amount + date + 20 < matchScoreThreshold) continue;
        if (rejected.has(`${occ.id}|${tx.id}`)) continue;
        const booking = bookingFacts(tx);
        const names = title.tokens.some((t) => booking.words.has(t)) ? 20 : 0;
        const score = Math.min(100, amount + date + names);
        if (score < matchScoreThreshold) continue;
        const strong = transferLeg ? tx.kind === 'internal' : strongName(title, booking);
        pairs.push({ occ, tx, score, strong });
      }
    }
  }
  return pairs;
}

/**
 * New reconciliations for one account's bookings inside the window; the caller adds them to
 * the plan. Bookings of other accounts or another currency are never paired.
 */
export function reconcileAccount(
  plan: Plan,
  accountId: string,
  bookings: readonly BankTransaction[],
  window: { from: string; to: string },
  createdAt: string,
  options: ReconcileOptions = {},
): Reconciliation[] {
  if (!isValidDate(window.from) || !isValidDate(window.to) || window.to < window.from) return [];
  const existing = plan.reconciliations ?? [];
  const linked = new Set<string>();
  const openSuggestions = new Set<string>();
  const rejected = new Set<string>();
  for (const rec of existing) {
    if (rec.status !== 'rejected' && rec.transactionId) linked.add(rec.transactionId);
    if (rec.status === 'suggested') openSuggestions.add(rec.occurrenceId);
    if (rec.status === 'rejected' && rec.transactionId) rejected.add(`${rec.occurrenceId}|${rec.transactionId}`);
  }

  let view: Plan;
  try {
    view = accountView(plan, accountId);
  } catch {
    return [];
  }
  const currency = view.account.currency;
  const ofAccount = bookings.filter((tx) => (tx.accountId ?? plan.account.id) === accountId && (tx.currency ?? 'EUR') === currency);
  const candidates = ofAccount.filter((tx) => !linked.has(tx.id) && tx.kind !== 'refund');
  if (candidates.length === 0) return [];

  const settled = settledOccurrenceIds(view, accountId);
  const occurrences = accountOccurrences(view, addDays(window.from, -10), addDays(window.to, 10)).filter((o) => !settled.has(o.id));
  const pairs = candidatePairs(occurrences, candidates, rejected);

  const occById = new Map(occurrences.map((o) => [o.id, o]));
  const txById = new Map(ofAccount.map((t) => [t.id, t]));
  const rivalFloor = new Map<string, number>();
  for (const rec of existing) {
    if (rec.status !== 'suggested' || !rec.transactionId) continue;
    const occ = occById.get(rec.occurrenceId);
    const tx = txById.get(rec.transactionId);
    if (!occ || !tx || !isStrongMatch(occ, tx)) continue;
    const score = scoreMatch(occ, tx);
    if (score !== null && score > (rivalFloor.get(occ.id) ?? -1)) rivalFloor.set(occ.id, score);
  }

  pairs.sort(
    (a, b) =>
      Number(b.strong) - Number(a.strong) ||
      b.score - a.score ||
      (a.occ.id < b.occ.id ? -1 : a.occ.id > b.occ.id ? 1 : 0) ||
      (a.tx.id < b.tx.id ? -1 : a.tx.id > b.tx.id ? 1 : 0),
  );

  const strongByOcc = new Map<string, Pair[]>();
  const strongByTx = new Map<string, Pair[]>();
  for (const pair of pairs) {
    if (!pair.strong) continue;
    (strongByOcc.get(pair.occ.id) ?? strongByOcc.set(pair.occ.id, []).get(pair.occ.id)!).push(pair);
    (strongByTx.get(pair.tx.id) ?? strongByTx.set(pair.tx.id, []).get(pair.tx.id)!).push(pair);
  }

  const takenOcc = new Set<string>();
  const takenTx = new Set<string>();
  const result: Reconciliation[] = [];
  for (const pair of pairs) {
    if (takenOcc.has(pair.occ.id) || takenTx.has(pair.tx.id)) continue;
    takenOcc.add(pair.occ.id);
    takenTx.add(pair.tx.id);
    const { occ, tx, score, strong } = pair;
    const pendingAccepted = !options.conservativePendingOnly || tx.status !== 'pending' || Math.abs(tx.amountCents) >= occ.amountCents;
    let rival = rivalFloor.get(occ.id) ?? -1;
    for (const other of [...(strongByOcc.get(occ.id) ?? []), ...(strongByTx.get(tx.id) ?? [])]) {
      if (other !== pair && other.score > rival) rival = other.score;
    }
    const automatic = !options.suggestOnly && pendingAccepted && strong && score >= 80 && rival <= score - matchConfidenceMargin;
    if (!automatic && openSuggestions.has(occ.id)) continue;
    result.push({
      id: reconciliationId(occ.id, tx.id),
      occurrenceId: occ.id,
      recordId: occ.recordId,
      accountId,
      dueDate: dueOf(occ),
      transactionId: tx.id,
      status: automatic ? (tx.status === 'pending' ? 'pending' : 'matched') : 'suggested',
      method: 'auto',
      confidence: score,
      createdAt,
    });
  }
  return result;
}

function updateSuggestion(plan: Plan, id: string, change: (rec: Reconciliation) => Reconciliation): Plan {
  const list = plan.reconciliations ?? [];
  if (!list.some((r) => r.id === id && r.status === 'suggested')) return plan;
  return { ...plan, reconciliations: list.map((r) => (r.id === id && r.status === 'suggested' ? change(r) : r)) };
}

/** The user accepts a suggestion. */
export function confirmMatch(plan: Plan, reconciliationIdToConfirm: string): Plan {
  return updateSuggestion(plan, reconciliationIdToConfirm, (rec) => {
    const booking = (plan.transactions ?? []).find((t) => t.id === rec.transactionId);
    return { ...rec, status: booking?.status === 'pending' ? 'pending' : 'matched', method: 'user' };
  });
}

/** The user turns a suggestion down; the pair is never proposed again. */
export function rejectMatch(plan: Plan, reconciliationIdToReject: string): Plan {
  return updateSuggestion(plan, reconciliationIdToReject, (rec) => ({ ...rec, status: 'rejected', method: 'user' }));
}

/** The user marks an occurrence as done without a booking; earlier rejections stay. */
export function skipOccurrence(
  plan: Plan,
  occurrence: Pick<Occurrence, 'id' | 'recordId' | 'date'> & Partial<Pick<Occurrence, 'dueDate'>>,
  accountId: string,
  createdAt: string,
): Plan {
  const kept = (plan.reconciliations ?? []).filter((r) => r.occurrenceId !== occurrence.id || r.status === 'rejected');
  const skipped: Reconciliation = {
    id: reconciliationId(occurrence.id),
    occurrenceId: occurrence.id,
    recordId: occurrence.recordId,
    accountId,
    dueDate: occurrence.dueDate ?? occurrence.date,
    transactionId: null,
    status: 'skipped',
    method: 'user',
    confidence: 0,
    createdAt,
  };
  return { ...plan, reconciliations: [...kept, skipped] };
}
