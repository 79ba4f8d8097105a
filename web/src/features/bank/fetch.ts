// A bank refresh in three steps: fetch (balances, then bookings with range halving), preview
// (a dry-run merge described per account) and confirm (the merge of the chosen part into the
// current plan, stored through `replace` with a restore point).
import { addDays, dayNumber } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { BankConnection, Plan } from '@/lib/plan';
import { projectHorizon, safeToSpend } from '@/lib/balances';
import { stripDemoData } from '@/lib/store';
import { confirmMatch } from '@/features/reconciliation';
import { expireConnections } from './bookkeeping';
import { BankError } from './errors';
import { mergeBankSync, setConnectionStatus, unknownConnectionError, type AccountFetch, type BankSyncInput, type SyncReport } from './merge';
import type { BankProvider, TransactionPage } from './provider';
import { consentEnded } from './time';

export interface ProposedBalance {
  amountCents: number;
  asOfDate: string;
  bookedThrough: string;
  observedAt: string;
  unchanged: boolean;
}

export interface PreviewBooking {
  id: string;
  date: string;
  amountCents: number;
  currency: string;
  counterparty: string;
  purpose: string;
  status: 'booked' | 'pending';
  kind: string | null;
}

export interface PreviewMatch {
  reconciliationId: string;
  occurrenceId: string;
  recordId: string;
  title: string;
  dueDate: string;
  transactionId: string;
  counterparty: string;
  amountCents: number;
  confidence: number;
}

export interface PreviewAccount {
  providerAccountId: string;
  accountId: string;
  accountName: string;
  currency: string;
  currentBalanceCents: number;
  currentBalanceDate: string;
  currentBalanceSource: 'manual' | 'bank';
  proposedBalance: ProposedBalance | null;
  newBookings: PreviewBooking[];
  suggestedMatches: PreviewMatch[];
  error: string | null;
  complete: boolean;
}

/** A status change a failed fetch asks the caller to store. */
export interface ConnectionExpiry {
  connectionId: string;
  status: 'expired' | 'authorization-required';
  lastError: string;
  at: string;
}

export interface SyncPreview {
  connectionId: string;
  syncedAt: string;
  today: string;
  input: BankSyncInput;
  accounts: PreviewAccount[];
  error: string | null;
  /** The plan the fetch started from with the connection marked (for display; never store it). */
  expiredPlan?: Plan;
  /** The same marking as a change of whatever plan is stored when it is applied. */
  expiry?: ConnectionExpiry;
}

export interface FetchProgress {
  /** 1-based position of the account being fetched. */
  index: number;
  total: number;
  providerAccountId: string;
  accountName: string;
}

export type ProgressListener = (progress: FetchProgress) => void;

interface FetchResult {
  accounts: AccountFetch[];
  error: string | null;
  expiredPlan?: Plan;
  expiry?: ConnectionExpiry;
}

const halvingDepth = 3;
const callsPerAccount = 7;

function findConnection(plan: Plan, connectionId: string): BankConnection {
  const connection = (plan.bankConnections ?? []).find((c) => c.id === connectionId);
  if (!connection) throw unknownConnectionError();
  return connection;
}

/**
 * The change a failed fetch stores: the lapsed consents of the plan as it is then, and the
 * connection's status. Applied to the stored plan inside `update`, so nothing edited meanwhile
 * is overwritten and two such changes never undo each other.
 */
export function applyConnectionExpiry(plan: Plan, expiry: ConnectionExpiry): Plan {
  return setConnectionStatus(expireConnections(plan, expiry.at), expiry.connectionId, expiry.status, expiry.lastError, expiry.at);
}

/** The transform of a preview's stored marking, or null when there is nothing to store. */
export function previewExpiryChange(preview: Pick<SyncPreview, 'expiry'>): ((plan: Plan) => Plan) | null {
  const expiry = preview.expiry;
  return expiry ? (plan) => applyConnectionExpiry(plan, expiry) : null;
}

