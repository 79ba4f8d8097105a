// The plan's accounts: the main account followed by the further accounts in stored order.
import { labelTable } from '@/lib/i18n';
import type { Account, AccountKind, Plan } from '@/lib/plan';

export function allAccounts(plan: Plan): Account[] {
  return [plan.account, ...(plan.accounts ?? [])];
}

export function findAccount(plan: Plan, id: string | null | undefined): Account | null {
  if (id == null) return null;
  if (plan.account.id === id) return plan.account;
  return (plan.accounts ?? []).find((a) => a.id === id) ?? null;
}

const kindLabels: Record<AccountKind, readonly [string, string]> = {
  checking: ['Girokonto', 'Current account'],
  savings: ['Sparkonto', 'Savings account'],
  household: ['Haushaltskonto', 'Household account'],
  business: ['Geschäftskonto', 'Business account'],
  cash: ['Bargeld', 'Cash'],
  credit: ['Kreditkarte', 'Credit card'],
  depot: ['Depot', 'Depot'],
};

/** Label of each account kind in the current language (read when used). */
export const accountKindLabels: Readonly<Record<AccountKind, string>> = labelTable(kindLabels);
