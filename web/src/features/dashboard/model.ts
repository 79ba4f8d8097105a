// The dashboard's figures: the anchor day, the base projection, the balances ahead, the what-if
// change, the rows of the payment, goal and subscription widgets and the spending ring's slices.
import { addDays, addMonths, isValidDate, todayBerlin, type PlanDate } from '@/lib/dates';
import {
  projectHorizon, projectThrough, safeToSpend, subscriptionMonthlyEquivalent, type DayBalance, type Projection, type SafeToSpend,
} from '@/lib/balances';
import { KeptValues } from '@/lib/forecast/kept';
import { isInternalRecordId, type Occurrence } from '@/lib/occurrences';
import { createEvent, type Plan, type ScenarioChange } from '@/lib/plan';
import { currentLanguage, tr } from '@/lib/i18n';
import { tryParseAmount } from '@/features/future/templates';
import type { MonthSpending } from '@/features/budgets/spending';

/** The later of today (Berlin) and the main account's balance date. */
export function dashboardAnchor(plan: Plan, today: PlanDate = todayBerlin()): PlanDate {
  const asOf = plan.account.balanceAsOfDate;
  return asOf > today ? asOf : today;
}

/** The last day of the twelve months from the anchor. */
export function horizonEndOf(anchor: PlanDate): PlanDate {
  return addDays(addMonths(anchor, 12), -1);
}

/** The main account's projection over the twelve months from the anchor, optionally with changes. */
export function dashboardProjection(plan: Plan, anchor: PlanDate, changes: readonly ScenarioChange[] | null = null): Projection {
  return anchor === plan.account.balanceAsOfDate
    ? projectHorizon(plan, 12, changes)
    : projectThrough(plan, horizonEndOf(anchor), changes);
}

const keptBases = new KeptValues<Plan, { projection: Projection; safe: SafeToSpend } | null>();

/** The base projection and safe-to-spend at the anchor, kept per frozen plan; null when the totals overflow. */
export function dashboardBase(plan: Plan, anchor: PlanDate): { projection: Projection; safe: SafeToSpend } | null {
  return keptBases.get(plan, `${anchor}|${currentLanguage()}`, () => {
    try {
      const projection = dashboardProjection(plan, anchor);
      return { projection, safe: safeToSpend(plan, projection, anchor) };
    } catch {
      return null;
    }
  });
}

