import { describe, expect, it } from 'vitest';
import { addMonths } from '@/lib/dates';
import type { BankTransaction, Reconciliation } from '@/lib/plan';
import { event, furtherAccount, testPlan } from '@/lib/forecast/testPlans';
import { categoryBarPercent, monthlyReview, reviewDifference, reviewMonths, reviewNote } from './review';

const stamp = '2025-01-01T00:00:00.000Z';

function tx(id: string, date: string, amountCents: number, fields: Partial<BankTransaction> = {}): BankTransaction {
  return { id, date, amountCents, currency: 'EUR', counterparty: `Gegenüber ${id}`, purpose: '', bankReference: null, importedAt: stamp, sourceName: 't', accountId: null, ...fields };
}

function rec(occurrenceId: string, status: Reconciliation['status'], transactionId: string | null = null): Reconciliation {
  return { id: `r-${occurrenceId}-${status}`, occurrenceId, recordId: occurrenceId.split(':')[1], accountId: 'primary', dueDate: occurrenceId.split(':')[2], transactionId, status, method: 'user', confidence: 100, createdAt: stamp };
}

const salary = event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, recurrenceType: 'monthly', startDate: '2025-01-25' });
const rent = event({ id: 'rent', title: 'Miete', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-01-03' });
const power = event({ id: 'power', title: 'Strom', amountCents: 8_000, recurrenceType: 'monthly', startDate: '2025-01-10' });
const phone = event({ id: 'phone', title: 'Handy', amountCents: 2_000, recurrenceType: 'monthly', startDate: '2025-01-20' });
const gym = event({ id: 'gym', title: 'Sport', amountCents: 3_000, recurrenceType: 'monthly', startDate: '2025-01-28' });

describe('monthlyReview', () => {
  it('offers today and the booked months, newest first, at most twelve', () => {
    const transactions = Array.from({ length: 14 }, (_, i) => tx(`t${i}`, addMonths('2023-11-05', i), -100));
    transactions.push(tx('pending', '2020-01-01', -5, { status: 'pending' }));
    const p = testPlan('2025-01-01', 0, { transactions });
    const months = reviewMonths(p, '2025-03-20');
    expect(months).toHaveLength(12);
    expect(months[0]).toBe('2025-03');
    expect(months.at(-1)).toBe('2024-02');
    expect(reviewMonths(testPlan('2025-01-01', 0), '2025-03-20')).toEqual(['2025-03']);
  });

  it('sets planned against booked, with statuses, unexplained debits and no estimates', () => {
    const p = testPlan('2025-01-01', 0, {
      accounts: [furtherAccount('elsewhere', 'Tagesgeld')],
      events: [salary, rent, power, phone, gym],
      reconciliations: [
        rec('event:rent:2025-02-03', 'matched', 'b-rent'),
        rec('event:power:2025-02-10', 'skipped'),
        rec('event:phone:2025-02-20', 'pending', 'b-phone'),
      ],
      transactions: [
        tx('b-salary', '2025-02-25', 310_000),
        tx('b-rent', '2025-02-03', -100_000),
        tx('b-phone', '2025-02-19', -2_000),
        tx('cash', '2025-02-12', -20_000, { kind: 'cash-withdrawal' }),
        // Ten purchases; the first, the largest, names no counterparty.
        ...Array.from({ length: 10 }, (_, i) => tx(`shop${i}`, `2025-02-${String(11 + i).padStart(2, '0')}`, i === 0 ? -1_500 : -(1_000 + 100 * (i % 5)), {
          counterparty: i === 0 ? '' : `Laden ${i}`, purpose: i === 0 ? 'K'.repeat(80) : '',
        })),
        tx('other-currency', '2025-02-14', -99_999, { currency: 'USD' }),
        tx('other-account', '2025-02-14', -99_999, { accountId: 'elsewhere' }),
        tx('moved', '2025-02-14', -99_999, { transfer: true }),
        tx('own', '2025-02-14', -99_999, { kind: 'internal' }),
        tx('pending', '2025-02-14', -99_999, { status: 'pending' }),
        tx('march', '2025-03-01', -99_999),
      ],
    });
    const data = monthlyReview(p, '2025-02', '2025-02-22');
    expect(data).toMatchObject({ startDate: '2025-02-01', endDate: '2025-02-28', plannedIncomeCents: 300_000, plannedExpenseCents: 113_000 });
    expect(data.items.map((i) => [i.title, i.status])).toEqual([
      ['Miete', 'paid'], ['Strom', 'skipped'], ['Handy', 'pending'], ['Sport', 'upcoming'],
    ]);
    // Salary, rent, phone, the withdrawal and ten purchases: 14 counted bookings.
    expect(data.bookedCount).toBe(14);
    expect(data.actualIncomeCents).toBe(310_000);
    expect(data.actualExpenseCents).toBe(100_000 + 2_000 + 20_000 + 12_500);
    // The withdrawal and the matched and pending bookings are explained; of the ten purchases the largest eight are listed,
    // equal amounts by date.
    expect(data.unplannedTotalCents).toBe(12_500);
    expect(data.unplanned.map((d) => [d.counterparty, d.amountCents])).toEqual([
      ['K'.repeat(60), 1_500], ['Laden 4', 1_400], ['Laden 9', 1_400], ['Laden 3', 1_300], ['Laden 8', 1_300],
      ['Laden 2', 1_200], ['Laden 7', 1_200], ['Laden 1', 1_100],
    ]);
    expect(reviewNote(data)).toBe('14 gebuchte Umsätze. Geplante Ausgaben: 1 bezahlt · 1 entfallen · 1 vorgemerkt · 1 steht aus.');
  });

  it('leaves the actual side empty without bookings, and marks past unmatched items as without evidence', () => {
    const p = testPlan('2025-01-01', 0, { events: [rent] });
    const data = monthlyReview(p, '2025-02', '2025-02-22');
    expect([data.actualIncomeCents, data.actualExpenseCents, data.bookedCount]).toEqual([null, null, 0]);
    expect(data.items).toEqual([expect.objectContaining({ title: 'Miete', status: 'no-evidence' })]);
    expect(reviewNote(data)).toBe(
      'Für Februar 2025 liegen noch keine gebuchten Umsätze vor. Importiere einen Kontoauszug oder verbinde deine Bank. Tatsächliche Werte werden nicht geschätzt.',
    );
    expect(reviewDifference(100, null, 'income')).toBeNull();
  });

  it.each([
    ['income above plan is good', 10_000, 20_000, 'income', { cents: 10_000, tone: 'positive' }],
    ['income below plan is bad', 20_000, 10_000, 'income', { cents: -10_000, tone: 'negative' }],
    ['spending above plan is bad', 10_000, 20_000, 'expense', { cents: 10_000, tone: 'negative' }],
    ['spending below plan is good', 20_000, 10_000, 'expense', { cents: -10_000, tone: 'positive' }],
    ['no difference is neither', 20_000, 20_000, 'expense', { cents: 0, tone: null }],
  ] as const)('%s', (_name, planned, actual, kind, expected) => {
    expect(reviewDifference(planned, actual, kind)).toEqual(expected);
  });

  it('draws a small category at least at 2 %', () => {
    expect([categoryBarPercent(50_000, 50_000), categoryBarPercent(500, 50_000), categoryBarPercent(25_000, 50_000)]).toEqual([100, 2, 50]);
  });
});