function expired(plan: Plan, expiry: ConnectionExpiry): FetchResult {
  return { accounts: [], error: expiry.lastError, expiredPlan: applyConnectionExpiry(plan, expiry), expiry };
}

/** Bookings of [from, to]; an incomplete answer is asked again in halves, at most 7 calls per account. */
export async function fetchTransactionsHalving(
  provider: BankProvider,
  connectionId: string,
  providerAccountId: string,
  from: string,
  to: string,
  depth = halvingDepth,
  budget: { left: number } = { left: callsPerAccount },
): Promise<TransactionPage> {
  budget.left -= 1;
  const page = await provider.getTransactions(connectionId, providerAccountId, { from, to });
  const d = dayNumber(to) - dayNumber(from);
  if (page.complete || depth <= 0 || !(d >= 2) || budget.left < 2) return page;
  const mid = addDays(from, Math.floor(d / 2));
  const left = await fetchTransactionsHalving(provider, connectionId, providerAccountId, from, mid, depth - 1, budget);
  if (!left.complete) return { transactions: page.transactions, complete: false };
  const right = await fetchTransactionsHalving(provider, connectionId, providerAccountId, addDays(mid, 1), to, depth - 1, budget);
  return { transactions: [...left.transactions, ...right.transactions], complete: left.complete && right.complete };
}

function codeOf(error: unknown): string {
  return error instanceof BankError ? error.code : 'unavailable';
}

/** Balances and bookings of every linked account, one after another. */
export async function fetchBankData(
  provider: BankProvider,
  plan: Plan,
  connectionId: string,
  today: string,
  now: string,
  onProgress?: ProgressListener,
): Promise<FetchResult> {
  const connection = findConnection(plan, connectionId);
  if (connection.status === 'disconnected') return { accounts: [], error: 'revoked' };
  if (connection.status === 'expired' || consentEnded(connection.consentValidUntil, now)) {
    return expired(plan, { connectionId, status: 'expired', lastError: 'expired', at: now });
  }
  const linked = connection.accounts.filter((l) => !!l.accountId);
  const accounts: AccountFetch[] = [];
  for (const [i, link] of linked.entries()) {
    onProgress?.({ index: i + 1, total: linked.length, providerAccountId: link.providerAccountId, accountName: link.name });
    let from = link.lastSyncAt ? addDays(link.lastSyncAt.slice(0, 10), -7) : addDays(today, -90);
    for (const t of plan.transactions ?? []) {
      if (t.status === 'pending' && t.connectionId === connectionId && (t.accountId ?? plan.account.id) === link.accountId && t.date < from) from = t.date;
    }
    if (from > today) from = today;
    try {
      const balances = await provider.getBalances(connectionId, link.providerAccountId);
      const page = await fetchTransactionsHalving(provider, connectionId, link.providerAccountId, from, today);
      accounts.push({ providerAccountId: link.providerAccountId, balances, page, error: null, range: { from, to: today } });
    } catch (error) {
      const code = codeOf(error);
      if (code === 'expired' || code === 'revoked') {
        return expired(plan, { connectionId, status: code === 'expired' ? 'expired' : 'authorization-required', lastError: code, at: now });
      }
      accounts.push({ providerAccountId: link.providerAccountId, balances: null, page: null, error: code });
    }
  }
  return { accounts, error: null };
}

function matchTitle(plan: Plan, recordId: string): string {
  const event = plan.events.find((e) => e.id === recordId);
  if (event) return event.title;
  const subscription = plan.subscriptions.find((s) => s.id === recordId);
  if (subscription) return subscription.serviceName;
  return recordId.startsWith('xfer-') ? 'Umbuchung' : 'Zahlung';
}

function accountIn(plan: Plan, id: string) {
  return plan.account.id === id ? plan.account : (plan.accounts ?? []).find((a) => a.id === id) ?? null;
}

