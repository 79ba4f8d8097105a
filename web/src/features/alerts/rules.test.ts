import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createSubscription, type BankConnection, type Loan, type Plan } from '@/lib/plan';
import { account, event, loan, makePlan, tx } from '@/features/capture/testPlan.test-util';
import { deepFreeze } from '@/lib/store/structure';
import { alertAnchor, alertProjection, panelAlerts } from './anchor';
import { buildForecastAlerts, type Alert } from './rules';

afterEach(() => setLanguage('de'));

// The balance date is the anchor: 2026-01-10, opening balance 1.000,00 €.
const today = '2026-01-10';
const now = Date.parse('2026-01-10T09:00:00.000Z');

// Amounts carry a no-break space before the currency sign; the expectations are written with a blank.
const plain = (text: string) => text.replace(/\u00a0/g, ' ');

function alertsOf(plan: Plan, day = today, at = now): Alert[] {
  const anchor = alertAnchor(plan, day);
  return buildForecastAlerts(plan, alertProjection(plan, anchor), anchor, at)
    .map((a) => ({ ...a, title: plain(a.title), detail: plain(a.detail) }));
}

const ids = (alerts: Alert[]) => alerts.map((a) => a.id);
const only = (alerts: Alert[], prefix: string) => alerts.filter((a) => a.id.startsWith(prefix));
const sub = (fields: Partial<Parameters<typeof createSubscription>[0]>) =>
  createSubscription({ serviceName: 'Dienst', amountCents: 999, nextBillingDate: '2026-02-20', ...fields });

describe('negative balance and buffer', () => {
  it('reports only the negative day when the buffer breaks first', () => {
    const plan = makePlan({
      bufferCents: 50_000,
      events: [
        event({ id: 'a', amountCents: 60_000, startDate: '2026-01-15' }),
        event({ id: 'b', amountCents: 50_000, startDate: '2026-01-30' }),
      ],
    });
    const alerts = alertsOf(plan);
    expect(alerts).toHaveLength(1);
    expect(alerts[0]).toEqual({
      id: 'negative:2026-01-30',
      severity: 'critical',
      title: 'Konto rutscht in 20 Tagen ins Minus',
      detail: 'Voraussichtlich am 30. Jan. Tiefster Stand in den nächsten 30 Tagen: -100,00 € am 30. Jan.',
      notifyText: 'Dein Konto rutscht laut Prognose in 20 Tagen ins Minus.',
      href: '/future/',
    });
  });

  it.each([
    ['a buffer of 0 never warns', 0, []],
    ['the first day below the buffer', 50_000, ['buffer:2026-01-12']],
  ])('%s', (_name, bufferCents, expected) => {
    const plan = makePlan({
      bufferCents,
      events: [event({ id: 'a', amountCents: 60_000, startDate: '2026-01-12' }), event({ id: 'b', amountCents: 30_000, startDate: '2026-01-25' })],
    });
    expect(ids(alertsOf(plan))).toEqual(expected);
  });

  it('words the buffer alert with the reserve and the lowest balance', () => {
    setLanguage('en');
    const plan = makePlan({ bufferCents: 50_000, events: [event({ id: 'a', amountCents: 60_000, startDate: '2026-01-11' })] });
    expect(alertsOf(plan)[0]).toMatchObject({
      severity: 'warning',
      title: 'Below your buffer tomorrow',
      detail: 'On 11 Jan your balance is expected to drop below your safety buffer of €500.00. Lowest balance: €400.00 on 11 Jan.',
    });
  });

  it('looks 30 days ahead of the anchor and no further', () => {
    const at = (date: string) => ids(alertsOf(makePlan({ events: [event({ id: 'a', amountCents: 200_000, startDate: date })] })));
    expect(at('2026-02-09')).toEqual(['negative:2026-02-09']);
    expect(at('2026-02-10')).toEqual([]);
  });

  it('gives nothing for an empty projection', () => {
    const plan = makePlan({ account: account({ openingBalanceCents: -5000 }) });
    const empty = { ...alertProjection(plan, today), days: [], occurrences: [] };
    expect(buildForecastAlerts(plan, empty, today, now)).toEqual([]);
  });
});

