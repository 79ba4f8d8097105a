// The plan side of bank connections: stored consents, renewals, account mappings, disconnecting,
// lapsed consents, cash withdrawals moved to the wallet, and stale balances. Pure functions
// from a plan to a plan, run inside the plan store's `update`.
import { addDays } from '@/lib/dates';
import { fnv1a32Hex } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import {
  accountSchema,
  type Account,
  type AccountKind,
  type BankAccountLink,
  type BankConnection,
  type BankTransaction,
  type Plan,
  type Reconciliation,
  type Transfer,
} from '@/lib/plan';
import type { AuthorizationOutcome, Institution, ProviderAccountKind } from './provider';
import { consentEnded, consentEndMs, instantMs, normalizeConsentEnd } from './time';
import { unknownConnectionError } from './merge';

export interface AuthorizationResult {
  provider: 'enablebanking' | 'sandbox';
  sandbox: boolean;
  institution: Pick<Institution, 'id' | 'name'> & Partial<Institution>;
  result: AuthorizationOutcome;
  now: string;
}

export type MappingTarget = null | { existing: string } | { create: { name: string; kind: 'checking' | 'savings' } };

function connectionsOf(plan: Plan): BankConnection[] {
  return plan.bankConnections ?? [];
}

function allAccounts(plan: Plan): Account[] {
  return [plan.account, ...(plan.accounts ?? [])];
}

function findAccount(plan: Plan, id: string | null | undefined): Account | null {
  return id == null ? null : allAccounts(plan).find((a) => a.id === id) ?? null;
}

function mapAccounts(plan: Plan, fn: (account: Account) => Account): Plan {
  return { ...plan, account: fn(plan.account), accounts: (plan.accounts ?? []).map(fn) };
}

const CURRENCY = /^[A-Z]{3}$/;
const KINDS: readonly ProviderAccountKind[] = ['checking', 'savings', 'card', 'other'];

function linkCurrency(text: string): string {
  const code = String(text ?? '').trim().toUpperCase();
  return CURRENCY.test(code) ? code : 'EUR';
}

/** The plan with a completed authorisation stored as a connected connection (in place of one with the same id). */
export function saveAuthorizedConnection(plan: Plan, auth: AuthorizationResult): Plan {
  const { result, institution, now } = auth;
  const existing = connectionsOf(plan).find((c) => c.id === result.connectionId);
  const links: BankAccountLink[] = result.accounts.slice(0, 30).map((account) => {
    const old = existing?.accounts.find((l) => l.providerAccountId === account.providerAccountId);
    return {
      providerAccountId: account.providerAccountId,
      name: account.name.slice(0, 120),
      ibanLast4: account.ibanLast4.slice(-4),
      currency: linkCurrency(account.currency),
      kind: KINDS.includes(account.kind) ? account.kind : 'other',
      accountId: old?.accountId ?? null,
      lastSyncAt: old?.lastSyncAt ?? null,
      lastError: null,
    };
  });
  const connection: BankConnection = {
    id: result.connectionId,
    provider: auth.provider,
    sandbox: auth.sandbox,
    institutionId: institution.id,
    institutionName: institution.name.slice(0, 160),
    status: 'connected',
    // A consent without a readable end is stored without one and counts as ended.
    consentValidUntil: normalizeConsentEnd(result.consentValidUntil),
    lastSyncAt: existing?.lastSyncAt ?? null,
    lastAttemptAt: now,
    lastError: null,
    accounts: links,
    createdAt: existing?.createdAt ?? now,
  };
  return { ...plan, bankConnections: [...connectionsOf(plan).filter((c) => c.id !== connection.id), connection] };
}

