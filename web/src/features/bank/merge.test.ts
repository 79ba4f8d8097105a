import { describe, expect, it } from 'vitest';
import type { Plan } from '@/lib/plan';
import { bookingIds, bookingKind, fnv1a32Hex, mergeBankSync, pickBookedBalance } from './merge';
import { applySyncPreview, fetchSyncPreview } from './fetch';
import {
  account, balance, bankPlan, connection, event, fetched, item, link, NOW, reconciliation, scriptedProvider, syncInput, TODAY, tx,
} from './testBank.test-util';

const merge = (plan: Plan, accounts = [fetched()], options = {}) => mergeBankSync(plan, syncInput(accounts), { confirmOnly: true, ...options });
const bookingsOf = (plan: Plan) => plan.transactions.map((t) => `${t.date} ${t.amountCents} ${t.status ?? 'booked'}`);

describe('booking ids', () => {
  it('give two equal bookings of one day different ids that stay the same from fetch to fetch', () => {
    const list = [item(), item(), item({ status: 'pending' })];
    const first = bookingIds('pa-giro', list);
    expect(new Set(first).size).toBe(3);
    expect(bookingIds('pa-giro', list)).toEqual(first);
    expect(first[2].startsWith(`bkp-${fnv1a32Hex('pa-giro')}-`)).toBe(true);
    // A provider id gives an id of its own, independent of the content.
    const [withRef] = bookingIds('pa-giro', [item({ providerTransactionId: 'E-1' })]);
    expect(withRef).toBe(`bk-${fnv1a32Hex('pa-giro')}-${fnv1a32Hex('E-1')}${fnv1a32Hex('rE-1')}`);
    expect(bookingIds('pa-giro', [item({ providerTransactionId: 'E-1', amountCents: -5 })])[0]).toBe(withRef);
  });

  it('hash characters outside the Basic Multilingual Plane unit by unit', () => {
    // Known FNV-1a values over UTF-16 units: "😀" is the two units d83d de00.
    expect(fnv1a32Hex('😀')).toBe(fnv1a32Hex('\ud83d\ude00'));
    expect(fnv1a32Hex('')).toBe('811c9dc5');
    expect(fnv1a32Hex('a')).toBe('e40c292c');
  });

  it('treat an empty provider reference as none, so such bookings stay apart', () => {
    const ids = bookingIds('pa-giro', [item({ providerTransactionId: '' }), item({ providerTransactionId: '', amountCents: -2 })]);
    expect(new Set(ids).size).toBe(2);
    const merged = merge(bankPlan(), [fetched({ page: { transactions: [item({ providerTransactionId: '' }), item({ providerTransactionId: '', amountCents: -2 })], complete: true } })]);
    expect(merged.report.failedAccounts).toEqual([]);
    expect(merged.report.imported).toBe(2);
  });
});

describe('booking kinds', () => {
  it.each([
    ['bank code CWDL', { amountCents: -10_000, bankCode: 'PMNT-CCRD-CWDL', purpose: 'x' }, 'cash-withdrawal'],
    ['"GA " at a word start', { amountCents: -5_000, purpose: 'Auszahl. GA 0000' }, 'cash-withdrawal'],
    ['"GA-" inside a word does not count', { amountCents: -5_000, counterparty: 'Saga-Verlag', purpose: 'Buch' }, null],
    ['an account fee', { amountCents: -495, purpose: 'Entgelt Kontoführung' }, 'fee'],
    ['a refund', { amountCents: 1_999, purpose: 'Erstattung Retoure 000000' }, 'refund'],
    ['a refund text on a debit is no refund', { amountCents: -1_999, purpose: 'Erstattung' }, null],
    ['"Umbuchung" as a word', { amountCents: -20_000, counterparty: 'Umbuchung', purpose: 'an Sparkonto' }, 'internal'],
    ['"umbuchungen" is not the word', { amountCents: -20_000, purpose: 'umbuchungen' }, null],
    ['withdrawal wins over the word rule', { amountCents: -100, purpose: 'Bargeld Umbuchung' }, 'cash-withdrawal'],
  ])('%s', (_label, fields, kind) => {
    expect(bookingKind(item(fields))).toBe(kind);
  });
});

