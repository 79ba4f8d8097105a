import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Plan } from '@/lib/plan';
import { freshStorage, type TestEnvironment } from '@/lib/store/testSupport';
import {
  autoFetchStorageKey, dueAutoFetchConnections, getPendingPreview, maybeStartAutoFetch, readAutoFetchState, recordAutoFetch,
  resetAutoFetchForTests, runAutoFetch, setAutoFetchEnabled, subscribePendingPreview, takePendingPreview, type AutoFetchDeps,
} from './autoFetch';
import { BankError } from './errors';
import { account, balance, bankPlan, connection, item, link, scriptedProvider } from './testBank.test-util';

const RUN = '2026-05-04T07:15:00.000Z';
const hoursBefore = (h: number, m = 0) => new Date(Date.parse(RUN) - (h * 60 + m) * 60_000).toISOString();

let env: TestEnvironment;
beforeEach(() => {
  env = freshStorage();
  resetAutoFetchForTests();
});

describe('the switch and time stamps', () => {
  it('reads off, an empty map, and survives unreadable storage', () => {
    expect(readAutoFetchState()).toEqual({ enabled: false, lastAuto: {} });
    env.storage.setItem(autoFetchStorageKey, '{"enabled":"yes","lastAuto":[1]}');
    expect(readAutoFetchState()).toEqual({ enabled: false, lastAuto: {} });
    env.storage.setItem(autoFetchStorageKey, 'nonsense');
    expect(readAutoFetchState()).toEqual({ enabled: false, lastAuto: {} });
    setAutoFetchEnabled(true);
    recordAutoFetch('c1', RUN);
    setAutoFetchEnabled(true);
    expect(readAutoFetchState()).toEqual({ enabled: true, lastAuto: { c1: RUN } });
  });
});

describe('due connections', () => {
  const due = (plan: Plan, lastAuto: Record<string, string> = {}) => dueAutoFetchConnections(plan, RUN, lastAuto).map((c) => c.id);
  const consent = '2026-06-01T00:00:00.000Z';

  it.each([
    ['last fetched 5 h 59 min ago', { lastSyncAt: hoursBefore(5, 59) }, {}, false],
    ['all time stamps 6 hours old', { lastSyncAt: hoursBefore(6), lastAttemptAt: hoursBefore(6) }, { 'conn-1': hoursBefore(6) }, true],
    ['no time stamps', {}, {}, true],
    ['fetched automatically an hour ago', {}, { 'conn-1': hoursBefore(1) }, false],
    ['a sandbox connection', { sandbox: true, provider: 'sandbox' as const }, {}, false],
    ['no mapped account', { accounts: [link({ accountId: null })] }, {}, false],
    ['expired', { status: 'expired' as const }, {}, false],
    ['a consent that ends now', { consentValidUntil: RUN }, {}, false],
    ['a consent written with an offset that ended an hour ago', { consentValidUntil: '2026-05-04T08:15:00+02:00' }, {}, false],
  ])('%s', (_label, fields, lastAuto, isDue) => {
    const plan = bankPlan({ bankConnections: [connection({ consentValidUntil: consent, ...fields })] });
    expect(due(plan, lastAuto)).toEqual(isDue ? ['conn-1'] : []);
  });

  it('never for the demo plan', () => {
    expect(due(bankPlan({ isDemo: true, bankConnections: [connection({ consentValidUntil: consent })] }))).toEqual([]);
  });
});

