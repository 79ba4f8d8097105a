import { describe, expect, it } from 'vitest';
import { hash64 } from '@/lib/hash';
import { setLanguage } from '@/lib/i18n';
import { exportHeader as header, exportLine as line, fixture, type BrokerCells } from './fixtures.test-util';
import { brokerColumns, isBrokerExport, parseBrokerExport, readFixedCell } from './parse';
import { detectSavingsPlans, formatShares } from './savings';

function parse(...lines: string[]): NonNullable<ReturnType<typeof parseBrokerExport>> {
  const result = parseBrokerExport([header, ...lines].join('\n'));
  if (!result) throw new Error('not recognised');
  return result;
}

const trade = (fields: BrokerCells) =>
  line({ date: '2026-01-10', category: 'TRADING', currency: 'EUR', name: 'Beispiel AG', symbol: 'DE0005190003', ...fields });

describe('recognising the export', () => {
  it.each([
    ['the 23 names', header, true],
    ['names in capitals with blanks', brokerColumns.map((c) => ` ${c.toUpperCase()} `).join(','), true],
    ['semicolons between the names', brokerColumns.join(';'), true],
    ['22 columns', brokerColumns.slice(0, 22).join(','), false],
    ['24 columns', [...brokerColumns, 'extra'].join(','), false],
    ['one column under another name', header.replace('transaction_id', 'transaktions_id'), false],
    ['a bank statement', 'Buchungstag;Wertstellung;Umsatzart;Buchungstext;Betrag;Währung', false],
    ['an unclosed quote', header + '\n"2026-01-01,2026-01-01', false],
    ['an empty text', '', false],
    ['blank lines and a byte-order mark before the names', '\ufeff\r\n  \r\n' + header, true],
  ])('%s', (_label, text, expected) => {
    expect(isBrokerExport(text)).toBe(expected);
    expect(parseBrokerExport(text) !== null).toBe(expected);
  });
});

describe('number cells', () => {
  it.each([
    ['12.34', 2, 1234],
    ['12.340', 2, 1234],
    ['12.345', 2, null],
    ['1,50', 2, null],
    ['-0.00', 2, 0],
    ['+5', 2, 500],
    ['-7.5', 2, -750],
    ['1.000000', 6, 1_000_000],
    ['0.0000001', 6, null],
    ['.5', 2, null],
    ['1 000.00', 2, null],
    ['90071992547409.92', 2, null],
    ['', 2, null],
  ])('%s with %i decimals', (text, decimals, expected) => {
    expect(readFixedCell(text, decimals)).toBe(expected);
  });
});

describe('reading an export', () => {
  const parsed = parseBrokerExport(fixture('export-spring.csv'))!;

  it('books cash, dividends with their fee and tax, and depot transfers', () => {
    expect(parsed.errors).toEqual([]);
    expect(parsed.cashTxs.map((t) => [t.line, t.amountCents, t.counterparty, t.purpose])).toEqual([
      [2, 100000, 'Erika Muster', 'Einzahlung · Sparen'],
      [6, -450, 'Bäckerei Korn', 'Bäckerei'],
      [7, -450, 'Bäckerei Korn', 'Bäckerei'],
      [11, 320, 'Zinsen', 'Zinsen'],
    ]);
    expect(parsed.cashTxs[0].counterpartyIban).toBe('DE02120300000000202051');
    expect(parsed.dividendTxs).toHaveLength(1);
    expect(parsed.dividendTxs[0]).toMatchObject({ id: 'tr:t-div-1', amountCents: 1000, counterparty: 'Beispiel AG', purpose: 'Dividende Q1 · DE0005190003' });
    expect(parsed.feeAndTaxTxs.filter((t) => t.line === 10).map((t) => [t.id, t.amountCents, t.purpose])).toEqual([
      ['tr:t-div-1:fee', -100, 'Gebühr: Beispiel AG'],
      ['tr:t-div-1:tax', -250, 'Steuer: Beispiel AG'],
    ]);
    expect(parsed.depotTransfers.map((t) => [t.kind, t.direction, t.amountCents, t.sharesMicros])).toEqual([
      ['savings-plan', 'to-depot', 15000, 1_500_000],
      ['savings-plan', 'to-depot', 15000, 1_400_000],
      ['buy', 'to-depot', 10000, 3_000_000],
      ['savings-plan', 'to-depot', 15000, 1_300_000],
      ['sell', 'from-depot', 4000, 1_000_000],
    ]);
    expect(parsed.totals).toEqual({
      cashNetCents: 100000 - 900 + 320, dividendCents: 1000, feeCents: -300, taxNetCents: -250,
      depotInCents: 55000, depotOutCents: 4000,
      totalCashDeltaCents: 100000 - 900 + 320 + 1000 - 300 - 250 - 55000 + 4000,
    });
  });

  it('keeps cost basis exact and lowers it in proportion to a sale', () => {
    expect(parsed.positions).toEqual([
      {
        isin: 'DE0005190003', name: 'Beispiel AG', assetClass: 'STOCK', sharesMicros: 2_000_000, costBasisCents: 6667,
        feesCents: 200, currentValueCents: null, incompleteHistory: false, tradeCount: 2,
      },
      {
        isin: 'IE00B4L5Y983', name: 'MSCI World ETF', assetClass: 'ETF', sharesMicros: 4_200_000, costBasisCents: 45000,
        feesCents: 0, currentValueCents: null, incompleteHistory: false, tradeCount: 3,
      },
    ]);
  });

  it('names lines without a transaction id by their contents and the count of equal lines, not by their position', () => {
    const [, first, second] = parsed.cashTxs;
    const key = 'CASH|CARD_TRANSACTION|Bäckerei Korn';
    expect(first.id).toBe(`tr:fp:2026-02-20|-450|${hash64(key)}|1`);
    expect(second.id).toBe(`tr:fp:2026-02-20|-450|${hash64(key)}|2`);
    // The same lines further down a longer file keep their ids.
    const shifted = parseBrokerExport(fixture('export-summer.csv'))!;
    expect(shifted.cashTxs.slice(0, 2).map((t) => t.id)).toEqual([first.id, second.id]);
    const sale = (p: typeof parsed) => p.depotTransfers.find((t) => t.kind === 'sell')!;
    expect(sale(shifted).id).toBe(sale(parsed).id);
    expect(sale(shifted).line).not.toBe(sale(parsed).line);
  });

  it('suggests a monthly savings plan from executions on the 2nd of three months', () => {
    expect(detectSavingsPlans(parsed)).toEqual([expect.objectContaining({
      isin: 'IE00B4L5Y983', amountCents: 15000, amountVaries: false, recurrenceType: 'monthly', custom: null,
      rhythmLabel: 'Monatlich', lastDate: '2026-03-02', nextDate: '2026-04-02', executions: 3,
    })]);
  });
});

