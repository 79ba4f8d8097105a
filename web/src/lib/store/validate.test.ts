import { describe, expect, it, vi } from 'vitest';
import { ZodError } from 'zod';
import { fixtureIds, fixturePlan, fixtureTimestamp } from '@/lib/fixtures/plan';
import { planListLimits, planSchema, type Plan } from '@/lib/plan';
import { isValidatedPlan, validatePlan } from './validate';

/** The fixture with bookings, a document, a scenario, a holding and a reconciliation, checked by the store. */
function storedPlan(): Plan {
  const base = fixturePlan();
  return validatePlan({
    ...base,
    transactions: [
      { id: 'tx-1', date: '2025-01-02', amountCents: -4_500, counterparty: 'Bäckerei', importedAt: fixtureTimestamp, accountId: fixtureIds.primary },
      { id: 'tx-2', date: '2025-01-03', amountCents: 12_000, importedAt: fixtureTimestamp, accountId: fixtureIds.usd, currency: 'USD' },
      { id: 'tx-3', date: '2025-01-04', amountCents: -990, importedAt: fixtureTimestamp, accountId: null, extra: { kept: [1, 2] } },
    ],
    documents: [{ id: 'doc-1', fileName: 'Beleg.pdf', mimeType: 'application/pdf', extractedData: { total: 12.5 }, extractionStatus: 'reviewed', createdAt: fixtureTimestamp }],
    scenarios: [{ id: 'sc-1', name: 'Ohne Abo', changes: [{ type: 'cancel', subscriptionId: fixtureIds.streaming, effectiveDate: '2025-03-01' }], createdAt: fixtureTimestamp, updatedAt: fixtureTimestamp }],
    holdings: [{ id: 'h-1', isin: 'DE0000000001', name: 'Fonds', sharesMicros: 1_000_000, createdAt: fixtureTimestamp, updatedAt: fixtureTimestamp }],
    reconciliations: [{ id: 'r-1', occurrenceId: 'evt-rent@2025-02-03', recordId: fixtureIds.rent, accountId: fixtureIds.primary, dueDate: '2025-02-03', status: 'matched', method: 'auto', confidence: 90, createdAt: fixtureTimestamp }],
  });
}

function outcome(run: () => Plan): { plan: Plan } | { issues: unknown } {
  try {
    return { plan: run() };
  } catch (error) {
    if (!(error instanceof ZodError)) throw error;
    return { issues: error.issues };
  }
}

type Change = (plan: Plan) => unknown;

const accepted: Array<[string, Change]> = [
  ['one changed payment', (p) => ({ ...p, events: p.events.map((e, i) => (i === 0 ? { ...e, amountCents: 1 } : e)) })],
  ['a new payment with blanks around its title', (p) => ({ ...p, events: [...p.events, { ...p.events[0], id: 'evt-new', title: '  Neu  ' }] })],
  ['bookings removed and reordered', (p) => ({ ...p, transactions: [p.transactions[2], p.transactions[0]] })],
  ['a changed account with the carried-over bookings', (p) => ({ ...p, accounts: p.accounts.map((a) => ({ ...a, name: 'Umbenannt' })) })],
  ['one changed subscription', (p) => ({ ...p, subscriptions: p.subscriptions.map((x, i) => (i === 0 ? { ...x, amountCents: 1 } : x)) })],
  ['a changed payment linked to a carried-over subscription', (p) => {
    const linked = validatePlan({
      ...p, events: p.events.map((e, i) => (i === 0 ? { ...e, source: 'subscription', sourceSubscriptionId: fixtureIds.streaming } : e)),
    });
    return { ...linked, events: linked.events.map((e, i) => (i === 0 ? { ...e, amountCents: 2 } : e)) };
  }],
  ['only the buffer', (p) => ({ ...p, bufferCents: 1 })],
  ['every list carried over', (p) => ({ ...p })],
];