describe('cancellation deadlines', () => {
  it.each([
    ['3 days ahead: a warning', '2026-01-13', 'warning', 'Kündigungsfrist für „Dienst“ endet in 3 Tagen'],
    ['4 days ahead: a note', '2026-01-14', 'info', 'Kündigungsfrist für „Dienst“ endet in 4 Tagen'],
    ['today', today, 'warning', 'Kündigungsfrist für „Dienst“ endet heute'],
    ['14 days ago: missed', '2025-12-27', 'warning', 'Kündigungsfrist für „Dienst“ verpasst'],
    ['15 days ago: nothing', '2025-12-26', null, null],
    ['15 days ahead: nothing', '2026-01-25', null, null],
  ])('%s', (_name, deadline, severity, title) => {
    const alerts = only(alertsOf(makePlan({ subscriptions: [sub({ id: 's', cancellationDeadline: deadline })] })), 'cancel:');
    if (severity === null) expect(alerts).toEqual([]);
    else expect(alerts).toEqual([expect.objectContaining({ id: `cancel:s:${deadline}`, severity, title, href: '/subscriptions/' })]);
  });

  it('names no service in the notification text', () => {
    const [alert] = alertsOf(makePlan({ subscriptions: [sub({ serviceName: 'Netflix', cancellationDeadline: '2026-01-11' })] }));
    expect(alert.notifyText).toBe('Eine Kündigungsfrist endet morgen.');
  });
});

describe('rare payments', () => {
  it.each([
    ['quarterly in 14 days', 'quarterly', '2026-01-24', 'Seltene Zahlung in 14 Tagen: Versicherung'],
    ['yearly tomorrow', 'yearly', '2026-01-11', 'Jahreszahlung morgen: Versicherung'],
    ['quarterly in 15 days', 'quarterly', '2026-01-25', null],
    ['monthly', 'monthly', '2026-01-20', null],
  ] as const)('%s', (_name, recurrenceType, startDate, title) => {
    const plan = makePlan({ events: [event({ id: 'ins', title: 'Versicherung', amountCents: 12_000, recurrenceType, startDate })] });
    const alerts = only(alertsOf(plan), 'irregular:');
    expect(alerts.map((a) => a.title)).toEqual(title ? [title] : []);
    if (title) expect(alerts[0]).toMatchObject({ id: `irregular:ins:${startDate}`, detail: `120,00 € werden am ${startDate === '2026-01-24' ? '24' : '11'}. Jan. fällig.` });
  });

  it('counts a custom cycle of two months but not one of one month', () => {
    const custom = (interval: number) => makePlan({ events: [event({
      id: 'c', recurrenceType: 'custom', startDate: '2026-01-12', customRecurrenceConfiguration: { interval, unit: 'months' },
    })] });
    expect(ids(only(alertsOf(custom(2)), 'irregular:'))).toEqual(['irregular:c:2026-01-12']);
    expect(only(alertsOf(custom(1)), 'irregular:')).toEqual([]);
  });

  it('follows an edit of a stored plan: the changed rhythm and title of the same record', () => {
    const stored = (recurrenceType: 'yearly' | 'monthly', title: string) => deepFreeze(makePlan({
      events: [event({ id: 'ins', title, amountCents: 12_000, recurrenceType, startDate: '2026-01-11' })],
    }));
    expect(only(alertsOf(stored('yearly', 'Versicherung')), 'irregular:').map((a) => a.title)).toEqual(['Jahreszahlung morgen: Versicherung']);
    expect(only(alertsOf(stored('monthly', 'Versicherung')), 'irregular:')).toEqual([]);
    expect(only(alertsOf(stored('yearly', 'Kfz-Steuer')), 'irregular:').map((a) => a.title)).toEqual(['Jahreszahlung morgen: Kfz-Steuer']);
  });
});

