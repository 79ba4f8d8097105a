// The monthly review: one calendar month of the main account, planned against booked.
// Actual values are never estimated: without booked transactions they stay null.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { labelTable, localeTag, tr } from '@/lib/i18n';
import type { BankTransaction, Plan } from '@/lib/plan';
import { isInternalRecordId, occurrencesBetween } from '@/lib/occurrences';

export type ReviewStatus = 'paid' | 'skipped' | 'pending' | 'no-evidence' | 'upcoming';
/** Also the order of the counts in the summary sentence. */
export const reviewStatusOrder: readonly ReviewStatus[] = ['paid', 'skipped', 'pending', 'no-evidence', 'upcoming'];

const statusTexts: Record<ReviewStatus, readonly [string, string]> = {
  paid: ['bezahlt', 'paid'],
  skipped: ['entfallen', 'skipped'],
  pending: ['vorgemerkt', 'pending'],
  'no-evidence': ['ohne Nachweis', 'no evidence'],
  upcoming: ['steht aus', 'upcoming'],
};

export const reviewStatusLabels: Readonly<Record<ReviewStatus, string>> = labelTable(statusTexts);

export interface ReviewItem {
  occurrenceId: string;
  title: string;
  dueDate: PlanDate;
  amountCents: number;
  status: ReviewStatus;
}

export interface UnplannedDebit {
  transactionId: string;
  date: PlanDate;
  counterparty: string;
  /** Positive. */
  amountCents: number;
}

export interface MonthlyReviewData {
  /** "YYYY-MM" */
  month: string;
  currency: string;
  startDate: PlanDate;
  endDate: PlanDate;
  plannedIncomeCents: number;
  plannedExpenseCents: number;
  actualIncomeCents: number | null;
  actualExpenseCents: number | null;
  bookedCount: number;
  items: ReviewItem[];
  unplanned: UnplannedDebit[];
  unplannedTotalCents: number;
}

export const shownUnplanned = 8;
const maxMonths = 12;

/** Today's month and the months of every booked transaction, newest first, at most 12. */
export function reviewMonths(plan: Plan, today: PlanDate): string[] {
  const months = new Set<string>([today.slice(0, 7)]);
  for (const tx of plan.transactions ?? []) if (tx.status !== 'pending' && typeof tx.date === 'string') months.add(tx.date.slice(0, 7));
  return [...months].sort().reverse().slice(0, maxMonths);
}

/** Long month name and year in the interface language, read from the 15th at noon UTC. */
const monthFormats = new Map<string, Intl.DateTimeFormat>();

export function reviewMonthLabel(month: string): string {
  const locale = localeTag();
  let format = monthFormats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric', timeZone: 'UTC' });
    monthFormats.set(locale, format);
  }
  return format.format(new Date(`${month}-15T12:00:00Z`));
}

/** Booked transactions of the main account in its currency that count for the month. */
function countedTransactions(plan: Plan, start: PlanDate, end: PlanDate): BankTransaction[] {
  const main = plan.account;
  return (plan.transactions ?? []).filter(
    (tx) =>
      (tx.accountId == null || tx.accountId === main.id) &&
      (tx.currency ?? 'EUR') === main.currency &&
      tx.status !== 'pending' &&
      tx.transfer !== true &&
      tx.kind !== 'internal' &&
      tx.date >= start &&
      tx.date <= end,
  );
}