/** The plan with a renewed consent in the old connection's place, keeping its mapping and bookings. */
export function renewConnection(plan: Plan, oldConnectionId: string, auth: AuthorizationResult): Plan {
  const old = connectionsOf(plan).find((c) => c.id === oldConnectionId);
  if (!old) throw unknownConnectionError();
  if (old.institutionId !== auth.institution.id) {
    throw new Error(tr('Die neue Freigabe gehört zu einer anderen Bank.', 'The new consent belongs to another bank.'));
  }
  const stored = saveAuthorizedConnection(plan, auth);
  const newId = auth.result.connectionId;
  if (newId === oldConnectionId) return stored;
  const bankConnections = connectionsOf(stored)
    .filter((c) => c.id !== oldConnectionId)
    .map((c) =>
      c.id !== newId
        ? c
        : {
            ...c,
            lastSyncAt: old.lastSyncAt,
            createdAt: old.createdAt,
            accounts: c.accounts.map((link) => {
              const before = old.accounts.find((l) => l.providerAccountId === link.providerAccountId);
              return { ...link, accountId: before?.accountId ?? null, lastSyncAt: before?.lastSyncAt ?? null };
            }),
          },
    );
  return {
    ...stored,
    bankConnections,
    transactions: stored.transactions.map((t) => (t.connectionId === oldConnectionId ? { ...t, connectionId: newId } : t)),
  };
}

/** The plan account a provider account is pinned to by stored bookings, or null. */
export function fixedAccountOf(plan: Plan, providerAccountId: string): string | null {
  const p = fnv1a32Hex(providerAccountId);
  const booking = (plan.transactions ?? []).find(
    (t) => !!t.connectionId && !!t.accountId && (t.id.startsWith(`bk-${p}-`) || t.id.startsWith(`bkp-${p}-`)),
  );
  return booking?.accountId ?? null;
}

/** The account a link is fixed to: by stored bookings, or by an earlier synchronisation of this or another link. */
export function fixedTargetOf(plan: Plan, link: BankAccountLink): string | null {
  const pinned = fixedAccountOf(plan, link.providerAccountId);
  if (pinned) return pinned;
  if (link.lastSyncAt && link.accountId) return link.accountId;
  for (const c of connectionsOf(plan)) {
    for (const l of c.accounts) {
      if (l.providerAccountId === link.providerAccountId && l.lastSyncAt && l.accountId) return l.accountId;
    }
  }
  return null;
}

export function bankAccountId(connectionId: string, providerAccountId: string): string {
  return 'bank-' + fnv1a32Hex(`${connectionId}|${providerAccountId}`);
}

/** The plan with the link's plan account set, a new account made when asked, or the link cleared. */
export function mapBankAccount(plan: Plan, connectionId: string, providerAccountId: string, target: MappingTarget, today: string, now: string): Plan {
  const connection = connectionsOf(plan).find((c) => c.id === connectionId);
  const link = connection?.accounts.find((l) => l.providerAccountId === providerAccountId);
  if (!connection || !link) throw new Error('Unbekanntes Bankkonto.');
  const fixed = fixedTargetOf(plan, link);
  if (fixed && !(target && 'existing' in target && target.existing === fixed)) {
    throw new Error(
      tr(
        'Nach dem ersten Abruf ist die Zuordnung fest. Zum Ändern die Verbindung trennen und neu verbinden.',
        'After the first fetch the mapping is fixed. To change it, disconnect and connect again.',
      ),
    );
  }
  let next = plan;
  let accountId: string | null = null;
  if (target && 'existing' in target) {
    const account = findAccount(plan, target.existing);
    if (!account) throw new Error(tr('Unbekanntes Konto.', 'Unknown account.'));
    if ((account.currency ?? 'EUR') !== link.currency) {
      throw new Error(tr('Die Währung des Bankkontos passt nicht zu diesem Konto.', "The bank account's currency does not match this account."));
    }
    if (account.kind === 'cash') throw new Error(tr('Ein Bargeld-Konto wird nicht mit einer Bank verbunden.', 'A cash account is not connected to a bank.'));
    const taken = connectionsOf(plan).some((c) =>
      c.id === connectionId
        ? c.accounts.some((l) => l.providerAccountId !== providerAccountId && l.accountId === account.id)
        : c.status !== 'disconnected' && c.accounts.some((l) => l.accountId === account.id),
    );
    if (taken && link.accountId !== account.id) {
      throw new Error(tr('Dieses Konto ist bereits mit einem anderen Bankkonto verbunden.', 'This account is already connected to another bank account.'));
    }
    accountId = account.id;
  } else if (target && 'create' in target) {
    accountId = bankAccountId(connectionId, providerAccountId);
    if (!findAccount(plan, accountId)) {
      const kind: AccountKind = target.create.kind === 'savings' ? 'savings' : 'checking';
      const account = accountSchema.parse({
        id: accountId,
        name: target.create.name.trim().slice(0, 250) || link.name.trim() || 'Bankkonto',
        openingBalanceCents: 0,
        balanceAsOfDate: today,
        currency: link.currency,
        kind,
        bufferCents: null,
        transferLeadDays: 0,
        restricted: false,
        createdAt: now,
        updatedAt: now,
      }) as Account;
      next = { ...next, accounts: [...(next.accounts ?? []), account] };
    }
  }
  return {
    ...next,
    bankConnections: connectionsOf(next).map((c) =>
      c.id !== connectionId ? c : { ...c, accounts: c.accounts.map((l) => (l.providerAccountId === providerAccountId ? { ...l, accountId } : l)) },
    ),
  };
}

