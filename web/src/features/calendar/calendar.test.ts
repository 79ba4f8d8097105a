import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { BankTransaction } from '@/lib/plan';
import type { Occurrence } from '@/lib/occurrences';
import { furtherAccount, subscription, testPlan } from '@/lib/forecast/testPlans';
import { MemoryStorage } from '@/lib/store/testSupport';
import { calendarMonth, monthTitle } from './grid';
import {
  dismissSuggestion, dismissedStorageKey, findSuggestions, planSuggestion, readDismissedSuggestions, suggestionAccountProblem, suggestionHash, suggestionText,
} from './suggestions';

afterEach(() => setLanguage('de'));

const occurrence = (id: string, date: string, title: string, direction: Occurrence['direction'] = 'expense'): Occurrence => ({
  id, recordId: id, kind: 'event', date, title, category: 'x', direction, amountCents: 100, estimated: false, fee: false, scenario: false,
});

describe('the month grid', () => {
  it.each([
    ['a month starting on a Sunday', '2025-06-01', 6, 30],
    ['a month starting on a Monday', '2025-09-01', 0, 30],
    ['February of a leap year', '2024-02-01', 3, 29],
    ['February of another year', '2025-02-01', 5, 28],
  ])('%s', (_name, first, blanks, days) => {
    const grid = calendarMonth(first, [], first);
    expect([grid.blanks, grid.days.length, grid.days.at(-1)!.index]).toEqual([blanks, days, blanks + days - 1]);
  });

  it('shows three dots and the number of further payments, marks deadlines and today', () => {
    const list = ['Miete', 'Strom', 'Gehalt', 'Handy', 'Sport'].map((t, i) => occurrence(`o${i}`, '2025-03-03', t, i === 2 ? 'income' : 'expense'));
    const deadline = subscription({ id: 'gym', serviceName: 'Fitness', amountCents: 1, nextBillingDate: '2025-03-01', cancellationDeadline: '2025-03-05' });
    const grid = calendarMonth('2025-03-01', list, '2025-03-03', [deadline]);
    const third = grid.days[2];
    expect([third.dots, third.caption, third.today]).toEqual([['expense', 'expense', 'income'], 'Miete +4', true]);
    expect(third.label).toBe('3. März 2025, 5 Zahlungen');
    expect(grid.days[4].label).toBe('5. März 2025, 0 Zahlungen, Kündigungstermin');
    setLanguage('en');
    expect(calendarMonth('2025-03-01', list, '2025-03-03').days[2].label).toBe('3 March 2025, 5 payments');
    expect(monthTitle('2025-03-17')).toBe('March 2025');
  });
});

const T = '2025-01-01T00:00:00.000Z';
function booking(id: string, date: string, amountCents: number, counterparty: string, fields: Partial<BankTransaction> = {}): BankTransaction {
  return { id, date, amountCents, currency: 'EUR', counterparty, purpose: '', bankReference: null, importedAt: T, sourceName: 't', accountId: null, ...fields };
}
const monthly = (prefix: string, counterparty: string, amountCents: number, fields: Partial<BankTransaction> = {}) =>
  ['2025-01-15', '2025-02-15', '2025-03-15'].map((d, i) => booking(`${prefix}${i}`, d, amountCents, counterparty, fields));