describe('balance choice', () => {
  it.each([
    ['the newest booked-through date wins', [balance({ amountCents: 1, bookedThrough: '2026-01-08' }), balance({ amountCents: 2 })], 2],
    ['a missing booked-through date counts as the day before', [balance({ amountCents: 1, bookedThrough: undefined }), balance({ amountCents: 2, bookedThrough: '2026-01-09', asOfDate: '2026-01-09' })], 1],
    ['only booked balances count', [balance({ amountCents: 1, type: 'available' })], null],
    ['another currency does not count', [balance({ amountCents: 1, currency: 'USD' })], null],
    ['two of one day that disagree conflict', [balance({ amountCents: 1 }), balance({ amountCents: 2, observedAt: '2026-01-10T13:00:00.000Z' })], 'conflict'],
  ])('%s', (_label, balances, expected) => {
    const choice = pickBookedBalance(balances, 'EUR');
    if (expected === null) expect(choice.kind).toBe('none');
    else if (expected === 'conflict') expect(choice.kind).toBe('conflict');
    else expect(choice.kind === 'chosen' && choice.balance.amountCents).toBe(expected);
  });
});

describe('mergeBankSync', () => {
  const twoBookings = [item({ providerTransactionId: 'E-1', date: '2026-01-05' }), item({ status: 'pending', date: '2026-01-09', amountCents: -640, counterparty: 'Bäckerei' })];

  it('takes over the balance and the bookings, and a re-fetch imports nothing', () => {
    const first = merge(bankPlan(), [fetched({ page: { transactions: twoBookings, complete: true } })]);
    expect(first.report).toMatchObject({ imported: 1, alreadyKnown: 0, balancesUpdated: 1, partial: false });
    expect(first.plan.account).toMatchObject({
      openingBalanceCents: 99_000, balanceAsOfDate: TODAY, balanceSource: 'bank', balanceObservedAt: NOW, balanceBookedThrough: TODAY,
      balanceIncludesPending: false, openItemsFrom: TODAY,
    });
    expect(first.plan.transactions.map((t) => [t.status, t.connectionId, t.accountId, t.sourceName])).toEqual([
      ['booked', 'conn-1', 'primary', 'Sparkasse Musterstadt'],
      ['pending', 'conn-1', 'primary', 'Sparkasse Musterstadt'],
    ]);
    const [c] = first.plan.bankConnections!;
    expect(c).toMatchObject({ status: 'connected', lastSyncAt: NOW, lastAttemptAt: NOW, lastError: null });
    expect(c.accounts[0]).toMatchObject({ lastSyncAt: NOW, lastError: null });

    const later = '2026-01-10T18:00:00.000Z';
    const again = mergeBankSync(first.plan, syncInput([fetched({ balances: [balance({ observedAt: later })], page: { transactions: twoBookings, complete: true } })], later), { confirmOnly: true });
    expect(again.report).toMatchObject({ imported: 0, alreadyKnown: 1, pendingReplaced: 0 });
    expect(again.plan.transactions).toHaveLength(2);
  });

  it.each([
    ['a successor within 10 days with the same name replaces it', '2026-01-06', 'Bäckerei Beispiel', TODAY, 'moved'],
    ['a booking 11 days later is no successor: it vanished', '2025-12-28', 'Bäckerei Beispiel', TODAY, 'dropped'],
    ['a booking of another payee is no successor: it vanished', '2026-01-06', 'Metzgerei', TODAY, 'dropped'],
    ['a later booking of the same sign beyond the balance keeps it', '2026-01-06', 'Metzgerei', '2026-01-07', 'kept'],
    ['a successor beyond the balance keeps it', '2026-01-06', 'Bäckerei Beispiel', '2026-01-07', 'kept'],
  ])('pending bookings: %s', (_label, pendingDate, payee, bookedThrough, outcome) => {
    // The pending one was imported at the last fetch; a booked one of the same amount comes now.
    const pendingId = 'bkp-old-1';
    const recId = `rec:event:bakery:${pendingDate}:${pendingId}`;
    const plan = bankPlan({
      account: account({ balanceAsOfDate: '2026-01-05', openingBalanceCents: 50_000, balanceSource: 'bank', balanceObservedAt: '2026-01-05T08:00:00.000Z', balanceBookedThrough: '2026-01-05', openItemsFrom: '2025-12-20' }),
      events: [event({ id: 'bakery', title: 'Bäckerei Beispiel', amountCents: 640, startDate: pendingDate })],
      transactions: [tx({ id: pendingId, status: 'pending', date: pendingDate, amountCents: -640, counterparty: 'Bäckerei Beispiel', accountId: 'primary', connectionId: 'conn-1', providerTransactionId: pendingId, importedAt: '2026-01-05T08:00:00.000Z' })],
      reconciliations: [reconciliation({ id: recId, occurrenceId: `event:bakery:${pendingDate}`, recordId: 'bakery', dueDate: pendingDate, transactionId: pendingId, status: 'pending' })],
    });
    const booked = item({ providerTransactionId: 'B-1', date: '2026-01-08', amountCents: -640, counterparty: payee });
    const { plan: after, report } = merge(plan, [fetched({
      balances: [balance({ bookedThrough }), balance({ type: 'available' })], range: { from: '2025-12-27', to: TODAY }, page: { transactions: [booked], complete: true },
    })]);
    expect(report.pendingReplaced).toBe(outcome === 'kept' ? 0 : 1);
    expect(after.transactions.some((t) => t.id === pendingId)).toBe(outcome === 'kept');
    const successor = after.transactions.find((t) => t.status !== 'pending')!;
    const moved = after.reconciliations!.find((r) => r.occurrenceId === `event:bakery:${pendingDate}` && r.method === 'auto' && r.status === 'matched');
    if (outcome === 'moved') expect(moved).toMatchObject({ id: `rec:event:bakery:${pendingDate}:${successor.id}`, transactionId: successor.id });
    else expect(moved).toBeUndefined();
    if (outcome === 'kept') expect(after.reconciliations!.map((r) => r.id)).toContain(recId);
  });

  it('drops a pending booking the bank stopped sending only when the balance was observed after it was imported', () => {
    const pendingId = 'bkp-x-1';
    const planAt = (importedAt: string) => bankPlan({
      account: account({ balanceAsOfDate: '2026-01-05', balanceSource: 'bank', balanceObservedAt: '2026-01-05T08:00:00.000Z', balanceBookedThrough: '2026-01-05' }),
      transactions: [tx({ id: pendingId, status: 'pending', date: '2026-01-06', amountCents: -640, accountId: 'primary', connectionId: 'conn-1', importedAt })],
    });
    expect(merge(planAt('2026-01-06T08:00:00.000Z')).report.pendingReplaced).toBe(1);
    // Imported after the balance was observed (time stamps compared as instants, not as text).
    expect(merge(planAt('2026-01-10T13:30:00+01:00')).report.pendingReplaced).toBe(0);
  });

  it.each([
    ['two booked balances of one day that disagree', [balance({ amountCents: 1 }), balance({ amountCents: 2 })], [item()]],
    ['one provider id for two different bookings', [balance()], [item({ providerTransactionId: 'E-1' }), item({ providerTransactionId: 'E-1', amountCents: -2 })]],
  ])('conflicting data skips the account: %s', (_label, balances, transactions) => {
    const plan = bankPlan();
    const { plan: after, report } = merge(plan, [fetched({ balances, page: { transactions, complete: true } })]);
    expect(report.failedAccounts).toEqual([{ providerAccountId: 'pa-giro', error: 'provider-conflict' }]);
    expect(report.staleBalances).toEqual(['primary']);
    expect(after.transactions).toEqual([]);
    expect(after.account.openingBalanceCents).toBe(100_000);
    expect(after.bankConnections![0]).toMatchObject({ status: 'unavailable', lastError: 'provider-conflict', lastSyncAt: null });
  });

  it.each([
    ['an incomplete list keeps the balance and marks the link partial', { page: { transactions: [item()], complete: false } }, 'partial', 100_000],
    ['a balance older than the account\'s is ignored', { balances: [balance({ asOfDate: '2025-12-31', bookedThrough: '2025-12-31' })] }, 'no-balance', 100_000],
    ['a balance of an unreadable day is ignored', { balances: [balance({ asOfDate: '10.01.2026' })] }, 'no-balance', 100_000],
  ])('%s', (_label, fields, linkError, balanceCents) => {
    const { plan: after, report } = merge(bankPlan(), [fetched(fields)]);
    expect(after.account.openingBalanceCents).toBe(balanceCents);
    expect(after.bankConnections![0].accounts[0]).toMatchObject({ lastError: linkError, lastSyncAt: null });
    expect(after.bankConnections![0].lastSyncAt).toBeNull();
    expect(report.staleBalances).toEqual(['primary']);
  });

  it('leaves out bookings the plan cannot hold and counts the list as incomplete', () => {
    const { plan: after, report } = merge(bankPlan(), [fetched({ page: { transactions: [item({ date: '2026-13-01' }), item({ providerTransactionId: 'ok' })], complete: true } })]);
    expect(after.transactions).toHaveLength(1);
    expect(report.partial).toBe(true);
    expect(after.account.openingBalanceCents).toBe(100_000);
  });

  it.each([
    ['every account failing marks the connection unavailable', 'unavailable', 'unavailable'],
    ['an expired failure marks it expired', 'expired', 'expired'],
  ])('%s and keeps its last synchronisation', (_label, error, status) => {
    const plan = bankPlan({ bankConnections: [connection({ lastSyncAt: '2026-01-02T00:00:00.000Z', accounts: [link(), link({ providerAccountId: 'pa-spar', accountId: 'spar', currency: 'EUR' })] })], accounts: [account({ id: 'spar', name: 'Tagesgeld', kind: 'savings' })] });
    const { plan: after, report } = merge(plan, [fetched({ error: 'unavailable', page: null, balances: null }), fetched({ providerAccountId: 'pa-spar', error, page: null, balances: null })]);
    expect(after.bankConnections![0]).toMatchObject({ status, lastSyncAt: '2026-01-02T00:00:00.000Z', lastAttemptAt: NOW, lastError: 'unavailable' });
    expect(report.partial).toBe(true);
  });

  it('recognises a statement row of the same amount a day apart by its name, and only counts a row of another name', () => {
    const row = (counterparty: string) => tx({ id: 'csv-1', date: '2026-01-04', amountCents: -1_000, counterparty, accountId: null, sourceName: 'Kontoauszug.csv' });
    const same = merge(bankPlan({ transactions: [row('REWE Markt')] }), [fetched({ page: { transactions: [item({ providerTransactionId: 'E-1' })], complete: true } })]);
    expect(same.report).toMatchObject({ csvDuplicates: 1, imported: 0, possibleDuplicates: 0 });
    expect(same.plan.transactions).toEqual([expect.objectContaining({ id: 'csv-1', accountId: 'primary', status: 'booked' })]);
    // The next fetch knows it through the adopted provider id.
    expect(mergeBankSync(same.plan, syncInput([fetched({ page: { transactions: [item({ providerTransactionId: 'E-1' })], complete: true } })]), { confirmOnly: true }).report).toMatchObject({ alreadyKnown: 1, imported: 0 });

    const other = merge(bankPlan({ transactions: [row('Stadtwerke')] }), [fetched({ page: { transactions: [item({ providerTransactionId: 'E-1' })], complete: true } })]);
    expect(other.report).toMatchObject({ csvDuplicates: 0, imported: 1, possibleDuplicates: 1 });
    expect(other.plan.transactions).toHaveLength(2);
  });

  it('rewrites a booking the bank changed and reopens its automatic match, keeping the user\'s', () => {
    const rent = event({ id: 'rent', title: 'Miete', amountCents: 1_000, startDate: '2026-01-05' });
    const first = merge(bankPlan({ events: [rent] }), [fetched({ page: { transactions: [item({ providerTransactionId: 'E-1', purpose: 'Miete' })], complete: true } })]);
    const id = first.plan.transactions[0].id;
    const withMatches: Plan = {
      ...first.plan,
      reconciliations: [
        reconciliation({ id: `rec:event:rent:2026-01-05:${id}`, occurrenceId: 'event:rent:2026-01-05', recordId: 'rent', transactionId: id, status: 'matched', method: 'auto', dueDate: '2026-01-05' }),
        reconciliation({ id: `rec:b:${id}`, occurrenceId: 'b', transactionId: id, status: 'matched', method: 'user' }),
      ],
    };
    const later = '2026-01-11T08:00:00.000Z';
    const changed = mergeBankSync(withMatches, syncInput([fetched({ balances: [balance({ observedAt: later })], page: { transactions: [item({ providerTransactionId: 'E-1', purpose: 'Miete Januar', amountCents: -1_100 })], complete: true } })], later), { confirmOnly: true });
    expect(changed.plan.transactions[0]).toMatchObject({ id, purpose: 'Miete Januar', amountCents: -1_100 });
    // The automatic match is gone (a fresh suggestion may take its place), the user's stays, and the
    // payment is open again from its due date.
    expect(changed.plan.reconciliations!.filter((r) => r.status !== 'suggested').map((r) => r.id)).toEqual([`rec:b:${id}`]);
    expect(changed.plan.account.openItemsFrom).toBe('2026-01-05');
  });

  it('skips a link whose plan account is gone or whose currency differs', () => {
    const plan = bankPlan({ bankConnections: [connection({ accounts: [link({ accountId: 'gone' }), link({ providerAccountId: 'pa-usd', currency: 'USD' })] })] });
    const { plan: after, report } = merge(plan, [fetched({ providerAccountId: 'pa-giro' }), fetched({ providerAccountId: 'pa-usd' })]);
    expect(after.bankConnections![0].accounts.map((l) => [l.accountId, l.lastError])).toEqual([[null, 'account-missing'], ['primary', 'currency-mismatch']]);
    expect(report.failedAccounts).toEqual([{ providerAccountId: 'pa-usd', error: 'currency-mismatch' }]);
  });

  it('fails for an unknown connection', () => {
    expect(() => mergeBankSync(bankPlan(), syncInput([], NOW, 'nope'))).toThrow('Unbekannte Bankverbindung.');
  });

  it('suggests, never confirms, a planned payment that a new booking pays', () => {
    const plan = bankPlan({ events: [event({ id: 'rent', title: 'Miete Hausverwaltung', amountCents: 78_000, startDate: '2026-01-03' })] });
    const { plan: after, report } = merge(plan, [fetched({ page: { transactions: [item({ providerTransactionId: 'R', date: '2026-01-03', amountCents: -78_000, counterparty: 'Hausverwaltung Beispiel', purpose: 'Miete' })], complete: true } })]);
    expect(report.suggested).toBe(1);
    expect(after.reconciliations).toEqual([expect.objectContaining({ occurrenceId: 'event:rent:2026-01-03', status: 'suggested', method: 'auto' })]);
  });
});

