import { afterEach, describe, expect, it } from 'vitest';
import { hash64 } from '@/lib/hash';
import { setLanguage } from '@/lib/i18n';
import { planSchema } from '@/lib/plan';
import { account, event, makePlan, tx } from '@/features/capture/testPlan.test-util';
import type { CategoryRule } from '@/features/categories';
import { existingRowsOfMainAccount, previewImportRows, sameCounterpartyName } from './duplicates';
import { alignToDayOfMonth, applyStatementImport, detectRecurring, nextExpectedDate, recurringToPlanRecords, rhythmLabels, stepSeriesDate } from './recurring';
import type { StatementRow } from './types';

afterEach(() => setLanguage('de'));

let line = 0;
function row(date: string, amountCents: number, counterparty: string, fields: Partial<StatementRow> = {}): StatementRow {
  line++;
  return {
    line,
    date,
    amountCents,
    counterparty,
    purpose: '',
    balanceCents: null,
    duplicateOf: null,
    reference: null,
    id: `fp:${date}|${amountCents}|${counterparty}|${line}`,
    counterpartyIban: '',
    ownIban: '',
    ...fields,
  };
}

const series = (dates: string[], amounts: number | number[], name = 'Fitnessstudio Muster', fields: Partial<StatementRow> = {}) =>
  dates.map((d, i) => row(d, -(Array.isArray(amounts) ? amounts[i] : amounts), name, fields));

const plan = makePlan({ account: account({ balanceAsOfDate: '2026-04-01' }) });

