// Factories for new records: defaults plus a fresh identity, validated by the record's schema.
// Fields given by the caller override every default, including the id and the time stamps.
// An invalid result throws the schema's ZodError.
import { z } from 'zod';
import { newId } from '@/lib/ids';
import {
  goalSchema,
  planEventSchema,
  scenarioSchema,
  subscriptionSchema,
  type Goal,
  type PlanEvent,
  type Scenario,
  type ScenarioChange,
  type Subscription,
  type Timestamp,
} from './schema';

/** The current time as a UTC time stamp with milliseconds, e.g. 2025-01-01T09:30:00.000Z. */
export function nowTimestamp(): Timestamp {
  return new Date().toISOString();
}

function identity(): { id: string; createdAt: Timestamp; updatedAt: Timestamp } {
  const now = nowTimestamp();
  return { id: newId(), createdAt: now, updatedAt: now };
}

export type EventFields = Partial<z.input<typeof planEventSchema>>;
export type SubscriptionFields = Partial<z.input<typeof subscriptionSchema>>;
export type GoalFields = Partial<z.input<typeof goalSchema>>;

/** A new payment: by default a one-off expense of the primary account, next due on its start date. */
export function createEvent(fields: EventFields): PlanEvent {
  return planEventSchema.parse({
    ...identity(),
    accountId: 'primary',
    direction: 'expense',
    recurrenceType: 'once',
    nextOccurrenceDate: fields.startDate,
    ...fields,
  });
}

/** A new subscription: by default active and billed monthly. */
export function createSubscription(fields: SubscriptionFields): Subscription {
  return subscriptionSchema.parse({
    ...identity(),
    billingFrequency: 'monthly',
    status: 'active',
    ...fields,
  });
}

/** A new savings goal: by default of medium priority with nothing saved and no monthly saving. */
export function createGoal(fields: GoalFields): Goal {
  return goalSchema.parse({
    ...identity(),
    priority: 'medium',
    alreadySavedCents: 0,
    monthlyContributionCents: 0,
    ...fields,
  });
}

/** A new scenario with the given name and changes. */
export function createScenario(name: string, changes: readonly (ScenarioChange | z.input<typeof scenarioSchema>['changes'][number])[]): Scenario {
  return scenarioSchema.parse({ ...identity(), name, changes });
}
