import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createEmptyPlan } from '@/lib/store/demo';
import type { Plan } from '@/lib/plan';
import { confirmStatementImport, type ReplacePlan } from './confirm';
import type { StatementRow } from './types';

afterEach(() => setLanguage('de'));

const NOW = '2026-02-10T09:00:00.000Z';
const plan: Plan = { ...createEmptyPlan('2026-01-01'), isDemo: false };
const row = (line: number): StatementRow => ({
  line, date: '2026-01-05', amountCents: -450, counterparty: `Laden ${line}`, purpose: 'Karte', balanceCents: null, duplicateOf: null,
  reference: null, id: `fp:2026-01-05|-450|laden ${line} karte|1`, counterpartyIban: '', ownIban: '',
});

describe('confirming a single statement', () => {
  it('stores the rows over the shown plan with the restore-point reason and reports them', async () => {
    const replace = vi.fn<ReplacePlan>(async () => true);
    const outcome = await confirmStatementImport({ plan, rows: [row(2)], series: [], sourceName: 'a.csv', now: NOW, replace });
    expect(outcome).toEqual({ ok: true, message: '1 Buchung importiert.' });
    const [stored, reason, meta, expected] = replace.mock.calls[0];
    expect([stored.transactions.map((t) => t.sourceName), reason, meta, expected]).toEqual([
      ['a.csv'], 'Vor dem Import eines Kontoauszugs', { bulk: 'import', source: 'csv' }, plan,
    ]);
  });

  it.each<[string, ReplacePlan, string | null, string]>([
    ['a refused replace with the store\'s error', async () => false, 'Speicher voll', 'Speicher voll'],
    ['a refused replace without one', async () => false, null, 'Der Plan wurde inzwischen geändert (z. B. in einem anderen Fenster). Es wurde nichts ersetzt – bitte noch einmal versuchen.'],
    ['a failing replace', async () => { throw new Error('Tresor gesperrt'); }, null, 'Tresor gesperrt'],
  ])('reports %s as a failure', async (_name, replace, storeError, failure) => {
    expect(await confirmStatementImport({ plan, rows: [row(2)], series: [], sourceName: 'a.csv', now: NOW, replace, storeError }))
      .toEqual({ ok: false, failure });
  });

  it('stores nothing when the import cannot be built', async () => {
    const replace = vi.fn<ReplacePlan>(async () => true);
    const dollars = { ...plan, account: { ...plan.account, currency: 'USD' } };
    expect(await confirmStatementImport({ plan: dollars, rows: [row(2)], series: [], sourceName: 'a.csv', now: NOW, replace }))
      .toEqual({ ok: false, failure: 'Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.' });
    expect(replace).not.toHaveBeenCalled();
  });
});