/** Index of the last day on or before `date` (days are in order), or -1. */
function lastIndexOnOrBefore(days: readonly DayBalance[], date: PlanDate): number {
  let lo = 0;
  let hi = days.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (days[mid].date <= date) { found = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return found;
}

/** Closing balance of that day; of the last day before it when missing; of the first day when none is before. */
export function closingOn(projection: Projection, date: PlanDate): number {
  const days = projection.days;
  if (days.length === 0) return 0;
  const i = lastIndexOnOrBefore(days, date);
  return days[i >= 0 ? i : 0].closingCents;
}

/** The main account's balance at the start of the anchor day. */
export function balanceAtAnchor(plan: Plan, projection: Projection, anchor: PlanDate): number {
  if (anchor === plan.account.balanceAsOfDate) return plan.account.openingBalanceCents;
  const days = projection.days;
  const i = lastIndexOnOrBefore(days, anchor);
  if (i >= 0 && days[i].date === anchor) return days[i].openingCents;
  return days.length ? days[days.length - 1].closingCents : plan.account.openingBalanceCents;
}

/** The projection days on or after the anchor (all days when none is). */
export function daysAhead(projection: Projection, anchor: PlanDate): readonly DayBalance[] {
  const days = projection.days;
  const i = days.findIndex((d) => d.date >= anchor);
  return i < 0 ? days : days.slice(i);
}

export interface BalanceOutlook { in30Days: number; in6Months: number; in12Months: number }

export function balanceOutlook(projection: Projection, anchor: PlanDate): BalanceOutlook {
  return {
    in30Days: closingOn(projection, addDays(anchor, 29)),
    in6Months: closingOn(projection, addDays(addMonths(anchor, 6), -1)),
    in12Months: closingOn(projection, horizonEndOf(anchor)),
  };
}

export interface KeyFigures { monthEndCents: number; lowestCents: number }

/**
 * At month end: the closing balance of the first day ahead whose next day lies in another month
 * than the anchor (the last day ahead when the projection ends first). Lowest: the minimum of the
 * anchor balance and every closing balance ahead.
 */
export function keyFigures(plan: Plan, projection: Projection, anchor: PlanDate): KeyFigures {
  const ahead = daysAhead(projection, anchor);
  const month = anchor.slice(0, 7);
  let monthEnd = ahead.length ? ahead[ahead.length - 1].closingCents : balanceAtAnchor(plan, projection, anchor);
  for (const day of ahead) {
    if (addDays(day.date, 1).slice(0, 7) !== month) { monthEnd = day.closingCents; break; }
  }
  let lowest = balanceAtAnchor(plan, projection, anchor);
  for (const day of ahead) if (day.closingCents < lowest) lowest = day.closingCents;
  return { monthEndCents: monthEnd, lowestCents: lowest };
}

/** The first `count` occurrences on or after the anchor that `keep` accepts, in projection order. */
function firstAhead(projection: Projection, anchor: PlanDate, count: number, keep: (o: Occurrence) => boolean): Occurrence[] {
  const out: Occurrence[] = [];
  for (const o of projection.occurrences) {
    if (o.date < anchor || !keep(o)) continue;
    out.push(o);
    if (out.length === count) break;
  }
  return out;
}

/** The next four planned expenses that are not transfer legs or loan flows. */
export function upcomingPayments(projection: Projection, anchor: PlanDate): Occurrence[] {
  return firstAhead(projection, anchor, 4, (o) => o.direction === 'expense' && !isInternalRecordId(o.recordId));
}

export function upcomingSubscriptionCharges(projection: Projection, anchor: PlanDate): Occurrence[] {
  return firstAhead(projection, anchor, 3, (o) => o.kind === 'subscription');
}

export type PaymentIcon = 'house' | 'wifi' | 'shield' | 'shopping-basket' | 'train-front' | 'music-2' | 'monitor-smartphone' | 'receipt-text';
export type PaymentTone = 'lilac' | 'blue' | 'sand' | 'sage';

const iconRules: ReadonlyArray<readonly [RegExp, PaymentIcon, PaymentTone]> = [
  [/miete|wohnung/, 'house', 'lilac'],
  [/internet|dsl|telekom/, 'wifi', 'blue'],
  [/versicher|haftpflicht/, 'shield', 'sand'],
  [/lebensmittel|einkauf|supermarkt/, 'shopping-basket', 'sage'],
  [/bahn|ticket|verkehr/, 'train-front', 'blue'],
  [/musik|spotify|stream/, 'music-2', 'sage'],
];

export function paymentIconFor(title: string, kind: Occurrence['kind']): { icon: PaymentIcon; tone: PaymentTone } {
  const lower = title.toLocaleLowerCase('de-DE');
  for (const [pattern, icon, tone] of iconRules) if (pattern.test(lower)) return { icon, tone };
  return kind === 'subscription' ? { icon: 'monitor-smartphone', tone: 'lilac' } : { icon: 'receipt-text', tone: 'sand' };
}

// ---- What-if ----

export type WhatIfKind = 'buy' | 'monthly' | 'income';
export interface WhatIfInput { kind: WhatIfKind; amountText: string; date: string }

export function whatIfAmount(input: WhatIfInput): number | null {
  const cents = tryParseAmount(input.amountText);
  return Number.isSafeInteger(cents) && cents > 0 ? cents : null;
}

export function whatIfValid(plan: Plan, input: WhatIfInput): boolean {
  return whatIfAmount(input) !== null && isValidDate(input.date) && input.date >= plan.account.balanceAsOfDate;
}

export function whatIfTitle(kind: WhatIfKind): string {
  if (kind === 'buy') return tr('Geplanter Kauf', 'Planned purchase');
  if (kind === 'monthly') return tr('Zusätzliche Ausgabe', 'Extra expense');
  return tr('Zusätzliches Einkommen', 'Extra income');
}

/** One new payment for a valid what-if, none otherwise; never throws. */
export function whatIfChanges(plan: Plan, input: WhatIfInput): ScenarioChange[] {
  if (!whatIfValid(plan, input)) return [];
  try {
    const event = createEvent({
      title: whatIfTitle(input.kind),
      amountCents: whatIfAmount(input)!,
      direction: input.kind === 'income' ? 'income' : 'expense',
      startDate: input.date,
      recurrenceType: input.kind === 'buy' ? 'once' : 'monthly',
      accountId: plan.account.id,
    });
    return [{ type: 'event', event }];
  } catch {
    return [];
  }
}

// ---- Goals and subscriptions ----

export type GoalStatus = 'reached' | 'on-track' | 'adjust';
export interface GoalRow { id: string; title: string; savedCents: number; targetCents: number; progress: number; status: GoalStatus }

export function goalRows(plan: Plan, projection: Projection): GoalRow[] {
  const forecasts = new Map(projection.goals.map((g) => [g.id, g]));
  return plan.goals
    .filter((g) => !g.accountId || g.accountId === plan.account.id)
    .slice(0, 4)
    .map((g) => {
      const progress = g.targetAmountCents > 0 ? Math.min(100, Math.floor((g.alreadySavedCents / g.targetAmountCents) * 100)) : 100;
      const status: GoalStatus = progress >= 100 ? 'reached' : forecasts.get(g.id)?.feasible ? 'on-track' : 'adjust';
      return { id: g.id, title: g.title, savedCents: g.alreadySavedCents, targetCents: g.targetAmountCents, progress, status };
    });
}

export function goalStatusLabel(status: GoalStatus): string {
  if (status === 'reached') return tr('erreicht', 'reached');
  return status === 'on-track' ? tr('erreichbar', 'on track') : tr('Anpassung nötig', 'needs adjusting');
}

/** The monthly equivalent of the main account's subscriptions at the anchor. */
export function subscriptionsMonthlyCents(plan: Plan, anchor: PlanDate): number {
  return plan.subscriptions
    .filter((s) => !s.accountId || s.accountId === plan.account.id)
    .reduce((sum, s) => sum + subscriptionMonthlyEquivalent(s, anchor), 0);
}

// ---- Spending ring ----

export interface RingSlice { key: string; label: string; cents: number; share: number; dash: string; offset: number }
export const ringRadius = 42;
export const ringCircumference = 2 * Math.PI * ringRadius;

/** The first five categories plus "Rest" for the sum of the others when it is above 0. */
export function ringSlices(month: MonthSpending): RingSlice[] {
  const top = month.categories.slice(0, 5).map((c) => ({ key: c.category, label: c.category, cents: c.cents }));
  const rest = month.categories.slice(5).reduce((sum, c) => sum + c.cents, 0);
  if (rest > 0) top.push({ key: '__rest', label: tr('Rest', 'Other'), cents: rest });
  const total = month.totalCents > 0 ? month.totalCents : top.reduce((s, c) => s + c.cents, 0);
  let before = 0;
  return top.map((slice) => {
    const share = total > 0 ? slice.cents / total : 0;
    const length = share * ringCircumference;
    const out = { ...slice, share, dash: `${Math.max(0, length - 1.2)} ${ringCircumference}`, offset: -before };
    before += length;
    return out;
  });
}

/** "YYYY-MM" of a plan date and of the month before it. */
export function monthOf(date: PlanDate): string {
  return date.slice(0, 7);
}

export function previousMonth(month: string): string {
  return addMonths(`${month}-01`, -1).slice(0, 7);
}
