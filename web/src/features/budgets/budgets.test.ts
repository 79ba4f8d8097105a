import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { categoryRulesStorageKey, UnreadableStoredListError, type CategoryRule } from '@/features/categories';
import { MemoryStorage } from '@/features/categories/memoryStorage.test-util';
import { event, makePlan, reconciliation, tx } from '@/features/capture/testPlan.test-util';
import { budgetStatus, budgetsStorageKey, buildBudgetAlerts, checkBudgetDraft, readBudgetsState, saveBudgets } from './budgets';
import { merchantSpendingCategory, spendingByCategory, topSpendingCategories } from './spending';

afterEach(() => setLanguage('de'));

const rule = (fields: Partial<CategoryRule>): CategoryRule => ({
  id: 'r',
  name: 'Regel',
  matchMode: 'contains',
  pattern: 'rewe',
  direction: 'any',
  setCategory: 'Haushalt',
  enabled: true,
  ...fields,
});

describe('merchant classification', () => {
  it.each([
    ['REWE Markt GmbH', '', 'Lebensmittel'],
    ['Netflix', '', 'Streaming'],
    ['', 'McDonalds Berlin', 'Essen & Trinken'],
    ["Domino's Pizza", '', 'Essen & Trinken'],
    ['Café Central', '', 'Essen & Trinken'],
    ['REWE Café', '', 'Lebensmittel'], // rows are tried in order; "café" belongs to the second row
    ['Shell Station Café', '', 'Essen & Trinken'],
    ['DM-Drogerie Markt', '', 'Drogerie & Gesundheit'],
    ['FREENOW', '', 'Mobilität'],
    ['DB Vertrieb GmbH', 'bahn.de Ticket', 'Mobilität'],
    ['H&M Online', '', 'Shopping'],
    ['E.ON Energie', '', 'Wohnen & Nebenkosten'],
    ['1&1 Telecom', '', 'Handy & Internet'],
    ['Cinemaxx', '', 'Freizeit'],
    ['Dmitri', '', null],
    ['x', '', null],
  ])('%s / %s → %s', (counterparty, purpose, category) => {
    expect(merchantSpendingCategory(counterparty, purpose)).toBe(category);
  });
});

describe('spendingByCategory', () => {
  const plan = makePlan({
    events: [event({ id: 'rent', title: 'Wohnung', category: 'Miete', startDate: '2026-01-03', recurrenceType: 'monthly' })],
    transactions: [
      tx({ id: 'a', date: '2026-01-05', amountCents: -3000, counterparty: 'REWE Markt GmbH' }),
      tx({ id: 'b', date: '2026-01-06', amountCents: -1000, counterparty: 'Lidl' }),
      tx({ id: 'c', date: '2026-01-07', amountCents: -1299, counterparty: 'Netflix' }),
      tx({ id: 'd', date: '2026-01-08', amountCents: -5000, counterparty: '', purpose: 'Automat', kind: 'cash-withdrawal' }),
      tx({ id: 'e', date: '2026-01-09', amountCents: -50, kind: 'fee' }),
      tx({ id: 'rentTx', date: '2026-01-03', amountCents: -80000, counterparty: 'REWE Immobilien' }),
      // never counted
      tx({ id: 'refund', date: '2026-01-10', amountCents: -700, kind: 'refund' }),
      tx({ id: 'internal', date: '2026-01-10', amountCents: -700, kind: 'internal' }),
      tx({ id: 'moved', date: '2026-01-10', amountCents: -700, transfer: true }),
      tx({ id: 'pending', date: '2026-01-10', amountCents: -700, status: 'pending' }),
      tx({ id: 'usd', date: '2026-01-10', amountCents: -700, currency: 'USD' }),
      tx({ id: 'in', date: '2026-01-10', amountCents: 700 }),
      tx({ id: 'other', date: '2026-01-10', amountCents: -700, accountId: 'savings' }),
      tx({ id: 'feb', date: '2026-02-01', amountCents: -700 }),
    ],
    reconciliations: [
      reconciliation({ occurrenceId: 'event:rent:2026-01-03', recordId: 'rent', transactionId: 'rentTx', status: 'matched' }),
    ],
  });

  it('classifies every counted booking and leaves the others out', () => {
    const spending = spendingByCategory(plan, '2026-01', [rule({ pattern: 'rewe' })]);
    expect(spending).toEqual({
      month: '2026-01',
      currency: 'EUR',
      totalCents: 90349,
      categories: [
        { category: 'Miete', cents: 80000, count: 1, share: 89 }, // reconciled payment wins over the rule
        { category: 'Bargeld', cents: 5000, count: 1, share: 6 },
        { category: 'Haushalt', cents: 3000, count: 1, share: 3 },
        { category: 'Streaming', cents: 1299, count: 1, share: 1 },
        { category: 'Lebensmittel', cents: 1000, count: 1, share: 1 },
        { category: 'Bankgebühren', cents: 50, count: 1, share: 0 },
      ],
    });
  });

  it('a month without counted bookings is null', () => {
    expect(spendingByCategory(plan, '2025-12')).toBeNull();
    expect(spendingByCategory(plan, 'garbage')).toBeNull();
    expect(spendingByCategory(plan, '2026-13')).toBeNull();
  });

  it('orders the top categories over months', () => {
    expect(topSpendingCategories(plan, ['2026-01', '2026-02', '2025-12']).slice(0, 3)).toEqual(['Miete', 'Bargeld', 'Lebensmittel']);
  });
});

