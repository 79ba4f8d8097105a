import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Plan, PlanEvent } from '@/lib/plan';
import { projectHorizon, projectThrough } from '@/lib/balances';
import { event, furtherAccount, goal, stamp, subscription, testPlan, transfer } from '@/lib/forecast/testPlans';
import { buildPayment, paymentFormFor, paymentMessages, savePayment, type PaymentForm } from './editor';
import { monthOccurrences, monthSums, openableDate, paymentWindow, repeatLabel, savedPaymentLines } from './payments';

afterEach(() => setLanguage('de'));

const rent = event({ id: 'rent', title: 'Miete', category: 'Wohnen', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-01-03' });
const salary = event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, recurrenceType: 'monthly', startDate: '2025-01-25' });

function plan(fields: Parameters<typeof testPlan>[2] = {}): Plan {
  return testPlan('2025-03-01', 500_000, { events: [rent, salary], ...fields });
}

describe('the payment window', () => {
  it.each([
    ['today before the balance date: from the balance date', '2025-02-10', '2025-03-01', '2026-02-28'],
    ['today after the balance date: from today', '2025-03-20', '2025-03-20', '2026-03-19'],
  ])('%s', (_name, today, start, end) => {
    const win = paymentWindow(plan(), today);
    expect([win.start, win.end]).toEqual([start, end]);
    // The page's projection starts at the balance date either way and ends on the window's last day.
    const projection = win.start === win.balanceDate ? projectHorizon(plan(), 12) : projectThrough(plan(), win.end);
    expect([projection.days[0].date, projection.days.at(-1)!.date]).toEqual(['2025-03-01', end]);
  });

  it('opens a date only between the balance date and the window end', () => {
    const win = paymentWindow(plan(), '2025-03-20');
    expect([openableDate('2025-02-28', win), openableDate('2025-03-01', win), openableDate('2026-03-19', win), openableDate('2026-03-20', win), openableDate('2025-02-30', win)])
      .toEqual([null, '2025-03-01', '2026-03-19', null, null]);
  });
});

describe('the sums of a month', () => {
  it('count goal savings apart and transfers and loans in none', () => {
    const p = testPlan('2025-03-01', 500_000, {
      accounts: [furtherAccount('savings', 'Tagesgeld', 'EUR', '2025-03-01')],
      events: [rent, salary],
      goals: [goal({ id: 'car', title: 'Auto', targetAmountCents: 500_000, monthlyContributionCents: 20_000, targetDate: '2026-01-01', transferEnabled: true })],
      transfers: [transfer('t1', 'primary', 'savings', 50_000, '2025-03-15')],
      loans: [{ id: 'l1', direction: 'lent', counterparty: 'Jan', principalCents: 7_000, accountId: 'primary', date: '2025-03-18', repayments: [], createdAt: stamp, updatedAt: stamp }],
    });
    const win = paymentWindow(p, '2025-03-01');
    const list = monthOccurrences(p, '2025-03-01', win.end);
    // The transfer and the loan of March count nowhere; the goal's first saving falls in April.
    expect(monthSums(list)).toEqual({ incomeCents: 300_000, expenseCents: 100_000, savingsCents: 0 });
    const april = monthOccurrences(p, '2025-04-01', '2026-02-28');
    expect(monthSums(april)).toEqual({ incomeCents: 300_000, expenseCents: 100_000, savingsCents: 20_000 });
    // The month's list is the projection's list of those days.
    const whole = projectHorizon(p, 12).occurrences.filter((o) => o.date.startsWith('2025-04'));
    expect(april.map((o) => o.id)).toEqual(whole.map((o) => o.id));
  });
});

