// The what-if result: the plan's projection without and with the changes, the differences at
// three horizons, the lowest balance with the changes, and the texts the page shows about them.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan, ScenarioChange } from '@/lib/plan';
import { projectHorizon, projectThrough, type DayBalance, type Projection } from '@/lib/balances';

export type Horizon = 30 | 6 | 12;
export const horizons: readonly Horizon[] = [30, 6, 12];

export interface WhatIfResult {
  base: Projection;
  sim: Projection;
  deltas: { horizon: Horizon; delta: number }[];
  lowestCents: number;
  lowestDate: PlanDate;
}

/** Last day of a horizon counted from the start: 30 days, or N months. */
export function horizonEnd(from: PlanDate, horizon: Horizon): PlanDate {
  return horizon === 30 ? addDays(from, 29) : addDays(addMonths(from, horizon), -1);
}

/** Closing balance on the date: of that day, else of the last day before it, else of the first day. */
export function balanceOn(days: readonly DayBalance[], date: PlanDate): number {
  let found: DayBalance | null = null;
  for (const day of days) {
    if (day.date > date) break;
    found = day;
  }
  return (found ?? days[0])?.closingCents ?? 0;
}

/** The twelve months from the start: `projectHorizon` when they begin at the balance date, else `projectThrough`. */
export function projectFrom(plan: Plan, from: PlanDate, changes: readonly ScenarioChange[] | null): Projection {
  return from === plan.account.balanceAsOfDate ? projectHorizon(plan, 12, changes) : projectThrough(plan, horizonEnd(from, 12), changes);
}

export function computeWhatIf(plan: Plan, from: PlanDate, changes: readonly ScenarioChange[], base: Projection = projectFrom(plan, from, null)): WhatIfResult {
  const sim = changes.length > 0 ? projectFrom(plan, from, changes) : base;
  const deltas = horizons.map((horizon) => {
    const end = horizonEnd(from, horizon);
    return { horizon, delta: balanceOn(sim.days, end) - balanceOn(base.days, end) };
  });
  const shown = sim.days.some((d) => d.date >= from) ? sim.days.filter((d) => d.date >= from) : sim.days;
  let lowest = shown[0];
  for (const day of shown) if (day.closingCents < lowest.closingCents) lowest = day;
  return { base, sim, deltas, lowestCents: lowest?.closingCents ?? 0, lowestDate: lowest?.date ?? from };
}

/** The six-month sentence in parts, the amount apart so that the page can set it in bold. */
export function resultSentence(delta6: number, purchase: boolean, currency = 'EUR'): { lead: string; amount: string | null; tail: string } {
  if (delta6 === 0) {
    return {
      lead: tr('In sechs Monaten ergibt sich kein Unterschied zu deinem aktuellen Plan.', 'In six months there is no difference from your current plan.'),
      amount: null,
      tail: '',
    };
  }
  const lead = purchase ? tr('Mit diesem Kauf', 'With this purchase') : tr('Mit dieser Änderung', 'With this change');
  const amount = `${formatAmount(Math.abs(delta6), currency)} ${delta6 < 0 ? tr('weniger', 'less') : tr('mehr', 'more')}`;
  return {
    lead: `${lead} ${tr('hättest du in sechs Monaten voraussichtlich', 'you would likely have')}`,
    amount,
    tail: tr('.', ' in six months.'),
  };
}

/** Feasible and total goals of a projection. */
export function goalCounts(projection: Projection): { feasible: number; total: number } {
  return { feasible: projection.goals.filter((g) => g.feasible).length, total: projection.goals.length };
}

/** Goals whose feasibility differs between the scenario and the plan, with the line the page shows. */
export function goalChanges(plan: Plan, base: Projection, sim: Projection, changes: readonly ScenarioChange[]): { id: string; text: string }[] {
  const before = new Map(base.goals.map((g) => [g.id, g.feasible]));
  const titles = new Map(plan.goals.map((g) => [g.id, g.title]));
  for (const change of changes) if (change.type === 'goal') titles.set(change.goal.id, change.goal.title);
  return sim.goals
    .filter((g) => before.has(g.id) && before.get(g.id) !== g.feasible)
    .map((g) => ({
      id: g.id,
      text: `${titles.get(g.id) || tr('Sparziel', 'Savings goal')}: ${g.feasible
        ? tr('im Szenario erreichbar', 'reachable in the scenario')
        : tr('im Szenario voraussichtlich gefährdet', 'likely at risk in the scenario')}.`,
    }));
}
