// The merge of fetched bank data into a plan: stable booking ids, bookings already known from
// earlier fetches or statement files, pending bookings replaced by booked ones, the newest
// confirmed balance, the window of open items, and the reconciliation of new bookings.
// One pure function; the caller stores its result.
import { addDays, dayNumber, isValidDate } from '@/lib/dates';
import { maxAmountCents } from '@/lib/money';
import { fnv1a32Hex } from '@/lib/hash';
import { isTimestamp, maxPlanDate, minPlanDate, type Account, type BankAccountLink, type BankConnection, type BankTransaction, type Plan, type Reconciliation } from '@/lib/plan';
import { accountView, occurrencesBetween, openItemOccurrences, openItemsWindowDays, type Occurrence } from '@/lib/occurrences';
import { validatePlan } from '@/lib/store';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import {
  isPaymentServiceName,
  isStrongMatch,
  isStrongNameMatch,
  matchConfidenceMargin,
  matchScoreThreshold,
  namesOverlap,
  pendingMatchWindowDays,
  reconcileAccount,
  scoreMatch,
} from '@/features/reconciliation';
import type { DateRange, ProviderBalance, ProviderTransaction, TransactionPage } from './provider';
import { isLater } from './time';

export { fnv1a32Hex };

/** The fetched data of one linked account. */
export interface AccountFetch {
  providerAccountId: string;
  balances: ProviderBalance[] | null;
  page: TransactionPage | null;
  error: string | null;
  range?: DateRange;
}

/** The fetched data of one connection, kept unchanged from preview to confirm. */
export interface BankSyncInput {
  connectionId: string;
  syncedAt: string;
  accounts: AccountFetch[];
}

export interface SyncReport {
  imported: number;
  alreadyKnown: number;
  csvDuplicates: number;
  possibleDuplicates: number;
  pendingReplaced: number;
  matched: number;
  suggested: number;
  balancesUpdated: number;
  failedAccounts: { providerAccountId: string; error: string }[];
  staleBalances: string[];
  partial: boolean;
}

export interface MergeOptions {
  /** The reconciliation may only suggest, never confirm. */
  confirmOnly?: boolean;
  /** Provider account ids whose balance may be taken over; absent = all. */
  applyBalanceFor?: Iterable<string>;
  /** Provider account ids whose bookings may be imported; absent = all. */
  importBookingsFor?: Iterable<string>;
}

export interface MergeResult {
  plan: Plan;
  report: SyncReport;
}

export type BookingKind = NonNullable<BankTransaction['kind']>;

export function emptySyncReport(): SyncReport {
  return {
    imported: 0, alreadyKnown: 0, csvDuplicates: 0, possibleDuplicates: 0, pendingReplaced: 0, matched: 0, suggested: 0,
    balancesUpdated: 0, failedAccounts: [], staleBalances: [], partial: false,
  };
}

export function unknownConnectionError(): Error {
  return new Error('Unbekannte Bankverbindung.');
}

// --- Booking ids and kinds ---------------------------------------------------------------------

/**
 * Stable ids of one provider account's list, in list order: booked items with a provider id keep
 * an id made from it; every other item is keyed by its content and counted, so two equal
 * bookings of one day get different ids that stay the same in every later fetch.
 */
export function bookingIds(providerAccountId: string, items: readonly ProviderTransaction[]): string[] {
  const p = fnv1a32Hex(providerAccountId);
  const seen = new Map<string, number>();
  return items.map((item) => {
    const ref = item.providerTransactionId;
    // An empty provider reference names nothing: it would make every such booking one.
    if (item.status === 'booked' && typeof ref === 'string' && ref !== '') {
      return `bk-${p}-${fnv1a32Hex(ref)}${fnv1a32Hex('r' + ref)}`;
    }
    const key = [item.status, item.date, String(item.amountCents), item.counterparty.trim().toLowerCase(), item.purpose.trim().toLowerCase()].join('|');
    const n = (seen.get(key) ?? 0) + 1;
    seen.set(key, n);
    return `${item.status === 'pending' ? 'bkp-' : 'bk-'}${p}-${fnv1a32Hex(key)}${fnv1a32Hex(`${key}#${n}`)}`;
  });
}

