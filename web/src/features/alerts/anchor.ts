// The day the alerts count from and the projection they read, shared by the dashboard's notice
// panel and the shell's notification tick.
import { addDays, addMonths, todayBerlin, type PlanDate } from '@/lib/dates';
import { projectHorizon, projectThrough, type Projection } from '@/lib/balances';
import { KeptValues } from '@/lib/forecast/kept';
import { currentLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { buildBudgetAlerts } from '@/features/budgets';
import { buildForecastAlerts, type Alert } from './rules';

/** The later of today (Berlin) and the main account's balance date. */
export function alertAnchor(plan: Plan, today: PlanDate = todayBerlin()): PlanDate {
  const asOf = plan.account.balanceAsOfDate;
  return asOf > today ? asOf : today;
}

/** The base projection over the twelve months from the anchor. */
export function alertProjection(plan: Plan, anchor: PlanDate): Projection {
  return anchor === plan.account.balanceAsOfDate
    ? projectHorizon(plan, 12)
    : projectThrough(plan, addDays(addMonths(anchor, 12), -1));
}

/**
 * Everything the notification tick hands to the queue: the forecast alerts at the anchor, then
 * the budget notices of today's month. A plan whose totals leave the supported range has no
 * projection and so no forecast alerts.
 */
export function notificationAlerts(plan: Plan, now: number = Date.now()): Alert[] {
  const today = todayBerlin(now);
  const anchor = alertAnchor(plan, today);
  let forecast: Alert[];
  try {
    forecast = buildForecastAlerts(plan, alertProjection(plan, anchor), anchor, now);
  } catch {
    forecast = [];
  }
  return [...forecast, ...buildBudgetAlerts(plan, today)];
}

// The forecast alerts per frozen plan, projection, anchor, language and minute (the bank rules read
// the time), so that a render React throws away and the one it keeps build them once. The budget
// alerts read the stored budgets, which live outside the plan, and are built each time.
const keptAlerts = new KeptValues<Plan, { projection: Projection; alerts: Alert[] }>();

/** The notice panel's list: the forecast alerts followed by the budget alerts of the plan at the anchor. */
export function panelAlerts(plan: Plan, projection: Projection, anchor: PlanDate, now: number = Date.now()): Alert[] {
  const build = () => ({ projection, alerts: buildForecastAlerts(plan, projection, anchor, now) });
  let kept = keptAlerts.get(plan, `${anchor}|${currentLanguage()}|${Math.floor(now / 60_000)}`, build);
  if (kept.projection !== projection) kept = build();
  return [...kept.alerts, ...buildBudgetAlerts(plan, anchor)];
}
