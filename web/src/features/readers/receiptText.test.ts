import { describe, expect, it } from 'vitest';
import { parseReceiptText, parseSubscriptionText } from './receiptText';

const lines = (...rows: string[]) => rows.join('\n');

describe('parseReceiptText', () => {
  it('reads a whole till receipt', () => {
    const receipt = parseReceiptText(lines(
      'Kassenbon',
      'EDEKA Markt Hansen',
      'Hauptstr. 5, 24103 Kiel',
      'Datum: 05.03.26 Uhrzeit 10:12',
      'Milch 1,19',
      'Brot 2,49',
      'Zwischensumme 10,00',
      'SUMME EUR 12,40',
      'MwSt 19% 1,98',
      'Gegeben 20,00',
      'Rückgeld 7,60',
    ));
    expect(receipt).toMatchObject({
      merchant: 'EDEKA Markt Hansen', date: '2026-03-05', totalCents: 1240, vatCents: 198, methodHint: 'cash', lines: 11,
    });
  });

  it.each([
    ['largest remaining total line wins', ['Summe 9,99', 'Zu zahlen 12,40 €', 'Zwischensumme 99,00', 'Gegeben 50,00'], 1240],
    ['points and thousands', ['Gesamtbetrag 1.234,56 EUR'], 123456],
    ['a decimal point reads like a comma', ['TOTAL 12.40'], 1240],
    ['netto lines are no total', ['Netto-Summe 10,42'], null],
    ['negative amounts are not a total', ['Summe -12,40'], null],
    ['an amount must close the line', ['Summe 12,40 A'], null],
  ])('total: %s', (_, rows, total) => {
    expect(parseReceiptText(lines(...rows)).totalCents).toBe(total);
  });

  it.each([
    ['adds the tax lines', ['MwSt 19% 1,98', 'USt 7% 0,35'], 233],
    ['a tax amount line named "Betrag" still counts', ['MwSt-Betrag 1,98'], 198],
    // The gross total names the tax too; it is not part of the tax.
    ['skips total lines that name the tax', ['Summe inkl. MwSt 12,40', 'MwSt 19% 1,98'], 198],
    ['skips other gross totals', ['Gesamt inkl. 19% USt 12,40', 'Zu zahlen incl. Mehrwertsteuer 12,40'], null],
    ['tax words are whole words', ['August 3,00', 'Kunstdruck 4,00'], null],
  ])('VAT: %s', (_, rows, vat) => {
    expect(parseReceiptText(lines(...rows)).vatCents).toBe(vat);
  });

  it.each([
    ['card only', 'Bezahlt mit Girocard', 'card'],
    ['card and cash words', 'VISA\nBar 5,00', null],
    ['change alone means cash', 'Rückgeld 2,60', 'cash'],
    ['cash as a word', 'bar bezahlt', 'cash'],
    ['cash compound', 'Barzahlung', 'cash'],
    ['"Barcode" is not cash', 'Barcode 4006381333931', null],
    ['a name starting with Bar is not cash', 'Bartels Getränke', null],
    ['"Barcode" beside a card word still gives the card', 'Barcode 4006381333931\nKartenzahlung', 'card'],
  ])('payment hint: %s', (_, text, hint) => {
    expect(parseReceiptText(text).methodHint).toBe(hint);
  });

  it.each([
    ['the first date line decides, even when it is no real day', ['Beleg 31.02.2026', '01.03.2026'], null],
    ['a two-digit year', ['05.03.26'], '2026-03-05'],
    ['a four-digit year', ['Datum 5.3.2026 10:00'], '2026-03-05'],
  ])('date: %s', (_, rows, date) => {
    expect(parseReceiptText(lines(...rows)).date).toBe(date);
  });

  it('takes the merchant from the first line that is not a receipt heading, cut to 80 characters', () => {
    expect(parseReceiptText(lines('Rechnung Nr. 4711', 'Bon 12', '12 34', 'Kasse 3', 'Bonbonladen Süß')).merchant).toBe('Bonbonladen Süß');
    expect(parseReceiptText('X'.repeat(100)).merchant).toHaveLength(80);
    expect(parseReceiptText('12 34\n--').merchant).toBeNull();
  });

  it('reads only the first 400 lines', () => {
    const text = [...Array.from({ length: 399 }, (_, i) => `Artikel ${i} 1,00`), 'Summe 5,00', 'Summe 900,00', ...Array(600).fill('x')].join('\n');
    const receipt = parseReceiptText(text);
    expect(receipt.lines).toBe(400);
    expect(receipt.totalCents).toBe(500);
  });

  it('gives empty values for empty text', () => {
    expect(parseReceiptText('')).toEqual({
      merchant: null, date: null, totalCents: null, vatCents: null, methodHint: null, category: null, lines: 0,
    });
  });
});

describe('parseSubscriptionText', () => {
  it.each([
    ['9,99 € / Monat', 999, 'monthly'],
    ['59,90 € jährlich', 5990, 'yearly'],
    ['4,99 EUR pro Woche', 499, 'weekly'],
    ['29,97 € vierteljährlich', 2997, 'quarterly'],
    ['Preis: 12.99 € im Monat', 1299, 'monthly'],
    ['1.199,00 € / Jahr', 119900, 'yearly'],
    // The rhythm nearest to the amount wins; "vierteljährlich" is not read as yearly.
    ['7,99 € / Quartal, kündbar jährlich', 799, 'quarterly'],
  ])('price and rhythm of %s', (line, cents, rhythm) => {
    expect(parseSubscriptionText(line)).toMatchObject({ amountCents: cents, billingFrequency: rhythm });
  });

  it('skips lines with a half or a multiple of a unit and takes the next price', () => {
    expect(parseSubscriptionText('29,99 € alle 3 Monate')).toMatchObject({ amountCents: null, billingFrequency: null });
    expect(parseSubscriptionText(lines('29,99 € / 3 Monate', '49,99 € pro halbes Jahr', '9,99 € / 1 Monat'))).toMatchObject({
      amountCents: 999, billingFrequency: 'monthly',
    });
  });

  it.each([
    ['Nächste Abbuchung am 01.04.2026', '2026-04-01'],
    ['Naechste Zahlung: 15.5.2026', '2026-05-15'],
    ['Ihr Abo verlängert sich am 30.06.2026', '2026-06-30'],
    ['Der Betrag wird am 02.07.2026 abgebucht', '2026-07-02'],
    ['Nächste Abbuchung am 01.04.26', null],
    ['Nächste Abbuchung am 31.04.2026', null],
    ['Vertrag vom 01.04.2026', null],
  ])('next billing date of %s', (line, date) => {
    expect(parseSubscriptionText(line).nextBillingDate).toBe(date);
  });

  it('takes the service name from the first plain line', () => {
    const text = lines('Abo & Zahlung', 'Mein Konto', 'Zahlungsmethode: Visa', '9,99 € / Monat', 'Streamio Premium', 'Einstellungen');
    expect(parseSubscriptionText(text).serviceName).toBe('Streamio Premium');
  });

  it('reads only the first 400 lines', () => {
    const text = [...Array(400).fill('--'), '9,99 € / Monat'].join('\n');
    expect(parseSubscriptionText(text).amountCents).toBeNull();
  });
});
