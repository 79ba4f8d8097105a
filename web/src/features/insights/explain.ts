// Step-by-step explanations of the forecast's numbers: a day's balance, safe-to-spend, the
// effect of the buffer, a goal's date, a scenario's difference and subscriptions' monthly value.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { localeTag, tr } from '@/lib/i18n';
import type { Goal, Plan, Subscription } from '@/lib/plan';
import { isInternalRecordId, primaryAccountView, subscriptionPriceOn, type Occurrence } from '@/lib/occurrences';
import {
  goalEarmark, projectHorizon, projectThrough, safeToSpend, subscriptionMonthlyEquivalent, type Projection, type SafeToSpend,
} from '@/lib/balances';
import { feeTitle, groupOccurrences, signedAmount, type ContributionGroup } from './groups';

export interface BalanceBreakdown {
  date: PlanDate;
  openingCents: number;
  asOf: PlanDate;
  contributions: ContributionGroup[];
  incomeCents: number;
  outflowCents: number;
  closingCents: number;
  exact: boolean;
}

/** How a day's closing balance comes about; null when the date is not a day of the projection. */
export function balanceBreakdown(plan: Plan, date: PlanDate, projection: Projection = projectHorizon(plan, 12)): BalanceBreakdown | null {
  const view = primaryAccountView(plan);
  const day = projection.days.find((d) => d.date === date);
  if (!day) return null;
  const contributions = groupOccurrences(projection.occurrences.filter((o) => o.date <= date));
  const opening = view.account.openingBalanceCents;
  let income = 0;
  let outflow = 0;
  for (const group of contributions) {
    if (group.totalCents > 0) income += group.totalCents;
    else outflow += group.totalCents;
  }
  return {
    date,
    openingCents: opening,
    asOf: view.account.balanceAsOfDate,
    contributions,
    incomeCents: income,
    outflowCents: outflow,
    closingCents: day.closingCents,
    exact: opening + income + outflow === day.closingCents,
  };
}

export interface GoalReservation {
  goalId: string;
  title: string;
  savedCents: number;
  installmentCents: number;
}

export interface SafeToSpendBreakdown extends SafeToSpend {
  contributions: ContributionGroup[];
  reservations: GoalReservation[];
  ignoredIncomeCents: number;
  exact: boolean;
}

function coveringProjection(view: Plan, projection: Projection | null | undefined, windowEnd: PlanDate): Projection {
  const balanceDate = view.account.balanceAsOfDate;
  const days = projection?.days;
  if (projection && days && days.length > 0 && days[0].date <= balanceDate && days[days.length - 1].date >= windowEnd) return projection;
  return projectThrough(view, windowEnd);
}

/** What safe-to-spend is made of: outgoing payments up to the lowest day, goal reservations, reserve. */
export function safeToSpendBreakdown(plan: Plan, projection?: Projection | null, from?: PlanDate | null): SafeToSpendBreakdown {
  const view = primaryAccountView(plan);
  const balanceDate = view.account.balanceAsOfDate;
  const start = from && from > balanceDate ? from : balanceDate;
  const windowEnd = addDays(addMonths(start, 12), -1);
  const p = coveringProjection(view, projection, windowEnd);
  const result = safeToSpend(view, p, start);
  const contributions = groupOccurrences(
    p.occurrences.filter((o) => o.direction !== 'income' && o.date >= start && o.date <= result.lowestDate),
  );
  let ignoredIncome = 0;
  for (const o of p.occurrences) {
    if (o.direction === 'income' && o.date >= start && o.date <= result.endDate) ignoredIncome += o.amountCents;
  }
  const reservations: GoalReservation[] = [];
  for (const goal of view.goals) {
    const earmark = goalEarmark(goal, balanceDate, result.lowestDate);
    if (earmark.savedCents + earmark.installmentCents > 0) {
      reservations.push({ goalId: goal.id, title: goal.title, savedCents: earmark.savedCents, installmentCents: earmark.installmentCents });
    }
  }
  const totals = contributions.reduce((sum, group) => sum + group.totalCents, 0);
  const reserved = reservations.reduce((sum, r) => sum + r.savedCents + r.installmentCents, 0);
  return {
    ...result,
    contributions,
    reservations,
    ignoredIncomeCents: ignoredIncome,
    exact: result.openingCents + totals - reserved - result.irregularReservedCents === result.lowestCents,
  };
}

export interface CategorySplit {
  incomeCents: number;
  expenseCents: number;
  subscriptionCents: number;
  transferCents: number;
  internalCents: number;
  assumptions: string[];
}

