// Single-account views of a plan (transfers and loans become one-off events of that account)
// and what-if changes applied to a copy of a plan.
import { currentLanguage, tr } from '@/lib/i18n';
import { parseDay } from './calendar';
import { KeptValues } from './kept';
import type { Account, Goal, Loan, Plan, PlanEvent, Repayment, ScenarioChange, Subscription, Transfer } from '@/lib/plan';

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

/** Which money flow of a transfer or loan a synthetic record stands for. */
export type InternalLeg = 'out' | 'in' | 'issue' | 'repay';

/**
 * Visits the legs of the plan's transfers that leave or reach the account, then the issues and
 * repayments of its loans (not cancelled) that touch it, in list order: the synthetic events
 * of the account's view.
 */
export function forEachInternalFlow(
  plan: Plan,
  accountId: string,
  visit: (leg: InternalLeg, record: Transfer | Loan, repayment: Repayment | null, income: boolean, amountCents: number, date: string) => void,
): void {
  for (const transfer of plan.transfers ?? []) {
    if (transfer.fromAccountId === accountId) visit('out', transfer, null, false, transfer.amountCents, transfer.date);
    if (transfer.toAccountId === accountId) visit('in', transfer, null, true, transfer.amountCents, transfer.arrivalDate);
  }
  for (const loan of plan.loans ?? []) {
    if (loan.status === 'cancelled') continue;
    const lent = loan.direction === 'lent';
    if (loan.accountId === accountId) visit('issue', loan, null, !lent, loan.principalCents, loan.date);
    for (const repayment of loan.repayments ?? []) {
      if (repayment.accountId === accountId) visit('repay', loan, repayment, lent, repayment.amountCents, repayment.date);
    }
  }
}

/** Record id of the synthetic event of a transfer leg or loan flow. */
export function internalFlowId(leg: InternalLeg, record: Transfer | Loan, repayment: Repayment | null): string {
  if (leg === 'out' || leg === 'in') return transferIdPrefix + leg + '-' + record.id;
  if (leg === 'issue') return loanIdPrefix + 'issue-' + record.id;
  return loanIdPrefix + 'repay-' + record.id + '-' + repayment?.id;
}

/** The words the titles of synthetic events are made of, in one language. */
export interface InternalTitles {
  to: string;
  from: string;
  lentTo: string;
  borrowedFrom: string;
  repaidFrom: string;
  repaidTo: string;
  account: string;
}

/** The words of synthetic event titles in the current language. */
export function internalTitles(): InternalTitles {
  return {
    to: tr('Umbuchung an ', 'Transfer to '),
    from: tr('Umbuchung von ', 'Transfer from '),
    lentTo: tr('Verliehen an ', 'Lent to '),
    borrowedFrom: tr('Geliehen von ', 'Borrowed from '),
    repaidFrom: tr('Rückzahlung von ', 'Repayment from '),
    repaidTo: tr('Rückzahlung an ', 'Repayment to '),
    account: tr('Konto', 'Account'),
  };
}

/**
 * The synthetic events of the account's transfer legs and loan flows; with `window` (first and
 * last day number), only those dated in it.
 */
export function internalEvents(plan: Plan, accountId: string, titles: InternalTitles = internalTitles(), window?: readonly [number, number]): PlanEvent[] {
  const events: PlanEvent[] = [];
  const names = accountNames(plan);
  const nameOf = (id: string) => names.get(id) ?? titles.account;
  const { to, from, lentTo, borrowedFrom, repaidFrom, repaidTo } = titles;
  forEachInternalFlow(plan, accountId, (leg, record, repayment, income, amountCents, date) => {
    if (window) {
      const day = parseDay(date);
      if (!(day >= window[0] && day <= window[1])) return;
    }
    let title: string;
    let category = 'Darlehen';
    if (leg === 'out' || leg === 'in') {
      const transfer = record as Transfer;
      title = leg === 'out' ? syntheticTitle(to, nameOf(transfer.toAccountId)) : syntheticTitle(from, nameOf(transfer.fromAccountId));
      category = 'Umbuchung';
    } else {
      const lent = (record as Loan).direction === 'lent';
      const prefix = leg === 'issue' ? (lent ? lentTo : borrowedFrom) : lent ? repaidFrom : repaidTo;
      title = syntheticTitle(prefix, (record as Loan).counterparty);
    }
    const id = internalFlowId(leg, record, repayment);
    events.push(syntheticEvent(id, title, category, income ? 'income' : 'expense', amountCents, date, accountId, record.createdAt, record.updatedAt));
  });
  return events;
}

/** The view of an account; without `internal`, its events leave out the synthetic ones of transfers and loans. */
function buildView(plan: Plan, accountId: string, internal = true): Plan {
  const account = findAccount(plan, accountId);
  if (!account) throw new Error(tr('Unbekanntes Konto.', 'Unknown account.'));
  const primaryId = primaryIdOf(plan);
  const synthetic = internal ? internalEvents(plan, accountId) : [];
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

function isSingleAccount(plan: Plan): boolean {
  return !(plan.accounts ?? []).length && !(plan.transfers ?? []).length && !(plan.loans ?? []).length;
}

/** The plan itself when it has one account and no transfers or loans, else the primary account's view. */
export function primaryAccountView(plan: Plan): Plan {
  return isSingleAccount(plan) ? plan : accountView(plan, plan.account.id);
}

/**
 * `primaryAccountView` without the synthetic events of transfers and loans, for sums that take
 * those flows from `flows`, the plan they come from (null when the plan is its own view).
 */
export function primaryViewWithoutFlows(plan: Plan): { view: Plan; flows: Plan | null } {
  if (isSingleAccount(plan)) return { view: plan, flows: null };
  if (!Object.isFrozen(plan)) return { view: buildView(plan, plan.account.id, false), flows: plan };
  // Holds no titles of its own, so one view serves both languages.
  const view = keptViews.get(plan, `${plan.account.id}|without flows`, () => {
    const built = buildView(plan, plan.account.id, false);
    for (const list of [built.events, built.subscriptions, built.goals, built.accounts, built.transfers, built.loans]) Object.freeze(list);
    return Object.freeze(built);
  });
  return { view, flows: plan };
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
