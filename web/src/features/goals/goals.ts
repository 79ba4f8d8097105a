// The goals page's numbers: progress and forecast of each goal on its own account, the metrics of
// the main account's goals, and the subscriptions whose cancellation would bring a goal closer.
import { ZodError } from 'zod';
import { addMonths, isValidDate, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { parseAmount } from '@/lib/money';
import { createGoal, nowTimestamp, type Account, type Goal, type Plan, type Subscription } from '@/lib/plan';
import { accountView } from '@/lib/occurrences';
import { goalSavedOnAccount, projectHorizon, subscriptionMonthlyEquivalent, type GoalForecast } from '@/lib/balances';
import { deflateAmount, formatBasisPoints } from '@/lib/rates';
import { findAccount } from '@/features/accounts';
import { earliestEnd, longDate, projectGoalReachDate, type GoalReachDate } from '@/features/subscriptions';

export interface GoalView {
  goal: Goal;
  account: Account;
  currency: string;
  progress: number;
  complete: boolean;
  forecast: GoalForecast | null;
}

/** Amount text in the account's currency (German format for every currency). */
export function goalMoney(cents: number, currency: string): string {
  return formatAmount(cents, currency);
}

export function goalProgress(goal: Pick<Goal, 'alreadySavedCents' | 'targetAmountCents'>): number {
  if (!(goal.targetAmountCents > 0)) return 100;
  return Math.min(100, Math.floor((goal.alreadySavedCents / goal.targetAmountCents) * 100));
}

const goalAccountId = (plan: Plan, goal: Goal) => goal.accountId ?? plan.account.id;

/** Every goal in stored order with its account and its forecast from that account's twelve-month projection. */
export function goalViews(plan: Plan): GoalView[] {
  const forecasts = new Map<string, Map<string, GoalForecast>>();
  const forecastsOf = (accountId: string) => {
    let byGoal = forecasts.get(accountId);
    if (!byGoal) {
      const projection = accountId === plan.account.id ? projectHorizon(plan, 12) : projectHorizon(accountView(plan, accountId), 12);
      byGoal = new Map(projection.goals.map((f) => [f.id, f]));
      forecasts.set(accountId, byGoal);
    }
    return byGoal;
  };
  return plan.goals.map((goal) => {
    const accountId = goalAccountId(plan, goal);
    const account = findAccount(plan, accountId) ?? plan.account;
    return {
      goal,
      account,
      currency: account.currency || 'EUR',
      progress: goalProgress(goal),
      complete: goal.alreadySavedCents >= goal.targetAmountCents,
      forecast: forecastsOf(account.id).get(goal.id) ?? null,
    };
  });
}

export interface GoalMetrics {
  savedCents: number;
  targetCents: number;
  monthlyCents: number;
}

/** Sums over the main account's goals; the monthly saving only of goals not yet complete. */
export function goalMetrics(plan: Plan): GoalMetrics {
  const metrics: GoalMetrics = { savedCents: 0, targetCents: 0, monthlyCents: 0 };
  for (const goal of plan.goals) {
    if (goalAccountId(plan, goal) !== plan.account.id) continue;
    metrics.savedCents += goal.alreadySavedCents;
    metrics.targetCents += goal.targetAmountCents;
    if (goal.alreadySavedCents < goal.targetAmountCents) metrics.monthlyCents += goal.monthlyContributionCents;
  }
  return metrics;
}

/** "Goal in today's money" for a target date after today and an inflation rate other than 0; else null. */
export function todaysMoney(plan: Plan, goal: Goal, today: PlanDate): { cents: number; rate: string } | null {
  const bp = plan.inflationBasisPoints ?? 0;
  if (bp === 0 || !(goal.targetDate > today)) return null;
  return { cents: deflateAmount(goal.targetAmountCents, today, goal.targetDate, bp), rate: formatBasisPoints(bp) };
}

/** Where the saved money is, as the card says it. */
export function savedLocationText(goal: Goal): string {
  if (goal.savedLocation === 'this-account') return tr('Auf diesem Konto – bei „Frei verfügbar“ zurückgehalten', 'On this account – held back from safe-to-spend');
  if (goal.savedLocation === 'elsewhere') return tr('Auf einem anderen Konto', 'On another account');
  return goalSavedOnAccount(goal)
    ? tr('Nicht angegeben – vorsichtshalber zurückgehalten', 'Not stated – held back to be safe')
    : tr('Nicht angegeben – auf dem Sparkonto angenommen', 'Not stated – assumed on the savings account');
}

/** When the goal is reached with its monthly saving, counted from its account's balance date. */
export function expectedReach(view: GoalView): GoalReachDate {
  return projectGoalReachDate(view.goal, view.account.balanceAsOfDate);
}

export interface BoosterCandidate {
  subscription: Subscription;
  effectiveDate: PlanDate;
  basis: string[];
  /** Monthly equivalent at the effective date. */
  extraCents: number;
}

/** Subscriptions of the goal's account that can end and still cost something at that end. */
export function boosterCandidates(plan: Plan, goal: Goal): BoosterCandidate[] {
  const accountId = goalAccountId(plan, goal);
  const account = findAccount(plan, accountId) ?? plan.account;
  const asOf = account.balanceAsOfDate;
  const result: BoosterCandidate[] = [];
  for (const subscription of plan.subscriptions) {
    if ((subscription.accountId ?? plan.account.id) !== account.id) continue;
    const end = earliestEnd(subscription, asOf);
    if (end.status !== 'active' || !end.effectiveDate) continue;
    const extraCents = subscriptionMonthlyEquivalent(subscription, end.effectiveDate);
    if (extraCents > 0) result.push({ subscription, effectiveDate: end.effectiveDate, basis: end.basis, extraCents });
  }
  return result;
}

export interface BoosterOutcome {
  before: GoalReachDate;
  after: GoalReachDate;
  monthsEarlier: number | null;
  /** The whole sentence after "Earliest end of …, if you put aside …, ". */
  text: string;
}

/** What cancelling the candidate does for the goal. */
export function boosterOutcome(plan: Plan, goal: Goal, candidate: BoosterCandidate, currency = 'EUR'): BoosterOutcome {
  const account = findAccount(plan, goalAccountId(plan, goal)) ?? plan.account;
  const asOf = account.balanceAsOfDate;
  const before = projectGoalReachDate(goal, asOf);
  const after = projectGoalReachDate(goal, asOf, { monthlyCents: candidate.extraCents, from: candidate.effectiveDate });
  const monthsEarlier = before.date && after.date ? before.installments - after.installments : null;
  const lead = tr(
    `Frühestes Ende von ${candidate.subscription.serviceName}: ${longDate(candidate.effectiveDate)}. Legst du ab dann ${formatAmount(candidate.extraCents, currency)} im Monat zusätzlich zurück, `,
    `Earliest end of ${candidate.subscription.serviceName}: ${longDate(candidate.effectiveDate)}. If you put aside an extra ${formatAmount(candidate.extraCents, currency)} a month from then, `,
  );
  let tail: string;
  if (after.date && monthsEarlier !== null && monthsEarlier > 0) {
    tail = tr(
      `erreichst du das Ziel voraussichtlich am ${longDate(after.date)} – ${monthsEarlier} ${monthsEarlier === 1 ? 'Monat' : 'Monate'} früher.`,
      `you will likely reach the goal on ${longDate(after.date)} – ${monthsEarlier} ${monthsEarlier === 1 ? 'month' : 'months'} earlier.`,
    );
  } else if (after.date && before.date) {
    tail = tr(
      `bleibt der voraussichtliche Termin ${longDate(after.date)}; der Betrag reicht nicht für eine Rate weniger.`,
      `the expected date stays ${longDate(after.date)}; the amount is not enough for one instalment less.`,
    );
  } else if (after.date) {
    tail = tr(`erreichst du das Ziel voraussichtlich am ${longDate(after.date)}.`, `you will likely reach the goal on ${longDate(after.date)}.`);
  } else {
    tail = tr('reicht es bis zum Ende der Berechnung nicht.', 'it is not enough by the end of the calculation.');
  }
  return { before, after, monthsEarlier, text: lead + tail };
}

// ---------------------------------------------------------------------------------------------
// The editor

export const maxGoalTitleLength = 120;

export type GoalField = 'title' | 'target' | 'saved' | 'date' | 'monthly';

export interface GoalForm {
  title: string;
  target: string;
  saved: string;
  savedLocation: '' | 'this-account' | 'elsewhere';
  targetDate: string;
  monthly: string;
  priority: Goal['priority'];
  transferEnabled: boolean;
}

export type GoalBuild = { ok: true; goal: Goal } | { ok: false; field: GoalField | null; message: string };

export const goalMessages = {
  required: () => tr('Bitte gib ein Sparziel und einen positiven Zielbetrag ein.', 'Please enter a goal and a positive target amount.'),
  titleLength: () => tr(`Die Bezeichnung darf höchstens ${maxGoalTitleLength} Zeichen lang sein.`, `The name may be at most ${maxGoalTitleLength} characters long.`),
  date: () => tr('Bitte gib ein Zieldatum ein.', 'Please enter a target date.'),
  failed: () => tr('Bitte prüfe die Beträge und das Zieldatum.', 'Please check the amounts and the target date.'),
  deleteQuestion: () => tr('Dieses Sparziel aus deiner Planung löschen?', 'Delete this savings goal from your plan?'),
};

const amountText = (cents: number | undefined) => {
  if (cents === undefined) return '';
  return `${Math.floor(cents / 100)},${String(cents % 100).padStart(2, '0')}`;
};

export function goalFormFor(plan: Plan, record: Goal | null): GoalForm {
  return {
    title: record?.title ?? '',
    target: amountText(record?.targetAmountCents),
    saved: amountText(record?.alreadySavedCents ?? 0),
    savedLocation: record?.savedLocation ?? '',
    targetDate: record?.targetDate ?? addMonths(plan.account.balanceAsOfDate, 6),
    monthly: amountText(record?.monthlyContributionCents ?? 0),
    priority: record?.priority ?? 'medium',
    transferEnabled: record?.transferEnabled ?? false,
  };
}

function readCents(text: string): number {
  return text.trim() === '' ? 0 : parseAmount(text);
}

export function buildGoal(plan: Plan, record: Goal | null, form: GoalForm, now: string = nowTimestamp()): GoalBuild {
  const values: Partial<Record<'target' | 'saved' | 'monthly', number>> = {};
  for (const field of ['target', 'saved', 'monthly'] as const) {
    try {
      values[field] = readCents(form[field]);
    } catch (error) {
      return { ok: false, field, message: (error as Error).message };
    }
  }
  const title = form.title.trim();
  if (title === '') return { ok: false, field: 'title', message: goalMessages.required() };
  if (!((values.target ?? 0) > 0)) return { ok: false, field: 'target', message: goalMessages.required() };
  if (title.length > maxGoalTitleLength) return { ok: false, field: 'title', message: goalMessages.titleLength() };
  if (!isValidDate(form.targetDate)) return { ok: false, field: 'date', message: goalMessages.date() };
  const fields = {
    title,
    targetAmountCents: values.target,
    alreadySavedCents: values.saved,
    savedLocation: form.savedLocation === '' ? null : form.savedLocation,
    targetDate: form.targetDate,
    monthlyContributionCents: values.monthly,
    priority: form.priority,
    transferEnabled: form.transferEnabled,
    accountId: record ? record.accountId : plan.account.id,
    updatedAt: now,
  };
  try {
    return { ok: true, goal: createGoal(record ? { ...record, ...fields } : fields) };
  } catch (error) {
    if (error instanceof ZodError) return { ok: false, field: null, message: goalMessages.failed() };
    return { ok: false, field: null, message: error instanceof Error ? error.message : String(error) };
  }
}

/** The plan with the goal replaced by id, or appended. */
export function saveGoal(plan: Plan, goal: Goal): Plan {
  const exists = plan.goals.some((g) => g.id === goal.id);
  return { ...plan, goals: exists ? plan.goals.map((g) => (g.id === goal.id ? goal : g)) : [...plan.goals, goal] };
}

export function removeGoal(plan: Plan, goalId: string): Plan {
  return { ...plan, goals: plan.goals.filter((g) => g.id !== goalId) };
}