/** The group totals by kind of flow (signed), with the assumptions behind them. */
export function categorySplit(breakdown: { contributions: readonly ContributionGroup[] }): CategorySplit {
  const split = { incomeCents: 0, expenseCents: 0, subscriptionCents: 0, transferCents: 0, internalCents: 0 };
  let estimated = 0;
  for (const group of breakdown.contributions) {
    const internal = isInternalRecordId(group.recordId);
    if (group.estimated) estimated++;
    if (group.direction === 'income' && !internal) split.incomeCents += group.totalCents;
    if (group.direction === 'expense' && group.kind !== 'subscription' && !internal) split.expenseCents += group.totalCents;
    if (group.kind === 'subscription') split.subscriptionCents += group.totalCents;
    if (group.direction === 'transfer') split.transferCents += group.totalCents;
    if (internal) split.internalCents += group.totalCents;
  }
  const estimateText =
    estimated === 0
      ? tr('Alle Beträge sind fest geplant (keine Schätzungen).', 'All amounts are fixed (no estimates).')
      : estimated === 1
        ? tr(`${estimated} Position ist geschätzt und können abweichen.`, `${estimated} item is estimated and may differ.`)
        : tr(`${estimated} Positionen sind geschätzt und können abweichen.`, `${estimated} items are estimated and may differ.`);
  return {
    ...split,
    assumptions: [
      tr(
        'Startpunkt ist dein erfasster Kontostand; nur geplante Zahlungen ab diesem Tag zählen.',
        'The starting point is your entered balance; only planned payments from this day count.',
      ),
      estimateText,
      tr(
        'Sparziele ohne Übertrag verändern den Kontostand nicht – sie werden nur bei „Frei verfügbar“ zurückgehalten.',
        'Savings goals without a transfer do not change the balance – they are only held back from safe-to-spend.',
      ),
    ],
  };
}

export interface BufferSensitivityRow {
  bufferCents: number;
  current: boolean;
  amountCents: number | null;
}

const sensitivityBuffers = [0, 10_000, 25_000, 50_000, 100_000];

/** The plan with the buffer that safe-to-spend reads replaced, whether it is the plan's or the primary account's own. */
function withBuffer(plan: Plan, bufferCents: number): Plan {
  const account = plan.account.bufferCents === null || plan.account.bufferCents === undefined ? plan.account : { ...plan.account, bufferCents };
  return { ...plan, bufferCents, account };
}

/** Safe-to-spend for a few buffers besides the one in force (the plan's, or the primary account's own). */
export function bufferSensitivity(plan: Plan, projection?: Projection | null, from?: PlanDate | null): BufferSensitivityRow[] {
  const own = primaryAccountView(plan).bufferCents;
  const values = [...new Set([...sensitivityBuffers, own])].sort((a, b) => a - b);
  return values.map((bufferCents) => ({
    bufferCents,
    current: bufferCents === own,
    amountCents: safeToSpend(withBuffer(plan, bufferCents), projection, from).amountCents,
  }));
}

export interface GoalDateEstimate {
  remainingCents: number;
  rateCents: number;
  installments: number | null;
  firstInstallment: PlanDate | null;
  completion: PlanDate | null;
  beforeTarget: boolean;
  cashAvailable: boolean | null;
}

/** How a goal's completion date is estimated from its monthly saving. */
export function goalDateEstimate(goal: Goal, from: PlanDate, projection?: Pick<Projection, 'goals'> | null): GoalDateEstimate {
  const remaining = Math.max(0, goal.targetAmountCents - goal.alreadySavedCents);
  const rate = goal.monthlyContributionCents;
  const installments = remaining === 0 ? 0 : rate > 0 ? Math.ceil(remaining / rate) : null;
  const completion = installments === null ? null : remaining === 0 ? from : addMonths(from, installments);
  return {
    remainingCents: remaining,
    rateCents: rate,
    installments,
    firstInstallment: installments !== null && installments > 0 ? addMonths(from, 1) : null,
    completion,
    beforeTarget: completion !== null && completion <= goal.targetDate,
    cashAvailable: projection?.goals.find((forecast) => forecast.id === goal.id)?.cashAvailable ?? null,
  };
}

export interface ScenarioChangeLine {
  date: PlanDate;
  title: string;
  beforeCents: number | null;
  afterCents: number | null;
  deltaCents: number;
  estimated: boolean;
}

export interface ScenarioSide {
  endCents: number;
  lowestCents: number;
  lowestDate: PlanDate;
  firstNegative: PlanDate | null;
  firstBelowBuffer: PlanDate | null;
}

