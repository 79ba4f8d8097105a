// The payments page's numbers: the twelve-month window of the main account, the occurrences of one
// month of it, the month's sums, and the texts of occurrences and saved payments.
import { addDays, addMonths, isValidDate, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan, PlanEvent, Subscription } from '@/lib/plan';
import { isInternalRecordId, projectedOccurrencesBetween, type Occurrence } from '@/lib/occurrences';
import { formatShortDate, recurrenceLabels } from '@/components/ui/kit';
import { findAccount } from '@/features/accounts';

/**
 * The twelve months the page shows. Its projection runs from the balance date through `end`
 * (`projectHorizon` over 12 months when the start is the balance date, else `projectThrough`).
 */
export interface PaymentWindow {
  balanceDate: PlanDate;
  /** The later of today and the balance date. */
  start: PlanDate;
  /** The day before the date twelve months after the start: the projection's last day. */
  end: PlanDate;
}

export function paymentWindow(plan: Plan, today: PlanDate): PaymentWindow {
  const balanceDate = plan.account.balanceAsOfDate;
  const start = today > balanceDate ? today : balanceDate;
  return { balanceDate, start, end: addDays(addMonths(start, 12), -1) };
}

/** First day of the month of a date. */
export function monthOf(date: PlanDate): PlanDate {
  return `${date.slice(0, 7)}-01`;
}

/** The occurrences the projection holds in the month, up to the projection's last day. */
export function monthOccurrences(plan: Plan, month: PlanDate, lastDay: PlanDate): Occurrence[] {
  const monthEnd = addDays(addMonths(month, 1), -1);
  return projectedOccurrencesBetween(plan, month, monthEnd < lastDay ? monthEnd : lastDay);
}

export interface MonthSums {
  incomeCents: number;
  expenseCents: number;
  savingsCents: number;
}

/** Planned income, spending and goal savings of the month; transfers and loans count in none. */
export function monthSums(occurrences: readonly Occurrence[]): MonthSums {
  const sums: MonthSums = { incomeCents: 0, expenseCents: 0, savingsCents: 0 };
  for (const o of occurrences) {
    if (isInternalRecordId(o.recordId)) continue;
    if (o.direction === 'income') sums.incomeCents += o.amountCents;
    else if (o.direction === 'expense') sums.expenseCents += o.amountCents;
    else sums.savingsCents += o.amountCents;
  }
  return sums;
}

/** Active subscriptions whose cancellation deadline lies in the month. */
export function deadlinesIn(plan: Plan, month: PlanDate): Subscription[] {
  const prefix = month.slice(0, 7);
  return plan.subscriptions.filter((s) => s.status === 'active' && !!s.cancellationDeadline && s.cancellationDeadline.startsWith(prefix));
}

/** Active subscriptions whose cancellation deadline is the day. */
export function deadlinesOn(plan: Plan, date: PlanDate): Subscription[] {
  return plan.subscriptions.filter((s) => s.status === 'active' && s.cancellationDeadline === date);
}

export type RowTone = 'in' | 'transfer' | 'out';

export function occurrenceTone(o: Occurrence): RowTone {
  return o.direction === 'income' ? 'in' : o.direction === 'transfer' ? 'transfer' : 'out';
}

/** "+" for income, "−" (U+2212) otherwise, then the amount. */
export function signedAmount(o: Occurrence, currency = 'EUR'): string {
  return `${o.direction === 'income' ? '+' : '\u2212'}${formatAmount(o.amountCents, currency)}`;
}

/** The line under an occurrence's title. */
export function occurrenceSubtitle(o: Occurrence): string {
  const what = o.kind === 'subscription' ? tr('Abonnement', 'Subscription') : o.kind === 'goal' ? tr('Sparrate', 'Savings') : o.category;
  return `${formatShortDate(o.date)} · ${what}${o.estimated ? tr(' · geschätzt', ' · estimated') : ''}`;
}

/** The repeat label of an occurrence's record; "Unbekannt" when it no longer exists. */
export function repeatLabel(plan: Plan, o: Occurrence): string {
  const unknown = tr('Unbekannt', 'Unknown');
  if (o.kind === 'goal') return plan.goals.some((g) => g.id === o.recordId) ? tr('Monatlich', 'Monthly') : unknown;
  if (o.kind === 'subscription') {
    const subscription = plan.subscriptions.find((s) => s.id === o.recordId);
    return subscription ? recurrenceLabels[subscription.billingFrequency] : unknown;
  }
  const event = plan.events.find((e) => e.id === o.recordId);
  return event ? recurrenceLabels[event.recurrenceType] : unknown;
}

/** The currency of a payment's account (the main account without an account id). */
export function eventCurrency(plan: Plan, event: Pick<PlanEvent, 'accountId'>): string {
  return (findAccount(plan, event.accountId || plan.account.id) ?? plan.account).currency || 'EUR';
}

export interface SavedPaymentLine {
  id: string;
  title: string;
  category: string;
  detail: string;
  amount: string;
}

/** Every saved payment in stored order, with its amount in its account's currency. */
export function savedPaymentLines(plan: Plan): SavedPaymentLine[] {
  return plan.events.map((e) => ({
    id: e.id,
    title: e.title,
    category: e.category,
    detail: `${recurrenceLabels[e.recurrenceType]} · ${tr('ab', 'from')} ${formatShortDate(e.startDate)}`,
    amount: formatAmount(e.amountCents, eventCurrency(plan, e)),
  }));
}

/** A `date` query parameter names a day to open when it lies between the balance date and the window's end. */
export function openableDate(value: string | null, window: PaymentWindow): PlanDate | null {
  if (!value || !isValidDate(value)) return null;
  return value >= window.balanceDate && value <= window.end ? value : null;
}
