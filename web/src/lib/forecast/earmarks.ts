// What savings goals hold back on their account, evaluated day after day without date text.
import type { Goal } from '@/lib/plan';
import { addMonthsToCivil, civilParts, parseDay, wholeMonthsBetween } from './calendar';

/** Whether the goal's saved amount lies on its account (null location: exactly when it does not transfer). */
export function goalSavedOnAccount(goal: Goal): boolean {
  if (goal.savedLocation) return goal.savedLocation === 'this-account';
  return !goal.transferEnabled;
}

/** The saved part a goal holds back on its account. */
export function earmarkedSaved(goal: Goal): number {
  return goalSavedOnAccount(goal) ? Math.min(goal.alreadySavedCents, goal.targetAmountCents) : 0;
}

/** Whether a goal holds back monthly instalments (it saves on the account instead of transferring). */
function savesOnAccount(goal: Goal): boolean {
  return !goal.transferEnabled && goal.monthlyContributionCents > 0;
}

/**
 * Sums of `goalEarmark`(goal, from, day) over a list of goals for any day. The instalments
 * change only when another whole month since `from` is complete, so the sum is recomputed
 * only then.
 */
export class EarmarkSchedule {
  readonly savedCents: number;
  private readonly fromParts: [number, number, number];
  private readonly fromDay: number;
  private readonly saving: { left: number; monthly: number; targetMonths: number }[];
  /** Day number on which `months` + 1 whole months are complete. */
  private nextMonthDay = Number.NaN;
  private months = -1;
  private installments = 0;

  constructor(goals: readonly Goal[], from: string) {
    this.fromParts = civilParts(from);
    this.fromDay = parseDay(from);
    let saved = 0;
    this.saving = [];
    for (const goal of goals) {
      saved += earmarkedSaved(goal);
      if (!savesOnAccount(goal)) continue;
      this.saving.push({
        left: Math.max(0, goal.targetAmountCents - goal.alreadySavedCents),
        monthly: goal.monthlyContributionCents,
        targetMonths: wholeMonthsBetween(from, goal.targetDate),
      });
    }
    this.savedCents = saved;
  }

  /** Whole months from `from` to the day (0 before `from`). */
  private monthsAt(day: number): number {
    const [y, m, d] = this.fromParts;
    if (day < this.fromDay) return 0;
    if (this.months < 0 || day < this.monthStart(this.months)) {
      // Start over (first call, or a day earlier than the last one).
      this.months = 0;
      this.nextMonthDay = addMonthsToCivil(y, m, d, 1);
    }
    while (day >= this.nextMonthDay) {
      this.months++;
      this.nextMonthDay = addMonthsToCivil(y, m, d, this.months + 1);
    }
    return this.months;
  }

  private monthStart(months: number): number {
    const [y, m, d] = this.fromParts;
    return months === 0 ? this.fromDay : addMonthsToCivil(y, m, d, months);
  }

  private lastMonths = -1;

  /** Instalments held back on the day. */
  installmentsAt(day: number): number {
    if (this.saving.length === 0) return 0;
    const months = this.monthsAt(day);
    if (months !== this.lastMonths) {
      let sum = 0;
      for (const goal of this.saving) {
        const counted = months < goal.targetMonths ? months : goal.targetMonths;
        const due = counted * goal.monthly;
        sum += due < goal.left ? due : goal.left;
      }
      this.installments = sum;
      this.lastMonths = months;
    }
    return this.installments;
  }
}