/** The plan with the connection disconnected: its accounts keep their last balance as a manual one. */
export function disconnectConnection(plan: Plan, connectionId: string, deleteBookings: boolean, now: string): Plan {
  const connection = connectionsOf(plan).find((c) => c.id === connectionId);
  if (!connection) return plan;
  const linked = new Set(connection.accounts.map((l) => l.accountId).filter((id): id is string => !!id));
  let next = mapAccounts(plan, (a) => (linked.has(a.id) ? { ...a, balanceSource: 'manual', updatedAt: now } : a));
  const removed = new Set(
    next.transactions.filter((t) => t.connectionId === connectionId && (deleteBookings || t.status === 'pending')).map((t) => t.id),
  );
  const reconciliations: Reconciliation[] = [];
  for (const rec of next.reconciliations ?? []) {
    if (!rec.transactionId || !removed.has(rec.transactionId)) reconciliations.push(rec);
    // The payment stays paid, so that nothing is deducted twice.
    else if (rec.status === 'matched') reconciliations.push({ ...rec, id: `rec:${rec.occurrenceId}`, transactionId: null, status: 'skipped' });
  }
  const unique = new Map<string, Reconciliation>();
  for (const rec of reconciliations) if (!unique.has(rec.id)) unique.set(rec.id, rec);
  next = {
    ...next,
    transactions: next.transactions.filter((t) => !removed.has(t.id)),
    reconciliations: [...unique.values()],
    bankConnections: connectionsOf(next).map((c) =>
      c.id !== connectionId
        ? c
        : { ...c, status: 'disconnected', consentValidUntil: null, accounts: c.accounts.map((l) => ({ ...l, accountId: null })) },
    ),
  };
  return next;
}

/** True when a connection that is still in use has a consent without a readable end or one that ended by `now`. */
export function consentLapsed(connection: Pick<BankConnection, 'status' | 'consentValidUntil'>, now: string): boolean {
  return connection.status !== 'disconnected' && consentEnded(connection.consentValidUntil, now);
}

/** The plan with every lapsed consent marked expired (the same plan object when nothing changed). */
export function expireConnections(plan: Plan, now: string): Plan {
  const list = connectionsOf(plan);
  if (!list.some((c) => c.status !== 'expired' && consentLapsed(c, now))) return plan;
  return { ...plan, bankConnections: list.map((c) => (c.status !== 'expired' && consentLapsed(c, now) ? { ...c, status: 'expired' } : c)) };
}

/** Whole days until the consent ends (rounded down, negative when past), or null without an end. */
export function consentDaysLeft(connection: Pick<BankConnection, 'consentValidUntil'>, now: string): number | null {
  const end = consentEndMs(connection.consentValidUntil);
  const at = instantMs(now);
  if (end === null || at === null) return null;
  return Math.floor((end - at) / 86_400_000);
}