describe('the automatic run', () => {
  const plan = () => bankPlan({
    accounts: [account({ id: 'spar', name: 'Tagesgeld', kind: 'savings', balanceAsOfDate: '2026-05-04', openingBalanceCents: 500, balanceSource: 'bank', balanceObservedAt: hoursBefore(7), balanceBookedThrough: '2026-05-04' })],
    account: account({ balanceAsOfDate: '2026-05-01' }),
    bankConnections: [
      connection({ id: 'c-a', institutionName: 'Bank A', consentValidUntil: '2026-06-01T00:00:00.000Z', accounts: [link({ providerAccountId: 'pa-spar', accountId: 'spar' })] }),
      connection({ id: 'c-b', institutionName: 'Bank B', consentValidUntil: '2026-06-01T00:00:00.000Z' }),
    ],
  });

  function deps(overrides: Partial<AutoFetchDeps> = {}) {
    const provider = scriptedProvider({
      // Bank A: only the same balance again, nothing new.
      'pa-spar': { balances: [balance({ providerAccountId: 'pa-spar', amountCents: 500, asOfDate: '2026-05-04', bookedThrough: '2026-05-04', observedAt: RUN })] },
      // Bank B: one new booking.
      'pa-giro': { balances: [balance({ asOfDate: '2026-05-04', bookedThrough: '2026-05-04', observedAt: RUN })], pages: [{ transactions: [item({ date: '2026-05-02', providerTransactionId: 'N1' })], complete: true }] },
    });
    const notify = vi.fn();
    const update = vi.fn(async () => true);
    return { provider, notify, update, deps: { provider: async () => provider, notify, update, today: () => '2026-05-04', ...overrides } };
  }

  it('records every fetch, goes on past a connection without news, keeps the first preview with news and queues one alert', async () => {
    const { notify, deps: d } = deps();
    const changes: (string | null)[] = [];
    subscribePendingPreview(() => changes.push(getPendingPreview()?.connectionId ?? null));
    const preview = await runAutoFetch(plan(), dueAutoFetchConnections(plan(), RUN), RUN, d);
    expect(preview?.connectionId).toBe('c-b');
    expect(readAutoFetchState().lastAuto).toEqual({ 'c-a': RUN, 'c-b': RUN });
    expect(notify).toHaveBeenCalledWith([expect.objectContaining({ id: 'bank:c-b:2026-05-04T07', severity: 'info', title: 'Neue Bankdaten', detail: 'Bank B', href: '/banks/' })]);
    expect(changes).toEqual(['c-b']);
    expect(takePendingPreview()?.connectionId).toBe('c-b');
    expect(takePendingPreview()).toBeNull();
    expect(changes).toEqual(['c-b', null]);
  });

  it('stores an expired consent as a change and skips a connection that throws', async () => {
    const { provider, update, deps: d } = deps();
    provider.getBalances = async (_c, id) => {
      if (id === 'pa-spar') throw new BankError('expired');
      throw new Error('kaputt');
    };
    expect(await runAutoFetch(plan(), plan().bankConnections!, RUN, d)).toBeNull();
    expect(update).toHaveBeenCalledTimes(1);
    const change = (update.mock.calls[0] as unknown as [(p: Plan) => Plan])[0];
    const edited = { ...plan(), bufferCents: 12_300 };
    expect(change(edited)).toMatchObject({ bufferCents: 12_300, bankConnections: [expect.objectContaining({ id: 'c-a', status: 'expired' }), expect.anything()] });
  });

  it('starts at most once per page load, and only once a connection is due', async () => {
    const { deps: d } = deps({ provider: async () => null });
    const due = plan();
    expect(maybeStartAutoFetch(due, true, d, RUN)).toBe(false); // switched off
    setAutoFetchEnabled(true);
    const noneDue = { ...due, bankConnections: due.bankConnections!.map((c) => ({ ...c, accounts: c.accounts.map((l) => ({ ...l, accountId: null })) })) };
    expect(maybeStartAutoFetch(noneDue, true, d, RUN)).toBe(false);
    expect(maybeStartAutoFetch(due, false, d, RUN)).toBe(false); // not ready
    expect(maybeStartAutoFetch(due, true, d, RUN)).toBe(true);
    expect(maybeStartAutoFetch(due, true, d, RUN)).toBe(false);
    await Promise.resolve();
    // No provider (desktop host not set up): nothing fetched, no time recorded.
    expect(readAutoFetchState().lastAuto).toEqual({});
  });
});