describe('budgetStatus', () => {
  const planSpent = (cents: number) => makePlan({ transactions: [tx({ id: 'x', date: '2026-01-05', amountCents: -cents, counterparty: 'REWE' })] });

  it.each([
    [7999, 'ok'],
    [8000, 'near'],
    [10000, 'near'],
    [10001, 'over'],
  ])('spent %s of 10000 → %s', (spent, state) => {
    const [status] = budgetStatus(planSpent(spent), '2026-01', [{ category: ' lebensmittel ', limitCents: 10000 }]);
    expect(status).toMatchObject({ spentCents: spent, leftCents: 10000 - spent, state, count: 1 });
  });

  it('a budget of an unknown category spends 0; a month without bookings has no data', () => {
    expect(budgetStatus(planSpent(100), '2026-01', [{ category: 'Gibt es nicht', limitCents: 500 }])[0]).toMatchObject({
      spentCents: 0,
      state: 'ok',
      count: 0,
    });
    expect(budgetStatus(planSpent(100), '2026-03', [{ category: 'Lebensmittel', limitCents: 500 }])[0]).toEqual({
      category: 'Lebensmittel',
      limitCents: 500,
      spentCents: null,
      leftCents: null,
      ratio: null,
      state: null,
      count: 0,
    });
  });
});

describe('stored budgets', () => {
  it('rejects duplicates that differ in case or blanks', () => {
    const storage = new MemoryStorage();
    expect(() =>
      saveBudgets(
        [
          { category: 'Lebensmittel', limitCents: 100 },
          { category: ' lebensmittel ', limitCents: 200 },
        ],
        { storage },
      ),
    ).toThrow('Für „lebensmittel“ gibt es schon ein Budget.');
    expect(storage.getItem(budgetsStorageKey)).toBeNull();
  });

  it.each([
    [[{ category: '', limitCents: 100 }]],
    [[{ category: 'A', limitCents: 0 }]],
    [[{ category: 'A', limitCents: 10_000_000_001 }]],
    [Array.from({ length: 51 }, (_, i) => ({ category: `C${i}`, limitCents: 100 }))],
  ])('rejects an invalid list', (list) => {
    expect(() => saveBudgets(list, { storage: new MemoryStorage() })).toThrow();
  });

  it('keeps an unreadable stored list until the user replaces it', () => {
    const storage = new MemoryStorage();
    const raw = JSON.stringify([{ category: 'Lebensmittel', limitCents: 100 }, { category: 'Kaputt', limitCents: -1 }]);
    storage.setItem(budgetsStorageKey, raw);
    const read = readBudgetsState({ storage });
    expect(read).toMatchObject({ budgets: [], status: 'unreadable' });
    expect(read.message).toMatch(/Budgets konnten nicht gelesen werden/);
    expect(() => saveBudgets([{ category: 'Neu', limitCents: 100 }], { storage })).toThrow(UnreadableStoredListError);
    expect(storage.getItem(budgetsStorageKey)).toBe(raw);
    saveBudgets([{ category: 'Neu', limitCents: 100 }], { storage, replaceUnreadable: true });
    expect(readBudgetsState({ storage })).toEqual({ budgets: [{ category: 'Neu', limitCents: 100 }], status: 'ok', message: null });
  });
});