/** True for a bank balance never observed or observed more than a day before `now`. */
export function isBankBalanceStale(account: Pick<Account, 'balanceSource' | 'balanceObservedAt'>, now: string): boolean {
  if (account.balanceSource !== 'bank') return false;
  const observed = instantMs(account.balanceObservedAt);
  const at = instantMs(now);
  if (observed === null) return true;
  return at !== null && at - observed > 86_400_000;
}

// --- Cash withdrawals --------------------------------------------------------------------------

export function cashTransferId(bookingId: string): string {
  return 'cash-' + fnv1a32Hex(bookingId);
}

function inBalance(plan: Plan, booking: BankTransaction): boolean {
  const account = findAccount(plan, booking.accountId ?? plan.account.id);
  if (!account || booking.status === 'pending') return false;
  if (account.balanceSource === 'bank') return booking.date <= (account.balanceBookedThrough ?? addDays(account.balanceAsOfDate, -1));
  return booking.date < account.balanceAsOfDate;
}

function linkedBookingIds(plan: Plan): Set<string> {
  return new Set((plan.reconciliations ?? []).filter((r) => r.status !== 'rejected' && r.transactionId).map((r) => r.transactionId!));
}

/** Cash withdrawals that can still be moved to the cash account. */
export function openCashWithdrawals(plan: Plan): BankTransaction[] {
  const transfers = new Set((plan.transfers ?? []).map((t) => t.id));
  const linked = linkedBookingIds(plan);
  return (plan.transactions ?? []).filter(
    (t) => t.kind === 'cash-withdrawal' && t.status !== 'pending' && !transfers.has(cashTransferId(t.id)) && !linked.has(t.id) && inBalance(plan, t),
  );
}

/** The plan with a withdrawal booked as a transfer to the cash account, matched by the user. */
export function moveWithdrawalToCash(plan: Plan, bookingId: string, cashAccountId: string, now: string): Plan {
  const booking = (plan.transactions ?? []).find((t) => t.id === bookingId);
  if (!booking || !(booking.amountCents < 0) || !booking.accountId) throw new Error(tr('Keine Abhebung.', 'Not a withdrawal.'));
  if (!inBalance(plan, booking)) {
    throw new Error(
      tr(
        'Diese Abhebung ist im Kontostand noch nicht enthalten. Bitte nach dem nächsten Abruf erneut versuchen.',
        'This withdrawal is not in the balance yet. Please try again after the next fetch.',
      ),
    );
  }
  const cash = (plan.accounts ?? []).find((a) => a.id === cashAccountId);
  if (!cash || cash.kind !== 'cash') throw new Error(tr('Bitte ein Bargeld-Konto wählen.', 'Please choose a cash account.'));
  if ((booking.currency ?? 'EUR') !== (cash.currency ?? 'EUR')) throw new Error(tr('Die Währung passt nicht.', 'The currency does not match.'));
  const id = cashTransferId(bookingId);
  if ((plan.transfers ?? []).some((t) => t.id === id)) return plan;
  if (linkedBookingIds(plan).has(bookingId)) {
    throw new Error(
      tr('Diese Abhebung ist bereits einer Zahlung oder einem Übertrag zugeordnet.', 'This withdrawal is already assigned to a payment or transfer.'),
    );
  }
  const transfer: Transfer = {
    id,
    fromAccountId: booking.accountId,
    toAccountId: cash.id,
    amountCents: -booking.amountCents,
    date: booking.date,
    arrivalDate: booking.date,
    note: 'Bargeldabhebung',
    createdAt: now,
    updatedAt: now,
  };
  const occurrenceId = `event:xfer-out-${id}:${booking.date}`;
  const reconciliation: Reconciliation = {
    id: `rec:${occurrenceId}:${booking.id}`,
    occurrenceId,
    recordId: `xfer-out-${id}`,
    accountId: booking.accountId,
    dueDate: booking.date,
    transactionId: booking.id,
    status: 'matched',
    method: 'user',
    confidence: 100,
    createdAt: now,
  };
  return { ...plan, transfers: [...(plan.transfers ?? []), transfer], reconciliations: [...(plan.reconciliations ?? []), reconciliation] };
}
