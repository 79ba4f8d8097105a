import { describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import {
  amountFieldResult, categoryIconName, matchesAmountPattern, moneyInputText, readAccountField, readMoneyField, recurrenceLabels, withoutOneShotParams,
  accountOptions,
} from './kit';

describe('amount field', () => {
  it.each([
    ['1.234,56 €', false, true], ['12.5', false, true], ['999.999.999', false, true], [' 20 € ', false, true],
    ['1234.567', false, false], ['12,345', false, false], ['- 20,00', false, false], ['- 20,00', true, true], ['abc', false, false],
  ])('%s (negative %s) → %s', (text, negative, ok) => {
    expect(matchesAmountPattern(text, negative)).toBe(ok);
  });

  // The browser pattern lets through what parseAmount reads in each language.
  it.each([
    ['€1,150.00', false, false, true], ['-€1,150.00', true, false, true], ['1,150', false, false, true], ['1,234,567.89', false, false, true],
    ['1.150,00 €', false, true, true], ['12,50', false, true, true], ['1,150.000', false, false, false], ['€ 5', false, false, true],
  ])('%s (negative %s) in German %s, in English %s', (text, negative, german, english) => {
    expect(matchesAmountPattern(text, negative, 'de')).toBe(german);
    expect(matchesAmountPattern(text, negative, 'en')).toBe(english);
  });

  it('writes cents with a decimal comma and no grouping', () => {
    expect(moneyInputText(123456)).toBe('1234,56');
    expect(moneyInputText(-5)).toBe('-0,05');
    expect(moneyInputText(undefined)).toBe('');
  });

  // One message per fault: what is missing, what is not a number, what has too many decimals or is too large.
  it.each([
    ['', { error: 'Feld leer' }],
    ['   ', { error: 'Feld leer' }],
    ['abc', { error: 'Bitte gib den Betrag in Ziffern ein, z. B. 12,50 oder 1.234,00.' }],
    ['12 Euro', { error: 'Bitte gib den Betrag in Ziffern ein, z. B. 12,50 oder 1.234,00.' }],
    ['12,345', { error: 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.' }],
    ['2.000.000.000', { error: 'Dieser Betrag liegt außerhalb des unterstützten Bereichs.' }],
    ['1.234,50 €', { cents: 123450 }],
    ['-5', { cents: -500 }],
  ])('amount field text %j → %j', (text, result) => {
    expect(amountFieldResult(text, 'Feld leer')).toEqual(result);
  });

  it('reads an empty field as 0 and passes parse errors through', () => {
    const form = new FormData();
    form.set('a', '  ');
    form.set('b', '12,5');
    form.set('c', '1,234');
    expect(readMoneyField(form, 'a')).toBe(0);
    expect(readMoneyField(form, 'missing')).toBe(0);
    expect(readMoneyField(form, 'b')).toBe(1250);
    expect(() => readMoneyField(form, 'c')).toThrow();
  });
});

describe('accounts', () => {
  const plan = { account: { id: 'primary', name: 'Girokonto', currency: 'EUR' }, accounts: [{ id: 'usd', name: 'Reise', currency: 'USD' }] };
  it('falls back to the primary account for unknown values', () => {
    const form = new FormData();
    form.set('account', 'nope');
    expect(readAccountField(form, plan)).toBe('primary');
    expect(readAccountField(form, plan, 'usd')).toBe('usd');
    form.set('account', 'usd');
    expect(readAccountField(form, { account: plan.account, accounts: [] })).toBe('primary');
    expect(accountOptions(plan).map((o) => o.label)).toEqual(['Girokonto', 'Reise (USD)']);
  });
});

describe('labels and icons', () => {
  it('resolves recurrence labels when read', () => {
    expect(recurrenceLabels.quarterly).toBe('Vierteljährlich');
    setLanguage('en');
    expect(recurrenceLabels.quarterly).toBe('Quarterly');
    setLanguage('de');
  });

  it.each([
    ['Miete Wohnung', 'house'], ['Haftpflichtversicherung', 'shield-check'], ['Spotify', 'music'], ['Netflix', 'tv'],
    ['Bahn-Ticket', 'tram-front'], ['Gehalt', 'coins'], ['Sonstiges', 'wallet-cards'], ['Sparen', 'flag'],
  ])('%s → %s', (text, icon) => {
    expect(categoryIconName(text)).toBe(icon);
  });
});

describe('one-shot query parameters', () => {
  it.each([
    ['?new=1&x=2', '?x=2'], ['?date=2026-01-01', ''], ['?x=2', null], ['', null], ['?setup=1&edit=account&import=csv&add=1', ''],
  ])('%s → %s', (search, rest) => {
    expect(withoutOneShotParams(search)).toBe(rest);
  });
});