/** Fetches a connection and describes, per account, what a confirm would take over. The plan is not changed. */
export async function fetchSyncPreview(
  provider: BankProvider,
  plan: Plan,
  connectionId: string,
  today: string,
  now: string,
  onProgress?: ProgressListener,
): Promise<SyncPreview> {
  const fetched = await fetchBankData(provider, plan, connectionId, today, now, onProgress);
  const input: BankSyncInput = { connectionId, syncedAt: now, accounts: fetched.accounts };
  if (fetched.error) {
    return {
      connectionId, syncedAt: now, today, input, accounts: [], error: fetched.error,
      ...(fetched.expiredPlan ? { expiredPlan: fetched.expiredPlan } : {}),
      ...(fetched.expiry ? { expiry: fetched.expiry } : {}),
    };
  }
  const { plan: after, report } = mergeBankSync(plan, input, { confirmOnly: true });
  const connection = findConnection(plan, connectionId);
  const knownBookings = new Set((plan.transactions ?? []).map((t) => t.id));
  const knownMatches = new Set((plan.reconciliations ?? []).map((r) => r.id));
  const fetches = new Map(input.accounts.map((f) => [f.providerAccountId, f]));
  const accounts: PreviewAccount[] = [];
  for (const link of connection.accounts) {
    if (!link.accountId) continue;
    const before = accountIn(plan, link.accountId);
    const merged = accountIn(after, link.accountId);
    if (!before || !merged || !fetches.has(link.providerAccountId)) continue;
    const A = before.id;
    const error = report.failedAccounts.find((f) => f.providerAccountId === link.providerAccountId)?.error ?? null;
    const page = fetches.get(link.providerAccountId)!.page;
    const proposed =
      !error && !report.staleBalances.includes(A) && merged.balanceSource === 'bank' && merged.balanceObservedAt && merged.balanceBookedThrough
        ? {
            amountCents: merged.openingBalanceCents,
            asOfDate: merged.balanceAsOfDate,
            bookedThrough: merged.balanceBookedThrough,
            observedAt: merged.balanceObservedAt,
            unchanged: before.balanceSource === 'bank' && before.openingBalanceCents === merged.openingBalanceCents &&
              before.balanceAsOfDate === merged.balanceAsOfDate,
          }
        : null;
    const bookings = after.transactions.filter((t) => (t.accountId ?? after.account.id) === A && !knownBookings.has(t.id));
    const byId = new Map(after.transactions.map((t) => [t.id, t]));
    const matches = (after.reconciliations ?? []).filter((r) => r.accountId === A && r.status === 'suggested' && !knownMatches.has(r.id));
    accounts.push({
      providerAccountId: link.providerAccountId,
      accountId: A,
      accountName: before.name,
      currency: before.currency ?? 'EUR',
      currentBalanceCents: before.openingBalanceCents,
      currentBalanceDate: before.balanceAsOfDate,
      currentBalanceSource: before.balanceSource ?? 'manual',
      proposedBalance: proposed,
      newBookings: bookings.map((t) => ({
        id: t.id, date: t.date, amountCents: t.amountCents, currency: t.currency ?? before.currency ?? 'EUR', counterparty: t.counterparty,
        purpose: t.purpose, status: t.status ?? 'booked', kind: t.kind ?? null,
      })),
      suggestedMatches: matches.map((r) => {
        const booking = r.transactionId ? byId.get(r.transactionId) : undefined;
        return {
          reconciliationId: r.id, occurrenceId: r.occurrenceId, recordId: r.recordId, title: matchTitle(after, r.recordId), dueDate: r.dueDate,
          transactionId: r.transactionId ?? '', counterparty: booking ? booking.counterparty : 'Buchung', amountCents: booking ? booking.amountCents : 0,
          confidence: r.confidence,
        };
      }),
      error,
      complete: !error && page?.complete === true,
    });
  }
  return { connectionId, syncedAt: now, today, input, accounts, error: null };
}

