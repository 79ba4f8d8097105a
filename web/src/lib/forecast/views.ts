// Single-account views of a plan (transfers and loans become one-off events of that account)
// and what-if changes applied to a copy of a plan.
import { currentLanguage, tr } from '@/lib/i18n';
import { KeptValues } from './kept';
import type { Account, Goal, Plan, PlanEvent, ScenarioChange, Subscription } from '@/lib/plan';

/** Prefix of the synthetic records made for loans and their repayments. */
export const loanIdPrefix = 'loan-';
/** Prefix of the synthetic records made for the two legs of a transfer. */
export const transferIdPrefix = 'xfer-';

/** Longest record name a plan accepts (UTF-16 code units). */
const maxTitleLength = 250;

/** True for the synthetic record ids of transfers and loans (internal flows). */
export function isInternalRecordId(recordId: string): boolean {
  return recordId.startsWith(transferIdPrefix) || recordId.startsWith(loanIdPrefix);
}

export function isTransferRecordId(recordId: string): boolean {
  return recordId.startsWith(transferIdPrefix);
}

/**
 * Prefix + name, shortened with "…" so that it stays a valid record name: a valid account
 * name may be 250 characters long, and the title must still fit.
 */
export function syntheticTitle(prefix: string, name: string): string {
  const title = prefix + name;
  if (title.length <= maxTitleLength) return title;
  let cut = maxTitleLength - prefix.length - 1;
  // Never split a surrogate pair.
  const last = name.charCodeAt(cut - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut -= 1;
  return prefix + name.slice(0, cut).trimEnd() + '…';
}

function findAccount(plan: Plan, accountId: string): Account | undefined {
  if (plan.account.id === accountId) return plan.account;
  return (plan.accounts ?? []).find((account) => account.id === accountId);
}

/** Buffer of an account: its own when set, else the plan's for the primary account and 0 for others. */
export function accountBuffer(plan: Plan, accountId: string): number {
  const account = findAccount(plan, accountId);
  if (!account) return 0;
  if (account.bufferCents !== null && account.bufferCents !== undefined) return account.bufferCents;
  return account === plan.account ? plan.bufferCents : 0;
}

// Views remember the id of the plan's primary account, so that a what-if record whose account
// is null (the primary account) is not taken into a further account's view.
const viewPrimaryIds = new WeakMap<Plan, string>();

function primaryIdOf(plan: Plan): string {
  return viewPrimaryIds.get(plan) ?? plan.account.id;
}

function syntheticEvent(
  id: string,
  title: string,
  category: string,
  direction: PlanEvent['direction'],
  amountCents: number,
  date: string,
  accountId: string,
  createdAt: string,
  updatedAt: string,
): PlanEvent {
  // Same shape and defaults as a new event; every field comes from a validated record.
  return {
    id,
    title,
    description: '',
    category,
    direction,
    amountCents,
    recurrenceType: 'once',
    startDate: date,
    endDate: null,
    nextOccurrenceDate: date,
    customRecurrenceConfiguration: null,
    accountId,
    source: 'manual',
    sourceSubscriptionId: null,
    confidence: 'confirmed',
    pauses: [],
    createdAt,
    updatedAt,
  } as PlanEvent;
}

// Views of frozen plans by account and language (the titles of the synthetic records), frozen
// themselves so that their projections are kept too; room for every account in both languages.
const keptViews = new KeptValues<Plan, Plan>(48);

/**
 * The plan as seen by one account: its own events, the legs of transfers and the loan flows
 * as one-off events, its subscriptions, goals and buffer. Raises for an unknown account.
 */
export function accountView(plan: Plan, accountId: string): Plan {
  if (!Object.isFrozen(plan)) return buildView(plan, accountId);
  return keptViews.get(plan, `${accountId}|${currentLanguage()}`, () => {
    const view = buildView(plan, accountId);
    for (const list of [view.events, view.subscriptions, view.goals, view.accounts, view.transfers, view.loans]) Object.freeze(list);
    return Object.freeze(view);
  });
}

/** Names of the plan's accounts by id (the first of an id wins). */
function accountNames(plan: Plan): Map<string, string> {
  const names = new Map<string, string>();
  for (const account of [plan.account, ...(plan.accounts ?? [])]) if (!names.has(account.id)) names.set(account.id, account.name);
  return names;
}

/** The legs of the plan's transfers that leave or reach the account, in list order. */
function transferEvents(plan: Plan, accountId: string): PlanEvent[] {
  const events: PlanEvent[] = [];
  const names = accountNames(plan);
  const nameOf = (id: string) => names.get(id) ?? tr('Konto', 'Account');
  const to = tr('Umbuchung an ', 'Transfer to ');
  const from = tr('Umbuchung von ', 'Transfer from ');
  const category = 'Umbuchung';
  for (const transfer of plan.transfers ?? []) {
    const { id, amountCents, createdAt, updatedAt } = transfer;
    if (transfer.fromAccountId === accountId) {
      const title = syntheticTitle(to, nameOf(transfer.toAccountId));
      events.push(syntheticEvent(transferIdPrefix + 'out-' + id, title, category, 'expense', amountCents, transfer.date, accountId, createdAt, updatedAt));
    }
    if (transfer.toAccountId === accountId) {
      const title = syntheticTitle(from, nameOf(transfer.fromAccountId));
      events.push(syntheticEvent(transferIdPrefix + 'in-' + id, title, category, 'income', amountCents, transfer.arrivalDate, accountId, createdAt, updatedAt));
    }
  }
  return events;
}

/** The issues and repayments of the plan's loans (not cancelled) that touch the account, in list order. */
function loanEvents(plan: Plan, accountId: string): PlanEvent[] {
  const events: PlanEvent[] = [];
  const lentTo = tr('Verliehen an ', 'Lent to ');
  const borrowedFrom = tr('Geliehen von ', 'Borrowed from ');
  const repaidFrom = tr('Rückzahlung von ', 'Repayment from ');
  const repaidTo = tr('Rückzahlung an ', 'Repayment to ');
  const category = 'Darlehen';
  for (const loan of plan.loans ?? []) {
    if (loan.status === 'cancelled') continue;
    const lent = loan.direction === 'lent';
    const { createdAt, updatedAt } = loan;
    if (loan.accountId === accountId) {
      const title = syntheticTitle(lent ? lentTo : borrowedFrom, loan.counterparty);
      const id = loanIdPrefix + 'issue-' + loan.id;
      events.push(syntheticEvent(id, title, category, lent ? 'expense' : 'income', loan.principalCents, loan.date, accountId, createdAt, updatedAt));
    }
    for (const repayment of loan.repayments ?? []) {
      if (repayment.accountId !== accountId) continue;
      const title = syntheticTitle(lent ? repaidFrom : repaidTo, loan.counterparty);
      const id = loanIdPrefix + 'repay-' + loan.id + '-' + repayment.id;
      events.push(syntheticEvent(id, title, category, lent ? 'income' : 'expense', repayment.amountCents, repayment.date, accountId, createdAt, updatedAt));
    }
  }
  return events;
}

function buildView(plan: Plan, accountId: string): Plan {
  const account = findAccount(plan, accountId);
  if (!account) throw new Error(tr('Unbekanntes Konto.', 'Unknown account.'));
  const primaryId = primaryIdOf(plan);
  const synthetic = transferEvents(plan, accountId).concat(loanEvents(plan, accountId));
  const ownEvents = plan.events.filter((event) => event.accountId === accountId);
  const ofAccount = (record: { accountId?: string | null }) => (record.accountId ?? primaryId) === accountId;
  const view: Plan = {
    ...plan,
    account,
    bufferCents: accountBuffer(plan, accountId),
    events: synthetic.length ? ownEvents.concat(synthetic) : ownEvents,
    subscriptions: plan.subscriptions.filter(ofAccount),
    goals: plan.goals.filter(ofAccount),
    accounts: [],
    transfers: [],
    loans: [],
  };
  viewPrimaryIds.set(view, primaryId);
  return view;
}

/** The plan itself when it has one account and no transfers or loans, else the primary account's view. */
export function primaryAccountView(plan: Plan): Plan {
  if (!(plan.accounts ?? []).length && !(plan.transfers ?? []).length && !(plan.loans ?? []).length) return plan;
  return accountView(plan, plan.account.id);
}

function withoutId<T extends { id: string }>(list: readonly T[], id: string): T[] {
  return list.filter((record) => record.id !== id);
}

/** A copy of the plan with the what-if changes applied in order; the plan is never changed. */
export function applyScenario(plan: Plan, changes: readonly ScenarioChange[] | null | undefined): Plan {
  if (!changes || changes.length === 0) return plan;
  const known = new Set<string>([plan.account.id, ...(plan.accounts ?? []).map((account) => account.id)]);
  const primaryId = primaryIdOf(plan);
  const result: Plan = { ...plan };
  let events = plan.events;
  let subscriptions = plan.subscriptions;
  let goals = plan.goals;
  for (const change of changes) {
    switch (change.type) {
      case 'event': {
        if (!known.has(change.event.accountId)) break;
        events = [...withoutId(events, change.event.id), change.event];
        break;
      }
      case 'subscription': {
        if (!known.has(change.subscription.accountId ?? primaryId)) break;
        subscriptions = [...withoutId(subscriptions, change.subscription.id), change.subscription];
        break;
      }
      case 'goal': {
        if (!known.has(change.goal.accountId ?? primaryId)) break;
        goals = [...withoutId(goals, change.goal.id), change.goal];
        break;
      }
      case 'cancel': {
        subscriptions = subscriptions.map((subscription): Subscription => {
          if (subscription.id !== change.subscriptionId || subscription.status === 'paused') return subscription;
          const current = subscription.cancellationEffectiveDate;
          const effective = current && current < change.effectiveDate ? current : change.effectiveDate;
          return { ...subscription, status: 'cancelled', cancellationEffectiveDate: effective };
        });
        break;
      }
      case 'pauseIncome': {
        events = events.map((event): PlanEvent => {
          if (event.id !== change.eventId || event.direction !== 'income') return event;
          const pauses = event.pauses ?? [];
          if (pauses.some((pause) => pause.startDate === change.startDate && pause.endDate === change.endDate)) return event;
          return { ...event, pauses: [...pauses, { startDate: change.startDate, endDate: change.endDate }] };
        });
        break;
      }
    }
  }
  result.events = events;
  result.subscriptions = subscriptions;
  result.goals = goals as Goal[];
  if (viewPrimaryIds.has(plan)) viewPrimaryIds.set(result, primaryId);
  return result;
}

const settlingStatuses = new Set(['matched', 'pending', 'skipped']);

/** Occurrence ids that reconciliations of the account have settled (matched, pending or skipped). */
export function settledOccurrenceIds(plan: Plan, accountId: string = plan.account.id): Set<string> {
  const settled = new Set<string>();
  for (const reconciliation of plan.reconciliations ?? []) {
    if (reconciliation.accountId === accountId && settlingStatuses.has(reconciliation.status)) {
      settled.add(reconciliation.occurrenceId);
    }
  }
  return settled;
}