const rejected: Array<[string, Change]> = [
  ['a carried-over payment twice', (p) => ({ ...p, events: [...p.events, p.events[0]] })],
  ['a new payment with the id of a carried-over one', (p) => ({ ...p, events: [...p.events, { ...p.events[1], title: 'Kopie' }] })],
  ['a new payment on an unknown account', (p) => ({ ...p, events: [...p.events, { ...p.events[0], id: 'evt-x', accountId: 'nowhere' }] })],
  ['the account that carried-over bookings refer to removed', (p) => ({ ...p, accounts: p.accounts.filter((a) => a.id !== fixtureIds.usd) })],
  ['the account of a carried-over transfer in another currency', (p) => ({
    ...p, accounts: p.accounts.map((a) => (a.id === fixtureIds.savings ? { ...a, currency: 'USD' } : a)),
  })],
  ['the subscription of a carried-over payment removed', (p) => ({
    ...p,
    events: p.events.map((e, i) => (i === 0 ? { ...e, source: 'subscription', sourceSubscriptionId: fixtureIds.streaming } : e)),
    subscriptions: [],
  })],
  ['the subscription of a payment carried over unchanged removed', (p) => {
    const linked = validatePlan({
      ...p, events: p.events.map((e, i) => (i === 0 ? { ...e, source: 'subscription', sourceSubscriptionId: fixtureIds.streaming } : e)),
    });
    return { ...linked, subscriptions: [] };
  }],
  ['a carried-over subscription twice', (p) => ({ ...p, subscriptions: [...p.subscriptions, p.subscriptions[0]] })],
  ['a changed subscription with a negative price', (p) => ({ ...p, subscriptions: p.subscriptions.map((x, i) => (i === 0 ? { ...x, amountCents: -1 } : x)) })],
  ['a broken new booking next to carried-over ones', (p) => ({ ...p, transactions: [...p.transactions, { id: 'tx-bad', date: '2025-02-30' }] })],
  ['a carried-over list under another list', (p) => ({ ...p, holdings: p.transactions })],
  ['a missing version', (p) => ({ ...p, version: undefined })],
  ['no plan at all', () => null],
];

describe('validatePlan', () => {
  it.each(accepted)('accepts %s exactly as the schema does', (_name, change) => {
    const input = change(storedPlan());
    const full = vi.spyOn(planSchema, 'parse');
    let fast: ReturnType<typeof outcome>;
    try {
      fast = outcome(() => validatePlan(input));
      // Carried-over records are not parsed again.
      expect(full).not.toHaveBeenCalled();
    } finally {
      full.mockRestore();
    }
    expect(fast).toEqual(outcome(() => planSchema.parse(input)));
    expect('plan' in fast && isValidatedPlan(fast.plan)).toBe(true);
  });

  it.each(rejected)('rejects %s with the schema\'s issues', (_name, change) => {
    const input = change(storedPlan());
    const fast = outcome(() => validatePlan(input));
    expect(fast).toHaveProperty('issues');
    expect(fast).toEqual(outcome(() => planSchema.parse(input)));
  });

  it('counts carried-over records against the list limit', () => {
    const base = fixturePlan();
    const goals = Array.from({ length: planListLimits.goals }, (_, i) => ({ ...base.goals[0], id: `goal-${i}` }));
    const full = validatePlan({ ...base, goals });
    const over = { ...full, goals: [...full.goals, { ...base.goals[0], id: 'goal-extra' }] };
    expect(() => validatePlan(over)).toThrow(ZodError);
    expect(outcome(() => validatePlan(over))).toEqual(outcome(() => planSchema.parse(over)));
  });

  it('hands out deeply frozen plans, so a checked record cannot change behind its back', () => {
    const plan = storedPlan();
    expect(Object.isFrozen(plan)).toBe(true);
    expect(Object.isFrozen(plan.events)).toBe(true);
    expect(Object.isFrozen(plan.events[1].pauses[0])).toBe(true);
    expect(() => {
      (plan.events[0] as { amountCents: number }).amountCents = -1;
    }).toThrow(TypeError);
    expect(validatePlan(plan)).toBe(plan);
  });

  it('checks a record again when a copy of it is changed', () => {
    const plan = storedPlan();
    const copy = { ...plan.transactions[0], date: 'gestern' };
    expect(() => validatePlan({ ...plan, transactions: [copy, ...plan.transactions.slice(1)] })).toThrow(ZodError);
  });

  it('relies on the references check being the only check across the plan', () => {
    // The shortcut re-runs `checkPlanReferences` and the list checks; another check across the
    // plan would have to be added to it as well.
    const def = (planSchema as unknown as { _zod: { def: { checks?: unknown[] } } })._zod.def;
    expect(def.checks).toHaveLength(1);
  });
});