describe('the payment editor', () => {
  const form = (fields: Partial<PaymentForm> = {}, record: PlanEvent | null = null): PaymentForm => ({
    ...paymentFormFor(record, '2025-03-05'), title: 'Strom', amount: '85', ...fields,
  });
  const failed = paymentMessages.failed();

  it.each([
    ['an empty name', { title: '  ' }, 'title', 'Bitte gib eine Bezeichnung ein.'],
    ['a name of 121 characters', { title: 'x'.repeat(121) }, 'title', 'Die Bezeichnung darf höchstens 120 Zeichen lang sein.'],
    ['an empty amount', { amount: '' }, 'amount', 'Der Betrag muss größer als null sein.'],
    ['an amount of 0', { amount: '0,00' }, 'amount', 'Der Betrag muss größer als null sein.'],
    ['an amount that is no number', { amount: '12,5,0' }, 'amount', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
    ['no first date', { start: '' }, 'start', 'Bitte gib das Datum der ersten Zahlung ein.'],
    ['an end before the start', { recurrence: 'monthly', end: '2025-03-04' }, 'end', 'Das Enddatum muss am oder nach dem Startdatum liegen.'],
    ['a custom interval of 0', { recurrence: 'custom', interval: '0' }, 'interval', 'Bitte gib eine ganze Zahl von 1 bis 999 ein.'],
    ['a custom interval of 1000', { recurrence: 'custom', interval: '1000' }, 'interval', 'Bitte gib eine ganze Zahl von 1 bis 999 ein.'],
    ['an empty category', { category: ' ' }, 'category', 'Bitte gib eine Kategorie ein.'],
    ['a category longer than the plan allows', { category: 'K'.repeat(251) }, null, failed],
    ['a date outside the supported years', { start: '1800-01-01' }, null, failed],
  ] as const)('refuses %s', (_name, fields, field, message) => {
    expect(buildPayment(plan(), null, form(fields as Partial<PaymentForm>))).toEqual({ ok: false, field, message });
  });

  it('ignores the end of a one-off payment and answers in English', () => {
    expect(buildPayment(plan(), null, form({ recurrence: 'once', end: '2020-01-01' })).ok).toBe(true);
    setLanguage('en');
    expect(buildPayment(plan(), null, form({ title: '' }))).toMatchObject({ message: 'Please enter a name.' });
  });

  it('keeps the next date when only the amount changes and resets it with a new start', () => {
    const stored = { ...rent, nextOccurrenceDate: '2025-04-03' };
    const amountOnly = buildPayment(plan(), stored, form({ title: 'Miete', amount: '1100' }, stored));
    expect(amountOnly).toMatchObject({ ok: true, event: { id: 'rent', amountCents: 110_000, nextOccurrenceDate: '2025-04-03', createdAt: stamp } });
    const moved = buildPayment(plan(), stored, form({ title: 'Miete', start: '2025-02-05' }, stored));
    expect(moved).toMatchObject({ ok: true, event: { startDate: '2025-02-05', nextOccurrenceDate: '2025-02-05' } });
  });

  it('stores a custom rhythm only for the custom type, and the account only when it exists', () => {
    const custom = buildPayment(plan(), null, form({ recurrence: 'custom', interval: '3', unit: 'months' }));
    expect(custom).toMatchObject({ ok: true, event: { recurrenceType: 'custom', customRecurrenceConfiguration: { interval: 3, unit: 'months' } } });
    if (!custom.ok) return;
    const monthly = buildPayment(plan(), custom.event, { ...paymentFormFor(custom.event, '2025-03-05'), recurrence: 'monthly' });
    expect(monthly).toMatchObject({ ok: true, event: { recurrenceType: 'monthly', customRecurrenceConfiguration: null } });
    const withSavings = plan({ accounts: [furtherAccount('savings', 'Tagesgeld')] });
    expect(buildPayment(withSavings, null, form({ account: 'savings' }))).toMatchObject({ event: { accountId: 'savings' } });
    expect(buildPayment(withSavings, null, form({ account: 'gone' }))).toMatchObject({ event: { accountId: 'primary' } });
  });

  it('appends a new payment and replaces an edited one in place', () => {
    const built = buildPayment(plan(), null, form());
    if (!built.ok) throw new Error(built.message);
    const added = savePayment(plan(), built.event, true);
    expect(added.events.map((e) => e.title)).toEqual(['Miete', 'Gehalt', 'Strom']);
    const edited = buildPayment(plan(), rent, form({ title: 'Kaltmiete', amount: '900' }, rent));
    if (!edited.ok) throw new Error(edited.message);
    expect(savePayment(plan(), edited.event, false).events.map((e) => `${e.title} ${e.amountCents}`)).toEqual(['Kaltmiete 90000', 'Gehalt 300000']);
  });
});

describe('texts of occurrences and saved payments', () => {
  it('names an unknown record and writes a further account\u2019s amounts in its currency', () => {
    const p = testPlan('2025-03-01', 0, {
      accounts: [furtherAccount('usd', 'Dollar', 'USD')],
      events: [rent, event({ id: 'nyc', title: 'Miete NY', amountCents: 150_000, recurrenceType: 'monthly', startDate: '2025-01-01', accountId: 'usd' })],
      subscriptions: [subscription({ id: 'music', serviceName: 'Musik', amountCents: 999, billingFrequency: 'quarterly', nextBillingDate: '2025-03-10' })],
    });
    const [first] = monthOccurrences(p, '2025-03-01', '2025-03-31');
    expect(repeatLabel(p, first)).toBe('Monatlich');
    expect(repeatLabel(p, { ...first, kind: 'subscription', recordId: 'music' })).toBe('Vierteljährlich');
    expect(repeatLabel(p, { ...first, recordId: 'gone' })).toBe('Unbekannt');
    expect(repeatLabel(p, { ...first, kind: 'goal', recordId: 'gone' })).toBe('Unbekannt');
    expect(savedPaymentLines(p).map((l) => [l.detail, l.amount.replace(/\u00a0/g, ' ')])).toEqual([
      ['Monatlich · ab 03. Jan.', '1.000,00 €'], ['Monatlich · ab 01. Jan.', '1.500,00 $'],
    ]);
  });
});
