// A newly entered account balance already contains every booking before it, so the balance
// corrections that older records keep for that account are forgotten.
import type { BalanceCorrection, Plan } from '@/lib/plan';

function withoutAccountCorrections<T extends { balanceCorrections?: BalanceCorrection[] }>(record: T, accountId: string): T {
  if (!record.balanceCorrections || !record.balanceCorrections.some((c) => c.accountId === accountId)) return record;
  return { ...record, balanceCorrections: record.balanceCorrections.filter((c) => c.accountId !== accountId) };
}

/** Forgets one account's corrections on every record, because a new balance already holds them. */
export function dropBalanceCorrections(plan: Plan, accountId: string): Plan {
  return {
    ...plan,
    events: plan.events.map((e) => withoutAccountCorrections(e, accountId)),
    transfers: (plan.transfers ?? []).map((t) => withoutAccountCorrections(t, accountId)),
    loans: (plan.loans ?? []).map((l) => withoutAccountCorrections(l, accountId)),
  };
}
