import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { planSchema, type Plan } from '@/lib/plan';
import {
  bankAccountId, consentDaysLeft, disconnectConnection, expireConnections, fixedAccountOf, isBankBalanceStale, mapBankAccount,
  moveWithdrawalToCash, openCashWithdrawals, renewConnection, saveAuthorizedConnection, type AuthorizationResult,
} from './bookkeeping';
import { bookingIds } from './merge';
import { account, bankPlan, connection, item, link, NOW, reconciliation, TODAY, tx } from './testBank.test-util';

afterEach(() => setLanguage('de'));

const auth = (fields: Partial<AuthorizationResult['result']> = {}, institutionId = 'DE:Sparkasse Musterstadt'): AuthorizationResult => ({
  provider: 'enablebanking',
  sandbox: false,
  institution: { id: institutionId, name: 'Sparkasse Musterstadt' },
  result: {
    connectionId: 'conn-2',
    accounts: [
      { providerAccountId: 'pa-giro', name: 'Girokonto', ibanLast4: 'DE89370400440532010471', currency: 'EUR', kind: 'checking' },
      { providerAccountId: 'pa-spar', name: 'Tagesgeld', ibanLast4: '0832', currency: '', kind: 'savings' },
    ],
    consentValidUntil: '2026-04-01T10:00:00+02:00',
    ...fields,
  },
  now: NOW,
});

describe('storing an authorisation', () => {
  it('stores a valid connection, with the consent end as an instant in UTC', () => {
    const plan = saveAuthorizedConnection(bankPlan({ bankConnections: [] }), auth());
    const [c] = planSchema.parse(plan).bankConnections!;
    expect(c).toMatchObject({ id: 'conn-2', status: 'connected', consentValidUntil: '2026-04-01T08:00:00.000Z', lastAttemptAt: NOW, createdAt: NOW });
    expect(c.accounts.map((l) => [l.ibanLast4, l.currency, l.accountId])).toEqual([['0471', 'EUR', null], ['0832', 'EUR', null]]);
  });

  it.each([
    ['without an end', ''],
    ['with an unreadable end', '31.01.2026'],
  ])('stores a consent %s as null and shows it as expired', (_label, end) => {
    const plan = saveAuthorizedConnection(bankPlan({ bankConnections: [] }), auth({ consentValidUntil: end }));
    const valid = planSchema.parse(plan);
    expect(valid.bankConnections![0].consentValidUntil).toBeNull();
    expect(expireConnections(valid, NOW).bankConnections![0].status).toBe('expired');
  });

  it('keeps the mapping of the same connection id when stored again', () => {
    const plan = bankPlan({ bankConnections: [connection({ id: 'conn-2', lastSyncAt: '2026-01-02T00:00:00.000Z', accounts: [link({ lastSyncAt: '2026-01-02T00:00:00.000Z' })] })] });
    const [c] = saveAuthorizedConnection(plan, auth()).bankConnections!;
    expect(c.lastSyncAt).toBe('2026-01-02T00:00:00.000Z');
    expect(c.accounts.map((l) => l.accountId)).toEqual(['primary', null]);
  });
});

describe('renewing a consent', () => {
  const plan = () => bankPlan({
    bankConnections: [connection({ lastSyncAt: '2026-01-05T00:00:00.000Z', accounts: [link({ lastSyncAt: '2026-01-05T00:00:00.000Z' })] })],
    transactions: [tx({ id: 'b1', connectionId: 'conn-1', accountId: 'primary' })],
  });

  it('puts the new consent in the old one\'s place with its mapping and bookings', () => {
    const renewed = renewConnection(plan(), 'conn-1', auth());
    expect(renewed.bankConnections!.map((c) => c.id)).toEqual(['conn-2']);
    expect(renewed.bankConnections![0]).toMatchObject({ lastSyncAt: '2026-01-05T00:00:00.000Z', createdAt: '2026-01-01T00:00:00.000Z' });
    expect(renewed.bankConnections![0].accounts[0]).toMatchObject({ accountId: 'primary', lastSyncAt: '2026-01-05T00:00:00.000Z' });
    expect(renewed.transactions[0].connectionId).toBe('conn-2');
  });

  it.each([
    ['an unknown connection', 'nope', 'DE:Sparkasse Musterstadt', 'Unbekannte Bankverbindung.'],
    ['another bank', 'conn-1', 'DE:Andere Bank', 'Die neue Freigabe gehört zu einer anderen Bank.'],
  ])('refuses %s', (_label, oldId, institutionId, message) => {
    expect(() => renewConnection(plan(), oldId, auth({}, institutionId))).toThrow(message);
  });
});

