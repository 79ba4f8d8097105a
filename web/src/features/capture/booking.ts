// Booking builder behind quick capture: one captured booking becomes a one-off payment, a cash
// transfer, a loan or a repayment. Bookings dated before an account's balance date either count
// as already contained in that balance or correct the opening balance, and the correction is kept
// on the record so that deleting it later reverts exactly what is still in force.
import type { z } from 'zod';
import { addDays, addMonths, isValidDate, todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { newId } from '@/lib/ids';
import { maxAmountCents } from '@/lib/money';
import {
  createEvent,
  loanSchema,
  maxPlanDate,
  minPlanDate,
  repaymentSchema,
  transferSchema,
  type Account,
  type BalanceCorrection,
  type Loan,
  type Plan,
  type PlanEvent,
  type Repayment,
  type Transfer,
} from '@/lib/plan';
import { accountView } from '@/lib/occurrences';
import { projectThrough } from '@/lib/balances';
import { allAccounts, findAccount } from '@/features/accounts/lookup';
import type { CaptureKind } from '@/lib/categoryWords';
import type { SentenceParse, SentenceStatus } from './parser';


export type CaptureSource = 'voice' | 'text' | 'receipt' | 'manual';

export interface CaptureDraft {
  kind: CaptureKind | null;
  amountCents: number | null;
  date: string | null;
  description: string;
  category: string;
  accountId: string | null;
  toAccountId: string | null;
  counterparty: string;
  dueDate: string | null;
  loanId: string | null;
  status: SentenceStatus;
  alreadyInBalance: boolean | null;
  currency: string | null;
  source: CaptureSource;
}

export type CreatedRef =
  | { type: 'event'; id: string }
  | { type: 'transfer'; id: string }
  | { type: 'loan'; id: string }
  | {
      type: 'repayment'; loanId: string; id: string;
      /** The loan's change time before and after, and whether it had a corrections list: undo restores both. */
      previousUpdatedAt?: string; updatedAt?: string; hadCorrections?: boolean;
    }
  | {
      type: 'opening'; accountId: string; deltaCents: number; asOfDate: string;
      /** The account's change time before and after the booking: undo puts the old one back when nobody changed the account since. */
      previousUpdatedAt?: string; updatedAt?: string;
    };

export interface CashProblem {
  accountId: string;
  date: string;
  balanceCents: number;
}

export interface BookingResult {
  plan: Plan;
  created: CreatedRef[];
  cashProblem: CashProblem | null;
}

export interface LoanState {
  repaidCents: number;
  outstandingCents: number;
  settled: boolean;
  overdue: boolean;
}

export interface LoanTotals {
  receivableCents: number;
  liabilityCents: number;
  overdue: number;
}

/** German and English label of each capture kind. */
export const captureKindLabels: Readonly<Record<CaptureKind, readonly [string, string]>> = {
  expense: ['Ausgabe', 'Expense'],
  income: ['Einnahme', 'Income'],
  gift: ['Geschenk erhalten', 'Gift received'],
  refund: ['Erstattung', 'Refund'],
  withdrawal: ['Bargeld abheben', 'Cash withdrawal'],
  deposit: ['Bargeld einzahlen', 'Cash deposit'],
  lend: ['Geld verliehen', 'Money lent'],
  borrow: ['Geld geliehen', 'Money borrowed'],
  'repay-in': ['Rückzahlung erhalten', 'Repayment received'],
  'repay-out': ['Rückzahlung geleistet', 'Repayment made'],
};

export function captureKindLabel(kind: CaptureKind): string {
  const [de, en] = captureKindLabels[kind];
  return tr(de, en);
}

const END_OF_TIME = '9999-12-31';

function isPlanDate(value: string | null | undefined): value is string {
  return isValidDate(value) && value >= minPlanDate && value <= maxPlanDate;
}

// ---------------------------------------------------------------------------
// Loans

export function loanStatus(loan: Loan, date: string): LoanState {
  const cancelled = loan.status === 'cancelled';
  const repaid = (loan.repayments ?? []).filter((r) => r.date <= date).reduce((sum, r) => sum + r.amountCents, 0);
  const outstanding = cancelled ? 0 : loan.principalCents - repaid;
  return {
    repaidCents: repaid,
    outstandingCents: outstanding,
    settled: !cancelled && outstanding === 0,
    overdue: !cancelled && outstanding > 0 && loan.dueDate != null && loan.dueDate < date,
  };
}

/** Open receivables and liabilities per currency of the loans' accounts. */
export function loanTotals(plan: Plan, date: string): Map<string, LoanTotals> {
  const totals = new Map<string, LoanTotals>();
  for (const loan of plan.loans ?? []) {
    const currency = findAccount(plan, loan.accountId)?.currency ?? 'EUR';
    const entry = totals.get(currency) ?? { receivableCents: 0, liabilityCents: 0, overdue: 0 };
    const state = loanStatus(loan, date);
    if (loan.direction === 'lent') entry.receivableCents += state.outstandingCents;
    else entry.liabilityCents += state.outstandingCents;
    if (state.overdue) entry.overdue += 1;
    totals.set(currency, entry);
  }
  return totals;
}

// ---------------------------------------------------------------------------
// Balance corrections

/**
 * A correction is in force while its account exists and the account's balance date is on or
 * before the correction's date (or the correction has none). Once a balance is entered at a
 * later date, the older corrections are part of that balance and are never reverted.
 */
export function isCorrectionInForce(plan: Plan, correction: BalanceCorrection): boolean {
  const account = findAccount(plan, correction.accountId);
  if (!account) return false;
  return correction.asOfDate == null || account.balanceAsOfDate <= correction.asOfDate;
}

function mapAccounts(plan: Plan, fn: (account: Account) => Account): Plan {
  return { ...plan, account: fn(plan.account), accounts: (plan.accounts ?? []).map(fn) };
}

/** Takes back the corrections that are still in force. */
export function revertCorrections(plan: Plan, corrections: readonly BalanceCorrection[] | undefined, now: string): Plan {
  let next = plan;
  for (const c of corrections ?? []) {
    next = mapAccounts(next, (account) =>
      account.id === c.accountId && (c.asOfDate == null || account.balanceAsOfDate <= c.asOfDate)
        ? { ...account, openingBalanceCents: account.openingBalanceCents - c.deltaCents, updatedAt: now }
        : account,
    );
  }
  return next;
}

export function cancelLoan(plan: Plan, loanId: string, now: string = new Date().toISOString()): Plan {
  const loan = (plan.loans ?? []).find((l) => l.id === loanId);
  if (!loan || loan.status === 'cancelled') return plan;
  const next = revertCorrections(plan, loan.balanceCorrections, now);
  return {
    ...next,
    loans: next.loans.map((l) => (l.id === loanId ? { ...l, status: 'cancelled' as const, balanceCorrections: [], updatedAt: now } : l)),
  };
}

export function deletePayment(plan: Plan, eventId: string, now: string = new Date().toISOString()): Plan {
  const stored = plan.events.find((e) => e.id === eventId);
  if (!stored) return plan;
  const next = revertCorrections(plan, stored.balanceCorrections, now);
  return { ...next, events: next.events.filter((e) => e.id !== eventId) };
}

export function deleteTransfer(plan: Plan, transferId: string, now: string = new Date().toISOString()): Plan {
  const stored = (plan.transfers ?? []).find((t) => t.id === transferId);
  if (!stored) return plan;
  const next = revertCorrections(plan, stored.balanceCorrections, now);
  return { ...next, transfers: next.transfers.filter((t) => t.id !== transferId) };
}

/**
 * Replaces a payment. When its corrections were in force they are reverted, and a one-off
 * payment still dated before its account's balance date carries its new effect instead.
 */
export function replacePayment(plan: Plan, event: PlanEvent, now: string = new Date().toISOString()): Plan {
  const stored = plan.events.find((e) => e.id === event.id);
  if (!stored) return { ...plan, events: [...plan.events, event] };
  const hadForce = (stored.balanceCorrections ?? []).some((c) => isCorrectionInForce(plan, c));
  let next = revertCorrections(plan, stored.balanceCorrections, now);
  let replacement: PlanEvent = { ...event };
  delete replacement.balanceCorrections;
  const account = findAccount(next, event.accountId);
  if (hadForce && account && event.recurrenceType === 'once' && event.startDate < account.balanceAsOfDate) {
    const delta = event.direction === 'expense' ? -event.amountCents : event.amountCents;
    if (delta !== 0) {
      next = mapAccounts(next, (a) =>
        a.id === account.id ? { ...a, openingBalanceCents: a.openingBalanceCents + delta, updatedAt: now } : a,
      );
      replacement = { ...replacement, balanceCorrections: [{ accountId: account.id, deltaCents: delta, asOfDate: account.balanceAsOfDate }] };
    }
  }
  return { ...next, events: next.events.map((e) => (e.id === event.id ? replacement : e)) };
}

// ---------------------------------------------------------------------------
// Cash

export function firstNegativeCash(plan: Plan, accountId: string, today: string = todayBerlin()): { date: string; balanceCents: number } | null {
  const view = accountView(plan, accountId);
  const start = today > view.account.balanceAsOfDate ? today : view.account.balanceAsOfDate;
  const projection = projectThrough(view, addDays(addMonths(start, 12), -1));
  const day = projection.days.find((d) => d.closingCents < 0);
  return day ? { date: day.date, balanceCents: day.closingCents } : null;
}

export interface CashCount {
  plan: Plan;
  diffCents: number;
  eventId: string | null;
}

/** Books the difference between a counted cash amount and the expected balance. */
export function countCash(plan: Plan, accountId: string, countedCents: number, date: string): CashCount {
  if (!Number.isSafeInteger(countedCents) || countedCents < 0 || countedCents > maxAmountCents) {
    throw new Error(tr('Bitte einen gezählten Betrag ab 0 € eingeben.', 'Please enter a counted amount from 0 €.'));
  }
  const account = findAccount(plan, accountId);
  if (!account) throw new Error(tr('Unbekanntes Konto.', 'Unknown account.'));
  const day = isPlanDate(date) && date > account.balanceAsOfDate ? date : account.balanceAsOfDate;
  const days = projectThrough(accountView(plan, account.id), day).days;
  const hit = days.find((d) => d.date === day) ?? days[days.length - 1];
  const expected = hit ? hit.closingCents : account.openingBalanceCents;
  const diff = countedCents - expected;
  if (diff === 0) return { plan, diffCents: 0, eventId: null };
  const more = diff > 0;
  const created = createEvent({
    title: more ? 'Kassendifferenz (mehr gezählt)' : 'Kassendifferenz (weniger gezählt)',
    description: `Kassensturz am ${day}: gezählt ${countedCents} Cent, erwartet ${expected} Cent.`,
    category: 'Kassendifferenz',
    direction: more ? 'income' : 'expense',
    amountCents: Math.abs(diff),
    startDate: day,
    recurrenceType: 'once',
    accountId: account.id,
  });
  return { plan: { ...plan, events: [...plan.events, created] }, diffCents: diff, eventId: created.id };
}

// ---------------------------------------------------------------------------
// Drafts

export function pastAccounts(plan: Plan, draft: Pick<CaptureDraft, 'date' | 'accountId' | 'toAccountId'>): Account[] {
  if (!draft.date) return [];
  const date = draft.date;
  return allAccounts(plan).filter(
    (a) => (a.id === draft.accountId || (draft.toAccountId != null && a.id === draft.toAccountId)) && a.balanceAsOfDate > date,
  );
}

function isRepayment(kind: CaptureKind | null): kind is 'repay-in' | 'repay-out' {
  return kind === 'repay-in' || kind === 'repay-out';
}

/** Every problem of the draft, in a fixed order; empty when it may be saved. */
export function validateDraft(plan: Plan, draft: CaptureDraft): string[] {
  const messages: string[] = [];
  if (draft.status === 'hypothetical') {
    messages.push(tr('Das ist hypothetisch formuliert – im Simulator prüfen statt speichern.', 'This is worded hypothetically – check it in the simulator instead of saving.'));
  }
  if (draft.kind === null) messages.push(tr('Bitte wähle, was passiert ist.', 'Please choose what happened.'));
  const amount = draft.amountCents;
  const amountOk = typeof amount === 'number' && Number.isSafeInteger(amount) && amount > 0;
  if (!amountOk) messages.push(tr('Bitte gib einen Betrag über 0 € ein.', 'Please enter an amount above 0 €.'));
  else if (amount > maxAmountCents) messages.push(tr('Der Betrag ist zu groß.', 'The amount is too large.'));
  if (!isPlanDate(draft.date)) messages.push(tr('Bitte gib ein Datum an.', 'Please enter a date.'));

  const account = findAccount(plan, draft.accountId);
  if (account) {
    if (draft.currency && draft.currency !== account.currency) {
      messages.push(
        tr(
          `Der Betrag wurde in ${draft.currency} erkannt – bitte wähle ein Konto in ${draft.currency}.`,
          `The amount was found in ${draft.currency} – please choose an account in ${draft.currency}.`,
        ),
      );
    }
  } else if (draft.kind === 'deposit') {
    messages.push(tr('Bitte wähle die Bargeldkasse.', 'Please choose the cash wallet.'));
  } else {
    messages.push(tr('Bitte wähle das Konto.', 'Please choose the account.'));
  }

  if (draft.kind === 'withdrawal' || draft.kind === 'deposit') {
    const target = findAccount(plan, draft.toAccountId);
    if (target && account && target.id === account.id) {
      messages.push(tr('Quelle und Ziel sind dasselbe Konto.', 'Source and target are the same account.'));
    } else if (target && account && target.currency !== account.currency) {
      messages.push(tr('Nur zwischen Konten gleicher Währung.', 'Only between accounts of the same currency.'));
    } else if (!target) {
      messages.push(
        draft.kind === 'withdrawal'
          ? tr('Bitte lege eine Bargeldkasse an oder wähle eine.', 'Please create or choose a cash wallet.')
          : tr('Bitte wähle das Zielkonto.', 'Please choose the target account.'),
      );
    }
  }

  if ((draft.kind === 'lend' || draft.kind === 'borrow') && String(draft.counterparty ?? '').trim() === '') {
    messages.push(tr('Bitte gib einen Namen oder Spitznamen an.', 'Please enter a name or nickname.'));
  }

  if (isRepayment(draft.kind)) {
    const loan = (plan.loans ?? []).find((l) => l.id === draft.loanId);
    if (!loan) {
      messages.push(tr('Bitte wähle das Darlehen, das zurückgezahlt wird.', 'Please choose the loan being repaid.'));
    } else {
      const loanAccount = findAccount(plan, loan.accountId);
      if (draft.kind === 'repay-in' && loan.direction !== 'lent') {
        messages.push(tr('Zu diesem Darlehen bekommst du kein Geld zurück – es wurde dir geliehen.', 'You do not get money back for this loan – it was lent to you.'));
      } else if (draft.kind === 'repay-out' && loan.direction !== 'borrowed') {
        messages.push(tr('Dieses Darlehen hast du verliehen – die Rückzahlung kommt herein.', 'You lent this loan – the repayment comes in.'));
      } else if (account && loanAccount && account.currency !== loanAccount.currency) {
        messages.push(tr('Die Rückzahlung muss in der Währung des Darlehens gebucht werden.', "The repayment must be booked in the loan's currency."));
      } else if (amountOk && amount > loanStatus(loan, END_OF_TIME).outstandingCents) {
        messages.push(
          tr(
            'Die Rückzahlung ist höher als der offene Betrag – Zinsen oder Geschenke bitte separat erfassen.',
            'The repayment is higher than the open amount – please record interest or gifts separately.',
          ),
        );
      } else if (draft.date && draft.date < loan.date) {
        messages.push(tr('Die Rückzahlung liegt vor dem Darlehen.', 'The repayment is before the loan.'));
      }
    }
  }

  if (draft.dueDate && draft.date && draft.dueDate < draft.date) {
    messages.push(tr('Das Rückzahldatum liegt vor dem Datum.', 'The repayment date is before the date.'));
  }
  if (pastAccounts(plan, draft).length > 0 && draft.alreadyInBalance == null) {
    messages.push(tr('Bitte angeben, ob die Buchung schon im Kontostand enthalten ist.', 'Please say whether the booking is already included in the balance.'));
  }
  return messages;
}

function parseRecord<S extends z.ZodType>(schema: S, value: unknown): z.output<S> {
  const result = schema.safeParse(value);
  if (!result.success) throw new Error(result.error.issues[0]?.message ?? tr('Ungültige Buchung.', 'Invalid booking.'));
  return result.data;
}

const captureWays: Record<CaptureSource, string> = {
  voice: 'Sprache',
  text: 'Text',
  receipt: 'Beleg',
  manual: 'Schnellerfassung',
};

/** Builds the plan change of a draft; throws the first validation message. */
export function buildBooking(plan: Plan, draft: CaptureDraft, now: string = new Date().toISOString()): BookingResult {
  const problems = validateDraft(plan, draft);
  if (problems.length > 0) throw new Error(problems[0]);
  const kind = draft.kind as CaptureKind;
  const amount = draft.amountCents as number;
  const date = draft.date as string;
  const accountId = draft.accountId as string;
  const note = `Erfasst per ${captureWays[draft.source] ?? captureWays.manual}.`;
  const delta = new Map<string, number>();
  const addDelta = (id: string, cents: number) => delta.set(id, (delta.get(id) ?? 0) + cents);
  const created: CreatedRef[] = [];
  let next: Plan = plan;
  // Puts corrections on the record that was made.
  let attach: (corrections: BalanceCorrection[]) => void = () => {};

  switch (kind) {
    case 'expense':
    case 'income':
    case 'gift':
    case 'refund': {
      const expense = kind === 'expense';
      const title = String(draft.description ?? '').trim().slice(0, 250) || (expense ? 'Ausgabe' : 'Einnahme');
      const category = String(draft.category ?? '').trim().slice(0, 250) || (expense ? 'Sonstiges' : 'Einkommen');
      const event = createEvent({
        title,
        description: note,
        category,
        direction: expense ? 'expense' : 'income',
        amountCents: amount,
        startDate: date,
        recurrenceType: 'once',
        confidence: draft.status === 'planned' ? 'estimated' : 'confirmed',
        accountId,
        createdAt: now,
        updatedAt: now,
      });
      next = { ...next, events: [...next.events, event] };
      created.push({ type: 'event', id: event.id });
      addDelta(accountId, expense ? -amount : amount);
      attach = (corrections) => {
        next = { ...next, events: next.events.map((e) => (e.id === event.id ? { ...e, balanceCorrections: corrections } : e)) };
      };
      break;
    }
    case 'withdrawal':
    case 'deposit': {
      const target = draft.toAccountId as string;
      const transfer: Transfer = parseRecord(transferSchema, {
        id: newId(),
        fromAccountId: accountId,
        toAccountId: target,
        amountCents: amount,
        date,
        arrivalDate: date,
        note: kind === 'withdrawal' ? 'Bargeldabhebung' : 'Bareinzahlung',
        createdAt: now,
        updatedAt: now,
      });
      next = { ...next, transfers: [...(next.transfers ?? []), transfer] };
      created.push({ type: 'transfer', id: transfer.id });
      addDelta(accountId, -amount);
      addDelta(target, amount);
      attach = (corrections) => {
        const checked: Transfer = parseRecord(transferSchema, { ...transfer, balanceCorrections: corrections });
        next = { ...next, transfers: next.transfers.map((t) => (t.id === transfer.id ? checked : t)) };
      };
      break;
    }
    case 'lend':
    case 'borrow': {
      const loan: Loan = parseRecord(loanSchema, {
        id: newId(),
        direction: kind === 'lend' ? 'lent' : 'borrowed',
        counterparty: String(draft.counterparty ?? '').trim().slice(0, 60),
        principalCents: amount,
        accountId,
        date,
        dueDate: draft.dueDate ?? null,
        note,
        status: 'open',
        repayments: [],
        createdAt: now,
        updatedAt: now,
      });
      next = { ...next, loans: [...(next.loans ?? []), loan] };
      created.push({ type: 'loan', id: loan.id });
      addDelta(accountId, kind === 'lend' ? -amount : amount);
      attach = (corrections) => {
        next = { ...next, loans: next.loans.map((l) => (l.id === loan.id ? { ...l, balanceCorrections: corrections } : l)) };
      };
      break;
    }
    case 'repay-in':
    case 'repay-out': {
      const loanId = draft.loanId as string;
      const repayment: Repayment = parseRecord(repaymentSchema, { id: newId(), date, amountCents: amount, accountId, note });
      const held = next.loans.find((l) => l.id === loanId);
      const loans = next.loans.map((l) => (l.id === loanId ? (parseRecord(loanSchema, { ...l, repayments: [...l.repayments, repayment], updatedAt: now }) as Loan) : l));
      next = { ...next, loans };
      created.push({
        type: 'repayment', loanId, id: repayment.id,
        ...(held ? { previousUpdatedAt: held.updatedAt, updatedAt: now, hadCorrections: held.balanceCorrections !== undefined } : {}),
      });
      addDelta(accountId, kind === 'repay-in' ? amount : -amount);
      attach = (corrections) => {
        next = {
          ...next,
          loans: next.loans.map((l) =>
            l.id === loanId
              ? { ...l, balanceCorrections: [...(l.balanceCorrections ?? []), ...corrections.map((c) => ({ ...c, repaymentId: repayment.id }))] }
              : l,
          ),
        };
      };
      break;
    }
  }

  if (draft.alreadyInBalance === false) {
    const corrections: BalanceCorrection[] = [];
    for (const account of pastAccounts(plan, draft)) {
      const d = delta.get(account.id) ?? 0;
      if (d === 0) continue;
      next = mapAccounts(next, (a) => (a.id === account.id ? { ...a, openingBalanceCents: a.openingBalanceCents + d, updatedAt: now } : a));
      created.push({
        type: 'opening', accountId: account.id, deltaCents: d, asOfDate: account.balanceAsOfDate, previousUpdatedAt: account.updatedAt, updatedAt: now,
      });
      corrections.push({ accountId: account.id, deltaCents: d, asOfDate: account.balanceAsOfDate });
    }
    if (corrections.length > 0) attach(corrections);
  }

  let cashProblem: CashProblem | null = null;
  for (const [id, d] of delta) {
    if (d >= 0 || findAccount(next, id)?.kind !== 'cash') continue;
    const negative = firstNegativeCash(next, id);
    if (negative) cashProblem = { accountId: id, date: negative.date, balanceCents: negative.balanceCents };
  }
  return { plan: next, created, cashProblem };
}

function withoutRepayment(loan: Loan, ref: Extract<CreatedRef, { type: 'repayment' }>): Loan {
  const { balanceCorrections, ...rest } = loan;
  const kept = balanceCorrections?.filter((c) => c.repaymentId !== ref.id);
  const next: Loan = { ...rest, repayments: loan.repayments.filter((r) => r.id !== ref.id) };
  // A list the booking made and left empty goes again; a list that was there stays.
  if (kept && (kept.length > 0 || ref.hadCorrections !== false)) next.balanceCorrections = kept;
  if (ref.previousUpdatedAt && loan.updatedAt === ref.updatedAt) next.updatedAt = ref.previousUpdatedAt;
  return next;
}

/** Takes back exactly what `buildBooking` added. */
export function undoBooking(plan: Plan, created: readonly CreatedRef[]): Plan {
  let next = plan;
  for (const ref of created) {
    switch (ref.type) {
      case 'event':
        next = { ...next, events: next.events.filter((e) => e.id !== ref.id) };
        break;
      case 'transfer':
        next = { ...next, transfers: next.transfers.filter((t) => t.id !== ref.id) };
        break;
      case 'loan':
        next = { ...next, loans: next.loans.filter((l) => l.id !== ref.id) };
        break;
      case 'repayment':
        next = {
          ...next,
          loans: next.loans.map((l) =>
            l.id === ref.loanId ? withoutRepayment(l, ref) : l,
          ),
        };
        break;
      case 'opening':
        next = mapAccounts(next, (a) =>
          a.id === ref.accountId && (ref.asOfDate == null || a.balanceAsOfDate <= ref.asOfDate)
            ? {
                ...a,
                openingBalanceCents: a.openingBalanceCents - ref.deltaCents,
                ...(ref.previousUpdatedAt && a.updatedAt === ref.updatedAt ? { updatedAt: ref.previousUpdatedAt } : {}),
              }
            : a,
        );
        break;
    }
  }
  return next;
}

/** The editable draft for a parsed sentence, with accounts and loan chosen where possible. */
export function draftFromParse(plan: Plan, parse: SentenceParse, source: CaptureSource): CaptureDraft {
  const filter = parse.currency === 'EUR' && parse.assumed.includes('amount-without-currency') ? null : parse.currency;
  const all = allAccounts(plan);
  const accounts = filter ? all.filter((a) => a.currency === filter) : all;
  const cash = accounts.find((a) => a.kind === 'cash') ?? null;
  const hintKey = (parse.accountHint ?? '').toLowerCase().replace(/\s+/g, '');
  const hinted = hintKey ? accounts.find((a) => a.name.toLowerCase().replace(/\s+/g, '').includes(hintKey)) ?? null : null;
  const firstNonCash = accounts.find((a) => a.kind !== 'cash') ?? null;
  const bank = hinted ?? firstNonCash;

  let account: Account | null = null;
  let target: Account | null = null;
  if (parse.kind === 'withdrawal') {
    account = bank;
    target = cash;
  } else if (parse.kind === 'deposit') {
    account = cash;
    target = bank;
  } else if (hinted) {
    account = hinted;
  } else if (parse.method === 'cash') {
    account = cash;
  } else if (parse.method === 'card' || parse.method === 'bank') {
    account = firstNonCash;
  } else if (filter && filter !== plan.account.currency) {
    const holders = all.filter((a) => a.currency === filter);
    if (holders.length === 1) account = holders[0];
  }

  let loanId: string | null = null;
  if (isRepayment(parse.kind) && parse.counterparty) {
    const direction = parse.kind === 'repay-in' ? 'lent' : 'borrowed';
    const who = parse.counterparty.toLowerCase();
    const at = parse.date ?? END_OF_TIME;
    const loan = (plan.loans ?? []).find(
      (l) =>
        l.direction === direction &&
        l.status === 'open' &&
        l.counterparty.toLowerCase() === who &&
        (!filter || findAccount(plan, l.accountId)?.currency === filter) &&
        loanStatus(l, at).outstandingCents > 0,
    );
    loanId = loan ? loan.id : null;
  }

  return {
    kind: parse.kind,
    amountCents: parse.amountCents,
    date: parse.date,
    description: parse.description,
    category: parse.category ?? '',
    accountId: account ? account.id : null,
    toAccountId: target ? target.id : null,
    counterparty: parse.counterparty ?? '',
    dueDate: parse.dueDate,
    loanId,
    status: parse.status,
    alreadyInBalance: null,
    currency: filter,
    source,
  };
}

const OUTGOING: readonly CaptureKind[] = ['expense', 'lend', 'repay-out', 'withdrawal', 'deposit'];

/** Warnings about bookings that look like this draft. */
export function findDuplicates(plan: Plan, draft: CaptureDraft): string[] {
  const amount = draft.amountCents;
  const date = draft.date;
  if (amount == null || !date) return [];
  const outgoing = draft.kind !== null && OUTGOING.includes(draft.kind);
  const messages = new Set<string>();
  for (const e of plan.events) {
    if (
      e.recurrenceType === 'once' &&
      e.startDate === date &&
      e.amountCents === amount &&
      e.accountId === draft.accountId &&
      (e.direction === 'expense') === outgoing
    ) {
      messages.add(tr(`Schon erfasst: „${e.title}“ am selben Tag mit gleichem Betrag.`, `Already recorded: “${e.title}” on the same day with the same amount.`));
    }
  }
  const mainId = plan.account.id;
  for (const t of plan.transactions ?? []) {
    if (t.date !== date) continue;
    const txAccount = t.accountId ?? mainId;
    const onSource = t.amountCents === (outgoing ? -amount : amount) && (draft.accountId == null || txAccount === draft.accountId);
    const onTarget = draft.toAccountId != null && t.amountCents === amount && txAccount === draft.toAccountId;
    if (!onSource && !onTarget) continue;
    const de = t.counterparty || t.purpose || 'Buchung';
    const en = t.counterparty || t.purpose || 'booking';
    messages.add(
      tr(
        `Im importierten Kontoauszug gibt es eine Buchung über denselben Betrag am selben Tag („${de}“).`,
        `The imported statement has a booking for the same amount on the same day (“${en}”).`,
      ),
    );
  }
  if (draft.kind === 'withdrawal' || draft.kind === 'deposit') {
    for (const t of plan.transfers ?? []) {
      if (t.date === date && t.amountCents === amount && t.fromAccountId === draft.accountId && t.toAccountId === draft.toAccountId) {
        messages.add(tr('Diese Umbuchung ist schon erfasst.', 'This transfer is already recorded.'));
      }
    }
  }
  return [...messages];
}
