import { beforeEach, describe, expect, it } from 'vitest';
import { addDays } from '@/lib/dates';
import type { Plan } from '@/lib/plan';
import { freshStorage } from '@/lib/store/testSupport';
import { expireConnections, mapBankAccount, openCashWithdrawals, renewConnection, saveAuthorizedConnection } from './bookkeeping';
import { applySyncPreview, fetchSyncPreview } from './fetch';
import {
  actionState, buildDemoBankPlan, createSandboxProvider, demoInstitutions, loadDemoWorkspace, newSandboxState, saveDemoWorkspace,
  simulatedDay, type SandboxState,
} from './sandbox';

const TODAY = '2026-11-20';
const NOW = `${TODAY}T09:30:00.000Z`;
const sparkasse = demoInstitutions[0];

async function connect(state: SandboxState, plan: Plan, consentDays = 180) {
  const provider = createSandboxProvider(state);
  const start = await provider.beginAuthorization({ institutionId: sparkasse.id, consentDays, redirectUrl: 'ignored' });
  const result = await provider.completeAuthorization({ authorizationId: start.authorizationId, state: start.state, code: 'demo-code', error: null });
  let next = saveAuthorizedConnection(plan, { provider: 'sandbox', sandbox: true, institution: sparkasse, result, now: state.clock });
  next = mapBankAccount(next, result.connectionId, 'demo-acc-giro-7f3a', { existing: 'giro' }, simulatedDay(state), state.clock);
  next = mapBankAccount(next, result.connectionId, 'demo-acc-spar-91c2', { existing: 'spar' }, simulatedDay(state), state.clock);
  return { plan: next, connectionId: result.connectionId, provider };
}

async function fetchAll(state: SandboxState, plan: Plan, connectionId: string) {
  const preview = await fetchSyncPreview(createSandboxProvider(state), expireConnections(plan, state.clock), connectionId, simulatedDay(state), state.clock);
  const ids = preview.accounts.map((a) => a.providerAccountId);
  return { preview, ...applySyncPreview(plan, preview, { applyBalanceIds: ids, importBookingIds: ids }) };
}