describe('detectRecurring rhythms', () => {
  it.each([
    ['weekly', ['2026-03-02', '2026-03-09', '2026-03-16', '2026-03-23'], 'weekly'],
    ['biweekly', ['2026-02-02', '2026-02-16', '2026-03-02', '2026-03-16'], 'biweekly'],
    ['monthly', ['2026-01-15', '2026-02-15', '2026-03-15'], 'monthly'],
    ['monthly with one missed period', ['2025-11-15', '2025-12-15', '2026-01-15', '2026-03-15', '2026-04-15'], 'monthly'],
    ['quarterly', ['2025-10-01', '2026-01-01'], 'quarterly'],
    ['yearly', ['2025-03-20', '2026-03-20'], 'yearly'],
    ['only two monthly rows', ['2026-02-15', '2026-03-15'], null],
    ['two missed of four gaps', ['2025-09-15', '2025-10-15', '2025-12-15', '2026-02-15', '2026-03-15'], null],
    ['irregular', ['2026-01-03', '2026-01-20', '2026-03-11'], null],
    ['same day', ['2026-03-15', '2026-03-15', '2026-03-15'], null],
  ])('%s', (_label, dates, recurrence) => {
    const found = detectRecurring(series(dates, 2999), plan);
    expect(found.map((s) => s.recurrence)).toEqual(recurrence ? [recurrence] : []);
  });

  it('month-end rows get day 31; shifted days keep no day', () => {
    const [end] = detectRecurring(series(['2026-01-31', '2026-02-28', '2026-03-31'], 1000), plan);
    expect(end).toMatchObject({ atMonthEnd: true, dayOfMonth: 31, nextDate: '2026-04-30' });
    const [shifted] = detectRecurring(series(['2026-01-15', '2026-02-15', '2026-03-16'], 1000), plan);
    expect(shifted).toMatchObject({ recurrence: 'monthly', atMonthEnd: false, dayOfMonth: null });
    const [thirty] = detectRecurring(series(['2026-01-30', '2026-02-28', '2026-03-30'], 1000), plan);
    expect(thirty).toMatchObject({ atMonthEnd: false, dayOfMonth: 30, nextDate: '2026-04-30' });
  });

  it.each([
    ['month ends with a missed period', ['2026-01-31', '2026-02-28', '2026-03-31', '2026-05-31', '2026-06-30'], ['monthly', true, 31, '2026-07-31']],
    ['month ends over a leap day', ['2024-01-31', '2024-02-29', '2024-03-31', '2024-04-30'], ['monthly', true, 31, '2026-04-30']],
    ['quarterly month ends', ['2025-09-30', '2025-12-31', '2026-03-31'], ['quarterly', true, 31, '2026-06-30']],
    ['the 30th, capped in February', ['2025-12-30', '2026-01-30', '2026-02-28', '2026-03-30'], ['monthly', false, 30, '2026-04-30']],
    ['weekly with one missed week', ['2026-02-02', '2026-02-09', '2026-02-16', '2026-03-02', '2026-03-09'], ['weekly', false, null, '2026-04-06']],
  ] as const)('%s', (_label, dates, [recurrence, atMonthEnd, dayOfMonth, nextDate]) => {
    const lastDate = dates[dates.length - 1];
    const found = detectRecurring(series([...dates], 1000), plan, lastDate);
    expect(found.map((s) => [s.recurrence, s.atMonthEnd, s.dayOfMonth, s.nextDate])).toEqual([[recurrence, atMonthEnd, dayOfMonth, nextDate]]);
  });

  it('price changes: two runs of two are one estimated series; back and forth is dropped', () => {
    const [changed] = detectRecurring(series(['2025-12-15', '2026-01-15', '2026-02-15', '2026-03-15'], [999, 999, 1299, 1299]), plan);
    expect(changed).toMatchObject({ amountCents: 1299, estimated: true, count: 4 });
    expect(detectRecurring(series(['2026-01-15', '2026-02-15', '2026-03-15'], [999, 1299, 999]), plan)).toEqual([]);
    const [small] = detectRecurring(series(['2026-01-15', '2026-02-15', '2026-03-15'], [1000, 1050, 1000]), plan);
    expect(small).toMatchObject({ estimated: true, amountCents: 1000 });
  });

  it('a series that ended three months before the newest row is dropped', () => {
    const rows = [...series(['2025-10-15', '2025-11-15', '2025-12-15'], 1000), row('2026-03-20', -5, 'Bäcker')];
    expect(detectRecurring(rows, plan)).toEqual([]);
    expect(detectRecurring(series(['2025-10-15', '2025-11-15', '2025-12-15'], 1000), plan, '2026-03-20')).toEqual([]);
    expect(detectRecurring(series(['2025-10-15', '2025-11-15', '2025-12-15'], 1000), plan, '2026-01-20')).toHaveLength(1);
  });

  it('platform payments form one series per amount, titled and flagged for a name', () => {
    const rows = [
      ...series(['2026-01-05', '2026-02-05', '2026-03-05'], 999, 'PayPal Europe S.a.r.l.'),
      ...series(['2026-01-07', '2026-02-07', '2026-03-07'], 1799, 'PAYPAL *Europe'),
    ];
    const found = detectRecurring(rows, plan);
    expect(found.map((s) => [s.id, s.title, s.needsName, s.asSubscription, s.platform])).toEqual([
      ['p:paypal:1799:out', 'PayPal-Zahlung', true, true, 'paypal'],
      ['p:paypal:999:out', 'PayPal-Zahlung', true, true, 'paypal'],
    ]);
  });

  it('merchants give title, key and subscription; names are title-cased; income is kept', () => {
    const rows = [
      ...series(['2026-01-03', '2026-02-03', '2026-03-03'], 1799, 'NETFLIX INTERNATIONAL B.V.'),
      ...series(['2026-01-28', '2026-02-27', '2026-03-30'], 250_000, 'ACME   gmbh 123', { amountCents: 0 }).map((r) => ({ ...r, amountCents: 250_000 })),
      row('2026-03-10', 0, 'Null'),
      row('2026-03-11', -100, ''),
    ];
    const found = detectRecurring(rows, plan);
    expect(found.map((s) => [s.title, s.direction, s.merchantKey, s.asSubscription])).toEqual([
      ['Acme Gmbh 123', 'income', null, false],
      ['Netflix', 'expense', 'netflix', true],
    ]);
  });

  it('rows repeated inside the file are not counted; garbled rows are skipped', () => {
    const rows = series(['2026-01-15', '2026-02-15', '2026-03-15'], 1000);
    const withRepeat = [...rows, { ...rows[2], id: 'again', duplicateOf: rows[2].line }];
    expect(detectRecurring(withRepeat, plan)[0].count).toBe(3);
    const garbled = [row('not a date', -5, 'X'), row('2026-02-30', -5, 'X'), row('2026-01-01', Number.NaN, 'X')];
    expect(detectRecurring(garbled, plan)).toEqual([]);
    expect(detectRecurring([], plan)).toEqual([]);
  });

  it('finds what the plan already holds', () => {
    const withRecords = makePlan({
      account: account({ balanceAsOfDate: '2026-04-01' }),
      events: [event({ id: 'gym', title: 'Fitnessstudio', amountCents: 4000, recurrenceType: 'monthly' })],
    });
    expect(detectRecurring(series(['2026-01-15', '2026-02-15', '2026-03-15'], 2999), withRecords)[0].existing).toBe('Fitnessstudio');
    expect(detectRecurring(series(['2026-01-15', '2026-02-15', '2026-03-15'], 2999, 'Verein'), withRecords)[0].existing).toBeNull();
  });
});