const WORD_CHAR = /[A-Za-z0-9_]/;
const LETTER = /[a-zäöüß]/;

function hasWord(text: string, word: string): boolean {
  for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
    const before = at === 0 ? '' : text[at - 1];
    const after = text[at + word.length] ?? '';
    if (!LETTER.test(before) && !LETTER.test(after)) return true;
  }
  return false;
}

function gaPrefix(text: string): boolean {
  for (let at = text.indexOf('ga'); at >= 0; at = text.indexOf('ga', at + 1)) {
    const before = at === 0 ? '' : text[at - 1];
    const next = text[at + 2];
    if (!WORD_CHAR.test(before) && (next === '-' || next === ' ')) return true;
  }
  return false;
}

/** The kind of a booking from its texts, amount and bank code; the first rule that holds wins. */
export function bookingKind(item: Pick<ProviderTransaction, 'amountCents' | 'counterparty' | 'purpose' | 'bankCode'>): BookingKind | null {
  const t = `${item.counterparty ?? ''} ${item.purpose ?? ''}`.toLowerCase();
  const code = (item.bankCode ?? '').toLowerCase();
  const has = (...words: string[]) => words.some((w) => t.includes(w));
  if (item.amountCents < 0 && (code.includes('cwdl') || code.includes('atm') || has('bargeld', 'geldautomat', 'auszahlung') || gaPrefix(t))) {
    return 'cash-withdrawal';
  }
  if (item.amountCents < 0 && has('entgelt', 'kontoführung', 'kontofuehrung', 'rechnungsabschluss', 'gebühr')) return 'fee';
  if (item.amountCents > 0 && has('erstattung', 'rückerstattung', 'rueckerstattung', 'retoure', 'refund', 'gutschrift storno')) return 'refund';
  if (['umbuchung', 'übertrag', 'uebertrag', 'eigenes konto'].some((w) => hasWord(t, w))) return 'internal';
  return null;
}

// --- Balances ----------------------------------------------------------------------------------

function isPlanDay(date: string | null | undefined): date is string {
  return isValidDate(date) && date >= minPlanDate && date <= maxPlanDate;
}

// A balance or booking the plan could not hold is left out rather than failing the whole merge.
function usableBalance(b: ProviderBalance): boolean {
  return isPlanDay(b.asOfDate) && (b.bookedThrough === undefined || isPlanDay(b.bookedThrough)) && isTimestamp(b.observedAt) &&
    Math.abs(b.amountCents) <= maxAmountCents;
}

function usableItem(t: ProviderTransaction): boolean {
  return isPlanDay(t.date) && Number.isSafeInteger(t.amountCents) && Math.abs(t.amountCents) <= maxAmountCents;
}

function effectiveBookedThrough(balance: ProviderBalance): string {
  return balance.bookedThrough ?? addDays(balance.asOfDate, -1);
}

export type BalanceChoice = { kind: 'none' } | { kind: 'conflict' } | { kind: 'chosen'; balance: ProviderBalance };

/** The newest booked balance in the currency; two of one day and one booked-through date that disagree are a conflict. */
export function pickBookedBalance(balances: readonly ProviderBalance[] | null, currency: string): BalanceChoice {
  const booked = (balances ?? [])
    .filter((b) => b.currency === currency && Number.isSafeInteger(b.amountCents) && b.type === 'booked' && usableBalance(b))
    .map((b) => ({ b, key: `${effectiveBookedThrough(b)}|${b.asOfDate}|${b.observedAt}` }))
    .sort((x, y) => (x.key < y.key ? 1 : x.key > y.key ? -1 : 0))
    .map((x) => x.b);
  if (booked.length === 0) return { kind: 'none' };
  const first = booked[0];
  const through = effectiveBookedThrough(first);
  const disagrees = booked.some((b) => b.asOfDate === first.asOfDate && effectiveBookedThrough(b) === through && b.amountCents !== first.amountCents);
  return disagrees ? { kind: 'conflict' } : { kind: 'chosen', balance: first };
}