export interface SyncChoice {
  applyBalanceIds: readonly string[];
  importBookingIds: readonly string[];
  confirmMatchIds?: readonly string[];
}

/** Merges the chosen part of a preview into the plan as it is now. */
export function applySyncPreview(plan: Plan, preview: SyncPreview, choice: SyncChoice): { plan: Plan; report: SyncReport } {
  const merged = mergeBankSync(plan, preview.input, {
    confirmOnly: true,
    applyBalanceFor: choice.applyBalanceIds,
    importBookingsFor: choice.importBookingIds,
  });
  let result = merged.plan;
  const report = { ...merged.report };
  for (const id of choice.confirmMatchIds ?? []) {
    if (!(result.reconciliations ?? []).some((r) => r.id === id && r.status === 'suggested')) continue;
    result = confirmMatch(result, id);
    report.matched += 1;
    report.suggested = Math.max(0, report.suggested - 1);
  }
  return { plan: result, report };
}

/** The fetch failed when accounts failed and neither a balance nor a booking was taken over. */
export function fetchFailed(report: SyncReport): boolean {
  return report.failedAccounts.length > 0 && report.balancesUpdated === 0 && report.imported === 0;
}

export interface SafeToSpendMark {
  amountCents: number | null;
  at: string;
}

/** The primary account's safe-to-spend amount, noted before a confirm. */
export function safeToSpendMark(plan: Plan, at: string): SafeToSpendMark {
  try {
    return { amountCents: safeToSpend(plan, projectHorizon(plan, 12)).amountCents, at };
  } catch {
    return { amountCents: null, at };
  }
}

export interface ConfirmOutcome {
  ok: boolean;
  tone: 'ok' | 'warn';
  message: string;
  report: SyncReport | null;
  before: SafeToSpendMark | null;
}

/** Merges the choice into the plan the page showed and stores it with a restore point. */
export async function confirmBankPreview(args: {
  plan: Plan;
  preview: SyncPreview;
  choice: SyncChoice;
  institutionName: string;
  replace: (plan: Plan, label: string, meta: undefined, expected: Plan) => Promise<boolean>;
  now?: string;
}): Promise<ConfirmOutcome> {
  const { plan, preview, choice, institutionName, replace } = args;
  const before = safeToSpendMark(plan, args.now ?? new Date().toISOString());
  const base = plan.isDemo ? stripDemoData(plan) : plan;
  const { plan: next, report } = applySyncPreview(base, preview, choice);
  const stored = await replace(next, `Vor Bankabruf (${institutionName})`, undefined, plan);
  if (!stored) {
    return {
      ok: false, tone: 'warn', report: null, before: null,
      message: tr(
        'Plan konnte nicht ersetzt werden (Sicherungs-Snapshot fehlgeschlagen oder parallele Änderung).',
        'Plan could not be replaced (backup snapshot failed or a parallel change).',
      ),
    };
  }
  if (fetchFailed(report)) {
    return { ok: true, tone: 'warn', report, before, message: tr('Abruf fehlgeschlagen – dein Finanzplan blieb unverändert.', 'Fetch failed – your financial plan stayed unchanged.') };
  }
  const counts = { balances: report.balancesUpdated, bookings: report.imported, suggestions: report.suggested };
  return {
    ok: true,
    tone: report.partial ? 'warn' : 'ok',
    report,
    before,
    message: tr(
      `Übernommen (Sicherungspunkt erstellt): ${counts.balances} Kontostände, ${counts.bookings} neue Buchungen, ${counts.suggestions} Zuordnungsvorschläge.`,
      `Applied (restore point created): ${counts.balances} balances, ${counts.bookings} new bookings, ${counts.suggestions} matching suggestions.`,
    ),
  };
}

/** The activity event of a confirmed fetch. */
export function syncEvent(report: SyncReport): 'sync-failed' | 'sync-partial' | 'sync-completed' {
  return fetchFailed(report) ? 'sync-failed' : report.partial ? 'sync-partial' : 'sync-completed';
}
