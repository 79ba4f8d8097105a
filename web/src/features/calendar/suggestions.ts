// Recurring payments in the stored bookings that the plan does not hold yet, the list of hidden
// ones, and planning one of them.
import type { PlanDate } from '@/lib/dates';
import { hash64 } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Account, Plan } from '@/lib/plan';
import { defaultStorage } from '@/features/categories';
import { billingPlatformLabels } from '@/features/merchants';
import { detectRecurring, recurringToPlanRecords, rhythmLabels, type RecurringSeries, type StatementRow } from '@/features/import';

export const dismissedStorageKey = 'vellanorda-recurring-dismissed';
export const maxDismissed = 500;
export const maxSuggestionName = 80;

export interface Suggestion extends RecurringSeries {
  accountId: string;
  /** account id + "|" + series id */
  key: string;
}

/** The hash under which a hidden suggestion is remembered. */
export function suggestionHash(accountId: string, seriesId: string): string {
  return hash64('rec:' + accountId + '|' + seriesId);
}

function readList(storage: Storage | null): string[] {
  try {
    const raw = storage?.getItem(dismissedStorageKey);
    if (!raw) return [];
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string').slice(-maxDismissed) : [];
  } catch {
    return [];
  }
}

/** The hidden suggestions: the last 500 strings stored; an unreadable value counts as empty. */
export function readDismissedSuggestions(storage: Storage | null = defaultStorage()): Set<string> {
  return new Set(readList(storage));
}

/**
 * Remembers a hidden suggestion with those hidden on the page so far; only the newest 500 are kept.
 * Returns the set to hide, also when storing fails (the page then keeps it on its own).
 */
export function dismissSuggestion(hash: string, shown: ReadonlySet<string>, storage: Storage | null = defaultStorage()): Set<string> {
  const stored = readList(storage);
  const inStore = new Set(stored);
  const list = [...stored, ...[...shown].filter((h) => !inStore.has(h))].filter((h) => h !== hash);
  list.push(hash);
  const kept = list.slice(-maxDismissed);
  try {
    storage?.setItem(dismissedStorageKey, JSON.stringify(kept));
  } catch {
    /* hidden for this page only */
  }
  return new Set(kept);
}

function searchedAccounts(plan: Plan): Account[] {
  return [plan.account, ...plan.accounts].filter((a) => (a.currency || 'EUR') === 'EUR' && a.kind !== 'depot');
}

/** The account's booked euro bookings up to today, as statement rows. */
function bookingRows(plan: Plan, account: Account, today: PlanDate): StatementRow[] {
  const isMain = account.id === plan.account.id;
  const rows: StatementRow[] = [];
  for (const tx of plan.transactions ?? []) {
    const own = tx.accountId == null ? isMain : tx.accountId === account.id;
    if (!own || (tx.currency ?? 'EUR') !== 'EUR' || tx.status === 'pending' || tx.kind === 'internal' || tx.transfer === true || tx.date > today) continue;
    rows.push({
      line: rows.length + 1,
      date: tx.date,
      amountCents: tx.amountCents,
      counterparty: tx.counterparty,
      purpose: tx.purpose,
      balanceCents: null,
      duplicateOf: null,
      reference: tx.bankReference,
      id: tx.id,
      counterpartyIban: tx.counterpartyIban ?? '',
      ownIban: '',
    });
  }
  return rows;
}

/** The expense series no plan entry covers and nobody hid, largest amount first. */
export function findSuggestions(plan: Plan, today: PlanDate, dismissed: ReadonlySet<string>): Suggestion[] {
  const found: Suggestion[] = [];
  for (const account of searchedAccounts(plan)) {
    const rows = bookingRows(plan, account, today);
    if (rows.length < 2) continue;
    for (const series of detectRecurring(rows, { ...plan, account }, today)) {
      if (series.direction !== 'expense' || series.existing || dismissed.has(suggestionHash(account.id, series.id))) continue;
      found.push({ ...series, accountId: account.id, key: `${account.id}|${series.id}` });
    }
  }
  return found.sort((a, b) => b.amountCents - a.amountCents);
}

const numericDate = (date: PlanDate) => `${date.slice(8, 10)}.${date.slice(5, 7)}.${date.slice(0, 4)}`;

export interface SuggestionText {
  headline: string;
  text: string;
  planLabel: string;
  hideLabel: string;
}

export function suggestionText(plan: Plan, s: Suggestion): SuggestionText {
  const amount = formatAmount(s.amountCents);
  const rhythm = rhythmLabels[s.recurrence];
  const other = s.accountId !== plan.account.id ? ` · ${plan.accounts.find((a) => a.id === s.accountId)?.name ?? ''}` : '';
  const platform = s.platform ? billingPlatformLabels[s.platform] : '';
  const headline = s.needsName ? `${platform}: ${amount} ${rhythm}` : s.title;
  const text = s.needsName
    ? tr(
      `${platform} verrät nicht, wofür. ${s.count}× gleich hoch, zuletzt am ${numericDate(s.lastDate)}.`,
      `${platform} does not say what for. ${s.count}× the same amount, last on ${numericDate(s.lastDate)}.`,
    )
    : tr(
      `${amount} ${rhythm}${s.estimated ? ' (ungefähr)' : ''} · ${s.count} Buchungen, zuletzt am ${numericDate(s.lastDate)}`,
      `${amount} ${rhythm}${s.estimated ? ' (approx.)' : ''} · ${s.count} bookings, last on ${numericDate(s.lastDate)}`,
    );
  return {
    headline,
    text: text + other,
    planLabel: s.asSubscription ? tr('Als Abo eintragen', 'Add as subscription') : tr('Einplanen', 'Plan it'),
    hideLabel: s.asSubscription ? tr('Ist kein Abo', 'Not a subscription') : tr('Ausblenden', 'Hide'),
  };
}

/** The account check of planning; null when the suggestion's account can take it. */
export function suggestionAccountProblem(plan: Plan, s: Pick<Suggestion, 'accountId'>): string | null {
  const account = s.accountId === plan.account.id ? plan.account : plan.accounts.find((a) => a.id === s.accountId);
  if (!account) return tr('Das Konto dieser Buchungen gibt es nicht mehr.', 'The account of these bookings no longer exists.');
  if ((account.currency || 'EUR') !== 'EUR') return tr('Nur Euro-Konten.', 'Only euro accounts.');
  return null;
}

/** The plan with the suggestion's payment or subscription added; raises the account checks. */
export function planSuggestion(plan: Plan, s: Suggestion, name: string, today: PlanDate, now: string): Plan {
  const problem = suggestionAccountProblem(plan, s);
  if (problem) throw new Error(problem);
  const isMain = s.accountId === plan.account.id;
  const account = isMain ? plan.account : plan.accounts.find((a) => a.id === s.accountId)!;
  const typed = name.trim().slice(0, maxSuggestionName);
  const from = today > account.balanceAsOfDate ? today : account.balanceAsOfDate;
  const records = recurringToPlanRecords([{ ...s, title: typed || s.title }], from, now, {
    accountId: account.id,
    source: tr('deinen Buchungen', 'your bookings'),
    subscriptionAccountId: isMain ? null : account.id,
  });
  return { ...plan, events: [...plan.events, ...records.events], subscriptions: [...plan.subscriptions, ...records.subscriptions] };
}