describe('demo simulator', () => {
  it('runs the whole flow with the balances and counts of the simulated bank', async () => {
    let state = newSandboxState(TODAY, NOW);
    const connected = await connect(state, buildDemoBankPlan(TODAY));
    const first = await fetchAll(state, connected.plan, connected.connectionId);
    expect(first.preview.accounts.map((a) => [a.accountId, a.proposedBalance?.amountCents, a.newBookings.length])).toEqual([
      ['giro', 352_258, 12],
      ['spar', 440_037, 2],
    ]);
    expect(first.preview.accounts[0].newBookings.filter((b) => b.status === 'pending')).toHaveLength(2);
    expect(first.report).toMatchObject({ imported: 12, balancesUpdated: 2, partial: false });
    // The withdrawal of day −5 is a cash withdrawal, offered once a bank balance covers its date.
    expect(openCashWithdrawals(connected.plan)).toEqual([]);
    expect(openCashWithdrawals(first.plan).map((t) => [t.date, t.amountCents, t.kind])).toEqual([[addDays(TODAY, -5), -10_000, 'cash-withdrawal']]);

    // One day on: the pending ones are booked and the late insurance debit arrives.
    state = actionState({ ...state, step: 1 }, `${TODAY}T10:00:00.000Z`);
    const second = await fetchAll(state, first.plan, connected.connectionId);
    // Fetched from 7 days before the first fetch: 7 + 2 known bookings come again.
    expect(second.report).toMatchObject({ pendingReplaced: 2, imported: 3, alreadyKnown: 9 });
    expect(second.plan.account.openingBalanceCents).toBe(346_199);
    expect(second.plan.transactions.filter((t) => t.status === 'pending')).toEqual([]);
    expect(second.plan.transactions.some((t) => t.amountCents === -4_120)).toBe(true);
  });

  it.each([
    ['partial', { unavailable: false, partial: true }, [null, 'unavailable']],
    ['unavailable', { unavailable: true, partial: false }, ['unavailable', 'unavailable']],
  ])('reports the %s fault per account', async (_label, faults, errors) => {
    const state = newSandboxState(TODAY, NOW);
    const { plan, connectionId } = await connect(state, buildDemoBankPlan(TODAY));
    state.faults = faults;
    const { preview, report } = await fetchAll(state, plan, connectionId);
    expect(preview.accounts.map((a) => a.error)).toEqual(errors);
    expect(report.failedAccounts).toHaveLength(errors.filter(Boolean).length);
  });

  it('asks for a new consent once it expired, and a renewal keeps the mapping under a new id', async () => {
    const state = newSandboxState(TODAY, NOW);
    const { plan, connectionId, provider } = await connect(state, buildDemoBankPlan(TODAY));
    state.sessions[connectionId].validUntil = state.clock;
    const { preview } = await fetchAll(state, plan, connectionId);
    expect(preview.error).toBe('expired');
    const start = await provider.beginAuthorization({ institutionId: sparkasse.id, consentDays: 90, redirectUrl: 'x' });
    const result = await provider.completeAuthorization({ authorizationId: start.authorizationId, state: start.state, code: 'demo-code', error: null });
    const renewed = renewConnection(plan, connectionId, { provider: 'sandbox', sandbox: true, institution: sparkasse, result, now: state.clock });
    expect(result.connectionId).not.toBe(connectionId);
    expect(renewed.bankConnections!.map((c) => [c.id, c.accounts.map((l) => l.accountId)])).toEqual([[result.connectionId, ['giro', 'spar']]]);
  });

  it('refuses a cancelled, reused or stale authorisation and caps the consent at the bank\'s maximum', async () => {
    const state = newSandboxState(TODAY, NOW);
    const provider = createSandboxProvider(state);
    const start = await provider.beginAuthorization({ institutionId: 'demo-kreissparkasse-testhausen', consentDays: 180, redirectUrl: '' });
    expect(state.auths[start.authorizationId].consentDays).toBe(90);
    await expect(provider.completeAuthorization({ authorizationId: start.authorizationId, state: start.state, code: null, error: 'access_denied' })).rejects.toMatchObject({ code: 'cancelled' });
    await expect(provider.completeAuthorization({ authorizationId: start.authorizationId, state: start.state, code: 'demo-code', error: null })).rejects.toMatchObject({ code: 'invalid-state' });
    const late = await provider.beginAuthorization({ institutionId: sparkasse.id, consentDays: 90, redirectUrl: '' });
    state.clock = new Date(Date.parse(state.clock) + 900_001).toISOString();
    await expect(provider.completeAuthorization({ authorizationId: late.authorizationId, state: late.state, code: 'demo-code', error: null })).rejects.toMatchObject({ code: 'invalid-state' });
    await expect(provider.beginAuthorization({ institutionId: 'nope', consentDays: 90, redirectUrl: '' })).rejects.toMatchObject({ code: 'not-found' });
    expect(new Set([start.authorizationId, late.authorizationId]).size).toBe(2);
  });

  it('filters the institutions by name or group', async () => {
    const provider = createSandboxProvider(newSandboxState(TODAY, NOW));
    expect((await provider.listInstitutions('  ANDERE ')).map((i) => i.id)).toEqual(['demo-musterbank']);
    expect(await provider.listInstitutions('')).toHaveLength(4);
  });
});

describe('demo store', () => {
  beforeEach(() => {
    freshStorage();
  });

  it('keeps the workspace across loads and deletes it', async () => {
    expect(await loadDemoWorkspace()).toBeNull();
    const workspace = { sandbox: newSandboxState(TODAY, NOW), plan: buildDemoBankPlan(TODAY), before: null, lastReport: null };
    await saveDemoWorkspace(workspace);
    const loaded = await loadDemoWorkspace();
    expect(loaded?.plan.account.openingBalanceCents).toBe(250_000);
    expect(loaded?.sandbox).toEqual(workspace.sandbox);
    await saveDemoWorkspace(null);
    expect(await loadDemoWorkspace()).toBeNull();
  });

  it('refuses to store an invalid plan', async () => {
    const plan = { ...buildDemoBankPlan(TODAY), bufferCents: -1 };
    await expect(saveDemoWorkspace({ sandbox: newSandboxState(TODAY, NOW), plan, before: null, lastReport: null })).rejects.toThrow();
    expect(await loadDemoWorkspace()).toBeNull();
  });
});
