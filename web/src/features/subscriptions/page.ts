// The subscriptions page's numbers: the coming billings of every subscription on its own account,
// the metrics of the main account, and the texts of items and detail sheets.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan, Subscription } from '@/lib/plan';
import { accountView, primaryAccountView, type Occurrence } from '@/lib/occurrences';
import { projectHorizon, projectThrough, subscriptionMonthlyEquivalent, type Projection } from '@/lib/balances';
import { findAccount } from '@/features/accounts';
import { longDate } from './format';
import { statusLabels } from './labels';

export interface SubscriptionWindow {
  /** The later of today and the account's balance date. */
  asOf: PlanDate;
  end: PlanDate;
}

export function subscriptionWindow(balanceDate: PlanDate, today: PlanDate): SubscriptionWindow {
  const asOf = today > balanceDate ? today : balanceDate;
  return { asOf, end: addDays(addMonths(asOf, 12), -1) };
}

/**
 * The view without payments, goals, transfers and loans: its subscription occurrences are those of
 * the whole plan, and its occurrence list holds nothing else to build.
 */
function billingsOnly(view: Plan): Plan {
  return { ...view, events: [], goals: [], transfers: [], loans: [] };
}

/** The twelve months from the as-of date of a single-account view, as the page reads it for billings. */
export function billingProjection(view: Plan, window: SubscriptionWindow): Projection {
  const plan = billingsOnly(view);
  return window.asOf === view.account.balanceAsOfDate ? projectHorizon(plan, 12) : projectThrough(plan, window.end);
}

const billingsFrom = (projection: Projection, asOf: PlanDate) => projection.occurrences.filter((o) => o.kind === 'subscription' && o.date >= asOf);

export interface AccountBillings {
  accountId: string;
  currency: string;
  window: SubscriptionWindow;
}

export interface SubscriptionPageData {
  main: SubscriptionWindow;
  /** The main account's billing projection (its days give the calendar's months). */
  projection: Projection;
  /** The main account's subscription occurrences from the as-of date on. */
  mainBillings: Occurrence[];
  /** Every subscription's occurrences on its own account, in date order. */
  billings: Map<string, Occurrence[]>;
  /** Each subscription's account, currency and window. */
  accounts: Map<string, AccountBillings>;
}

export function subscriptionPageData(plan: Plan, today: PlanDate): SubscriptionPageData {
  const main = subscriptionWindow(plan.account.balanceAsOfDate, today);
  const projection = billingProjection(primaryAccountView(plan), main);
  const mainBillings = billingsFrom(projection, main.asOf);
  const billings = new Map<string, Occurrence[]>();
  const add = (list: Occurrence[]) => {
    for (const o of list) {
      const entry = billings.get(o.recordId);
      if (entry) entry.push(o);
      else billings.set(o.recordId, [o]);
    }
  };
  add(mainBillings);
  const accounts = new Map<string, AccountBillings>();
  const mainInfo: AccountBillings = { accountId: plan.account.id, currency: plan.account.currency || 'EUR', window: main };
  for (const further of plan.accounts) {
    if (!plan.subscriptions.some((s) => s.accountId === further.id)) continue;
    const window = subscriptionWindow(further.balanceAsOfDate, today);
    const info: AccountBillings = { accountId: further.id, currency: further.currency || 'EUR', window };
    for (const s of plan.subscriptions) if (s.accountId === further.id) accounts.set(s.id, info);
    add(billingsFrom(billingProjection(accountView(plan, further.id), window), window.asOf));
  }
  for (const s of plan.subscriptions) if (!accounts.has(s.id)) accounts.set(s.id, mainInfo);
  for (const list of billings.values()) list.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return { main, projection, mainBillings, billings, accounts };
}

export interface SubscriptionMetrics {
  monthlyCents: number;
  threeMonthsCents: number;
  twelveMonthsCents: number;
}

