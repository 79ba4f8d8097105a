// Small fixtures for the bank tests: a connection with linked accounts, provider records, and a
// scripted provider.
import type { BankAccountLink, BankConnection, Plan } from '@/lib/plan';
import { account, makePlan } from '@/features/capture/testPlan.test-util';
import { BankError } from './errors';
import type { AccountFetch, BankSyncInput } from './merge';
import type { BankProvider, ProviderBalance, ProviderTransaction, TransactionPage } from './provider';

export { account, event, makePlan, reconciliation, tx, T0 } from '@/features/capture/testPlan.test-util';

export const NOW = '2026-01-10T12:00:00.000Z';
export const TODAY = '2026-01-10';

export function link(fields: Partial<BankAccountLink> = {}): BankAccountLink {
  return {
    providerAccountId: 'pa-giro',
    name: 'Girokonto',
    ibanLast4: '0471',
    currency: 'EUR',
    kind: 'checking',
    accountId: 'primary',
    lastSyncAt: null,
    lastError: null,
    ...fields,
  };
}

export function connection(fields: Partial<BankConnection> = {}): BankConnection {
  return {
    id: 'conn-1',
    provider: 'enablebanking',
    sandbox: false,
    institutionId: 'DE:Sparkasse Musterstadt',
    institutionName: 'Sparkasse Musterstadt',
    status: 'connected',
    consentValidUntil: '2026-04-01T00:00:00.000Z',
    lastSyncAt: null,
    lastAttemptAt: null,
    lastError: null,
    accounts: [link()],
    createdAt: '2026-01-01T00:00:00.000Z',
    ...fields,
  };
}

/** A plan whose primary account (manual balance of 1,000 € on 2026-01-01) is linked to `conn-1`. */
export function bankPlan(fields: Partial<Plan> = {}): Plan {
  return makePlan({
    account: account({ balanceAsOfDate: '2026-01-01', openingBalanceCents: 100_000 }),
    bankConnections: [connection()],
    ...fields,
  });
}

export function item(fields: Partial<ProviderTransaction> = {}): ProviderTransaction {
  return {
    providerAccountId: 'pa-giro',
    providerTransactionId: null,
    status: 'booked',
    date: '2026-01-05',
    valueDate: null,
    amountCents: -1_000,
    currency: 'EUR',
    counterparty: 'REWE Markt GmbH',
    purpose: 'Kartenzahlung',
    bankCode: null,
    ...fields,
  };
}

export function balance(fields: Partial<ProviderBalance> = {}): ProviderBalance {
  return {
    providerAccountId: 'pa-giro',
    amountCents: 99_000,
    currency: 'EUR',
    type: 'booked',
    asOfDate: TODAY,
    bookedThrough: TODAY,
    observedAt: NOW,
    ...fields,
  };
}

export function fetched(fields: Partial<AccountFetch> = {}): AccountFetch {
  return {
    providerAccountId: 'pa-giro',
    balances: [balance()],
    page: { transactions: [], complete: true },
    error: null,
    range: { from: '2025-10-12', to: TODAY },
    ...fields,
  };
}

export function syncInput(accounts: AccountFetch[], syncedAt = NOW, connectionId = 'conn-1'): BankSyncInput {
  return { connectionId, syncedAt, accounts };
}

export interface ScriptedAccount {
  balances?: ProviderBalance[] | Error;
  /** Pages by call; a function sees the range asked for. */
  pages?: TransactionPage[] | ((range: { from: string; to: string }) => TransactionPage | Error);
}

/** A provider answering from a script; `calls` records every request in order. */
export function scriptedProvider(accounts: Record<string, ScriptedAccount>): BankProvider & { calls: string[] } {
  const calls: string[] = [];
  const counters = new Map<string, number>();
  const unused = () => Promise.reject(new BankError('not-found'));
  return {
    id: 'enablebanking',
    label: 'test',
    sandbox: false,
    calls,
    listInstitutions: () => Promise.resolve([]),
    beginAuthorization: unused,
    completeAuthorization: unused,
    listAccounts: unused,
    refreshConnection: unused,
    getConnectionStatus: unused,
    revokeConnection: () => Promise.resolve(),
    async getBalances(_connectionId, providerAccountId) {
      calls.push(`balances ${providerAccountId}`);
      const script = accounts[providerAccountId]?.balances ?? [];
      if (script instanceof Error) throw script;
      return script;
    },
    async getTransactions(_connectionId, providerAccountId, range) {
      calls.push(`transactions ${providerAccountId} ${range.from}..${range.to}`);
      const script = accounts[providerAccountId]?.pages ?? [];
      if (typeof script === 'function') {
        const page = script(range);
        if (page instanceof Error) throw page;
        return page;
      }
      const n = counters.get(providerAccountId) ?? 0;
      counters.set(providerAccountId, n + 1);
      return script[Math.min(n, script.length - 1)] ?? { transactions: [], complete: true };
    },
  };
}