describe('the notice panel of a stored plan', () => {
  const stored = (amountCents: number) => deepFreeze(makePlan({
    events: [event({ id: 'ins', title: 'Versicherung', amountCents, recurrenceType: 'yearly', startDate: '2026-01-11' })],
  }));
  const details = (plan: Plan) => {
    const anchor = alertAnchor(plan, today);
    return panelAlerts(plan, alertProjection(plan, anchor), anchor, now).filter((a) => a.id.startsWith('irregular:')).map((a) => plain(a.detail));
  };

  it('follows a changed plan and the language of the moment', () => {
    const first = stored(12_000);
    expect(details(first)).toEqual(['120,00 € werden am 11. Jan. fällig.']);
    expect(details(stored(15_000))).toEqual(['150,00 € werden am 11. Jan. fällig.']);
    setLanguage('en');
    expect(details(first)).toEqual(['€120.00 is due on 11 Jan.']);
  });
});

describe("tomorrow's debits", () => {
  const debit = (id: string, title: string, amountCents = 1000) => event({ id, title, amountCents, startDate: '2026-01-11' });

  it('sums four debits and lists three titles', () => {
    const plan = makePlan({
      events: [debit('a', 'Miete', 80_000), debit('b', 'Strom', 5_000), debit('c', 'Handy', 2_000), debit('d', 'Kita', 10_000),
        event({ id: 'pay', title: 'Gehalt', direction: 'income', amountCents: 300_000, startDate: '2026-01-11' })],
    });
    expect(only(alertsOf(plan), 'due:')).toEqual([{
      id: 'due:2026-01-11',
      severity: 'info',
      title: 'Morgen werden 4 Zahlungen abgebucht',
      detail: '970,00 € insgesamt am 11. Jan.: Miete, Strom, Handy und 1 weitere.',
      notifyText: 'Morgen werden 4 Zahlungen abgebucht.',
      href: '/future/',
    }]);
  });

  it('names a single debit and leaves out transfers between accounts', () => {
    const plan = makePlan({
      accounts: [account({ id: 'cash', name: 'Bargeld', kind: 'cash', bufferCents: 0, openingBalanceCents: 0 })],
      events: [debit('a', 'Strom', 5_000)],
      transfers: [{ id: 'xf', fromAccountId: 'primary', toAccountId: 'cash', amountCents: 2000, date: '2026-01-11', arrivalDate: '2026-01-11',
        note: '', createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z' }],
    });
    expect(only(alertsOf(plan), 'due:')).toEqual([expect.objectContaining({ title: 'Morgen wird abgebucht: Strom', detail: '50,00 € am 11. Jan.' })]);
  });
});

describe('loans falling due', () => {
  const plan = (fields: Parameters<typeof loan>[0], extra: Partial<Plan> = {}) => makePlan({ loans: [loan({ principalCents: 5_000, ...fields })], ...extra });

  it.each([
    ['lent, overdue', { direction: 'lent', dueDate: '2026-01-08' }, 'warning', 'Max schuldet dir noch 50,00 € – seit 08. Jan. fällig', 'Jemand schuldet dir noch Geld.'],
    ['lent, tomorrow', { direction: 'lent', dueDate: '2026-01-11' }, 'info', 'Max soll dir morgen 50,00 € zurückzahlen', 'Jemand soll dir morgen Geld zurückzahlen.'],
    ['borrowed, overdue', { direction: 'borrowed', dueDate: '2025-12-01' }, 'warning', 'Du schuldest Max noch 50,00 € – seit 01. Dez. fällig', 'Du schuldest noch jemandem Geld.'],
    ['borrowed, in 3 days', { direction: 'borrowed', dueDate: '2026-01-13' }, 'info', 'Du wolltest Max in 3 Tagen 50,00 € zurückzahlen', 'Du wolltest in 3 Tagen Geld zurückzahlen.'],
  ] as const)('%s', (_name, fields, severity, title, notifyText) => {
    expect(only(alertsOf(plan(fields)), 'iou:')).toEqual([expect.objectContaining({ id: `iou:loan:${fields.dueDate}`, severity, title, notifyText, href: '/dashboard/' })]);
  });

  it.each([
    ['due in 4 days', { dueDate: '2026-01-14' }],
    ['repaid in full', { dueDate: '2026-01-11', repayments: [{ id: 'r', date: '2026-01-09', amountCents: 5_000, accountId: 'primary', note: '' }] }],
    ['cancelled', { dueDate: '2026-01-11', status: 'cancelled' }],
    ['without a due date', { dueDate: null }],
  ] as [string, Partial<Loan>][])('nothing when %s', (_name, fields) => {
    expect(only(alertsOf(plan(fields)), 'iou:')).toEqual([]);
  });

  it('writes no amount for a loan in another currency', () => {
    const usd = plan({ accountId: 'usd', dueDate: '2026-01-11' }, { accounts: [account({ id: 'usd', name: 'Dollar', currency: 'USD', bufferCents: 0 })] });
    expect(only(alertsOf(usd), 'iou:')[0].title).toBe('Max soll dir morgen zurückzahlen');
    setLanguage('en');
    expect(only(alertsOf(usd), 'iou:')[0].title).toBe('Max should pay you back tomorrow');
  });
});

describe('subscriptions charged more than planned', () => {
  const charged = (amountCents: number, fields: Partial<Parameters<typeof tx>[0]> = {}, subFields = {}) => makePlan({
    subscriptions: [sub({ id: 'kc', serviceName: 'Kinoclub', ...subFields })],
    transactions: [tx({ id: 't1', date: '2026-01-05', amountCents: -amountCents, counterparty: 'Kinoclub GmbH', ...fields })],
  });

  it.each([
    ['a rise of 49 cents', 1048, []],
    ['a rise of 50 cents', 1049, ['price:kc:t1']],
    ['more than twice the plan', 2000, []],
    ['exactly twice the plan', 1998, ['price:kc:t1']],
  ])('%s', (_name, amount, expected) => {
    expect(ids(only(alertsOf(charged(amount)), 'price:'))).toEqual(expected);
  });

  it('words the rise with both prices and the difference', () => {
    expect(only(alertsOf(charged(1299)), 'price:')[0]).toMatchObject({
      severity: 'warning',
      title: '„Kinoclub“ ist teurer geworden: 12,99 € statt 9,99 €',
      notifyText: 'Eines deiner Abos ist teurer geworden.',
    });
    expect(only(alertsOf(charged(1299)), 'price:')[0].detail).toMatch(/^Abgebucht am 05\. Jan\., 3,00 € mehr als geplant\./);
  });

  it.each([
    ['older than 70 days', { date: '2025-10-31' }, {}],
    ['pending', { status: 'pending' as const }, {}],
    ['marked as a transfer', { transfer: true }, {}],
    ['paid through a payment service', { counterparty: 'PayPal Europe', purpose: 'Kinoclub' }, {}],
    ['on another account', { accountId: 'other' }, {}],
    ['for a subscription billed through a platform', {}, { billingPlatform: 'paypal' as const }],
    ['for a paused subscription', {}, { status: 'paused' as const }],
  ])('nothing for a booking %s', (_name, fields, subFields) => {
    expect(only(alertsOf(charged(1299, fields, subFields)), 'price:')).toEqual([]);
  });

  it('takes the newest booking and compares it with the price in force that day', () => {
    const plan = makePlan({
      subscriptions: [sub({ id: 'nf', serviceName: 'Netflix', merchantKey: 'netflix', amountCents: 1299,
        pricePhases: [{ kind: 'recurring', startDate: '2026-01-01', endDate: null, amountCents: 1499, label: 'increase' }] })],
      transactions: [
        tx({ id: 'old', date: '2025-12-05', amountCents: -1999, counterparty: 'NETFLIX.COM' }),
        tx({ id: 'new', date: '2026-01-05', amountCents: -1499, counterparty: 'NETFLIX.COM' }),
      ],
    });
    expect(only(alertsOf(plan), 'price:')).toEqual([]);
  });
});

describe('bank connections and the manual balance', () => {
  const connection = (fields: Partial<BankConnection>): BankConnection => ({
    id: 'c1', provider: 'enablebanking', sandbox: false, institutionId: 'i', institutionName: 'Sparkasse', status: 'connected',
    consentValidUntil: null, lastSyncAt: '2026-01-10T08:00:00.000Z', lastAttemptAt: null, lastError: null, accounts: [],
    createdAt: '2026-01-01T00:00:00.000Z', ...fields,
  });
  const bank = (fields: Partial<BankConnection>) => ids(alertsOf(makePlan({ bankConnections: [connection(fields)] })));

  it.each([
    ['consent ending in 7 days', { consentValidUntil: '2026-01-17T10:00:00.000Z' }, ['bank-consent:c1:2026-01-17']],
    ['consent ending in 8 days', { consentValidUntil: '2026-01-18T10:00:00.000Z' }, []],
    ['consent already over', { consentValidUntil: '2026-01-09T10:00:00.000Z' }, []],
    ['a consent time that does not parse', { consentValidUntil: 'bald' }, []],
    ['last fetch 7 days ago', { lastSyncAt: '2026-01-03T09:00:00.000Z' }, ['bank-stale:c1:2026-01-10']],
    ['last fetch just under 7 days ago', { lastSyncAt: '2026-01-03T09:00:01.000Z' }, []],
    ['expired access', { status: 'expired', lastSyncAt: '2025-01-01T00:00:00.000Z' }, ['bank-expired:c1']],
    ['a sandbox connection', { sandbox: true, status: 'expired' }, []],
    ['a connection being set up', { status: 'authorization-required', lastSyncAt: '2025-01-01T00:00:00.000Z' }, []],
  ] as const)('%s', (_name, fields, expected) => {
    expect(bank(fields)).toEqual(expected);
  });

  it('words the consent alert with the relative day', () => {
    const [alert] = alertsOf(makePlan({ bankConnections: [connection({ consentValidUntil: '2026-01-17T10:00:00.000Z' })] }));
    expect(alert).toMatchObject({ title: 'Bankfreigabe für Sparkasse läuft in 7 Tagen ab', notifyText: 'Eine Bankfreigabe läuft in 7 Tagen ab.' });
  });

  it.each([
    ['14 days old', {}, '2026-01-24', ['balance-stale:2026-01-10']],
    ['13 days old', {}, '2026-01-23', []],
    ['14 days old in the demo plan', { isDemo: true }, '2026-01-24', []],
    ['14 days old with a live bank', { bankConnections: [connection({ lastSyncAt: null })] }, '2026-01-24', []],
  ] as const)('a manual balance %s', (_name, fields, day, expected) => {
    const alerts = alertsOf(makePlan(fields as Partial<Plan>), day, Date.parse(`${day}T09:00:00.000Z`));
    expect(ids(only(alerts, 'balance-stale:'))).toEqual(expected);
  });
});

describe('order of the list', () => {
  it('puts critical before warning before info and keeps the rule order inside each', () => {
    const plan = makePlan({
      subscriptions: [sub({ id: 'kc', serviceName: 'Kinoclub', cancellationDeadline: '2026-01-12' })],
      transactions: [tx({ id: 't1', date: '2026-01-05', amountCents: -1299, counterparty: 'Kinoclub GmbH' })],
      events: [event({ id: 'big', title: 'Auto', amountCents: 200_000, startDate: '2026-01-11' })],
      loans: [loan({ dueDate: '2026-01-12' })],
    });
    expect(alertsOf(plan).map((a) => [a.id, a.severity])).toEqual([
      ['negative:2026-01-11', 'critical'],
      ['cancel:kc:2026-01-12', 'warning'],
      ['price:kc:t1', 'warning'],
      ['due:2026-01-11', 'info'],
      ['iou:loan:2026-01-12', 'info'],
    ]);
  });

  it('counts from a balance date in the future', () => {
    const plan = makePlan({ account: account({ balanceAsOfDate: '2026-02-01' }), events: [event({ id: 'a', amountCents: 200_000, startDate: '2026-02-02' })] });
    expect(alertAnchor(plan, today)).toBe('2026-02-01');
    // Tomorrow is the day after the balance date, not after the calendar day.
    expect(ids(alertsOf(plan))).toEqual(['negative:2026-02-02', 'due:2026-02-02']);
  });

  it.each([
    ['a balance date after today: twelve months from it', '2026-02-01', '2026-01-10', '2026-02-01', '2027-01-31'],
    ['a balance date before today: through the day before today plus twelve months', '2026-01-10', '2026-03-01', '2026-01-10', '2027-02-28'],
  ])('projects over %s', (_name, balanceAsOfDate, day, first, last) => {
    const plan = makePlan({ account: account({ balanceAsOfDate }) });
    const projection = alertProjection(plan, alertAnchor(plan, day));
    expect([projection.days[0].date, projection.days.at(-1)?.date]).toEqual([first, last]);
  });
});