export function monthlyReview(plan: Plan, month: string, today: PlanDate): MonthlyReviewData {
  const startDate = `${month}-01`;
  const endDate = addDays(addMonths(startDate, 1), -1);
  const main = plan.account;

  const statusOf = new Map<string, ReviewStatus>();
  for (const r of plan.reconciliations ?? []) {
    if (r.accountId !== main.id) continue;
    if (r.status === 'matched') statusOf.set(r.occurrenceId, 'paid');
    else if (r.status === 'skipped') statusOf.set(r.occurrenceId, 'skipped');
    else if (r.status === 'pending') statusOf.set(r.occurrenceId, 'pending');
  }

  let plannedIncomeCents = 0;
  let plannedExpenseCents = 0;
  const items: ReviewItem[] = [];
  for (const o of occurrencesBetween(plan, startDate, endDate)) {
    if (o.direction === 'transfer' || o.scenario || isInternalRecordId(o.recordId)) continue;
    if (o.direction === 'income') {
      plannedIncomeCents += o.amountCents;
      continue;
    }
    plannedExpenseCents += o.amountCents;
    items.push({
      occurrenceId: o.id,
      title: o.title,
      dueDate: o.date,
      amountCents: o.amountCents,
      status: statusOf.get(o.id) ?? (o.date > today ? 'upcoming' : 'no-evidence'),
    });
  }

  const counted = countedTransactions(plan, startDate, endDate);
  let income = 0;
  let expense = 0;
  for (const tx of counted) {
    if (tx.amountCents > 0) income += tx.amountCents;
    else expense -= tx.amountCents;
  }

  const explained = new Set<string>();
  for (const r of plan.reconciliations ?? []) {
    if ((r.status === 'matched' || r.status === 'pending') && r.transactionId) explained.add(r.transactionId);
  }
  const debits = counted
    .filter((tx) => tx.amountCents < 0 && !explained.has(tx.id) && tx.kind !== 'cash-withdrawal')
    .map((tx) => ({
      transactionId: tx.id,
      date: tx.date,
      counterparty: tx.counterparty || tx.purpose.slice(0, 60) || tr('Unbekannt', 'Unknown'),
      amountCents: -tx.amountCents,
    }))
    .sort((a, b) => b.amountCents - a.amountCents || (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));

  return {
    month,
    currency: main.currency,
    startDate,
    endDate,
    plannedIncomeCents,
    plannedExpenseCents,
    actualIncomeCents: counted.length ? income : null,
    actualExpenseCents: counted.length ? expense : null,
    bookedCount: counted.length,
    items,
    unplanned: debits.slice(0, shownUnplanned),
    unplannedTotalCents: debits.reduce((sum, d) => sum + d.amountCents, 0),
  };
}

export type DifferenceTone = 'positive' | 'negative' | null;

/** Actual minus planned, and whether that is good: more income or less spending. */
export function reviewDifference(planned: number, actual: number | null, kind: 'income' | 'expense'): { cents: number; tone: DifferenceTone } | null {
  if (actual === null) return null;
  const cents = actual - planned;
  if (cents === 0) return { cents, tone: null };
  const good = kind === 'income' ? cents > 0 : cents < 0;
  return { cents, tone: good ? 'positive' : 'negative' };
}

/** The note under the table. */
export function reviewNote(data: MonthlyReviewData): string {
  const month = reviewMonthLabel(data.month);
  if (data.bookedCount === 0) {
    return tr(
      `Für ${month} liegen noch keine gebuchten Umsätze vor. Importiere einen Kontoauszug oder verbinde deine Bank. Tatsächliche Werte werden nicht geschätzt.`,
      `There are no booked transactions for ${month} yet. Import a bank statement or connect your bank. Actual values are never estimated.`,
    );
  }
  const counts = reviewStatusOrder
    .map((status) => [status, data.items.filter((i) => i.status === status).length] as const)
    .filter(([, n]) => n > 0)
    .map(([status, n]) => `${n} ${reviewStatusLabels[status]}`);
  const list = counts.length ? counts.join(' · ') : tr('keine', 'none');
  return tr(`${data.bookedCount} gebuchte Umsätze. Geplante Ausgaben: ${list}.`, `${data.bookedCount} booked transactions. Planned spending: ${list}.`);
}

/** Bar width in percent of a category against the largest one; never below 2. */
export function categoryBarPercent(cents: number, largestCents: number): number {
  if (!(largestCents > 0)) return 2;
  return Math.max(2, Math.round((cents / largestCents) * 100));
}
