import { describe, expect, it } from 'vitest';
import { fixturePlan, fixtureTimestamp } from '@/lib/fixtures/plan';
import type { Plan } from '@/lib/plan';
import { utf8Decode } from '@/lib/vault/bytes';
import { planJsonBytes, withPlanJsonBytes } from './planJson';
import { freshStorage } from './testSupport';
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

/** The plan with booking `index` changed by `change` (or removed when it gives null), checked again. */
function changeBooking(plan: Plan, index: number, change: (t: Plan['transactions'][number]) => Plan['transactions'][number] | null): Plan {
  const transactions = plan.transactions.flatMap((t, i) => {
    if (i !== index) return [t];
    const changed = change(t);
    return changed ? [changed] : [];
  });
  return validatePlan({ ...plan, transactions });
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
    ['a checked plan after a change in the middle of a long kept list', () => {
      const plan = withBookings(200);
      planJsonBytes(plan);
      return changeBooking(plan, 100, (t) => ({ ...t, counterparty: 'Neu, "zitiert"' }));
    }],
    ['a checked plan after a record was removed from a long kept list and one put in front', () => {
      let plan = withBookings(200);
      planJsonBytes(plan);
      plan = changeBooking(plan, 50, () => null);
      planJsonBytes(plan);
      return validatePlan({ ...plan, transactions: [{ ...plan.transactions[0], id: 'tx-neu' }, ...plan.transactions] });
    }],
    ['a checked plan after changes spread over a long list, whose text is then written anew, and one more', () => {
      let plan = withBookings(300);
      planJsonBytes(plan);
      for (let i = 0; i < 300; i += 7) {
        plan = changeBooking(plan, i, (t) => ({ ...t, amountCents: -1000 - i }));
        expect(utf8Decode(planJsonBytes(plan))).toBe(JSON.stringify(plan));
      }
      return changeBooking(plan, 150, (t) => ({ ...t, counterparty: 'Zuletzt' }));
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

describe('withPlanJsonBytes', () => {
  it('lends the bytes of planJsonBytes; a call while they are lent gets bytes of its own', async () => {
    freshStorage();
    const first = withBookings(200);
    const second = changeBooking(first, 10, (t) => ({ ...t, counterparty: 'Zweiter Plan' }));
    const warm = await withPlanJsonBytes(first, async (bytes) => bytes.buffer);
    let release = () => {};
    let firstBytes: Uint8Array<ArrayBuffer> | null = null;
    const firstRead = withPlanJsonBytes(first, (bytes) => {
      firstBytes = bytes;
      return new Promise<void>((resolve) => { release = resolve; });
    });
    const secondText = await withPlanJsonBytes(second, async (bytes) => utf8Decode(bytes));
    expect(secondText).toBe(JSON.stringify(second));
    expect(utf8Decode(firstBytes!)).toBe(JSON.stringify(first));
    release();
    await firstRead;
    // The buffer is reused once it is back.
    expect(firstBytes!.buffer).toBe(warm);
    const again = await withPlanJsonBytes(second, async (bytes) => ({ text: utf8Decode(bytes), buffer: bytes.buffer }));
    expect(again.text).toBe(JSON.stringify(second));
    expect(again.buffer).toBe(warm);
  });

  it('empties a buffer lent out when the stores forget, once it is back, and does not reuse it', async () => {
    freshStorage();
    const plan = withBookings(200);
    let release = () => {};
    let lent: Uint8Array<ArrayBuffer> | null = null;
    const read = withPlanJsonBytes(plan, (bytes) => {
      lent = bytes;
      return new Promise<void>((resolve) => { release = resolve; });
    });
    freshStorage();
    expect(utf8Decode(lent!)).toBe(JSON.stringify(plan));
    release();
    await read;
    expect(lent!.every((byte) => byte === 0)).toBe(true);
    const next = await withPlanJsonBytes(plan, async (bytes) => ({ text: utf8Decode(bytes), buffer: bytes.buffer }));
    expect(next.text).toBe(JSON.stringify(plan));
    expect(next.buffer).not.toBe(lent!.buffer);
  });
});
