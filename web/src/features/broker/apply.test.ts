import { describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { createEmptyPlan, validatePlan } from '@/lib/store';
import { applyBrokerImport, removeHolding, setHoldingValue, tryApplyBrokerImport } from './apply';
import { parseBrokerExport } from './parse';
import { fixture } from './fixtures.test-util';
import type { BrokerImportOptions } from './types';

const now = '2026-04-01T10:00:00.000Z';
const spring = parseBrokerExport(fixture('export-spring.csv'))!;
const summer = parseBrokerExport(fixture('export-summer.csv'))!;

function options(extra: Partial<BrokerImportOptions> = {}): BrokerImportOptions {
  return {
    target: { mode: 'create', name: '  Depot Konto ', kind: 'checking' }, todayBalance: null, takeBalance: false, importHoldings: true,
    typedValues: {}, typedValueDate: null, acceptedSavingsPlans: {}, ...extra,
  };
}

function withAccount(plan: Plan, fields: Partial<Plan['account']>): Plan {
  return validatePlan({ ...plan, accounts: [...plan.accounts, { ...plan.account, id: 'tr', name: 'Trade Republic', ...fields }] });
}

describe('applying an export', () => {
  const empty = createEmptyPlan('2026-01-01');

  it('adds a new account with every booking, the depot transfers marked as transfers, and the positions', () => {
    const result = applyBrokerImport(empty, spring, options(), now, 'export.csv');
    const account = result.plan.accounts.find((a) => a.id === result.targetAccountId)!;
    expect(account).toMatchObject({ name: 'Depot Konto', kind: 'checking', currency: 'EUR', openingBalanceCents: 0, balanceAsOfDate: '2026-01-01' });
    expect(result).toMatchObject({ addedTransactions: 4 + 1 + 4 + 5, skippedDuplicates: 0, updatedHoldings: 2, addedSavingsPlans: 0 });
    const depot = result.plan.transactions.filter((t) => t.transfer);
    expect(depot.map((t) => [t.amountCents, t.purpose])).toEqual([
      [-15000, 'Depot-Übertrag (Sparplan) · IE00B4L5Y983 · 1,5 Stk.'],
      [-15000, 'Depot-Übertrag (Sparplan) · IE00B4L5Y983 · 1,4 Stk.'],
      [-10000, 'Depot-Übertrag (Kauf) · DE0005190003 · 3 Stk.'],
      [-15000, 'Depot-Übertrag (Sparplan) · IE00B4L5Y983 · 1,3 Stk.'],
      [4000, 'Depot-Übertrag (Verkauf) · DE0005190003 · 1 Stk.'],
    ]);
    expect(result.plan.transactions.every((t) => t.accountId === result.targetAccountId && t.sourceName === 'export.csv')).toBe(true);
    expect(result.plan.holdings.map((h) => [h.isin, h.sharesMicros, h.costBasisCents, h.currentValueCents])).toEqual([
      ['DE0005190003', 2_000_000, 6667, null],
      ['IE00B4L5Y983', 4_200_000, 45000, null],
    ]);
  });

  it('adds nothing when the same export or its overlapping part comes again', () => {
    const first = applyBrokerImport(empty, spring, options(), now);
    const target = { mode: 'existing' as const, accountId: first.targetAccountId };
    const again = applyBrokerImport(first.plan, spring, options({ target }), now);
    expect(again.addedTransactions).toBe(0);
    expect(again.skippedDuplicates).toBe(first.addedTransactions);
    const later = applyBrokerImport(first.plan, summer, options({ target }), now);
    expect(later.plan.transactions.slice(first.plan.transactions.length).map((t) => [t.date, t.amountCents])).toEqual([
      ['2026-04-20', -450],
      ['2026-04-02', -15000],
    ]);
    expect(later.skippedDuplicates).toBe(summer.cashTxs.length + summer.dividendTxs.length + summer.feeAndTaxTxs.length + summer.depotTransfers.length - 2);
  });

  it('takes the entered balance from the next day and drops the account\'s balance corrections', () => {
    const base = withAccount(empty, {});
    const corrected = validatePlan({
      ...base,
      events: [{
        id: 'e1', title: 'Miete', direction: 'expense', amountCents: 100, recurrenceType: 'once', startDate: '2026-01-05',
        nextOccurrenceDate: '2026-01-05', accountId: 'tr', createdAt: now, updatedAt: now,
        balanceCorrections: [{ accountId: 'tr', deltaCents: -100 }, { accountId: 'primary', deltaCents: -5 }],
      }],
    });
    const result = applyBrokerImport(corrected, spring, options({
      target: { mode: 'existing', accountId: 'tr' }, todayBalance: { date: '2026-03-31', cents: 123456 }, takeBalance: true,
    }), now);
    const account = result.plan.accounts.find((a) => a.id === 'tr')!;
    expect(account).toMatchObject({ openingBalanceCents: 123456, balanceAsOfDate: '2026-04-01' });
    expect(result.plan.events[0].balanceCorrections).toEqual([{ accountId: 'primary', deltaCents: -5 }]);
    const untouched = applyBrokerImport(corrected, spring, options({
      target: { mode: 'existing', accountId: 'tr' }, todayBalance: { date: '2026-03-31', cents: 123456 }, takeBalance: false,
    }), now);
    expect(untouched.plan.accounts.find((a) => a.id === 'tr')!.openingBalanceCents).toBe(corrected.accounts[0].openingBalanceCents);
  });

  it('writes typed values, keeps stored ones and removes sold-out positions of the target account', () => {
    const base = validatePlan({
      ...withAccount(empty, {}),
      holdings: [
        {
          id: 'h-old', isin: 'IE00B4L5Y983', name: 'Alt', sharesMicros: 1, currentValueCents: 999, currentValueAsOfDate: '2026-01-01',
          accountId: 'tr', createdAt: now, updatedAt: now,
        },
        { id: 'h-other', isin: 'IE00B4L5Y983', name: 'Anderes Konto', sharesMicros: 1, accountId: null, createdAt: now, updatedAt: now },
      ],
    });
    const soldOut = parseBrokerExport(fixture('export-spring.csv').replace('-1,40.00,40.00', '-3,40.00,40.00'))!;
    const result = applyBrokerImport(base, soldOut, options({
      target: { mode: 'existing', accountId: 'tr' }, typedValues: { DE0005190003: 5000 }, typedValueDate: '2026-03-31',
    }), now);
    expect(result.plan.holdings.map((h) => [h.id, h.sharesMicros, h.currentValueCents, h.currentValueAsOfDate])).toEqual([
      ['h-old', 4_200_000, 999, '2026-01-01'],
      ['h-other', 1, null, null],
    ]);
    expect(result.updatedHoldings).toBe(1);
    const valued = applyBrokerImport(base, spring, options({
      target: { mode: 'existing', accountId: 'tr' }, typedValues: { DE0005190003: 5000 }, typedValueDate: '2026-03-31',
    }), now);
    expect(valued.plan.holdings.find((h) => h.isin === 'DE0005190003')).toMatchObject({ currentValueCents: 5000, currentValueAsOfDate: '2026-03-31', accountId: 'tr' });
  });

  it('plans an accepted savings plan once', () => {
    const accepted = options({ acceptedSavingsPlans: { IE00B4L5Y983: true } });
    const result = applyBrokerImport(empty, spring, accepted, now);
    expect(result.addedSavingsPlans).toBe(1);
    expect(result.plan.events.at(-1)).toMatchObject({
      title: 'Sparplan · MSCI World ETF', description: 'Trade Republic Sparplan (IE00B4L5Y983)', category: 'Sparplan',
      direction: 'expense', amountCents: 15000, recurrenceType: 'monthly', startDate: '2026-04-02', accountId: result.targetAccountId,
    });
    const again = applyBrokerImport(result.plan, spring, options({ ...accepted, target: { mode: 'existing', accountId: result.targetAccountId } }), now);
    expect(again.addedSavingsPlans).toBe(0);
  });

  it.each([
    ['an unknown target', (p: Plan) => p, { target: { mode: 'existing', accountId: 'nope' } }, 'Das gewählte Zielkonto existiert nicht.'],
    ['a dollar account', (p: Plan) => withAccount(p, { currency: 'USD' }), { target: { mode: 'existing', accountId: 'tr' } }, 'Trade Republic (EUR) kann nicht in ein USD-Konto importiert werden.'],
    ['a cash box', (p: Plan) => withAccount(p, { kind: 'cash' }), { target: { mode: 'existing', accountId: 'tr' } }, 'Trade Republic kann nicht in eine Bargeldkasse importiert werden.'],
    ['a balance out of range', (p: Plan) => p, { todayBalance: { date: '2026-03-31', cents: 1e12 }, takeBalance: true }, 'Der eingegebene Kontostand ist ungültig.'],
    ['a negative typed value', (p: Plan) => p, { typedValues: { DE0005190003: -1 } }, 'Ungültiger Depotwert für Beispiel AG.'],
    ['a 21st further account', (p: Plan) => validatePlan({ ...p, accounts: Array.from({ length: 20 }, (_, i) => ({ ...p.account, id: `a${i}` })) }), {}, 'Es können höchstens 20 weitere Konten angelegt werden.'],
  ] as const)('refuses %s and leaves the plan alone', (_label, prepare, extra, message) => {
    setLanguage('de');
    const plan = prepare(empty);
    expect(() => applyBrokerImport(plan, spring, options(extra as Partial<BrokerImportOptions>), now)).toThrow(message);
    const attempt = tryApplyBrokerImport(plan, spring, options(extra as Partial<BrokerImportOptions>), now);
    expect(attempt).toMatchObject({ ok: false, plan: null, addedTransactions: 0, error: message });
  });

  it('refuses to grow the plan beyond its booking limit', () => {
    const full = validatePlan({
      ...empty,
      transactions: Array.from({ length: 19_995 }, (_, i) => ({ id: `x${i}`, date: '2026-01-01', amountCents: 1, importedAt: now })),
    });
    expect(() => applyBrokerImport(full, spring, options(), now)).toThrow('Der Import überschreitet das Limit von 20.000 Buchungen im Plan.');
  });
});

describe('holding values', () => {
  const plan = validatePlan({
    ...createEmptyPlan('2026-01-01'),
    holdings: [{ id: 'h1', isin: 'DE0005190003', name: 'Beispiel AG', sharesMicros: 1, createdAt: now, updatedAt: now }],
  });

  it('sets and clears a value with its date, and refuses one out of range', () => {
    const set = setHoldingValue(plan, 'h1', 12345, '2026-02-01', now);
    expect(set.holdings[0]).toMatchObject({ currentValueCents: 12345, currentValueAsOfDate: '2026-02-01' });
    expect(setHoldingValue(set, 'h1', null, '2026-02-02', now).holdings[0]).toMatchObject({ currentValueCents: null, currentValueAsOfDate: null });
    for (const bad of [-1, 0.5, 100_000_000_001]) {
      expect(() => setHoldingValue(plan, 'h1', bad, '2026-02-01', now)).toThrow('Bitte einen gültigen Wert ab 0 € eingeben.');
    }
    expect(removeHolding(plan, 'h1').holdings).toEqual([]);
  });
});