describe('stepping', () => {
  const monthly = { lastDate: '2026-01-31', recurrence: 'monthly' as const, dayOfMonth: 31 };
  it('steps keep the day of month capped at the month end', () => {
    expect(stepSeriesDate('2026-01-31', 'monthly', 1, 31)).toBe('2026-02-28');
    expect(stepSeriesDate('2026-02-28', 'monthly', 1, 31)).toBe('2026-03-31');
    expect(stepSeriesDate('2026-01-15', 'quarterly', 2, null)).toBe('2026-07-15');
    expect(stepSeriesDate('2024-02-29', 'yearly', 1, 29)).toBe('2025-02-28');
    expect(stepSeriesDate('2026-01-01', 'biweekly', 3, null)).toBe('2026-02-12');
    expect(nextExpectedDate(monthly, '2026-04-01')).toBe('2026-04-30');
    expect(nextExpectedDate(monthly, '2026-02-28')).toBe('2026-02-28');
  });
  it('alignment finds a month that holds the day', () => {
    expect(alignToDayOfMonth(monthly, '2026-04-30')).toBe('2026-03-31');
    expect(alignToDayOfMonth({ recurrence: 'yearly', dayOfMonth: 31 }, '2027-02-28')).toBe('2024-02-29');
    expect(alignToDayOfMonth({ recurrence: 'weekly', dayOfMonth: null }, '2026-04-30')).toBe('2026-04-30');
    expect(alignToDayOfMonth({ recurrence: 'monthly', dayOfMonth: 15 }, '2026-04-15')).toBe('2026-04-15');
  });
  it('rhythm labels follow the language', () => {
    expect(rhythmLabels.biweekly).toBe('alle zwei Wochen');
    setLanguage('en');
    expect(rhythmLabels.biweekly).toBe('every two weeks');
  });
});

describe('recurringToPlanRecords', () => {
  const rules: CategoryRule[] = [
    { id: 'r', name: 'Gym', matchMode: 'contains', pattern: 'fitness', direction: 'expense', setCategory: 'Sport', renameTitle: 'Fitnessstudio', enabled: true },
  ];
  it('makes payments (biweekly as custom) and subscriptions with anchors', () => {
    const found = detectRecurring(
      [
        ...series(['2026-01-31', '2026-02-28', '2026-03-31'], 1799, 'Netflix'),
        ...series(['2026-02-02', '2026-02-16', '2026-03-02', '2026-03-16'], 2999),
      ],
      plan,
    );
    const { events, subscriptions } = recurringToPlanRecords(found, '2026-04-01', '2026-04-01T10:00:00.000Z', {
      accountId: 'primary',
      source: 'Kontoauszug',
      subscriptionAccountId: null,
      rules,
    });
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({
      title: 'Fitnessstudio',
      category: 'Sport',
      recurrenceType: 'custom',
      customRecurrenceConfiguration: { unit: 'weeks', interval: 2 },
      nextOccurrenceDate: '2026-04-13',
      startDate: '2026-04-13',
      description: 'Aus Kontoauszug erkannt: 4 Buchungen, alle zwei Wochen, zuletzt am 16.03.2026.',
      confidence: 'confirmed',
    });
    expect(subscriptions).toHaveLength(1);
    expect(subscriptions[0]).toMatchObject({
      serviceName: 'Netflix',
      merchantKey: 'netflix',
      billingFrequency: 'monthly',
      nextBillingDate: '2026-04-30',
      billingAnchorDate: '2026-03-31',
      accountId: null,
    });
  });
});

