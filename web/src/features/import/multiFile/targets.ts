// The accounts the groups go to: the default choice and the closing balance a group can apply.
import { addDays, type PlanDate } from '@/lib/dates';
import { fnv1a32Hex } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import type { Account, BankTransaction, Plan } from '@/lib/plan';
import { scopedTransactionId } from '../ids';
import { compactIban } from '../text';
import type { StatementRow } from '../types';
import { statementKey, type AccountGroup, type GroupTarget } from './model';
import { sameBooking } from './sameBooking';

/** The closing a group could apply: today's balance, else a balance the user entered and the check confirmed. */
export function applicableClosing(group: AccountGroup): { date: PlanDate; cents: number; asOf: PlanDate; source: 'today' | 'user' } | null {
  if (group.today) return { date: group.today.date, cents: group.today.cents, asOf: addDays(group.today.date, 1), source: 'today' };
  const r = group.reconciliation;
  if ((r.status === 'ok' || r.status === 'closing-only') && r.closing && (r.closing.source === 'user' || group.formatKnown)) {
    return { date: r.closing.date, cents: r.closing.cents, asOf: r.closing.asOf, source: 'user' };
  }
  return null;
}

export function isImportable(account: Account): boolean {
  return account.kind !== 'cash' && account.currency === 'EUR';
}

export function allAccounts(plan: Plan): Account[] {
  return [plan.account, ...(plan.accounts ?? [])];
}

function bookingsOf(plan: Plan, accountId: string): BankTransaction[] {
  return (plan.transactions ?? []).filter((t) => (t.accountId ?? plan.account.id) === accountId);
}

export function asRow(t: BankTransaction): Pick<StatementRow, 'date' | 'amountCents' | 'counterparty' | 'purpose' | 'counterpartyIban' | 'reference'> {
  return {
    date: t.date, amountCents: t.amountCents, counterparty: t.counterparty ?? '', purpose: t.purpose ?? '',
    counterpartyIban: compactIban(t.counterpartyIban ?? ''), reference: t.bankReference ?? null,
  };
}

export const newAccountName = (last4: string) => tr(`Konto …${last4}`, `Account …${last4}`);

/** The account a group goes to unless the user chooses another. */
export function defaultTarget(group: AccountGroup, plan: Plan, isFirst: boolean): GroupTarget {
  const accounts = allAccounts(plan).filter(isImportable);
  const isIban = !group.key.startsWith('file-');
  if (isIban) {
    const key = statementKey(group.key);
    const keyed = accounts.find((a) => (a.statementKeys ?? []).includes(key));
    if (keyed) return { kind: 'existing', accountId: keyed.id };
    const imported = accounts.find((a) => a.id === `imp-${fnv1a32Hex(group.key)}`);
    if (imported) return { kind: 'existing', accountId: imported.id };
  }
  let best: Account | null = null;
  let bestCount = 0;
  for (const account of accounts) {
    if (isIban && (account.statementKeys ?? []).length > 0) continue;
    const stored = bookingsOf(plan, account.id);
    const ids = new Map(stored.map((t) => [t.id, t]));
    let count = 0;
    for (const row of group.txs) {
      const hit = ids.get(scopedTransactionId(account.id, row)) ?? (account.id === plan.account.id ? ids.get(row.id) : undefined);
      if (hit && sameBooking(asRow(hit), row)) count++;
    }
    if (count > bestCount) {
      best = account;
      bestCount = count;
    }
  }
  if (best) return { kind: 'existing', accountId: best.id };
  const main = plan.account;
  if (isFirst && isImportable(main) && bookingsOf(plan, main.id).length === 0 && !allAccounts(plan).some((a) => (a.statementKeys ?? []).length > 0)) {
    return { kind: 'existing', accountId: main.id };
  }
  return { kind: 'new', name: newAccountName(group.last4), accountKind: 'checking' };
}
