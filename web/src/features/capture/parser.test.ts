import { describe, expect, it } from 'vitest';
import { categoryFor } from '@/lib/categoryWords';
import { numberWordValue, parseSentence, readAmount, resolveDateWords } from './parser';

// 2026-01-10 is a Saturday, 2026-01-12 a Monday.
const today = '2026-01-10';

describe('readAmount', () => {
  it.each([
    ['2,30 €', 230, 'EUR', false],
    ['2,5 euro', 250, 'EUR', false],
    ['1.250 euro', 125000, 'EUR', false],
    ['20 euro und 50 cent', 2050, 'EUR', false],
    ['20 euro 50', 2050, 'EUR', false],
    ['12.50 euro', 1250, 'EUR', false],
    ['€ 12,50', 1250, 'EUR', false],
    ['€ 1.250,50', 125050, 'EUR', false],
    ['50 cent', 50, 'EUR', false],
    ['zwanzig euro', 2000, 'EUR', false],
    ['dreiundzwanzig euro fünfzig', 2350, 'EUR', false],
    ['zwei tausend euro', 200000, 'EUR', false],
    ['zwei hundert drei und zwanzig tausend vier hundert fünf und sechzig euro', 22346500, 'EUR', false],
    ['eine million zwei hundert tausend euro', 120000000, 'EUR', false],
    ['fünfzig cent', 50, 'EUR', false],
    ['zwanzig euro hundert', null, 'EUR', false],
    ['Kaffee 3,50 bar', 350, 'EUR', true],
    ['50 Dollar bezahlt', 5000, 'USD', true],
    ['10 Franken', 1000, 'CHF', true],
    ['Ich habe 20.', null, 'EUR', false],
    ['am 12.03. bezahlt', null, 'EUR', false],
    ['3 und 4 Äpfel', null, 'EUR', false],
    ['', null, 'EUR', false],
  ])('%s → %s', (text, cents, currency, without) => {
    expect(readAmount(text)).toEqual({ amountCents: cents, currency, withoutCurrency: without });
  });

  // The digits after the currency word are cents only when they stand alone.
  it.each([
    ['20 euro 1.3. bezahlt', 2000],
    ['20 euro 15.3.2026', 2000],
    ['20 euro 123 mal', 2000],
    ['20 euro 1,5 kg', 2000],
    ['20 euro 5 cent', 2005],
    ['20 euro 50, Kaffee', 2050],
    ['20 euro und 5, danke', 2005],
    ['20 euro 3,50 Trinkgeld', 2000],
  ])('cents boundary: %s → %s', (text, cents) => {
    expect(readAmount(text).amountCents).toBe(cents);
  });

  it('never reads a number that is not a safe integer', () => {
    expect(readAmount(`${'9'.repeat(40)} euro`).amountCents).toBeNull();
    expect(readAmount('1000000001 euro').amountCents).toBe(100000000100);
  });
});

describe('numberWordValue', () => {
  it.each([
    ['einundzwanzig', 21],
    ['zweihundertfünfzig', 250],
    ['tausendeins', 1001],
    ['zweitausend', 2000],
    ['einemillion', 1000000],
    ['zweimillionendreihundert', 2000300],
    ['zwölfhundert', null],
    ['', null],
    ['kaffee', null],
    ['null', 0],
  ])('%s → %s', (word, value) => {
    expect(numberWordValue(word)).toBe(value);
  });
});

describe('resolveDateWords', () => {
  it.each([
    ['vorgestern', false, '2026-01-08'],
    ['gestern', false, '2026-01-09'],
    ['heute', false, '2026-01-10'],
    ['morgen', true, '2026-01-11'],
    ['übermorgen', true, '2026-01-12'],
    ['am samstag', false, '2026-01-03'],
    ['am samstag', true, '2026-01-17'],
    ['freitag', true, '2026-01-16'],
    ['freitag', false, '2026-01-09'],
    ['am 20. dezember', false, '2025-12-20'],
    ['am 20. juni', false, '2026-06-20'],
    ['am 20.  dezember', false, '2025-12-20'],
    ['20 dezember', false, '2025-12-20'],
    ['am 5. januar', true, '2027-01-05'],
    ['3. märz 2024', false, '2024-03-03'],
    ['12.03.', false, '2026-03-12'],
    ['12.03.24', false, '2024-03-12'],
    ['29.02.2023', false, null],
    ['31.2.', false, null],
    ['am 1.1.2300', false, null],
    ['nichts', false, null],
  ])('%s (forward %s) → %s', (text, forward, date) => {
    expect(resolveDateWords(text, today, forward)).toBe(date);
  });
});

