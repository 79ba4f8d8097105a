import { describe, expect, it } from 'vitest';
import { createDemoPlan, createEmptyPlan, hasRealBankWithDemo, stripDemoData } from '@/lib/store';
import { createEvent, planSchema } from '@/lib/plan';

const today = '2025-03-10';

describe('system plans', () => {
  it('makes a valid empty plan dated today', () => {
    const plan = createEmptyPlan(today);
    expect(planSchema.parse(plan)).toEqual(plan);
    expect(plan).toMatchObject({ version: 1, isDemo: false, bufferCents: 0, optimisticPercent: 90, conservativePercent: 115 });
    expect(plan.account).toMatchObject({ id: 'primary', name: 'Girokonto', balanceAsOfDate: today, createdAt: '2025-03-10T00:00:00.000Z' });
    expect(plan).not.toHaveProperty('bankConnections');
    expect(plan).not.toHaveProperty('reconciliations');
  });

  it('makes the demo plan with its fixed records', () => {
    const plan = createDemoPlan(today);
    expect(plan).toMatchObject({ isDemo: true, bufferCents: 900_000, account: { openingBalanceCents: 1_284_052 } });
    expect(plan.events.map((e) => e.id)).toEqual(['salary', 'rent', 'insurance', 'travel', 'food', 'utilities', 'leisure', 'household', 'annual', 'bike', 'bonus', 'train']);
    expect(plan.events.every((e) => e.source === 'demo' && e.startDate > today && e.startDate <= '2025-10-01')).toBe(true);
    expect(plan.subscriptions.map((s) => s.id)).toEqual(['internet', 'gym', 'music', 'video', 'cloud']);
    expect(plan.goals).toEqual([expect.objectContaining({ id: 'holiday', title: 'Sommerurlaub', targetAmountCents: 180_000, targetDate: '2025-12-10' })]);
    expect(plan.scenarios.map((s) => s.id)).toEqual(['phone', 'cancel-two', 'save-holiday']);
  });
});

describe('demo stripping', () => {
  const bank = { id: 'c', institutionId: 'i', institutionName: 'Bank', status: 'connected', createdAt: '2025-03-10T00:00:00.000Z' };

  it('keeps the user records and a demo subscription that a reconciliation refers to', () => {
    const demo = createDemoPlan(today);
    const own = createEvent({ title: 'Eigene', amountCents: 100, startDate: today });
    const plan = planSchema.parse({
      ...demo,
      events: [...demo.events, own],
      reconciliations: [{
        id: 'r', occurrenceId: 'o', recordId: 'video', accountId: 'primary', dueDate: today, status: 'matched', method: 'user',
        confidence: 100, createdAt: '2025-03-10T00:00:00.000Z',
      }],
    });
    const stripped = stripDemoData(plan);
    expect(stripped).toMatchObject({ isDemo: false, bufferCents: 0, goals: [], scenarios: [] });
    expect(stripped.events).toEqual([own]);
    expect(stripped.subscriptions.map((s) => s.id)).toEqual(['video']);
  });

  it.each([
    ['a real bank next to demo events', { provider: 'enablebanking', sandbox: false }, true, true],
    ['a sandbox connection', { provider: 'sandbox', sandbox: true }, true, false],
    ['a real bank without demo data', { provider: 'enablebanking', sandbox: false }, false, false],
  ])('hasRealBankWithDemo with %s', (_name, connection, demoData, expected) => {
    const base = demoData ? createDemoPlan(today) : createEmptyPlan(today);
    const plan = planSchema.parse({ ...base, bankConnections: [{ ...bank, ...connection }] });
    expect(hasRealBankWithDemo(plan)).toBe(expected);
  });
});
