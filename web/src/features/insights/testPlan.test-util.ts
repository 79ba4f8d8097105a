// Plan builder for the insights tests: one primary account, a 100,00 € buffer, overridable fields.
import { planSchema, type Plan } from '@/lib/plan';

export const stamp = '2025-01-01T00:00:00.000Z';

export function plan(fields: Record<string, unknown> = {}): Plan {
  return planSchema.parse({
    version: 1, isDemo: false,
    account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: '2025-03-01', createdAt: stamp, updatedAt: stamp },
    events: [], subscriptions: [], goals: [], scenarios: [], documents: [],
    bufferCents: 10_000, optimisticPercent: 90, conservativePercent: 115,
    ...fields,
  });
}