export function subscriptionMetrics(plan: Plan, data: SubscriptionPageData): SubscriptionMetrics {
  const asOf = data.main.asOf;
  const threeMonths = addMonths(asOf, 3);
  return {
    monthlyCents: primaryAccountView(plan).subscriptions.reduce((sum, s) => sum + subscriptionMonthlyEquivalent(s, asOf), 0),
    threeMonthsCents: data.mainBillings.filter((o) => o.date < threeMonths).reduce((sum, o) => sum + o.amountCents, 0),
    twelveMonthsCents: data.mainBillings.reduce((sum, o) => sum + o.amountCents, 0),
  };
}

/** The first day of every month of the projection from the as-of date on. */
export function calendarMonths(projection: Projection, asOf: PlanDate): PlanDate[] {
  const months: PlanDate[] = [];
  for (const month of projection.months) {
    if (month.date < asOf) continue;
    months.push(`${month.date.slice(0, 7)}-01`);
  }
  if (months.length === 0) months.push(`${asOf.slice(0, 7)}-01`);
  return months;
}

const frequencyTexts: Record<Subscription['billingFrequency'], readonly [string, string]> = {
  weekly: ['wöchentlich', 'weekly'], monthly: ['monatlich', 'monthly'], quarterly: ['vierteljährlich', 'quarterly'], yearly: ['jährlich', 'yearly'],
};

export function statusLabel(subscription: Subscription): string {
  return statusLabels[subscription.status];
}

/** The lower-case billing rhythm. */
export function frequencyLabel(subscription: Subscription): string {
  return tr(...frequencyTexts[subscription.billingFrequency]);
}

/** "<plan name or category> · <status label>" */
export function subscriptionLine(subscription: Subscription): string {
  return `${subscription.planName || subscription.category} · ${statusLabel(subscription)}`;
}

export function subscriptionCurrency(plan: Plan, subscription: Subscription): string {
  return (findAccount(plan, subscription.accountId ?? plan.account.id) ?? plan.account).currency || 'EUR';
}

/** The warning of the item head about the first price step after the as-of date, or null. */
export function priceChangeWarning(subscription: Subscription, asOf: PlanDate): string | null {
  const phase = (subscription.pricePhases ?? []).find((p) => p.kind === 'recurring' && p.startDate > asOf);
  return phase ? tr(`Preisänderung ab ${longDate(phase.startDate)}`, `Price change from ${longDate(phase.startDate)}`) : null;
}

/** The phase lines of an item: kind, "am"/"ab" and "bis" dates, amount, and whether it lies ahead. */
export function phaseLines(subscription: Subscription, asOf: PlanDate, currency: string): { key: string; label: string; amount: string; ahead: boolean }[] {
  return (subscription.pricePhases ?? []).map((p, index) => {
    const kind = p.kind === 'once' ? tr('Einmalige Gebühr', 'One-time fee')
      : p.label === 'promotion' ? tr('Aktionspreis', 'Promotional price')
        : p.label === 'increase' ? tr('Preiserhöhung', 'Price increase') : tr('Abweichender Beitrag', 'Different fee');
    const when = p.kind === 'once' ? tr(`am ${longDate(p.startDate)}`, `on ${longDate(p.startDate)}`) : tr(`ab ${longDate(p.startDate)}`, `from ${longDate(p.startDate)}`);
    const until = p.endDate ? tr(` bis ${longDate(p.endDate)}`, ` until ${longDate(p.endDate)}`) : '';
    return { key: `${index}`, label: `${kind} ${when}${until}`, amount: formatAmount(p.amountCents, currency), ahead: p.startDate > asOf };
  });
}

/** The detail sheet's phase line: "Zusatzgebühr" or "Abweichender Beitrag", amount, from, until. */
export function detailPhaseLine(p: Subscription['pricePhases'][number], currency: string): string {
  const kind = p.kind === 'once' ? tr('Zusatzgebühr', 'Extra fee') : tr('Abweichender Beitrag', 'Different fee');
  const until = p.endDate ? tr(` bis ${longDate(p.endDate)}`, ` until ${longDate(p.endDate)}`) : '';
  return `${kind} · ${formatAmount(p.amountCents, currency)} ${tr('ab', 'from')} ${longDate(p.startDate)}${until}`;
}

export const dateOrUnknown = (date: PlanDate | null | undefined) => (date ? longDate(date) : tr('Unbekannt', 'Unknown'));