describe('recurring suggestions', () => {
  const today = '2025-03-20';
  const base = (fields: Parameters<typeof testPlan>[2] = {}) => testPlan('2025-03-01', 0, fields);

  it('suggests expense series of euro accounts that the plan does not cover, largest first', () => {
    const p = base({
      accounts: [{ ...furtherAccount('depot', 'Depot'), kind: 'depot' }, furtherAccount('usd', 'Dollar', 'USD'), furtherAccount('giro2', 'Zweitkonto')],
      transactions: [
        ...monthly('gym', 'Fitness Muster', -2_990),
        ...monthly('netflix', 'NETFLIX.COM', -1_399),
        ...monthly('salary', 'Arbeitgeber', 300_000),
        ...monthly('dep', 'Sparplan Fonds', -10_000, { accountId: 'depot' }),
        ...monthly('us', 'Gym NYC', -5_000, { accountId: 'usd' }),
        ...monthly('g2', 'Zeitung Abo', -1_900, { accountId: 'giro2' }),
        booking('once', '2025-03-01', -5_000, 'Einmal GmbH'),
        ...monthly('pend', 'Vorgemerkt Laden', -700, { status: 'pending' }),
      ],
    });
    const found = findSuggestions(p, today, new Set());
    expect(found.map((s) => [s.accountId, s.title, s.amountCents])).toEqual([
      ['primary', 'Fitness Muster', 2_990], ['giro2', 'Zeitung Abo', 1_900], ['primary', 'Netflix', 1_399],
    ]);
    expect(suggestionText(p, found[1]).text.replace(/\u00a0/g, ' ')).toBe('19,00 € monatlich · 3 Buchungen, zuletzt am 15.03.2025 · Zweitkonto');
    expect(suggestionText(p, found[2])).toMatchObject({ planLabel: 'Als Abo eintragen', hideLabel: 'Ist kein Abo' });

    const covered = { ...p, subscriptions: [subscription({ id: 'n', serviceName: 'Netflix', amountCents: 1_399, nextBillingDate: '2025-04-15' })] };
    expect(findSuggestions(covered, today, new Set()).map((s) => s.title)).not.toContain('Netflix');
    const hidden = new Set([suggestionHash('primary', found[0].id)]);
    expect(findSuggestions(p, today, hidden).map((s) => s.title)).not.toContain('Fitness Muster');
  });

  it('skips an account with a single booking', () => {
    expect(findSuggestions(base({ transactions: [booking('a', '2025-03-01', -100, 'Laden')] }), today, new Set())).toEqual([]);
  });

  it('keeps the newest 500 hidden suggestions, so the first one can come back', () => {
    const storage = new MemoryStorage();
    let shown = new Set<string>();
    for (let i = 0; i <= 500; i++) shown = dismissSuggestion(`h${i}`, new Set(), storage);
    const kept = readDismissedSuggestions(storage);
    expect([kept.size, kept.has('h0'), kept.has('h1'), kept.has('h500')]).toEqual([500, false, true, true]);
    expect(shown).toEqual(kept);
    storage.setItem(dismissedStorageKey, '{"broken"');
    expect(readDismissedSuggestions(storage).size).toBe(0);
    storage.setItem(dismissedStorageKey, JSON.stringify(['a', 5, null, 'b']));
    expect([...readDismissedSuggestions(storage)]).toEqual(['a', 'b']);
  });

  it('hides suggestions on the page when the list cannot be stored', () => {
    const blocked = new MemoryStorage();
    blocked.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    let shown = dismissSuggestion('a', new Set(), blocked);
    shown = dismissSuggestion('b', shown, blocked);
    expect([...shown]).toEqual(['a', 'b']);
    expect(readDismissedSuggestions(blocked).size).toBe(0);
  });

  it('plans a platform series under the typed name cut to 80 characters, as a subscription of its account', () => {
    const p = base({ transactions: ['2025-01-10', '2025-02-10', '2025-03-10'].map((d, i) => booking(`pp${i}`, d, -2_200, 'PayPal Europe S.a.r.l.')) });
    const [series] = findSuggestions(p, today, new Set());
    expect(series).toMatchObject({ needsName: true, platform: 'paypal' });
    expect(suggestionText(p, series).headline.replace(/\u00a0/g, ' ')).toBe('PayPal: 22,00 € monatlich');
    const planned = planSuggestion(p, series, `  ${'C'.repeat(90)}`, today, T);
    const added = [...planned.subscriptions, ...planned.events];
    expect(added).toHaveLength(1);
    expect('serviceName' in added[0] ? added[0].serviceName : added[0].title).toBe('C'.repeat(80));
    expect(findSuggestions(planned, today, new Set())).toEqual([]);
  });

  it('refuses planning on an account that is gone or not in euros', () => {
    const p = base({ accounts: [furtherAccount('usd', 'Dollar', 'USD')] });
    expect(suggestionAccountProblem(p, { accountId: 'gone' })).toBe('Das Konto dieser Buchungen gibt es nicht mehr.');
    expect(suggestionAccountProblem(p, { accountId: 'usd' })).toBe('Nur Euro-Konten.');
    expect(suggestionAccountProblem(p, { accountId: 'primary' })).toBeNull();
  });
});
