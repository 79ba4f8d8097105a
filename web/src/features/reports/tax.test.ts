import { describe, expect, it } from 'vitest';
import type { CategoryRule } from '@/features/categories';
import { fixturePlan } from '@/lib/fixtures/plan';
import type { BankTransaction, Plan } from '@/lib/plan';
import { csvTable } from './csv';
import { collectTaxRows, taxGroupOf, taxTable } from './tax';

describe('taxGroupOf by text', () => {
  it.each([
    ['Zahnarztpraxis Dr. Weiß', 'Rechnung 12', 'health'],
    ['Marienapotheke', 'Einkauf', 'health'],
    ['Stadtwerke', 'Wartungsvertrag Heizung', 'household'],
    ['Stadtwerke', 'Wartungsvertrag', null],
    ['Stadtwerke', 'Wartung Therme', 'household'],
    ['Elektro Müller', 'Einbau', 'household'],
    ['Elektroinstallation Kurz GmbH', '', 'household'],
    ['Elektrogeräte Markt', 'Kühlschrank', null],
    ['Gebäudereinigung   Blitz', '', 'household'],
    ['BUND e.V.', 'Beitrag', 'donations'],
    ['Bund ev', '', 'donations'],
    ['SOS-Kinderdorf', '', 'donations'],
    ['Brot für die Welt', '', 'donations'],
    ['Partei', '', 'donations'],
    ['Parteibüro', '', null],
    ['Haftpflichtversicherung AG', '', 'insurance'],
    ['R+V', 'Beitrag', 'insurance'],
    ['Ver.di', 'Mitglied', 'work'],
    ['IG  Metall', '', 'work'],
    ['Bewerbungsfotos Studio', '', 'work'],
    ['GEW', 'Beitrag', 'work'],
    ['Gewürzhaus', '', null],
    ['Stadt', 'Kita Sonnenschein', 'childcare'],
    ['Kitas', '', null],
    ['Supermarkt', 'Einkauf 12', null],
  ])('%s / %s → %s', (counterparty, purpose, group) => {
    expect(taxGroupOf(counterparty, purpose, [])).toBe(group);
  });
});

const rule = (fields: Partial<CategoryRule>): CategoryRule => ({
  id: 'r1', name: 'Regel', matchMode: 'contains', pattern: 'x', direction: 'any', setCategory: 'Sonstiges', enabled: true, ...fields,
});

describe('taxGroupOf by rule category', () => {
  it('takes the category of the first matching rule before the text', () => {
    const rules = [rule({ pattern: 'caritas', setCategory: 'Private   Versicherung' })];
    expect(taxGroupOf('Caritas', 'Spende', rules)).toBe('insurance');
  });

  it('falls back to the text when the category names no group, and matches the purpose without a counterparty', () => {
    expect(taxGroupOf('Caritas', '', [rule({ pattern: 'caritas', setCategory: 'Sonstiges' })])).toBe('donations');
    expect(taxGroupOf('', 'Kurs beim Lehrgang', [rule({ pattern: 'kurs', setCategory: 'Weiterbildung' })])).toBe('work');
    expect(taxGroupOf('Kurs', '', [rule({ pattern: 'kurs', setCategory: 'Arzt', direction: 'income' })])).toBeNull();
  });
});

function booking(id: string, fields: Partial<BankTransaction>): BankTransaction {
  return {
    id, date: '2024-05-02', amountCents: -5_000, currency: 'EUR', counterparty: 'Caritas', purpose: 'Spende', bankReference: null,
    importedAt: '2025-01-01T00:00:00.000Z', sourceName: 'test.csv', accountId: null, ...fields,
  };
}

function withBookings(transactions: BankTransaction[]): Plan {
  return { ...fixturePlan(), transactions };
}

describe('collectTaxRows', () => {
  it('exports only booked payments of the main account in its currency and the year', () => {
    const plan = withBookings([
      booking('ok', {}),
      booking('main-id', { accountId: 'primary', date: '2024-12-31' }),
      booking('other-account', { accountId: 'acc-savings' }),
      booking('usd', { currency: 'USD' }),
      booking('pending', { status: 'pending' }),
      booking('transfer', { transfer: true }),
      booking('internal', { kind: 'internal' }),
      booking('refund', { kind: 'refund' }),
      booking('income', { amountCents: 5_000 }),
      booking('last-year', { date: '2023-12-31' }),
      booking('next-year', { date: '2025-01-01' }),
      booking('fee', { kind: 'fee', date: '2024-01-01' }),
    ]);
    expect(collectTaxRows(plan, 2024, []).map((row) => row.transactionId)).toEqual(['fee', 'ok', 'main-id']);
  });

  it('sorts by group order, then date, with the paid amount positive', () => {
    const plan = withBookings([
      booking('kita', { counterparty: 'Kita Spatz', purpose: '', date: '2024-01-10' }),
      booking('arzt-late', { counterparty: 'Praxis Dr. A', purpose: '', date: '2024-09-01' }),
      booking('spende', { date: '2024-11-11', amountCents: -2_500 }),
      booking('arzt-early', { counterparty: 'Klinik Nord', purpose: '', date: '2024-02-01' }),
    ]);
    const rows = collectTaxRows(plan, 2024, []);
    expect(rows.map((row) => [row.transactionId, row.group])).toEqual([
      ['spende', 'donations'], ['arzt-early', 'health'], ['arzt-late', 'health'], ['kita', 'childcare'],
    ]);
    expect(rows[0]).toEqual({ transactionId: 'spende', group: 'donations', date: '2024-11-11', counterparty: 'Caritas', purpose: 'Spende', cents: 2_500 });
  });

  it('gives nothing for the previous year when every booking is in the current one', () => {
    expect(collectTaxRows(withBookings([booking('now', { date: '2025-03-01' })]), 2024, [])).toEqual([]);
  });
});

describe('taxTable', () => {
  it('writes German columns and a CSV whose purpose with ";" is quoted', () => {
    const plan = withBookings([booking('a', { purpose: 'Spende; Danke', amountCents: -1_234 })]);
    const table = taxTable(2024, collectTaxRows(plan, 2024, []));
    expect(table.title).toBe('Steuer 2024');
    expect(table.columns).toEqual(['Bereich', 'Datum', 'Empfänger', 'Verwendungszweck', 'Betrag (€)']);
    expect(table.widths).toEqual([34, 12, 30, 44, 14]);
    expect(csvTable(table)).toBe(
      '\uFEFFBereich;Datum;Empfänger;Verwendungszweck;Betrag (€)\r\nSpenden und Mitgliedsbeiträge;02.05.2024;Caritas;"Spende; Danke";12,34\r\n',
    );
  });
});