describe('parseSentence', () => {
  it('reads a cash coffee', () => {
    expect(parseSentence('2,30 Euro, Kaffee bar bezahlt.', today)).toMatchObject({
      kind: 'expense',
      amountCents: 230,
      currency: 'EUR',
      date: today,
      assumed: ['date-today'],
      method: 'cash',
      description: 'Kaffee',
      category: 'Gastronomie',
      status: 'done',
      missing: [],
    });
  });

  it('reads a loan to a friend', () => {
    expect(parseSentence('Ich habe Max 20 Euro bar geliehen', today)).toMatchObject({
      kind: 'lend',
      amountCents: 2000,
      counterparty: 'Max',
      description: 'Darlehen an Max',
      category: 'Darlehen',
      method: 'cash',
    });
  });

  it('reads a borrowed amount with its return day', () => {
    expect(parseSentence('Max hat mir 50 Euro geliehen, gibt es mir am Freitag zurück', today)).toMatchObject({
      kind: 'borrow',
      counterparty: 'Max',
      dueDate: '2026-01-16',
      date: today,
      assumed: ['date-today'],
      description: 'Darlehen von Max',
    });
  });

  // The return phrase is searched as text, so "bezahlt … zurück" names the due day too.
  it.each([
    ['Max hat mir 50 Euro geliehen, gibt es mir am Freitag zurück', 'borrow', '2026-01-16'],
    ['Ich habe Max 20 Euro geliehen, er bezahlt es am Freitag zurück', 'lend', '2026-01-16'],
    ['Ich habe Max 20 Euro geliehen, er zahlt bis 15.02. zurück', 'lend', '2026-02-15'],
    ['Ich habe Max 20 Euro bis Montag geliehen', 'lend', '2026-01-12'],
  ])('due date: %s', (text, kind, dueDate) => {
    expect(parseSentence(text, today)).toMatchObject({ kind, dueDate, date: today, assumed: ['date-today'] });
  });

  it.each([
    ['Max hat mir 10 Euro zurückgegeben', 'repay-in', 'Max', 'Rückzahlung von Max'],
    ['Ich habe Anna 15 Euro zurückgezahlt', 'repay-out', 'Anna', 'Rückzahlung an Anna'],
    ['Ich habe mir von Lisa 30 Euro geliehen', 'borrow', 'Lisa', 'Darlehen von Lisa'],
    ['Ich habe 30 Euro geliehen', 'lend', null, 'Darlehen an …'],
    ['100 Euro abgehoben', 'withdrawal', null, 'Bargeldabhebung'],
    ['50 Euro aufs Konto gebracht', 'deposit', null, 'Bareinzahlung'],
    ['30 Euro zum Geburtstag bekommen', 'gift', null, 'Geburtstag'],
    ['Geschenkt bekommen 20 Euro', 'gift', null, 'Geschenk'],
    ['Amazon hat 12 Euro erstattet', 'refund', null, 'Amazon erstattet'],
    ['2000 Euro Gehalt erhalten', 'income', null, 'Gehalt'],
  ])('%s → %s', (text, kind, counterparty, description) => {
    const parse = parseSentence(text, today);
    expect(parse.kind).toBe(kind);
    expect(parse.counterparty).toBe(counterparty);
    expect(parse.description).toBe(description);
    expect(parse.missing.includes('counterparty')).toBe(counterparty === null && kind !== null && /lend|borrow|repay/.test(kind));
  });

  it('marks a hypothetical sentence and finds no kind', () => {
    const parse = parseSentence('Wenn ich morgen 300 Euro ausgebe', today);
    expect(parse.status).toBe('hypothetical');
    expect(parse.date).toBe('2026-01-11');
    expect(parse.kind).toBeNull();
    expect(parse.missing).toContain('kind');
  });

  it('a hypothetical sentence without date has no date', () => {
    const parse = parseSentence('Angenommen ich zahle 300 Euro', today);
    expect(parse.date).toBeNull();
    expect(parse.missing).toContain('date');
    expect(parse.assumed).not.toContain('date-today');
  });

  it('a future rent payment is planned', () => {
    expect(parseSentence('Miete morgen 800 Euro bezahlt', today)).toMatchObject({
      status: 'planned',
      category: 'Wohnen',
      date: '2026-01-11',
      description: 'Miete',
    });
  });

  it.each([
    ['am 20. dezember 60 euro bezahlt', '2025-12-20', 6000],
    ['am 20. juni 60 euro bezahlt', '2026-06-20', 6000],
    ['60 euro am 1.3. bezahlt', '2026-03-01', 6000],
    ['60 euro 1.3. bezahlt', '2026-03-01', 6000],
  ])('%s → %s', (text, date, cents) => {
    const parse = parseSentence(text, today);
    expect(parse.date).toBe(date);
    expect(parse.amountCents).toBe(cents);
  });

  it('reads number words and the ticket rule before the concert rule', () => {
    expect(parseSentence('Konzerttickets für zweihundertfünfzig Euro gekauft', today)).toMatchObject({
      amountCents: 25000,
      category: 'Mobilität',
      description: 'Konzerttickets',
    });
  });

  it('a Monday said on a Monday is a week back', () => {
    expect(parseSentence('Montag 12 Euro Kino bezahlt', '2026-01-12').date).toBe('2026-01-05');
  });

  it('reads methods and account hints', () => {
    expect(parseSentence('30 Euro per Karte bezahlt', today).method).toBe('card');
    expect(parseSentence('Miete überwiesen 800 Euro', today).method).toBe('bank');
    expect(parseSentence('Banküberweisung 800 Euro', today).method).toBe('bank');
    expect(parseSentence('200 Euro vom Sparkonto abgehoben', today)).toMatchObject({ accountHint: 'sparkonto', method: 'cash' });
    expect(parseSentence('50 Euro auf das Tagesgeld-Konto eingezahlt', today).accountHint).toBe('tagesgeld-konto');
  });

  it('flags an amount without currency', () => {
    const parse = parseSentence('Kaffee 3,50 bar', today);
    expect(parse).toMatchObject({ amountCents: 350, kind: null, assumed: ['date-today', 'amount-without-currency'] });
  });

  it('cuts long sentences to 300 characters', () => {
    const parse = parseSentence(`5 Euro Kaffee bezahlt ${'x'.repeat(400)}`, today);
    expect(parse.text).toHaveLength(300);
    expect(parse.amountCents).toBe(500);
  });

  it.each([
    [''],
    ['   '],
    ['%%%%$$$ ))) ((( !!!'],
    ['„“”";:.,!?'],
    ['€€€ euro euro cent'],
    ['1.2.3.4.5.6.7.8.9'],
    ['\u0000\u0001\uFFFF'],
    ['🙂🙂🙂 geliehen von 🙂'],
    [`${'zwanzig '.repeat(60)}euro`],
    [`${'1'.repeat(300)} euro`],
  ])('garbled input never throws: %j', (text) => {
    const parse = parseSentence(text, today);
    expect(parse.text.length).toBeLessThanOrEqual(300);
    if (parse.amountCents !== null) expect(Number.isSafeInteger(parse.amountCents)).toBe(true);
  });

  it('an empty sentence lacks amount and kind and falls back to today', () => {
    expect(parseSentence('', today)).toMatchObject({
      kind: null,
      amountCents: null,
      date: today,
      missing: ['amount', 'kind'],
      assumed: ['date-today'],
      description: '',
      status: 'done',
    });
  });
});

describe('categoryFor', () => {
  it.each([
    ['Eis essen', null, 'Gastronomie'],
    ['Reise', null, null],
    ['Stadtbus', null, 'Mobilität'],
    ['Busfahrt', null, null],
    ['Gas', null, 'Wohnen'],
    ['Gehalt', 'income', 'Einkommen'],
    ['Kaffee', 'gift', 'Geschenke'],
    ['Kaffee', 'refund', 'Erstattungen'],
    ['x', 'withdrawal', 'Umbuchung'],
    ['x', 'repay-in', 'Darlehen'],
    ['Apotheke', 'expense', 'Gesundheit'],
  ] as const)('%s (%s) → %s', (text, kind, category) => {
    expect(categoryFor(text, kind)).toBe(category);
  });
});
