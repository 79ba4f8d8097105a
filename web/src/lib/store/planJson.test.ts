import { describe, expect, it } from 'vitest';
import { fixturePlan, fixtureTimestamp } from '@/lib/fixtures/plan';
import type { Plan } from '@/lib/plan';
import { utf8Decode } from '@/lib/vault/bytes';
import { planJsonBytes } from './planJson';
import { validatePlan } from './validate';

function withBookings(count: number): Plan {
  const base = fixturePlan();
  return validatePlan({
    ...base,
    transactions: Array.from({ length: count }, (_, i) => ({
      id: `tx-${i}`, date: '2025-01-02', amountCents: -i, counterparty: i % 2 ? 'Bäckerei „Zöllner“ 🥐' : 'Markt\n"Nord"',
      importedAt: fixtureTimestamp, accountId: null, ...(i === 3 ? { extra: { nested: [1, null, 'ä'] } } : {}),
    })),
    // An optional field left undefined and an unknown key that JSON leaves out.
    reserveIrregularCosts: undefined,
    note: undefined,
    tags: ['ünknown'],
  });
}

describe('planJsonBytes', () => {
  it.each([
    ['a plan straight from the schema', () => fixturePlan()],
    ['a checked plan with long lists, escapes and non-ASCII text', () => withBookings(200)],
    ['a checked plan after a change of one list', () => {
      const plan = withBookings(200);
      planJsonBytes(plan);
      return validatePlan({ ...plan, events: plan.events.map((e, i) => (i === 0 ? { ...e, title: 'Geändert' } : e)) });
    }],
    ['a checked plan whose kept list moved to an unchanged plan', () => {
      const plan = withBookings(100);
      planJsonBytes(plan);
      return validatePlan({ ...plan, bufferCents: 7 });
    }],
  ])('writes exactly JSON.stringify for %s', (_name, make) => {
    const plan = make();
    expect(utf8Decode(planJsonBytes(plan))).toBe(JSON.stringify(plan));
    expect(utf8Decode(planJsonBytes(plan))).toBe(JSON.stringify(plan));
  });
});