describe('previewImportRows', () => {
  const stored = makePlan({
    account: account({ balanceAsOfDate: '2026-04-01' }),
    events: [event({ id: 'm', title: 'Bäcker', startDate: '2026-03-05', amountCents: 450 })],
    transactions: [
      tx({ id: 'ref:R1|2026-03-01|-1000', date: '2026-03-01', amountCents: -1000, counterparty: 'REWE Markt GmbH', bankReference: 'R1' }),
      tx({ id: 'tr:abc', date: '2026-03-02', amountCents: -2000, counterparty: 'Lidl', bankReference: 'R2' }),
      tx({ id: 'other', date: '2026-03-03', amountCents: -3000, counterparty: 'Aral' }),
      tx({ id: 'x', date: '2026-03-04', amountCents: -5000, accountId: 'savings' }),
      tx({ id: 'ib', date: '2026-03-06', amountCents: -700, counterparty: 'Stadtwerke', counterpartyIban: 'DE02120300000000202051' }),
    ],
  });
  it('gives every status with its note', () => {
    const rows = [
      row('2026-03-01', -1000, 'Rewe Markt', { id: 'ref:R1|2026-03-01|-1000', reference: 'R1' }),
      row('2026-03-02', -2000, 'LIDL', { id: 'ref:R2|2026-03-02|-2000', reference: 'R2' }),
      row('2026-03-02', -2000, 'LIDL', { id: 'ref:R2|2026-03-02|-2000|2', reference: 'R2' }),
      row('2026-03-03', -3000, 'Shell'),
      row('2026-03-05', -450, 'Backstube'),
      row('2026-03-07', -10, 'Kiosk', { id: 'k1' }),
      row('2026-03-07', -10, 'Kiosk', { id: 'k2', duplicateOf: 6 }),
      row('2026-03-04', -5000, 'Fremd'),
      row('2026-03-06', -700, 'Stadtwerke', { id: 'ib', counterpartyIban: 'DE89370400440532013000' }),
    ];
    expect(previewImportRows(rows, stored).map((p) => [p.status, p.note, p.include])).toEqual([
      ['imported', 'Bereits importiert', false],
      ['imported', 'Bereits importiert', false],
      ['duplicate-id', 'Bankreferenz kommt in der Datei mehrfach vor', false],
      ['possible', 'Ähnliche Buchung schon importiert: „Aral“', false],
      ['possible', 'Manuell erfasst: „Bäcker“ – gleicher Tag und Betrag', false],
      ['new', null, true],
      ['repeat', 'Gleiche Buchung mehrfach in der Datei – bitte prüfen', true],
      ['new', null, true],
      ['possible', 'Ähnliche Buchung schon importiert: „Stadtwerke“', false],
    ]);
  });

  it('existing bookings become rows with negative lines', () => {
    const rows = existingRowsOfMainAccount(stored);
    expect(rows.map((r) => [r.line, r.id, r.reference])).toEqual([
      [-1, 'ref:R1|2026-03-01|-1000', 'R1'],
      [-2, 'tr:abc', 'R2'],
      [-3, 'other', null],
      [-4, 'ib', null],
    ]);
  });

  it.each([
    ['REWE Markt GmbH', 'rewe markt', true],
    ['Müller', 'Mueller', true],
    ['Acme AG', 'ACME', true],
    ['', '', true],
    ['', 'x', false],
    ['GmbH', 'AG', false],
    ['Lidl', 'Aldi', false],
  ])('sameCounterpartyName(%j, %j) = %s', (a, b, same) => {
    expect(sameCounterpartyName(a, b)).toBe(same);
  });
});