export interface ScenarioComparison {
  changes: ScenarioChangeLine[];
  netCents: number;
  exact: boolean;
  base: ScenarioSide;
  sim: ScenarioSide;
  endDate: PlanDate;
  estimatedChanges: number;
}

function side(projection: Projection, bufferCents: number): ScenarioSide {
  const days = projection.days;
  return {
    endCents: days.length ? days[days.length - 1].closingCents : 0,
    lowestCents: projection.lowestCents,
    lowestDate: projection.lowestDate,
    firstNegative: days.find((d) => d.closingCents < 0)?.date ?? null,
    firstBelowBuffer: days.find((d) => d.closingCents < bufferCents)?.date ?? null,
  };
}

/** Where the difference between a scenario's projection and the plan's comes from. */
export function scenarioDiff(plan: Plan, base: Projection, sim: Projection): ScenarioComparison {
  const index = (projection: Projection) => {
    const map = new Map<string, Occurrence>();
    for (const o of projection.occurrences) map.set(o.id + '|' + o.direction, o);
    return map;
  };
  const before = index(base);
  const after = index(sim);
  const keys = [...before.keys(), ...[...after.keys()].filter((key) => !before.has(key))];
  const changes: ScenarioChangeLine[] = [];
  for (const key of keys) {
    const b = before.get(key);
    const a = after.get(key);
    const beforeCents = b ? signedAmount(b) : null;
    const afterCents = a ? signedAmount(a) : null;
    if (beforeCents === afterCents) continue;
    const shown = (a ?? b)!;
    changes.push({
      date: shown.date,
      title: feeTitle(shown),
      beforeCents,
      afterCents,
      deltaCents: (afterCents ?? 0) - (beforeCents ?? 0),
      estimated: Boolean(a?.estimated || b?.estimated),
    });
  }
  const collator = new Intl.Collator(localeTag());
  changes.sort((x, y) => (x.date < y.date ? -1 : x.date > y.date ? 1 : collator.compare(x.title, y.title)));
  // The buffer in force: the plan's, or the primary account's own when it has further accounts.
  const buffer = primaryAccountView(plan).bufferCents;
  const baseSide = side(base, buffer);
  const simSide = side(sim, buffer);
  const net = simSide.endCents - baseSide.endCents;
  return {
    changes,
    netCents: net,
    exact: changes.reduce((sum, c) => sum + c.deltaCents, 0) === net,
    base: baseSide,
    sim: simSide,
    endDate: sim.days.length ? sim.days[sim.days.length - 1].date : base.days[base.days.length - 1]?.date ?? plan.account.balanceAsOfDate,
    estimatedChanges: changes.filter((c) => c.estimated).length,
  };
}

export interface SubscriptionEquivalentRow {
  id: string;
  name: string;
  priceCents: number;
  frequency: Subscription['billingFrequency'];
  monthlyCents: number;
  rule: string;
}

const factorTexts: Record<Subscription['billingFrequency'], string> = {
  weekly: '× 52 ÷ 12',
  monthly: '× 1',
  quarterly: '÷ 3',
  yearly: '÷ 12',
};

/** Every subscription of the primary account converted to one month, with the rule used. */
export function subscriptionEquivalents(plan: Plan, asOf: PlanDate): { rows: SubscriptionEquivalentRow[]; totalCents: number; asOf: PlanDate } {
  const view = primaryAccountView(plan);
  const balanceDate = view.account.balanceAsOfDate;
  const date = asOf > balanceDate ? asOf : balanceDate;
  const rows = view.subscriptions.map((sub): SubscriptionEquivalentRow => {
    const price = subscriptionPriceOn(sub, date);
    let rule: string;
    if (sub.status === 'paused') rule = tr('Pausiert – zählt nicht', 'Paused – does not count');
    else if (sub.contractStartDate && date < sub.contractStartDate) rule = tr('Beginnt später – zählt noch nicht', 'Starts later – does not count yet');
    else if (sub.cancellationEffectiveDate && date >= sub.cancellationEffectiveDate) rule = tr('Gekündigt – zählt nicht mehr', 'Cancelled – no longer counts');
    else rule = factorTexts[sub.billingFrequency] + (price !== sub.amountCents ? ' (aktueller Preis laut Preisphase)' : '');
    return {
      id: sub.id,
      name: sub.serviceName,
      priceCents: price,
      frequency: sub.billingFrequency,
      monthlyCents: subscriptionMonthlyEquivalent(sub, date),
      rule,
    };
  });
  return { rows, totalCents: rows.reduce((sum, row) => sum + row.monthlyCents, 0), asOf: date };
}
