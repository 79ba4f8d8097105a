// A new user's plan: when a plan counts as empty, the plan the guided setup builds from its answers,
// and the first-steps checklist with its hidden flag.
import { addMonths, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import {
  createEvent, createGoal, createSubscription, planSchema, type IncomeFrequency, type LifeSituation, type Plan, type PlanEvent, type ProfilePriority,
} from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store/demo';
import { lifeSituationOptions, priorityOptions } from './profileOptions';

/** Not the demo plan, no completed profile, a zero opening balance and no records of any kind. */
export function isEmptyPlan(plan: Plan): boolean {
  if (plan.isDemo || plan.profile?.completedAt) return false;
  if (plan.account.openingBalanceCents !== 0) return false;
  const lists = [
    plan.events, plan.subscriptions, plan.goals, plan.scenarios, plan.accounts, plan.loans, plan.transfers,
    plan.transactions, plan.holdings, plan.bankConnections ?? [],
  ];
  return lists.every((list) => (list ?? []).length === 0);
}

export interface ChecklistItem { id: 'balance' | 'income' | 'costs' | 'bank' | 'buffer'; label: string; hint: string; href: string; done: boolean }

export function setupChecklistItems(plan: Plan): ChecklistItem[] {
  const bank = (plan.bankConnections ?? []).length > 0;
  return [
    {
      id: 'balance', label: tr('Kontostand eintragen', 'Enter your balance'),
      hint: tr('Damit startet die Prognose beim echten Stand.', 'So the forecast starts from your real balance.'),
      href: '/settings/?edit=account',
      done: plan.account.openingBalanceCents !== 0 || plan.accounts.some((a) => a.openingBalanceCents !== 0) || bank,
    },
    {
      id: 'income', label: tr('Einkommen hinzufügen', 'Add income'),
      hint: tr('Gehalt oder andere regelmäßige Einnahmen.', 'Salary or other regular income.'),
      href: '/payments/?new=1', done: plan.events.some((e) => e.direction === 'income'),
    },
    {
      id: 'costs', label: tr('Fixkosten & Abos hinzufügen', 'Add fixed costs & subscriptions'),
      hint: tr('Miete, Versicherungen, Streaming, Handy …', 'Rent, insurance, streaming, phone …'),
      href: '/subscriptions/?new=1', done: plan.events.some((e) => e.direction === 'expense') || plan.subscriptions.length > 0,
    },
    {
      id: 'bank', label: tr('Bank oder Kontoauszug verbinden', 'Connect bank or statement'),
      hint: tr('Hält den Kontostand ohne Abtippen aktuell.', 'Keeps your balance up to date without typing.'),
      href: '/banks/', done: bank || plan.transactions.length > 0,
    },
    {
      id: 'buffer', label: tr('Reserve festlegen', 'Set a safety buffer'),
      hint: tr('Betrag, der nie als verfügbar zählt.', 'An amount that never counts as available.'),
      href: '/settings/?edit=assumptions', done: plan.bufferCents > 0,
    },
  ];
}

// ---- The checklist's hidden flag, shared by every mounted card ----

export const setupHiddenKey = 'vellanorda-setup-hidden-v1';
const hiddenListeners = new Set<() => void>();

export function isSetupHidden(): boolean {
  try {
    return window.localStorage.getItem(setupHiddenKey) === '1';
  } catch {
    return false;
  }
}

export function hideSetupChecklist(): void {
  try {
    window.localStorage.setItem(setupHiddenKey, '1');
  } catch {
    /* blocked storage: hidden until the page is left */
  }
  memoryHidden = true;
  for (const listener of [...hiddenListeners]) listener();
}

let memoryHidden = false;
export const setupHiddenSnapshot = (): boolean => memoryHidden || isSetupHidden();
export const setupHiddenServerSnapshot = (): boolean => true;
export function subscribeSetupHidden(listener: () => void): () => void {
  hiddenListeners.add(listener);
  return () => { hiddenListeners.delete(listener); };
}

// ---- The guided setup ----

export interface SetupAnswers {
  account: string;
  balanceCents: number;
  asOf: PlanDate | '';
  incomeFrequency: IncomeFrequency;
  incomeCents: number;
  payday: PlanDate | '';
  rentCents: number;
  rentDate: PlanDate;
  variableCents: number;
  variableDate: PlanDate;
  subName: string;
  subCents: number;
  subDate: PlanDate;
  bufferCents: number;
  goalName: string;
  targetCents: number;
  goalDate: PlanDate;
  rateCents: number;
  situation: string;
  profession: string;
  priorities: readonly string[];
}

export class SetupError extends Error {}

export const setupMessages = {
  payday: () => tr('Für ein regelmäßiges Einkommen brauchen wir den nächsten Zahlungstermin.', 'For a regular income we need the next payment date.'),
  subscription: () => tr('Bitte gib für das Abo einen Anbieter und einen Beitrag ein.', 'Please enter a provider and a fee for the subscription.'),
  goal: () => tr('Bitte gib dem Sparziel einen Namen und einen positiven Zielbetrag.', 'Please give the savings goal a name and a positive target amount.'),
  invalid: () => tr('Bitte prüfe die Beträge und Zahlungstermine.', 'Please check the amounts and payment dates.'),
};

const regular = (f: IncomeFrequency) => f === 'monthly' || f === 'biweekly' || f === 'weekly';

/** The first step's own check: a regular income with an amount needs its payday. */
export function checkIncomeStep(frequency: IncomeFrequency, incomeCents: number, payday: string): string | null {
  return regular(frequency) && incomeCents > 0 && !payday ? setupMessages.payday() : null;
}

/** The second step's own check: a subscription needs both a provider and an amount text. */
export function checkSubscriptionStep(name: string, amountText: string, amountCents: number): string | null {
  if (name && amountText.trim() === '') return setupMessages.subscription();
  if (!name && amountCents > 0) return setupMessages.subscription();
  return null;
}

/** Income per month: 52/12 of a weekly and 26/12 of a fortnightly amount. */
export function monthlyIncomeEquivalent(frequency: IncomeFrequency, cents: number): number {
  if (frequency === 'weekly') return Math.round((52 * cents) / 12);
  if (frequency === 'biweekly') return Math.round((26 * cents) / 12);
  return cents;
}

/**
 * The whole new plan from the answers, validated by the plan schema. Throws `SetupError` with the
 * goal message, or the schema's error for values the records refuse.
 */
export function buildSetupPlan(answers: SetupAnswers, today: PlanDate, now: string = new Date().toISOString()): Plan {
  const base = createEmptyPlan(answers.asOf || today);
  const accountId = base.account.id;
  const income = answers.incomeFrequency === 'none' ? 0 : answers.incomeCents;
  const events: PlanEvent[] = [];
  if (income > 0 && regular(answers.incomeFrequency)) {
    const f = answers.incomeFrequency;
    events.push(createEvent({
      title: 'Gehalt', category: 'Einkommen', amountCents: income, direction: 'income', accountId,
      startDate: answers.payday, nextOccurrenceDate: answers.payday,
      recurrenceType: f === 'biweekly' ? 'custom' : f,
      customRecurrenceConfiguration: f === 'biweekly' ? { unit: 'weeks', interval: 2 } : null,
    }));
  }
  if (answers.rentCents > 0) {
    events.push(createEvent({
      title: 'Wohnen', category: 'Wohnen', amountCents: answers.rentCents, direction: 'expense', accountId,
      startDate: answers.rentDate, recurrenceType: 'monthly',
    }));
  }
  if (answers.variableCents > 0) {
    events.push(createEvent({
      title: tr('Lebenshaltung', 'Living costs'), category: 'Lebensmittel', amountCents: answers.variableCents, direction: 'expense', accountId,
      startDate: answers.variableDate, recurrenceType: 'monthly', confidence: 'estimated',
    }));
  }
  const subscriptions = answers.subName
    ? [createSubscription({ serviceName: answers.subName, amountCents: answers.subCents, nextBillingDate: answers.subDate })]
    : [];
  let goals: Plan['goals'] = [];
  if (answers.goalName || answers.targetCents > 0) {
    if (!answers.goalName || answers.targetCents <= 0) throw new SetupError(setupMessages.goal());
    goals = [createGoal({
      title: answers.goalName, targetAmountCents: answers.targetCents, targetDate: answers.goalDate, monthlyContributionCents: answers.rateCents,
    })];
  }
  const monthly = monthlyIncomeEquivalent(answers.incomeFrequency, income);
  const knownSituations = new Set<string>(lifeSituationOptions.map(([id]) => id));
  const knownPriorities = new Set<string>(priorityOptions.map(([id]) => id));
  return planSchema.parse({
    ...base,
    account: { ...base.account, name: answers.account || 'Hauptkonto', openingBalanceCents: answers.balanceCents },
    bufferCents: answers.bufferCents,
    events,
    subscriptions,
    goals,
    profile: {
      lifeSituation: knownSituations.has(answers.situation) ? (answers.situation as LifeSituation) : null,
      professionCategory: answers.profession || null,
      incomeFrequency: answers.incomeFrequency,
      approxMonthlyIncomeCents: monthly > 0 ? monthly : null,
      priorities: answers.priorities.filter((p) => knownPriorities.has(p)) as ProfilePriority[],
      completedAt: now,
    },
  });
}

/** Default dates of the setup's fields for a given today. */
export function setupDefaults(today: PlanDate): { firstOfNextMonth: PlanDate; inTwelveMonths: PlanDate } {
  return { firstOfNextMonth: addMonths(`${today.slice(0, 7)}-01`, 1), inTwelveMonths: addMonths(today, 12) };
}