describe('applyStatementImport', () => {
  const rows = [...series(['2026-01-15', '2026-02-15', '2026-03-15'], 2999), row('2026-03-20', -450, 'Bäcker'), row('2026-03-21', 100_000, 'Arbeitgeber')];
  const base = makePlan({ account: account({ balanceAsOfDate: '2026-01-01', openingBalanceCents: 50_000 }) });

  it('adds the bookings, the series and the closing balance once', () => {
    const found = detectRecurring(rows, base);
    const first = applyStatementImport(base, found, { date: '2026-03-31', balanceCents: 123_456 }, '2026-04-01T08:00:00.000Z', { txs: rows, sourceName: 'auszug.csv' }, { rules: [] });
    expect(planSchema.safeParse(first).success).toBe(true);
    expect(first.transactions).toHaveLength(5);
    expect(first.transactions[0]).toMatchObject({ currency: 'EUR', accountId: null, sourceName: 'auszug.csv', counterpartyIban: '', importedAt: '2026-04-01T08:00:00.000Z' });
    expect(first.events).toHaveLength(1);
    expect(first.events[0]).toMatchObject({ nextOccurrenceDate: '2026-04-15', startDate: '2026-04-15' });
    expect(first.account).toMatchObject({ openingBalanceCents: 123_456, balanceAsOfDate: '2026-04-01' });
    expect(first.isDemo).toBe(false);

    const again = applyStatementImport(first, detectRecurring(rows, first), { date: '2026-03-31', balanceCents: 123_456 }, '2026-04-02T08:00:00.000Z', { txs: rows, sourceName: 'auszug.csv' }, { rules: [] });
    expect(again.transactions).toEqual(first.transactions);
    expect(again.events).toEqual(first.events);
    expect(again.subscriptions).toEqual(first.subscriptions);
    // even when the same series are passed again
    const forced = applyStatementImport(first, found, { date: '2026-03-31', balanceCents: 123_456 }, '2026-04-02T08:00:00.000Z', { txs: rows, sourceName: 'auszug.csv' }, { rules: [] });
    expect(forced.events).toEqual(first.events);
    expect(forced.transactions).toEqual(first.transactions);
  });

  it('duplicate ids inside the import are skipped and stored ids are never reused', () => {
    const clash = makePlan({ transactions: [tx({ id: 'same', date: '2026-03-01', amountCents: -1, counterparty: 'Anders', accountId: 'primary' })] });
    const txs = [row('2026-03-02', -5, 'Neu', { id: 'same' }), row('2026-03-02', -5, 'Neu', { id: 'same' })];
    const next = applyStatementImport(clash, [], null, '2026-04-01T08:00:00.000Z', { txs, sourceName: 'x'.repeat(300) });
    expect(next.transactions.map((t) => t.id)).toEqual(['same', 'same#2']);
    expect(next.transactions[1].sourceName).toHaveLength(200);
    expect(next.account).toEqual(clash.account);
    // A row stored under a suffixed id is found again: the same file a second time adds nothing.
    expect(previewImportRows(txs.slice(0, 1), next).map((p) => p.status)).toEqual(['imported']);
    expect(applyStatementImport(next, [], null, '2026-04-02T08:00:00.000Z', { txs, sourceName: 'x' }).transactions).toEqual(next.transactions);
    // The suffix also stays unique against bookings of other accounts.
    const elsewhere = makePlan({
      accounts: [account({ id: 'spar', name: 'Sparkonto' })],
      transactions: [tx({ id: 'same', accountId: 'spar' })],
    });
    const once = applyStatementImport(elsewhere, [], null, '2026-04-01T08:00:00.000Z', { txs, sourceName: '' });
    expect(once.transactions.map((t) => t.id)).toEqual(['same', 'same#2']);
    expect(applyStatementImport(once, [], null, '2026-04-02T08:00:00.000Z', { txs, sourceName: '' }).transactions).toHaveLength(2);
  });

  it('drops the corrections of the primary account when a closing balance is set', () => {
    const corrected = makePlan({
      events: [event({ id: 'e', balanceCorrections: [{ accountId: 'primary', deltaCents: -5, asOfDate: '2026-01-10' }, { accountId: 'cash', deltaCents: 5 }] })],
    });
    const next = applyStatementImport(corrected, [], { date: '2026-03-31', balanceCents: 1 }, '2026-04-01T08:00:00.000Z', { txs: [], sourceName: '' });
    expect(next.events[0].balanceCorrections).toEqual([{ accountId: 'cash', deltaCents: 5 }]);
  });

  it.each([
    ['not euro', makePlan({ account: account({ currency: 'USD' }) }), [], 'Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.'],
    [
      'other IBAN',
      makePlan({ account: account({ statementKeys: [`s:${hash64('iban:DE02120300000000202051')}`] }) }),
      [row('2026-03-01', -5, 'X', { ownIban: 'DE89370400440532013000' })],
      'Mindestens eine Buchung gehört zu einem anderen Konto (andere IBAN) als dem Hauptkonto.',
    ],
  ])('refuses: %s', (_label, target, txs, message) => {
    expect(() => applyStatementImport(target, [], null, '2026-04-01T08:00:00.000Z', { txs, sourceName: '' })).toThrow(message);
  });

  it('rows of the registered IBAN are accepted; messages follow the language', () => {
    const keyed = makePlan({ account: account({ statementKeys: [`s:${hash64('iban:DE02120300000000202051')}`] }) });
    const ok = applyStatementImport(keyed, [], null, '2026-04-01T08:00:00.000Z', { txs: [row('2026-03-01', -5, 'X', { ownIban: 'DE02120300000000202051' })], sourceName: '' });
    expect(ok.transactions).toHaveLength(1);
    setLanguage('en');
    expect(() => applyStatementImport(makePlan({ account: account({ currency: 'CHF' }) }), [], null)).toThrow('Only euro accounts can be imported from a euro statement.');
  });
});
