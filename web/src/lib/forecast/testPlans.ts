// Small plan builders for the forecast tests.
import type { z } from 'zod';
import { createEvent, createGoal, createSubscription, planSchema, type Plan } from '@/lib/plan';

export const stamp = '2024-01-01T08:00:00.000Z';

type PlanInput = z.input<typeof planSchema>;

/** A valid plan with one account (balance date, opening balance) and whatever else is given. */
export function testPlan(balanceDate: string, openingBalanceCents: number, fields: Partial<PlanInput> = {}): Plan {
  const { account, ...rest } = fields;
  return planSchema.parse({
    version: 1,
    isDemo: false,
    account: {
      id: 'primary',
      name: 'Girokonto',
      openingBalanceCents,
      balanceAsOfDate: balanceDate,
      createdAt: stamp,
      updatedAt: stamp,
      ...account,
    },
    events: [],
    subscriptions: [],
    goals: [],
    scenarios: [],
    documents: [],
    bufferCents: 0,
    optimisticPercent: 90,
    conservativePercent: 115,
    ...rest,
  });
}

export function furtherAccount(id: string, name: string, currency = 'EUR', balanceDate = '2024-01-01', openingBalanceCents = 0) {
  return { id, name, currency, openingBalanceCents, balanceAsOfDate: balanceDate, createdAt: stamp, updatedAt: stamp };
}

export const event = (fields: Parameters<typeof createEvent>[0]) => createEvent({ createdAt: stamp, updatedAt: stamp, ...fields });
export const subscription = (fields: Parameters<typeof createSubscription>[0]) =>
  createSubscription({ createdAt: stamp, updatedAt: stamp, ...fields });
export const goal = (fields: Parameters<typeof createGoal>[0]) => createGoal({ createdAt: stamp, updatedAt: stamp, ...fields });

export function transfer(id: string, fromAccountId: string, toAccountId: string, amountCents: number, date: string, arrivalDate = date) {
  return { id, fromAccountId, toAccountId, amountCents, date, arrivalDate, note: '', createdAt: stamp, updatedAt: stamp };
}
