import { describe, expect, it } from 'vitest';
import type { Plan } from '@/lib/plan';
import { BankError } from './errors';
import { applyConnectionExpiry, fetchSyncPreview, fetchTransactionsHalving, previewExpiryChange, type FetchProgress } from './fetch';
import { account, balance, bankPlan, connection, item, link, NOW, scriptedProvider, TODAY, tx } from './testBank.test-util';

describe('range halving', () => {
  it('never halves a range of one day', async () => {
    const provider = scriptedProvider({ 'pa-giro': { pages: [{ transactions: [], complete: false }] } });
    const page = await fetchTransactionsHalving(provider, 'conn-1', 'pa-giro', '2026-01-09', '2026-01-10');
    expect(page.complete).toBe(false);
    expect(provider.calls).toHaveLength(1);
  });

  it('splits an incomplete 90-day range at day 45 and each half again, at most 7 calls', async () => {
    const provider = scriptedProvider({
      'pa-giro': { pages: (range) => ({ transactions: [item({ date: range.from })], complete: range.from !== '2025-10-12' || range.to !== TODAY ? true : false }) },
    });
    const page = await fetchTransactionsHalving(provider, 'conn-1', 'pa-giro', '2025-10-12', TODAY);
    expect(provider.calls).toEqual([
      'transactions pa-giro 2025-10-12..2026-01-10',
      'transactions pa-giro 2025-10-12..2025-11-26',
      'transactions pa-giro 2025-11-27..2026-01-10',
    ]);
    expect(page.complete).toBe(true);

    const never = scriptedProvider({ 'pa-giro': { pages: () => ({ transactions: [], complete: false }) } });
    expect((await fetchTransactionsHalving(never, 'conn-1', 'pa-giro', '2025-10-12', TODAY)).complete).toBe(false);
    expect(never.calls.length).toBeLessThanOrEqual(7);
  });
});

describe('fetchSyncPreview', () => {
  const twoAccounts = (): Plan => bankPlan({
    accounts: [account({ id: 'spar', name: 'Tagesgeld', kind: 'savings', balanceAsOfDate: '2026-01-01' })],
    bankConnections: [connection({ accounts: [link({ lastSyncAt: '2026-01-08T06:00:00.000Z' }), link({ providerAccountId: 'pa-spar', accountId: 'spar', name: 'Tagesgeld' })] })],
    transactions: [tx({ id: 'old-pending', status: 'pending', date: '2025-12-20', connectionId: 'conn-1', accountId: 'primary' })],
  });

  it('asks balances first, then bookings from 7 days before the last fetch or the oldest pending booking, else 90 days; progress per account', async () => {
    const provider = scriptedProvider({ 'pa-giro': { balances: [balance()] }, 'pa-spar': { balances: [balance({ providerAccountId: 'pa-spar' })] } });
    const progress: FetchProgress[] = [];
    await fetchSyncPreview(provider, twoAccounts(), 'conn-1', TODAY, NOW, (p) => progress.push(p));
    expect(provider.calls).toEqual([
      'balances pa-giro',
      'transactions pa-giro 2025-12-20..2026-01-10',
      'balances pa-spar',
      'transactions pa-spar 2025-10-12..2026-01-10',
    ]);
    expect(progress.map((p) => `${p.index}/${p.total} ${p.accountName}`)).toEqual(['1/2 Girokonto', '2/2 Tagesgeld']);
  });

  it.each([
    ['an unavailable bank', new BankError('unavailable'), 'unavailable'],
    ['a provider failing half-way through the pages', new Error('Seite 3 fehlgeschlagen'), 'unavailable'],
    ['garbage from the gateway', new BankError('unavailable'), 'unavailable'],
    ['too many requests', new BankError('rate-limited'), 'rate-limited'],
  ])('%s fails that account only, and merges nothing of it', async (_label, failure, code) => {
    const plan = twoAccounts();
    const provider = scriptedProvider({
      'pa-giro': { balances: [balance()], pages: () => failure },
      'pa-spar': { balances: [balance({ providerAccountId: 'pa-spar', amountCents: 5 })], pages: [{ transactions: [item({ providerAccountId: 'pa-spar', providerTransactionId: 'S1' })], complete: true }] },
    });
    const preview = await fetchSyncPreview(provider, plan, 'conn-1', TODAY, NOW);
    expect(preview.error).toBeNull();
    expect(preview.accounts.map((a) => [a.providerAccountId, a.error, a.newBookings.length, a.proposedBalance?.amountCents ?? null])).toEqual([
      ['pa-giro', code, 0, null],
      ['pa-spar', null, 1, 5],
    ]);
    expect(plan.transactions.map((t) => t.id)).toEqual(['old-pending']);
  });

  it.each([
    ['expired', 'expired'],
    ['revoked', 'authorization-required'],
  ])('a %s answer ends the fetch and marks the connection', async (code, status) => {
    const provider = scriptedProvider({ 'pa-giro': { balances: new BankError(code) } });
    const preview = await fetchSyncPreview(provider, twoAccounts(), 'conn-1', TODAY, NOW);
    expect(preview).toMatchObject({ error: code, accounts: [], expiry: { connectionId: 'conn-1', status, lastError: code, at: NOW } });
    expect(preview.expiredPlan!.bankConnections![0].status).toBe(status);
    expect(provider.calls).toEqual(['balances pa-giro']);
  });

  it('fetches nothing of a lapsed or disconnected connection', async () => {
    const provider = scriptedProvider({});
    const lapsed = await fetchSyncPreview(provider, bankPlan({ bankConnections: [connection({ consentValidUntil: '2026-01-10T13:00:00+01:00' })] }), 'conn-1', TODAY, NOW);
    expect(lapsed).toMatchObject({ error: 'expired', expiry: { status: 'expired' } });
    const gone = await fetchSyncPreview(provider, bankPlan({ bankConnections: [connection({ status: 'disconnected' })] }), 'conn-1', TODAY, NOW);
    expect(gone.error).toBe('revoked');
    expect(gone.expiry).toBeUndefined();
    expect(provider.calls).toEqual([]);
    await expect(fetchSyncPreview(provider, bankPlan(), 'nope', TODAY, NOW)).rejects.toThrow('Unbekannte Bankverbindung.');
  });

  it('stores a lapsed consent as a change of the plan as stored then: edits survive and two expiries do not undo each other', async () => {
    const shown = bankPlan({ bankConnections: [connection({ id: 'a' }), connection({ id: 'b', consentValidUntil: '2026-01-09T00:00:00.000Z', accounts: [link({ accountId: null })] })] });
    const provider = scriptedProvider({ 'pa-giro': { balances: new BankError('expired') } });
    const first = await fetchSyncPreview(provider, shown, 'a', TODAY, NOW);
    const second = await fetchSyncPreview(provider, shown, 'b', TODAY, NOW);
    // Meanwhile the user renamed the account.
    let stored: Plan = { ...shown, account: { ...shown.account, name: 'Haushalt' } };
    for (const preview of [first, second]) stored = previewExpiryChange(preview)!(stored);
    expect(stored.account.name).toBe('Haushalt');
    expect(stored.bankConnections!.map((c) => c.status)).toEqual(['expired', 'expired']);
    // Storing the plan the fetch started from would have lost both.
    expect(first.expiredPlan!.account.name).toBe('Girokonto');
    expect(applyConnectionExpiry(stored, first.expiry!)).toEqual(stored);
  });
});
