// Contract terms: the earliest end of a subscription and the date a savings goal is reached.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Goal, ScenarioChange, Subscription } from '@/lib/plan';
import { billingCycleStart, occurrenceDates } from '@/lib/occurrences';
import { longDate } from './format';

export type EarliestEndStatus = 'cancelled' | 'paused' | 'deadline-passed' | 'active';

export interface EarliestEnd {
  /** First day without fees, or null. */
  effectiveDate: PlanDate | null;
  /** The recorded cancellation deadline when it lies on or after the as-of date. */
  noticeBy: PlanDate | null;
  /** Sentences that explain the result, in the current language. */
  basis: string[];
  status: EarliestEndStatus;
}

/** The earliest day a subscription can be free of fees, as of a date, with the reasons. */
export function earliestEnd(subscription: Subscription, asOf: PlanDate): EarliestEnd {
  const deadline = subscription.cancellationDeadline;
  const noticeBy = deadline && deadline >= asOf ? deadline : null;
  const minimumEnd = subscription.minimumContractEndDate;

  if (subscription.status === 'cancelled' && subscription.cancellationEffectiveDate) {
    const date = subscription.cancellationEffectiveDate;
    return {
      effectiveDate: date,
      noticeBy,
      basis: [tr(`Gekündigt, bestätigtes Ende am ${longDate(date)}.`, `Cancelled, confirmed end on ${longDate(date)}.`)],
      status: 'cancelled',
    };
  }
  if (subscription.status === 'paused') {
    return {
      effectiveDate: null,
      noticeBy,
      basis: [tr('Das Abo ist pausiert; es fallen derzeit keine Beiträge an.', 'The subscription is paused; no fees are due right now.')],
      status: 'paused',
    };
  }
  // A cancelled contract without a confirmed end is judged by its terms: the passed
  // deadline no longer matters once the cancellation was sent.
  if (subscription.status !== 'cancelled' && deadline && deadline < asOf && minimumEnd && minimumEnd >= asOf) {
    return {
      effectiveDate: null,
      noticeBy,
      basis: [
        tr(`Der erfasste Kündigungstermin (${longDate(deadline)}) ist verstrichen.`, `The recorded cancellation date (${longDate(deadline)}) has passed.`),
        tr(
          'Wie sich der Vertrag verlängert, ist nicht erfasst – bitte Vertragsbedingungen prüfen.',
          'How the contract renews is not recorded – please check the contract terms.',
        ),
      ],
      status: 'deadline-passed',
    };
  }

  const basis: string[] = [];
  let earliest = asOf;
  const noticeDays = subscription.cancellationNoticeDays;
  if (noticeDays !== null && noticeDays !== undefined) {
    earliest = addDays(asOf, noticeDays);
    basis.push(tr(`Kündigungsfrist ${noticeDays} Tage ab heute.`, `Notice period ${noticeDays} days from today.`));
  }
  if (minimumEnd) {
    const dayAfter = addDays(minimumEnd, 1);
    if (dayAfter > earliest) earliest = dayAfter;
    basis.push(tr(`Mindestlaufzeit bis ${longDate(minimumEnd)}.`, `Minimum term until ${longDate(minimumEnd)}.`));
  }
  if (noticeBy) {
    basis.push(tr(`Erfasster Kündigungstermin: ${longDate(noticeBy)}.`, `Recorded cancellation date: ${longDate(noticeBy)}.`));
  }
  if (basis.length === 0) {
    basis.push(
      tr(
        'Keine Kündigungsbedingungen erfasst – angenommen: Ende zur nächsten Abrechnung.',
        'No cancellation terms recorded – assumed: end at the next billing.',
      ),
    );
  }
  const from = earliest > subscription.nextBillingDate ? earliest : subscription.nextBillingDate;
  const dates = occurrenceDates(billingCycleStart(subscription), subscription.billingFrequency, from, addMonths(from, 13));
  return { effectiveDate: dates[0] ?? null, noticeBy, basis, status: 'active' };
}

export interface GoalReachDate {
  date: PlanDate | null;
  /** Monthly steps until reached; 0 when never reached or reached already. */
  installments: number;
}

const maxGoalMonths = 600;

/**
 * When a goal is reached saving its monthly contribution from `from` on, plus an optional
 * extra monthly amount counted from `extra.from`. At most 600 months are searched.
 */
export function projectGoalReachDate(
  goal: Goal,
  from: PlanDate,
  extra: { monthlyCents: number; from: PlanDate } | null = null,
): GoalReachDate {
  let saved = goal.alreadySavedCents;
  if (saved >= goal.targetAmountCents) return { date: from, installments: 0 };
  const grows = goal.monthlyContributionCents > 0 || (extra !== null && extra.monthlyCents > 0);
  for (let i = 1; i <= maxGoalMonths; i++) {
    const step = addMonths(from, i);
    saved += goal.monthlyContributionCents;
    if (extra && step >= extra.from) saved += extra.monthlyCents;
    if (saved >= goal.targetAmountCents) return { date: step, installments: i };
    if (!grows) break;
  }
  return { date: null, installments: 0 };
}

/** The what-if change that cancels a subscription from a date on. */
export function cancelChange(subscription: Pick<Subscription, 'id'>, effectiveDate: PlanDate): Extract<ScenarioChange, { type: 'cancel' }> {
  return { type: 'cancel', subscriptionId: subscription.id, effectiveDate };
}