describe('mapping a provider account', () => {
  const p = () => bankPlan({
    accounts: [
      account({ id: 'spar', name: 'Tagesgeld', kind: 'savings' }),
      account({ id: 'usd', name: 'Dollar', currency: 'USD' }),
      account({ id: 'bar', name: 'Bargeld', kind: 'cash' }),
    ],
    bankConnections: [
      connection({ accounts: [link({ accountId: null }), link({ providerAccountId: 'pa-spar', accountId: 'spar' })] }),
      connection({ id: 'conn-x', accounts: [link({ providerAccountId: 'pa-other', accountId: null })] }),
    ],
  });

  it.each([
    ['an account in another currency', { existing: 'usd' }, 'Die Währung des Bankkontos passt nicht zu diesem Konto.'],
    ['a cash account', { existing: 'bar' }, 'Ein Bargeld-Konto wird nicht mit einer Bank verbunden.'],
    ['an account linked elsewhere', { existing: 'spar' }, 'Dieses Konto ist bereits mit einem anderen Bankkonto verbunden.'],
    ['an unknown account', { existing: 'nope' }, 'Unbekanntes Konto.'],
  ])('refuses %s', (_label, target, message) => {
    expect(() => mapBankAccount(p(), 'conn-1', 'pa-giro', target, TODAY, NOW)).toThrow(message);
  });

  it('links, unlinks, and makes one new account per provider account', () => {
    const linked = mapBankAccount(p(), 'conn-1', 'pa-giro', { existing: 'primary' }, TODAY, NOW);
    expect(linked.bankConnections![0].accounts[0].accountId).toBe('primary');
    expect(mapBankAccount(linked, 'conn-1', 'pa-giro', null, TODAY, NOW).bankConnections![0].accounts[0].accountId).toBeNull();
    const once = mapBankAccount(p(), 'conn-x', 'pa-other', { create: { name: '  Gemeinschaftskonto ', kind: 'checking' } }, TODAY, NOW);
    const twice = mapBankAccount(once, 'conn-x', 'pa-other', { create: { name: 'x', kind: 'checking' } }, TODAY, NOW);
    const id = bankAccountId('conn-x', 'pa-other');
    expect(twice.accounts.filter((a) => a.id === id)).toEqual([expect.objectContaining({ name: 'Gemeinschaftskonto', openingBalanceCents: 0, balanceAsOfDate: TODAY })]);
    expect(planSchema.safeParse(twice).success).toBe(true);
    expect(() => mapBankAccount(p(), 'conn-1', 'nope', null, TODAY, NOW)).toThrow('Unbekanntes Bankkonto.');
  });

  it('is fixed after the first fetch: only re-selecting the same account passes', () => {
    setLanguage('en');
    const [id] = bookingIds('pa-giro', [item()]);
    const fixed = bankPlan({ accounts: [account({ id: 'spar', name: 'Tagesgeld' })], transactions: [tx({ id, connectionId: 'conn-1', accountId: 'primary' })] });
    expect(fixedAccountOf(fixed, 'pa-giro')).toBe('primary');
    expect(() => mapBankAccount(fixed, 'conn-1', 'pa-giro', { existing: 'spar' }, TODAY, NOW)).toThrow('After the first fetch the mapping is fixed.');
    expect(() => mapBankAccount(fixed, 'conn-1', 'pa-giro', null, TODAY, NOW)).toThrow('After the first fetch');
    expect(mapBankAccount(fixed, 'conn-1', 'pa-giro', { existing: 'primary' }, TODAY, NOW).bankConnections![0].accounts[0].accountId).toBe('primary');
  });
});

describe('disconnecting', () => {
  const p = (): Plan => bankPlan({
    account: account({ balanceSource: 'bank', balanceObservedAt: NOW }),
    transactions: [
      tx({ id: 'booked', connectionId: 'conn-1', accountId: 'primary' }),
      tx({ id: 'pending', status: 'pending', connectionId: 'conn-1', accountId: 'primary' }),
      tx({ id: 'csv', accountId: 'primary' }),
    ],
    reconciliations: [
      reconciliation({ id: 'rec:occ-1:pending', occurrenceId: 'occ-1', transactionId: 'pending', status: 'matched' }),
      reconciliation({ id: 'rec:occ-2:booked', occurrenceId: 'occ-2', transactionId: 'booked', status: 'suggested' }),
    ],
  });

  it.each([
    ['keeping the booked bookings', false, ['booked', 'csv'], ['rec:occ-1', 'rec:occ-2:booked']],
    ['deleting the fetched bookings', true, ['csv'], ['rec:occ-1']],
  ])('%s', (_label, remove, bookings, recs) => {
    const after = disconnectConnection(p(), 'conn-1', remove, NOW);
    expect(after.transactions.map((t) => t.id)).toEqual(bookings);
    expect(after.reconciliations!.map((r) => r.id)).toEqual(recs);
    expect(after.reconciliations!.find((r) => r.id === 'rec:occ-1')).toMatchObject({ status: 'skipped', transactionId: null });
    expect(after.account).toMatchObject({ balanceSource: 'manual', openingBalanceCents: 100_000 });
    expect(after.bankConnections![0]).toMatchObject({ status: 'disconnected', consentValidUntil: null });
    expect(after.bankConnections![0].accounts.every((l) => l.accountId === null)).toBe(true);
    expect(planSchema.safeParse(after).success).toBe(true);
  });
});