describe('buildBudgetAlerts', () => {
  const plan = makePlan({
    transactions: [
      tx({ id: 'a', date: '2026-01-05', amountCents: -12000, counterparty: 'REWE' }),
      tx({ id: 'b', date: '2026-01-06', amountCents: -900, counterparty: 'Kino' }),
    ],
  });

  it('raises over and near notices with month and state in the id', () => {
    const storage = new MemoryStorage();
    saveBudgets(
      [
        { category: 'Lebensmittel', limitCents: 10000 },
        { category: 'Freizeit ', limitCents: 1000 },
        { category: 'Shopping', limitCents: 1000 },
      ],
      { storage },
    );
    const alerts = buildBudgetAlerts(plan, '2026-01-20', { storage });
    expect(alerts).toEqual([
      {
        id: 'budget-2026-01-lebensmittel-over',
        severity: 'warning',
        title: 'Budget „Lebensmittel“ überschritten',
        detail: '120,00\u00a0€ von 100,00\u00a0€ ausgegeben – 20,00\u00a0€ mehr als geplant.',
        notifyText: 'Ein Budget ist überschritten.',
        href: '/budgets/',
      },
      {
        id: 'budget-2026-01-freizeit-near',
        severity: 'info',
        title: 'Budget „Freizeit“ fast aufgebraucht',
        detail: '9,00\u00a0€ von 10,00\u00a0€ ausgegeben, noch 1,00\u00a0€ übrig.',
        notifyText: 'Ein Budget ist fast aufgebraucht.',
        href: '/budgets/',
      },
    ]);
    setLanguage('en');
    expect(buildBudgetAlerts(plan, '2026-01-20', { storage })[0].title).toBe('Budget “Lebensmittel” exceeded');
    expect(buildBudgetAlerts(plan, '2026-02-01', { storage })).toEqual([]);
  });

  it('stored category rules apply; unreadable budgets give no notices', () => {
    const storage = new MemoryStorage();
    saveBudgets([{ category: 'Haushalt', limitCents: 10000 }], { storage });
    storage.setItem(categoryRulesStorageKey, JSON.stringify([rule({ pattern: 'rewe' })]));
    expect(buildBudgetAlerts(plan, '2026-01-20', { storage }).map((a) => a.id)).toEqual(['budget-2026-01-haushalt-over']);
    storage.setItem('vellanorda-category-budgets-v1', '[{]');
    expect(buildBudgetAlerts(plan, '2026-01-20', { storage })).toEqual([]);
  });
});

describe('budget editor checks', () => {
  const stored = [{ category: 'Lebensmittel', limitCents: 10_000 }, { category: 'Freizeit', limitCents: 5_000 }];
  const digits = 'Bitte gib den Betrag in Ziffern ein, z. B. 12,50 oder 1.234,00.';
  const aboveZero = 'Gib ein Limit über 0 € ein.';

  // Each fault is named once, at its own field.
  it.each([
    ['', '50', null, { category: 'Bitte gib eine Kategorie ein.' }],
    ['   ', '', null, { category: 'Bitte gib eine Kategorie ein.', limit: aboveZero }],
    ['x'.repeat(61), '50', null, { category: 'Die Kategorie darf höchstens 60 Zeichen lang sein.' }],
    ['  lebensmittel ', '50', null, { category: 'Für „lebensmittel“ gibt es schon ein Budget.' }],
    ['Freizeit', 'abc', null, { category: 'Für „Freizeit“ gibt es schon ein Budget.', limit: digits }],
    ['Shopping', 'abc', null, { limit: digits }],
    ['Shopping', '12,345', null, { limit: 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.' }],
    ['Shopping', '0', null, { limit: aboveZero }],
    ['Shopping', '-5', null, { limit: aboveZero }],
    ['Shopping', '100000001', null, { limit: 'Das Limit darf höchstens 100.000.000,00\u00a0€ betragen.' }],
  ])('%j with limit %j (editing %s) → %j', (category, limit, index, errors) => {
    const checked = checkBudgetDraft(category, limit, stored, index);
    expect(checked.errors).toEqual(errors);
    expect(checked.list).toBeNull();
  });

  it('keeps its own name when edited, replaces it in place and appends a new one', () => {
    expect(checkBudgetDraft(' Lebensmittel ', '120', stored, 0).list).toEqual([{ category: 'Lebensmittel', limitCents: 12_000 }, stored[1]]);
    expect(checkBudgetDraft('Shopping', '1.000', stored, null).list).toEqual([...stored, { category: 'Shopping', limitCents: 100_000 }]);
  });

  it('refuses a 51st budget for the whole list, and speaks English', () => {
    const full = Array.from({ length: 50 }, (_, i) => ({ category: `K${i}`, limitCents: 100 }));
    expect(checkBudgetDraft('Neu', '10', full, null)).toEqual({ errors: {}, listError: 'Es sind höchstens 50 Budgets möglich.', list: null });
    setLanguage('en');
    expect(checkBudgetDraft('', 'abc', stored, null).errors).toEqual({
      category: 'Please enter a category.', limit: 'Please enter the amount in digits, e.g. 12.50 or 1,234.00.',
    });
  });
});
