import { describe, expect, it, vi } from 'vitest';
import { createEmptyPlan } from '@/lib/store';
import type { ReplacePlan } from '@/features/import';
import { fixture } from './fixtures.test-util';
import { parseBrokerExport } from './parse';
import type { BrokerImportOptions } from './types';
import { confirmBrokerImport, takeBalanceAfterEdit } from './wizard';

describe('ticking the balance box while the balance is typed', () => {
  it.each([
    ['empty to valid', '', '899,00', false, true],
    ['unreadable to valid', 'abc', '899,00', false, true],
    ['a lone minus to a negative amount', '-', '-12,00', false, true],
    ['valid to unreadable keeps the choice', '899,00', '899,0x', true, true],
    ['valid to valid keeps an untick', '899,00', '899,50', false, false],
    ['valid to empty keeps the choice', '899,00', '', false, false],
    ['empty to unreadable', '', 'abc', false, false],
  ])('%s', (_name, before, after, ticked, want) => {
    expect(takeBalanceAfterEdit(before, after, ticked)).toBe(want);
  });
});

describe('confirming a broker import', () => {
  const spring = parseBrokerExport(fixture('export-spring.csv'))!;
  const plan = createEmptyPlan('2026-01-01');
  const options: BrokerImportOptions = {
    target: { mode: 'create', name: 'Depot', kind: 'checking' }, todayBalance: null, takeBalance: false, importHoldings: false,
    typedValues: {}, typedValueDate: null, acceptedSavingsPlans: {},
  };
  const input = (replace: ReplacePlan) => ({ plan, parsed: spring, options, sourceName: 'tr.csv', now: '2026-04-01T10:00:00.000Z', replace });

  it('stores the import over the opened plan and reports it', async () => {
    const replace = vi.fn<ReplacePlan>(async () => true);
    const outcome = await confirmBrokerImport(input(replace));
    expect(outcome).toMatchObject({ ok: true, message: expect.stringMatching(/^\d+ Buchungen aus Trade Republic importiert\.$/) });
    expect(replace.mock.calls[0].slice(1)).toEqual(['Vor dem Trade-Republic-Import', { bulk: 'import', source: 'csv' }, plan]);
  });

  it.each<[string, ReplacePlan]>([
    ['refused', async () => false],
    ['failing', async () => { throw new Error('x'); }],
  ])('says the plan is unchanged when the store is %s', async (_name, replace) => {
    expect(await confirmBrokerImport(input(replace))).toEqual({ ok: false, failure: 'Der Import wurde nicht gespeichert. Der Plan ist unverändert.' });
  });
});
