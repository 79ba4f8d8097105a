import { describe, expect, it } from 'vitest';
import { checkFindings, euroAmounts, parseContractText } from './parse';

const fields = (text: string) => Object.fromEntries(parseContractText(text).findings.map((f) => [f.field, f.value]));

describe('parseContractText', () => {
  it('reads a labelled contract with its passages', () => {
    const text = [
      'Anbieter: Beispiel Mobil',
      'Tarif: Allnet 20 GB',
      'Die ersten 6 Monate 9,99 € monatlich, danach 26,99 € monatlich',
      'Einmalige Anschlussgebühr: 39,99 €',
      'Mindestlaufzeit: 24 Monate; Kündigungsfrist: 1 Monat zum Laufzeitende',
      'Vertragsbeginn: 15.02.2026',
      'Erste Abrechnung: 01.03.2026',
      'Automatische Verlängerung: um 12 Monate',
    ].join('\n');
    const result = parseContractText(text);
    expect(Object.fromEntries(result.findings.map((f) => [f.field, f.value]))).toEqual({
      provider: 'Beispiel Mobil', plan: 'Allnet 20 GB', price: '26,99', frequency: 'monthly', promo: '9,99', promoMonths: '6', setup: '39,99',
      start: '2026-02-15', firstBilling: '2026-03-01', term: '24', renewal: 'um 12 Monate', notice: '1 Monat zum Laufzeitende',
    });
    expect(result.findings.find((f) => f.field === 'price')!.evidence).toBe('Die ersten 6 Monate 9,99 € monatlich, danach 26,99 € monatlich');
    expect(result.findings.find((f) => f.field === 'term')!.evidence).toBe('Mindestlaufzeit: 24 Monate');
    expect(result.findings.map((f) => f.field)).toEqual(['provider', 'plan', 'price', 'frequency', 'promo', 'promoMonths', 'setup', 'start', 'firstBilling', 'term', 'renewal', 'notice']);
  });

  it.each([
    ['two tiers', 'Monate 1-6: 9,99 €\nMonate 7-24: 26,99 €', { promo: '9,99', promoMonths: '6', price: '26,99' }],
    ['three tiers', 'Monate 1-6: 9,99 €\nMonate 7-24: 26,99 €\nMonate 25-36: 29,99 €', { promo: '9,99', promoMonths: '6', price: '26,99', changes: 'Monat 25 | 29,99' }],
    ['tiers with a gap', 'Monate 1-6: 9,99 €\nMonate 8-24: 26,99 €', {}],
    ['a vague credit', 'Bis zu 50 € Gutschrift', {}],
    ['a one-off fee', 'Einmalige Anschlussgebühr: 39,99 €', { setup: '39,99' }],
    ['promo and regular price lines', 'Aktionspreis 9,99 € monatlich\nRegulärer Preis 19,99 € monatlich', { promo: '9,99', price: '19,99', frequency: 'monthly' }],
    ['two unnamed prices', '9,99 € monatlich\n19,99 € monatlich', { frequency: 'monthly' }],
    ['an increase date without amount', 'Preiserhöhung ab 01.01.2027', { increase: '2027-01-01' }],
    ['an increase date with amount', 'Preiserhöhung ab 01.01.2027: 29,99 €', { changes: '2027-01-01 | 29,99' }],
    ['a company in the first lines', 'Beispiel Telekommunikation GmbH\nTarif: Fiber 500', { provider: 'Beispiel Telekommunikation GmbH', plan: 'Fiber 500' }],
    ['a company after the label rule', 'Beispiel Telekommunikation GmbH\nAnbieter: Andere', { provider: 'Andere' }],
    ['two different terms', 'Mindestlaufzeit: 24 Monate\nMindestlaufzeit 12 Monate', {}],
    ['a fixed total term', 'Befristet auf 12 Monate', { fixedMonths: '12' }],
    ['a negative amount', 'Bonus -10,00 € monatlich', {}],
    ['a range', 'Kosten 10–20 € monatlich', {}],
    ['a yearly price', 'Grundpreis 120,00 EUR jährlich', { price: '120,00', frequency: 'yearly' }],
    ['a quarterly price not counted as yearly', 'Grundpreis EUR 1.299,00 vierteljährlich', { price: '1.299,00', frequency: 'quarterly' }],
    ['a mandatory surcharge', 'Pflichtzuschlag 2,50 € pro Monat', { extra: '2,50', frequency: 'monthly' }],
    ['dates in both forms and an invalid one', 'Vertragsende: 2027-02-28\nKündigung spätestens am 31.11.2026', { end: '2027-02-28' }],
    ['a deadline', 'Kündigungsstichtag: 30.11.2026', { deadline: '2026-11-30' }],
  ] as const)('%s', (_label, text, expected) => {
    expect(fields(text)).toEqual(expected);
  });

  it('refuses an empty text and cuts long evidence', () => {
    expect(() => parseContractText('  \n ')).toThrow('Bitte füge zuerst einen Vertragstext ein.');
    const long = `Weitere Kosten: ${'x'.repeat(2000)}`;
    const finding = parseContractText(long).findings[0];
    expect(finding.field).toBe('clauses');
    expect(finding.value).toHaveLength(800);
    expect(finding.evidence).toHaveLength(1200);
  });

  it('finds euro amounts written before or after the number', () => {
    expect(euroAmounts('9,99 € und € 9,99 sowie EUR 1.299,00 oder 5 EUR, nicht 12 Monate')).toEqual(['9,99', '9,99', '1.299,00', '5']);
  });
});

describe('findings check', () => {
  it.each([
    ['a repeated field', { findings: [{ field: 'price', value: '1', evidence: 'a' }, { field: 'price', value: '2', evidence: 'b' }] }, false],
    ['an unknown field', { findings: [{ field: 'colour', value: '1', evidence: 'a' }] }, false],
    ['an empty value', { findings: [{ field: 'price', value: ' ', evidence: 'a' }] }, false],
    ['too long evidence', { findings: [{ field: 'price', value: '1', evidence: 'e'.repeat(1201) }] }, false],
    ['no findings', { findings: [] }, true],
    ['a valid one', { findings: [{ field: 'price', value: '9,99', evidence: '9,99 € monatlich' }] }, true],
  ])('%s', (_label, value, ok) => {
    expect(checkFindings(value) !== null).toBe(ok);
  });
});