describe('preview and confirm', () => {
  const provider = () => scriptedProvider({
    'pa-giro': { balances: [balance()], pages: [{ transactions: [item({ providerTransactionId: 'E-1' }), item({ providerTransactionId: 'E-2', amountCents: -2_000, date: '2026-01-06' })], complete: true }] },
  });

  it('describes what a confirm would take over without changing the plan', async () => {
    const plan = bankPlan();
    const preview = await fetchSyncPreview(provider(), plan, 'conn-1', TODAY, NOW);
    expect(preview.error).toBeNull();
    expect(preview.accounts).toEqual([expect.objectContaining({
      providerAccountId: 'pa-giro', accountId: 'primary', currentBalanceCents: 100_000, currentBalanceSource: 'manual', error: null, complete: true,
      proposedBalance: { amountCents: 99_000, asOfDate: TODAY, bookedThrough: TODAY, observedAt: NOW, unchanged: false },
    })]);
    expect(preview.accounts[0].newBookings.map((b) => b.amountCents)).toEqual([-1_000, -2_000]);
    expect(plan.transactions).toEqual([]);
  });

  it('an edit made during the fetch survives the confirm, and only the chosen part is taken over', async () => {
    const shown = bankPlan();
    const preview = await fetchSyncPreview(provider(), shown, 'conn-1', TODAY, NOW);
    // Meanwhile the user added a payment and renamed the account.
    const edited: Plan = { ...shown, account: { ...shown.account, name: 'Haushaltskonto' }, events: [event({ id: 'new-one', title: 'Neu' })] };
    const bookingsOnly = applySyncPreview(edited, preview, { applyBalanceIds: [], importBookingIds: ['pa-giro'] });
    expect(bookingsOnly.plan.account).toMatchObject({ name: 'Haushaltskonto', openingBalanceCents: 100_000 });
    expect(bookingsOnly.plan.events.map((e) => e.id)).toEqual(['new-one']);
    expect(bookingsOfAccount(bookingsOnly.plan)).toBe(2);
    expect(bookingsOnly.report.balancesUpdated).toBe(0);
    expect(bookingsOnly.plan.bankConnections![0].accounts[0]).toMatchObject({ lastError: null, lastSyncAt: null });
    const balanceOnly = applySyncPreview(edited, preview, { applyBalanceIds: ['pa-giro'], importBookingIds: [] });
    expect(balanceOnly.plan.account.openingBalanceCents).toBe(99_000);
    expect(bookingsOf(balanceOnly.plan)).toEqual([]);
  });
});

function bookingsOfAccount(plan: Plan): number {
  return plan.transactions.filter((t) => t.accountId === 'primary').length;
}