describe('rejected lines', () => {
  it('lists each faulty line with its reason and reads the rest', () => {
    setLanguage('de');
    const parsed = parseBrokerExport(fixture('export-damaged.csv'))!;
    expect(parsed.errors.map((e) => [e.line, e.message])).toEqual([
      [3, 'Betrag konnte nicht centgenau gelesen werden.'],
      [4, 'Betrag konnte nicht centgenau gelesen werden.'],
      [5, 'Unerwartete Spaltenanzahl (22 statt 23).'],
      [6, 'Ungültiges oder fehlendes Datum.'],
      [7, 'Negative Gebühr (fee) ist mehrdeutig und wird nicht geraten.'],
      [8, 'Unbekannter Buchungstyp: "LOTTERY".'],
      [9, 'Kapitalmaßnahme (SPLIT) erfordert manuelle Depot-Prüfung.'],
      [11, 'Buchungstyp WITHDRAWAL erwartet negativen Betrag.'],
    ]);
    expect(parsed.errors[0]).toMatchObject({ category: 'CASH', type: 'DEPOSIT', rawDate: '2026-01-06', rawAmount: '12.345', currency: 'EUR' });
    expect(parsed.cashTxs.map((t) => [t.line, t.amountCents])).toEqual([[2, 5000], [12, 1234]]);
  });

  it('refuses other currencies line by line, in the language of the screen', () => {
    setLanguage('en');
    try {
      const parsed = parseBrokerExport(fixture('export-usd.csv'))!;
      expect(parsed.errors.map((e) => [e.line, e.message])).toEqual([
        [2, 'Foreign currency (USD) is not converted to EUR automatically.'],
        [3, 'Foreign currency (USD) is not converted to EUR automatically.'],
        [4, 'Currency missing in this row.'],
      ]);
      expect(parsed.cashTxs.length + parsed.depotTransfers.length).toBe(0);
    } finally {
      setLanguage('de');
    }
  });

  it.each([
    ['a buy with a positive amount', trade({ type: 'BUY', shares: '1', amount: '10.00' }), 'Kauf/Sparplan erwartet negativen Betrag und positive Stückzahl.'],
    ['a sale with a negative amount', trade({ type: 'SELL', shares: '-1', amount: '-10.00' }), 'Verkauf erwartet einen positiven Erlös-Betrag.'],
    ['a trade without shares', trade({ type: 'BUY', amount: '-10.00' }), 'Stückzahl (shares) fehlt oder ist ungültig.'],
    ['a trade without symbol', trade({ type: 'BUY', symbol: '', shares: '1', amount: '-10.00' }), 'ISIN/Symbol fehlt bei Wertpapier-Vorgang.'],
    ['an unknown trade type', trade({ type: 'SWAP', shares: '1', amount: '-10.00' }), 'Unbekannter Wertpapier-Typ: "SWAP".'],
    ['an unreadable price', trade({ type: 'BUY', shares: '1', price: '1,5', amount: '-10.00' }), 'Kurs (price) konnte nicht gelesen werden.'],
    ['a negative dividend', trade({ type: 'DIVIDEND', amount: '-1.00' }), 'Dividende/Ausschüttung muss einen positiven Betrag haben.'],
    ['an unknown category', line({ date: '2026-01-10', category: 'LENDING', type: 'DEPOSIT', amount: '1.00', currency: 'EUR' }), 'Unbekannte Kategorie: "LENDING".'],
    ['a tax debit with a tax cell', line({ date: '2026-01-10', category: 'CASH', type: 'TAX', amount: '-1.00', tax: '1.00', currency: 'EUR' }), 'Steuerabbuchung nennt sowohl Betrag als auch Steuerspalte (mehrdeutig).'],
    ['a tax refund with a negative amount', line({ date: '2026-01-10', category: 'CASH', type: 'TAX_REFUND', amount: '-1.00', currency: 'EUR' }), 'Steuererstattung hat ein widersprüchliches Vorzeichen.'],
    ['a transfer without amount', line({ date: '2026-01-10', category: 'CASH', type: 'SEPA-TRANSFER', amount: '0', currency: 'EUR' }), 'Überweisung ohne Betrag.'],
    ['an empty amount', line({ date: '2026-01-10', category: 'CASH', type: 'DEPOSIT', currency: 'EUR' }), 'Betrag konnte nicht centgenau gelesen werden.'],
    ['a date in another form', line({ date: '10.01.2026', category: 'CASH', type: 'DEPOSIT', amount: '1.00', currency: 'EUR' }), 'Ungültiges oder fehlendes Datum.'],
  ])('%s', (_label, text, message) => {
    setLanguage('de');
    const parsed = parse(text);
    expect(parsed.errors.map((e) => e.message)).toEqual([message]);
    expect(parsed.cashTxs.length + parsed.dividendTxs.length + parsed.feeAndTaxTxs.length + parsed.depotTransfers.length).toBe(0);
  });
});

