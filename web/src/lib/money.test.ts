import { afterEach, describe, expect, it } from 'vitest';
import { AmountError, formatMoney, maxAmountCents, parseAmount, parseTypedAmount } from '@/lib/money';
import { setLanguage } from '@/lib/i18n';

const NBSP = '\u00a0';
const DECIMALS_DE = 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.';
const RANGE_DE = 'Dieser Betrag liegt außerhalb des unterstützten Bereichs.';

afterEach(() => setLanguage('de'));

describe('parseAmount', () => {
  it.each<[string | number, number]>([
    ['1.234,56', 123456],
    ['1.234', 123400],
    ['1234', 123400],
    ['1.23', 123],
    ['12,5', 1250],
    ['12.50 €', 1250],
    ['- 5', -500],
    ['  7,05€ ', 705],
    ['12.345.678,9', 1234567890],
    ['0,01', 1],
    ['1000000000', 100000000000],
    ['-1000000000', -100000000000],
    ['1.000.000.000,00', 100000000000],
    [1234.5, 123450],
    [-3, -300],
    ['007', 700],
  ])('reads %j as %i cents', (input, cents) => {
    expect(parseAmount(input)).toBe(cents);
  });

  it.each(['-0', '-0,00', '- 0', -0, '0'])('reads %j as plain zero, never negative zero', (input) => {
    const cents = parseAmount(input);
    expect(Object.is(cents, 0)).toBe(true);
    expect(formatMoney(cents)).toBe(`0,00${NBSP}€`);
  });

  it.each<[string | number, string]>([
    ['1,234', DECIMALS_DE],
    ['abc', DECIMALS_DE],
    ['', DECIMALS_DE],
    ['€', DECIMALS_DE],
    ['1,2,3', DECIMALS_DE],
    ['--5', DECIMALS_DE],
    ['1e5', DECIMALS_DE],
    [0.1 + 0.2, DECIMALS_DE],
    [Number.NaN, DECIMALS_DE],
    ['1000000000,01', RANGE_DE],
    ['-1000000000,01', RANGE_DE],
    ['99999999999999999999999', RANGE_DE],
  ])('rejects %j', (input, message) => {
    expect(() => parseAmount(input)).toThrow(new AmountError(message));
  });

  // What English screens show (en-GB: "€1,150.00", "-€5.00") is read in English; the German form in both.
  // Ambiguous texts: "1,150" is grouping in English and three decimals (refused) in German; "1.150" is
  // German grouping in both; "1,15" is a German decimal comma in both.
  it.each<[string, number | null, number | null]>([
    ['€1,150.00', null, 115000],
    ['-€1,150.00', null, -115000],
    ['€1.50', 150, 150],
    ['1,150', null, 115000],
    ['1,150.5', null, 115050],
    ['1,234,567.89', null, 123456789],
    ['1.150', 115000, 115000],
    ['1.150,00 €', 115000, 115000],
    ['1,15', 115, 115],
    ['1.15', 115, 115],
    ['12,50', 1250, 1250],
    ['1.234.567,89', 123456789, 123456789],
    ['1,234.567', null, null],
    ['1,23,456', null, null],
    ['1.234.56', null, null],
    ['1,234,56', null, null],
    ['999,999,999.99', null, 99999999999],
    ['1,000,000,000.01', null, null],
  ])('%j reads in German as %j and in English as %j', (text, german, english) => {
    for (const [language, cents] of [['de', german], ['en', english]] as const) {
      if (cents === null) expect(() => parseAmount(text, language), language).toThrow(AmountError);
      else expect(parseAmount(text, language), language).toBe(cents);
    }
  });

  // Fields that also take what bank and broker files write read the screen form first.
  it.each<[string, 'de' | 'en', number | null]>([
    ['€1,150.00', 'en', 115000],
    ['1,150', 'en', 115000],
    ['1,150', 'de', null],
    ["1'234.50", 'de', 123450],
    ['1.234,50 EUR', 'de', 123450],
    ['abc', 'en', null],
  ])('a typed field reads %j in %s as %j', (text, language, cents) => {
    setLanguage(language);
    expect(parseTypedAmount(text)).toBe(cents);
  });

  it('follows the current language by default', () => {
    expect(() => parseAmount('1,150')).toThrow(DECIMALS_DE);
    setLanguage('en');
    expect(parseAmount('1,150')).toBe(115000);
  });

  it('raises its messages in English when the language is English', () => {
    setLanguage('en');
    expect(() => parseAmount('1,2345')).toThrow('Please enter an amount with at most two decimal places.');
    expect(() => parseAmount('2000000000')).toThrow('This amount is outside the supported range.');
  });

  it('keeps every cent of the largest amount (no float step)', () => {
    expect(parseAmount('999.999.999,99')).toBe(99999999999);
    expect(parseAmount('-0,07')).toBe(-7);
    expect(maxAmountCents).toBe(100_000_000_000);
  });
});

describe('formatMoney', () => {
  it.each<[number, string | undefined, string]>([
    [0, undefined, `0,00${NBSP}€`],
    [-5, undefined, `-0,05${NBSP}€`],
    [123456, undefined, `1.234,56${NBSP}€`],
    [123456789, 'EUR', `1.234.567,89${NBSP}€`],
    [-100000000000, undefined, `-1.000.000.000,00${NBSP}€`],
    [99999999999, undefined, `999.999.999,99${NBSP}€`],
    [-0, undefined, `0,00${NBSP}€`],
    [123456, 'USD', `1.234,56${NBSP}$`],
    [123456, 'XYZ', `1.234,56${NBSP}XYZ`],
    [123456, 'XY1', '1234,56 XY1'],
    [-5, 'E1', '-0,05 E1'],
  ])('formats %i cents in %s as %j', (cents, currency, text) => {
    expect(formatMoney(cents, currency)).toBe(text);
  });

  it('stays German when the language is English', () => {
    setLanguage('en');
    expect(formatMoney(123456)).toBe(`1.234,56${NBSP}€`);
  });

  it('never fails, even for values that are no cents', () => {
    expect(() => formatMoney(Number.NaN)).not.toThrow();
    expect(formatMoney(12.5)).toBe(`0,13${NBSP}€`);
  });
});