// --- The merge ---------------------------------------------------------------------------------

function accountOf(plan: Plan, id: string): Account | null {
  if (plan.account.id === id) return plan.account;
  return (plan.accounts ?? []).find((a) => a.id === id) ?? null;
}

function withAccount(plan: Plan, account: Account): Plan {
  if (plan.account.id === account.id) return { ...plan, account };
  return { ...plan, accounts: (plan.accounts ?? []).map((a) => (a.id === account.id ? account : a)) };
}

function onAccount(plan: Plan, tx: BankTransaction, accountId: string): boolean {
  return (tx.accountId ?? plan.account.id) === accountId;
}

function earlier(a: string | null | undefined, b: string | null | undefined): string | null {
  if (!a) return b ?? null;
  if (!b) return a;
  return a < b ? a : b;
}

function letterKey(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9äöüß]/g, '');
}

/** Whether a pending booking and a booked one name the same payee. */
function sameCounterparty(a: BankTransaction, b: BankTransaction): boolean {
  if (isPaymentServiceName(a.counterparty) || isPaymentServiceName(b.counterparty)) return false;
  const ka = letterKey(a.counterparty);
  if (ka !== '' && ka === letterKey(b.counterparty)) return true;
  return (a.counterparty.trim() !== '' && isStrongNameMatch(a.counterparty, b)) || (b.counterparty.trim() !== '' && isStrongNameMatch(b.counterparty, a));
}

function daysBetweenMs(a: string, b: string): number {
  return Math.abs(dayNumber(a) - dayNumber(b)) * 86_400_000;
}

function sameItem(a: ProviderTransaction, b: ProviderTransaction): boolean {
  return a.status === b.status && a.date === b.date && a.amountCents === b.amountCents && a.counterparty === b.counterparty &&
    a.purpose === b.purpose && (a.bankCode ?? null) === (b.bankCode ?? null);
}

function occurrencesOf(view: Plan, from: string, to: string): Occurrence[] {
  const result: Occurrence[] = [];
  for (let start = from; start <= to; start = addDays(start, 1826)) {
    const end = addDays(start, 1825);
    result.push(...occurrencesBetween(view, start, end < to ? end : to));
  }
  return result;
}

function toSet(list: Iterable<string> | undefined): Set<string> | null {
  return list === undefined ? null : new Set(list);
}

interface LinkOutcome {
  link: BankAccountLink;
  synchronised: boolean;
}

/**
 * Merges fetched data into the plan. Fails with "Unbekannte Bankverbindung." for an unknown
 * connection and with the schema's error when the result is not a valid plan.
 */