describe('consents and staleness', () => {
  it.each([
    ['ends exactly now', NOW, 'expired'],
    ['ended an hour ago in another zone', '2026-01-10T12:00:00+01:00', 'expired'],
    ['ends in an hour, written in another zone', '2026-01-10T14:00:00+01:00', 'connected'],
    ['has no end', null, 'expired'],
  ])('a consent that %s', (_label, end, status) => {
    const plan = bankPlan({ bankConnections: [connection({ consentValidUntil: end })] });
    expect(expireConnections(plan, NOW).bankConnections![0].status).toBe(status);
  });

  it('changes nothing when no consent lapsed, and leaves disconnected ones alone', () => {
    const plan = bankPlan({ bankConnections: [connection(), connection({ id: 'c2', status: 'disconnected', consentValidUntil: null })] });
    expect(expireConnections(plan, NOW)).toBe(plan);
  });

  it.each([
    ['13 days and 23 hours', '2026-01-24T11:00:00.000Z', 13],
    ['14 days', '2026-01-24T12:00:00.000Z', 14],
    ['an hour ago', '2026-01-10T11:00:00.000Z', -1],
    ['no end', null, null],
  ])('consentDaysLeft of %s', (_label, end, days) => {
    expect(consentDaysLeft({ consentValidUntil: end }, NOW)).toBe(days);
  });

  it.each([
    [{ balanceSource: 'manual' as const }, false],
    [{ balanceSource: 'bank' as const, balanceObservedAt: null }, true],
    [{ balanceSource: 'bank' as const, balanceObservedAt: '2026-01-09T12:00:00.000Z' }, false],
    [{ balanceSource: 'bank' as const, balanceObservedAt: '2026-01-09T11:59:59.000Z' }, true],
  ])('isBankBalanceStale %j', (fields, stale) => {
    expect(isBankBalanceStale(fields, NOW)).toBe(stale);
  });
});

describe('cash withdrawals', () => {
  const p = (date: string): Plan => bankPlan({
    account: account({ balanceSource: 'bank', balanceAsOfDate: TODAY, balanceBookedThrough: '2026-01-08' }),
    accounts: [account({ id: 'bar', name: 'Bargeld', kind: 'cash' })],
    transactions: [tx({ id: 'w1', kind: 'cash-withdrawal', date, amountCents: -10_000, accountId: 'primary', connectionId: 'conn-1' })],
  });

  it('moves a withdrawal in the balance to the cash account once', () => {
    expect(openCashWithdrawals(p('2026-01-05')).map((t) => t.id)).toEqual(['w1']);
    const moved = moveWithdrawalToCash(p('2026-01-05'), 'w1', 'bar', NOW);
    expect(moved.transfers).toEqual([expect.objectContaining({ fromAccountId: 'primary', toAccountId: 'bar', amountCents: 10_000, note: 'Bargeldabhebung' })]);
    expect(moved.reconciliations).toEqual([expect.objectContaining({ status: 'matched', method: 'user', confidence: 100, transactionId: 'w1' })]);
    expect(planSchema.safeParse(moved).success).toBe(true);
    expect(openCashWithdrawals(moved)).toEqual([]);
    expect(moveWithdrawalToCash(moved, 'w1', 'bar', NOW)).toBe(moved);
  });

  it.each([
    ['dated after the booked-through date', '2026-01-09', 'w1', 'bar', 'Diese Abhebung ist im Kontostand noch nicht enthalten.'],
    ['to an account that is not cash', '2026-01-05', 'w1', 'primary', 'Bitte ein Bargeld-Konto wählen.'],
    ['of an unknown booking', '2026-01-05', 'nope', 'bar', 'Keine Abhebung.'],
  ])('refuses a withdrawal %s', (_label, date, id, target, message) => {
    expect(openCashWithdrawals(p(date)).length).toBe(date === '2026-01-09' ? 0 : 1);
    expect(() => moveWithdrawalToCash(p(date), id, target, NOW)).toThrow(message);
  });
});