describe('lines of particular kinds', () => {
  it('takes the day from the datetime cell when the date cell is empty', () => {
    const parsed = parse(line({ datetime: '2026-05-04T10:11:12Z', category: 'CASH', type: 'deposit', amount: '5', currency: 'eur' }));
    expect(parsed.cashTxs[0]).toMatchObject({ date: '2026-05-04', amountCents: 500, purpose: 'DEPOSIT' });
  });

  it('books a tax refund from the tax cell, with its fee', () => {
    const parsed = parse(line({ date: '2026-01-10', category: 'CASH', type: 'Tax Refund', amount: '0', tax: '-3.10', fee: '0.50', currency: 'EUR', transaction_id: 'r1' }));
    expect(parsed.feeAndTaxTxs.map((t) => [t.id, t.amountCents, t.purpose])).toEqual([
      ['tr:r1', 310, 'Steuererstattung'],
      ['tr:r1:fee', -50, 'Gebühr'],
    ]);
    expect(parsed.totals).toMatchObject({ taxNetCents: 310, feeCents: -50 });
  });

  it('empties a position sold beyond what the file bought and marks it incomplete', () => {
    const parsed = parse(
      trade({ datetime: '2026-01-10T10:00:00Z', type: 'BUY', shares: '1', amount: '-10.00' }),
      trade({ datetime: '2026-01-11T10:00:00Z', date: '2026-01-11', type: 'SELL', shares: '-2', amount: '22.00' }),
    );
    expect(parsed.positions[0]).toMatchObject({ sharesMicros: 0, costBasisCents: null, incompleteHistory: true, tradeCount: 2 });
  });

  it('orders purchases before sales at the same time and keeps a corporate action as incomplete history', () => {
    const parsed = parse(
      trade({ datetime: '2026-01-10T10:00:00Z', type: 'SELL', shares: '-1', amount: '12.00' }),
      trade({ datetime: '2026-01-10T10:00:00Z', type: 'BUY', shares: '1', amount: '-10.00' }),
      line({ date: '2026-01-12', category: 'CORPORATE_ACTION', type: '', symbol: 'DE0005190003', currency: 'EUR', amount: '0' }),
    );
    expect(parsed.errors.map((e) => e.message)).toEqual(['Kapitalmaßnahme (CORPORATE_ACTION) erfordert manuelle Depot-Prüfung.']);
    expect(parsed.positions[0]).toMatchObject({ sharesMicros: 0, costBasisCents: null, incompleteHistory: true });
  });

  it('suggests every two weeks and notes a varying amount', () => {
    const plan = (date: string, amount: string) =>
      line({ date, category: 'CASH', type: 'SAVINGS_PLAN', symbol: 'IE00B4L5Y983', name: 'ETF', shares: '1', amount, currency: 'EUR' });
    const parsed = parse(plan('2026-01-01', '-25.00'), plan('2026-01-15', '-25.00'), plan('2026-01-29', '-30.00'));
    expect(detectSavingsPlans(parsed)[0]).toMatchObject({
      recurrenceType: 'custom', custom: { unit: 'weeks', interval: 2 }, rhythmLabel: 'Alle 2 Wochen', amountCents: 3000,
      amountVaries: true, nextDate: '2026-02-12',
    });
  });
});

describe('share counts as text', () => {
  it.each([
    [1_500_000, '1,5'],
    [1_234_000_000, '1.234'],
    [-2_000_001, '−2,000001'],
    [0, '0'],
  ])('%i', (micros, text) => {
    expect(formatShares(micros)).toBe(text);
  });
});