export function mergeBankSync(plan: Plan, input: BankSyncInput, options: MergeOptions = {}): MergeResult {
  const connection = (plan.bankConnections ?? []).find((c) => c.id === input.connectionId);
  if (!connection) throw unknownConnectionError();
  const balanceFor = toSet(options.applyBalanceFor);
  const bookingsFor = toSet(options.importBookingsFor);
  const report = emptySyncReport();
  const failures: { providerAccountId: string; error: string }[] = [];
  const fail = (providerAccountId: string, error: string) => failures.push({ providerAccountId, error });
  const syncedAt = input.syncedAt;
  const syncedDay = syncedAt.slice(0, 10);

  let work: Plan = { ...plan, transactions: [...(plan.transactions ?? [])], reconciliations: [...(plan.reconciliations ?? [])] };
  const storedIds = new Set(work.transactions.map((t) => t.id));
  const fetches = new Map(input.accounts.map((f) => [f.providerAccountId, f]));
  const outcomes: LinkOutcome[] = [];

  for (const link of connection.accounts) {
    const fetched = fetches.get(link.providerAccountId);
    if (!link.accountId || !fetched) {
      outcomes.push({ link, synchronised: false });
      continue;
    }
    const account = accountOf(work, link.accountId);
    if (!account) {
      outcomes.push({ link: { ...link, accountId: null, lastError: 'account-missing' }, synchronised: false });
      continue;
    }
    const A = account.id;
    if (fetched.error || !fetched.page) {
      const code = fetched.error || 'unavailable';
      fail(link.providerAccountId, code);
      report.staleBalances.push(A);
      outcomes.push({ link: { ...link, lastError: code }, synchronised: false });
      continue;
    }
    const applyBalance = balanceFor === null || balanceFor.has(link.providerAccountId);
    const importBookings = bookingsFor === null || bookingsFor.has(link.providerAccountId);
    if (!applyBalance && !importBookings) {
      outcomes.push({ link, synchronised: false });
      continue;
    }
    const currency = account.currency ?? 'EUR';
    if (link.currency !== currency) {
      fail(link.providerAccountId, 'currency-mismatch');
      outcomes.push({ link: { ...link, lastError: 'currency-mismatch' }, synchronised: false });
      continue;
    }
    const page = fetched.page;
    const own = page.transactions.filter((t) => t.providerAccountId === link.providerAccountId && (t.currency ?? 'EUR') === currency);
    const items = own.filter(usableItem).map((t) => (t.valueDate === null || isPlanDay(t.valueDate) ? t : { ...t, valueDate: null }));
    // Left-out bookings leave gaps, as an incomplete page does.
    const complete = page.complete && items.length === own.length;
    if (!complete) report.partial = true;

    const ids = bookingIds(link.providerAccountId, items);
    let contradictory = false;
    const byId = new Map<string, ProviderTransaction>();
    items.forEach((item, i) => {
      const other = byId.get(ids[i]);
      if (other && !sameItem(other, item)) contradictory = true;
      else byId.set(ids[i], item);
    });
    const choice = pickBookedBalance(fetched.balances, currency);
    if (contradictory || choice.kind === 'conflict') {
      fail(link.providerAccountId, 'provider-conflict');
      report.staleBalances.push(A);
      outcomes.push({ link: { ...link, lastError: 'provider-conflict' }, synchronised: false });
      continue;
    }

    // Bookings (step by step as they come).
    const reopened: string[] = [];
    const fresh: BankTransaction[] = [];
    const deliveredIds = new Set(ids);
    if (importBookings) {
      const handled = new Set<string>();
      // Indexes of the stored bookings, so each fetched item is looked up, not searched for.
      const refsOnAccount = new Set<string>();
      const ofConnection = new Map<string, number>();
      const statementRows = new Map<number, number[]>();
      work.transactions.forEach((t, i) => {
        if (t.providerTransactionId && onAccount(work, t, A)) refsOnAccount.add(t.providerTransactionId);
        if (t.connectionId === connection.id) {
          if (!ofConnection.has(t.id)) ofConnection.set(t.id, i);
          if (t.providerTransactionId && !ofConnection.has(t.providerTransactionId)) ofConnection.set(t.providerTransactionId, i);
        }
        if (!t.connectionId && !t.providerTransactionId && onAccount(work, t, A)) {
          const rows = statementRows.get(t.amountCents);
          if (rows) rows.push(i);
          else statementRows.set(t.amountCents, [i]);
        }
      });
      items.forEach((item, i) => {
        const id = ids[i];
        if (handled.has(id)) return;
        handled.add(id);
        const counterparty = item.counterparty.slice(0, 200);
        const purpose = item.purpose.slice(0, 500);
        if (item.status === 'booked') {
          if (storedIds.has(id) || refsOnAccount.has(id)) {
            report.alreadyKnown += 1;
            const index = ofConnection.get(id);
            const stored = index === undefined ? null : work.transactions[index];
            if (stored && (stored.date !== item.date || stored.amountCents !== item.amountCents || stored.counterparty !== counterparty || stored.purpose !== purpose)) {
              work.transactions[index!] = {
                ...stored, date: item.date, amountCents: item.amountCents, counterparty, purpose, valueDate: item.valueDate, kind: bookingKind(item),
              };
              const kept: Reconciliation[] = [];
              for (const rec of work.reconciliations!) {
                if (rec.transactionId !== stored.id || rec.method === 'user' || rec.status === 'rejected') kept.push(rec);
                else if (rec.status === 'matched' || rec.status === 'pending') reopened.push(rec.dueDate);
              }
              work.reconciliations = kept;
            }
            return;
          }
        } else if (storedIds.has(id)) {
          return;
        }
        const booking: BankTransaction = {
          id,
          date: item.date,
          amountCents: item.amountCents,
          currency,
          counterparty,
          purpose,
          bankReference: null,
          importedAt: syncedAt,
          sourceName: (connection.sandbox ? 'Testverbindung · ' : '') + connection.institutionName.slice(0, 150),
          accountId: A,
          status: item.status,
          valueDate: item.valueDate,
          providerTransactionId: id,
          connectionId: connection.id,
          kind: bookingKind(item),
        };
        if (item.status === 'booked') {
          // The first statement-file row (in plan order) of the same amount at most a day away.
          const rows = statementRows.get(item.amountCents) ?? [];
          const at = rows.findIndex((index) => daysBetweenMs(work.transactions[index].date, item.date) <= 86_400_000);
          if (at >= 0) {
            const index = rows[at];
            const row = work.transactions[index];
            const agree = namesOverlap(row.counterparty, booking) || namesOverlap(booking.counterparty, row) ||
              (row.counterparty.trim() === '' && booking.counterparty.trim() === '');
            if (agree) {
              work.transactions[index] = { ...row, accountId: A, providerTransactionId: id, status: 'booked' };
              rows.splice(at, 1);
              refsOnAccount.add(id);
              report.csvDuplicates += 1;
              return;
            }
            report.possibleDuplicates += 1;
          }
        }
        fresh.push(booking);
      });
    }

    // The balance to apply.
    let candidate: ProviderBalance | null = null;
    if (complete && choice.kind === 'chosen') {
      const b = choice.balance;
      const through = effectiveBookedThrough(b);
      const older =
        b.asOfDate < account.balanceAsOfDate ||
        (b.asOfDate === account.balanceAsOfDate && account.balanceSource === 'bank' && isLater(account.balanceObservedAt, b.observedAt)) ||
        (account.balanceSource === 'bank' && !!account.balanceBookedThrough && account.balanceBookedThrough > through);
      if (!older) candidate = b;
    }
    const applied = applyBalance && candidate !== null ? candidate : null;
    const O = applied
      ? effectiveBookedThrough(applied)
      : account.balanceSource === 'bank'
        ? account.balanceBookedThrough ?? addDays(account.balanceAsOfDate, -1)
        : addDays(account.balanceAsOfDate, -1);

    // Pending bookings the bank has booked meanwhile, or stopped sending.
    if (applied && importBookings) {
      const lo = fetched.range?.from ?? '';
      const hi = fetched.range?.to ?? '9999-12-31';
      const pendings = work.transactions.filter(
        (t) => t.status === 'pending' && t.connectionId === connection.id && onAccount(work, t, A) && t.date >= lo && t.date <= hi && !deliveredIds.has(t.id),
      );
      for (const pending of pendings) {
        const linked = new Set(work.reconciliations!.filter((r) => r.status !== 'rejected' && r.transactionId).map((r) => r.transactionId!));
        const limit = addDays(pending.date, pendingMatchWindowDays);
        const successor = [...fresh, ...work.transactions]
          .filter(
            (t) => t.status !== 'pending' && onAccount(work, t, A) && t.amountCents === pending.amountCents && t.date >= pending.date &&
              t.date <= limit && !linked.has(t.id) && sameCounterparty(pending, t),
          )
          .sort((x, y) => (x.date < y.date ? -1 : x.date > y.date ? 1 : x.id < y.id ? -1 : x.id > y.id ? 1 : 0))[0];
        if (successor && successor.date > O) continue;
        if (!successor) {
          const notSeenSince = !isLater(applied.observedAt, pending.importedAt);
          const laterSameSign = [...fresh, ...work.transactions].some(
            (t) => t.status !== 'pending' && onAccount(work, t, A) && t.date >= pending.date && t.date > O && Math.sign(t.amountCents) === Math.sign(pending.amountCents),
          );
          if (notSeenSince || laterSameSign) continue;
        }
        const moved: Reconciliation[] = [];
        for (const rec of work.reconciliations!) {
          if (rec.transactionId !== pending.id) {
            moved.push(rec);
          } else if (successor && rec.status !== 'rejected') {
            moved.push({
              ...rec,
              id: rec.id.endsWith(`:${pending.id}`) ? rec.id.slice(0, rec.id.length - pending.id.length) + successor.id : rec.id,
              transactionId: successor.id,
              status: rec.status === 'pending' ? 'matched' : rec.status,
            });
          }
        }
        work.reconciliations = moved;
        work.transactions = work.transactions.filter((t) => t.id !== pending.id);
        report.pendingReplaced += 1;
      }
    }

    work.transactions.push(...fresh);
    report.imported += fresh.filter((t) => t.status !== 'pending').length;
    const freshIds = new Set(fresh.map((t) => t.id));

    // The account's balance and its window of open items.
    const earliestReopened = reopened.reduce<string | null>((low, d) => earlier(low, d), null);
    let current = accountOf(work, A)!;
    if (applied) {
      const from = current.balanceSource === 'bank'
        ? current.openItemsFrom ?? current.balanceAsOfDate
        : [current.balanceAsOfDate, addDays(applied.asOfDate, -openItemsWindowDays)].sort()[1];
      current = {
        ...current,
        openingBalanceCents: applied.amountCents,
        balanceAsOfDate: applied.asOfDate,
        balanceSource: 'bank',
        balanceObservedAt: applied.observedAt,
        balanceBookedThrough: O,
        balanceIncludesPending: false,
        updatedAt: syncedAt,
        openItemsFrom: earlier(from, earliestReopened),
      };
      work = dropBalanceCorrections(withAccount(work, current), A);
      report.balancesUpdated += 1;
    } else {
      report.staleBalances.push(A);
      if (earliestReopened && (!current.openItemsFrom || current.openItemsFrom > earliestReopened)) {
        current = { ...current, openItemsFrom: earliestReopened, updatedAt: syncedAt };
        work = withAccount(work, current);
      }
    }

    const lowerOpenItems = (date: string) => {
      const a = accountOf(work, A)!;
      if (!a.openItemsFrom || a.openItemsFrom > date) work = withAccount(work, { ...a, openItemsFrom: date, updatedAt: syncedAt });
    };

    // Automatic matches that a rival booking now makes doubtful fall back to suggestions.
    if (complete && importBookings) {
      const autos = work.reconciliations!.filter(
        (r) => r.accountId === A && r.method === 'auto' && (r.status === 'matched' || r.status === 'pending') && r.transactionId,
      );
      if (autos.length > 0) {
        const linked = new Set(work.reconciliations!.filter((r) => r.status !== 'rejected' && r.transactionId).map((r) => r.transactionId!));
        const candidates = work.transactions.filter(
          (t) => onAccount(work, t, A) && !linked.has(t.id) && t.kind !== 'refund' &&
            ((t.status === 'pending' && t.amountCents < 0) || (t.status !== 'pending' && t.date <= O)),
        );
        const dues = autos.map((r) => r.dueDate).sort();
        const view = accountView(work, A);
        const byId = new Map(occurrencesOf(view, dues[0], dues[dues.length - 1]).map((o) => [o.id, o]));
        const rejected = new Set(work.reconciliations!.filter((r) => r.status === 'rejected').map((r) => `${r.occurrenceId}|${r.transactionId}`));
        const fallen = new Set<string>();
        for (const rec of autos) {
          const occ = byId.get(rec.occurrenceId);
          if (!occ) continue;
          const rival = candidates.some((t) => {
            if (t.id === rec.transactionId || rejected.has(`${rec.occurrenceId}|${t.id}`) || !isStrongMatch(occ, t)) return false;
            const score = scoreMatch(occ, t);
            return score !== null && score >= matchScoreThreshold && score > rec.confidence - matchConfidenceMargin;
          });
          if (rival) fallen.add(rec.id);
        }
        if (fallen.size > 0) {
          work.reconciliations = work.reconciliations!.map((r) => (fallen.has(r.id) ? { ...r, status: 'suggested' } : r));
          for (const rec of autos) if (fallen.has(rec.id)) lowerOpenItems(rec.dueDate);
        }
      }
    }

    // Reconciliation of the account's bookings inside the window of open items.
    {
      const a = accountOf(work, A)!;
      const W = a.openItemsFrom ?? addDays(a.balanceAsOfDate, -openItemsWindowDays);
      const floor = addDays(W, -pendingMatchWindowDays);
      const bookings = work.transactions.filter(
        (t) => onAccount(work, t, A) && t.date >= floor &&
          ((t.status === 'pending' && t.amountCents < 0 && complete && (applied !== null || freshIds.has(t.id))) ||
            (t.status !== 'pending' && t.date <= O)),
      );
      const to = a.balanceAsOfDate > syncedDay ? a.balanceAsOfDate : syncedDay;
      const found = reconcileAccount(work, A, bookings, { from: W, to }, syncedAt, {
        suggestOnly: options.confirmOnly === true,
        conservativePendingOnly: applied === null,
      });
      if (found.length > 0) {
        const firm = new Set(found.filter((r) => r.status !== 'suggested').map((r) => r.occurrenceId));
        work.reconciliations = [
          ...work.reconciliations!.filter((r) => !(r.method === 'auto' && r.status === 'suggested' && firm.has(r.occurrenceId))),
          ...found,
        ];
        for (const r of found) {
          if (r.status === 'suggested') report.suggested += 1;
          else report.matched += 1;
        }
      }
    }

    // The window of open items moves forward to what is still open.
    if (applied) {
      const a = accountOf(work, A)!;
      if (a.openItemsFrom) {
        let low = a.balanceAsOfDate;
        for (const occ of openItemOccurrences(accountView(work, A))) if (occ.overdue && occ.dueDate) low = earlier(low, occ.dueDate)!;
        for (const rec of work.reconciliations!) if (rec.accountId === A && rec.status === 'pending') low = earlier(low, rec.dueDate)!;
        if (low > a.openItemsFrom) work = withAccount(work, { ...a, openItemsFrom: low });
      }
    }

    if (complete && applied) {
      outcomes.push({ link: { ...link, lastSyncAt: syncedAt, lastError: null }, synchronised: true });
    } else if (candidate !== null && !applyBalance) {
      outcomes.push({ link: { ...link, lastError: null }, synchronised: false });
    } else {
      outcomes.push({ link: { ...link, lastError: complete ? 'no-balance' : 'partial' }, synchronised: false });
    }
  }

  report.failedAccounts = failures;
  if (failures.length > 0) report.partial = true;
  const synced = outcomes.some((o) => o.synchronised);
  const fullySynced = synced && outcomes.every((o) => !o.link.accountId || o.synchronised);
  const failed = failures.length > 0 && !synced;
  const updated: BankConnection = {
    ...connection,
    accounts: outcomes.map((o) => o.link),
    status: failed ? (failures.some((f) => f.error === 'expired') ? 'expired' : 'unavailable') : 'connected',
    lastAttemptAt: syncedAt,
    lastSyncAt: fullySynced ? syncedAt : connection.lastSyncAt,
    lastError: failed ? failures[0].error.slice(0, 40) : failures.length > 0 || report.partial ? 'partial' : null,
  };
  work = { ...work, bankConnections: (work.bankConnections ?? []).map((c) => (c.id === connection.id ? updated : c)) };
  return { plan: validatePlan(work), report };
}

/** The plan with that connection's status, error and attempt time set; the others untouched. */
export function setConnectionStatus(plan: Plan, connectionId: string, status: BankConnection['status'], lastError: string | null, now: string): Plan {
  const list = plan.bankConnections ?? [];
  if (!list.some((c) => c.id === connectionId)) return plan;
  return {
    ...plan,
    bankConnections: list.map((c) => (c.id === connectionId ? { ...c, status, lastError: lastError === null ? null : lastError.slice(0, 40), lastAttemptAt: now } : c)),
  };
}
