import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createSubscription, type Plan } from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store/demo';
import { emptyOfferForm, offerCost, offerSubscriptionId, offerToScenario, validateOffer, type OfferForm } from './model';
import { uuidV5 } from './uuid5';
import {
  exampleComparison, oldContractCost, parseComparison, rowResult, takeReviewedOffer, validComparisonStart, type Comparison,
} from './compare';

afterEach(() => setLanguage('de'));

const exampleA = (fields: Partial<OfferForm> = {}) =>
  emptyOfferForm({ provider: 'Angebot A', price: '26,99', frequency: 'monthly', term: '24', promo: '9,99', promoMonths: '6', setup: '30', firstBilling: '2025-03-02', ...fields });

function message(fn: () => unknown): string {
  try {
    fn();
  } catch (error) {
    return (error as Error).message;
  }
  return 'no error';
}

describe('name-based ids', () => {
  it.each([
    ['["a"]', '750368c3-6006-5f6e-8419-bfdb67ff36f9'],
    ['', '1b4db7eb-4057-5ddf-91e0-36dec72071f5'],
    ['x'.repeat(100), 'c4956a8f-abe3-5d39-8dfa-4bf25e22e84b'],
    ['ü€', '35890d71-e5ef-5919-8329-6366366e7ec3'],
  ])('gives the standard version-5 UUID of %j in the URL namespace', (name, expected) => {
    expect(uuidV5(name)).toBe(expected);
  });
});

describe('validateOffer', () => {
  it.each([
    ['no provider', { provider: ' ' }, 'Bitte ergänze einen Anbieter oder Angebotsnamen.'],
    ['no rhythm', { frequency: 'daily' }, 'Bitte wähle den Abrechnungsrhythmus.'],
    ['no first billing', { firstBilling: '' }, 'Bitte gib das Datum der ersten Abrechnung an.'],
    ['a first billing after the years a plan holds', { firstBilling: '2200-01-02' }, 'Bitte gib das Datum der ersten Abrechnung an.'],
    ['a last contract day whose next day a plan cannot hold', { firstBilling: '2199-01-01', promo: '', promoMonths: '', end: '2199-12-31' }, 'Bitte prüfe Vertragsende, Gesamtlaufzeit und ersten Abrechnungstag.'],
    ['a deadline after the years a plan holds', { deadline: '2200-01-01' }, 'Bitte prüfe den Kündigungsstichtag.'],
    ['a contract start after the first billing', { start: '2025-03-03' }, 'Der Vertragsbeginn muss am oder vor dem ersten geplanten Abrechnungstag liegen.'],
    ['a 601-month term', { term: '601' }, '„Mindestlaufzeit“ muss zwischen 1 und 600 Monaten liegen.'],
    ['a four-digit month count', { promoMonths: '0006' }, '„Aktionsdauer“ muss zwischen 1 und 600 Monaten liegen.'],
    ['an increase date that contradicts the length', { increase: '2025-09-03' }, 'Aktionsdauer und Datum der Preisänderung widersprechen sich. Bitte prüfe beide Angaben.'],
    ['an increase date before the anchor', { increase: '2025-03-02' }, 'Die Preisänderung muss nach Beginn der Aktion liegen.'],
    ['a promo without an end', { promoMonths: '' }, 'Für einen Preiswechsel werden ein Aktionspreis und ein Enddatum oder eine Aktionsdauer benötigt.'],
    ['an end that differs from the fixed term', { fixedMonths: '24', end: '2027-03-02' }, 'Bitte prüfe Vertragsende, Gesamtlaufzeit und ersten Abrechnungstag.'],
    ['a bad deadline', { deadline: '2025-02-30' }, 'Bitte prüfe den Kündigungsstichtag.'],
    ['Monat 0', { changes: 'Monat 0 | 29,99' }, 'Gib jede weitere Preisänderung als JJJJ-MM-TT | Betrag innerhalb der Laufzeit an.'],
    ['Monat 07', { changes: 'Monat 07 | 29,99' }, 'Gib jede weitere Preisänderung als JJJJ-MM-TT | Betrag innerhalb der Laufzeit an.'],
    ['a change within the promotion', { changes: '2025-05-01 | 29,99' }, 'Gib jede weitere Preisänderung als JJJJ-MM-TT | Betrag innerhalb der Laufzeit an.'],
    ['a change without amount', { changes: '2026-05-01 |' }, 'Gib jede weitere Preisänderung als JJJJ-MM-TT | Betrag innerhalb der Laufzeit an.'],
    ['a change with extra parts', { changes: '2026-05-01 | 29,99 | x' }, 'Gib jede weitere Preisänderung als JJJJ-MM-TT | Betrag innerhalb der Laufzeit an.'],
    ['two changes on one day', { changes: '2026-05-01 | 29,99\nMonat 15 | 31,00\n2026-05-01 | 30' }, 'Für einen Tag sind mehrere Preisänderungen angegeben.'],
    ['a price above a million', { price: '1000000,01' }, 'Bitte prüfe den Betrag im Feld „Regulärer Preis“ (0 bis 1.000.000 €).'],
    ['a bad further price', { changes: '2026-05-01 | viel' }, 'Bitte prüfe den Betrag im Feld „Weiterer Preis“ (0 bis 1.000.000 €).'],
    ['a negative surcharge', { extra: '-1' }, 'Bitte prüfe den Betrag im Feld „Pflichtzuschlag“ (0 bis 1.000.000 €).'],
  ] as const)('refuses %s', (_label, fields, expected) => {
    expect(message(() => validateOffer(exampleA(fields)))).toBe(expected);
  });

  it('accepts the matching length and date, "007" months, a fixed term with its end and month-numbered changes', () => {
    expect(validateOffer(exampleA({ increase: '2025-09-02' })).promoUntil).toBe('2025-09-02');
    expect(validateOffer(exampleA({ term: '007' })).term).toBe(7);
    expect(validateOffer(exampleA({ fixedMonths: '24', end: '2027-03-01' })).end).toBe('2027-03-01');
    const offer = validateOffer(exampleA({ firstBilling: '2025-03-15', changes: 'Monat 13 | 29,99' }));
    expect(offer.changes).toEqual([{ date: '2026-03-15', cents: 2999 }]);
    expect(offer).toMatchObject({ setup: 3000, extra: 0, promo: 999, price: 2699 });
    setLanguage('en');
    expect(message(() => validateOffer(exampleA({ term: '601' })))).toBe('“Minimum term” must be between 1 and 600 months.');
  });
});

describe('offer cost and scenario', () => {
  it('costs example A over 24 months from its first billing', () => {
    const cost = offerCost(validateOffer(exampleA()), '2025-03-02', 24);
    expect(cost.total).toBe(57_576);
    expect(cost.effectiveMonthly).toBe(2_399);
    expect(cost.promotionalSavings).toBe(10_200);
    expect(cost.oneTimeFees).toBe(3_000);
    expect(cost.payments).toHaveLength(25);
    expect(cost.monthly).toHaveLength(24);
    expect(cost.monthly[0]).toEqual({ date: '2025-03-02', cents: 999 + 3000 });
    expect(cost.monthly[23]).toEqual({ date: '2027-02-02', cents: 2699 });
  });

  it('counts the surcharge on every billing and stops at the last contract day', () => {
    const cost = offerCost(validateOffer(exampleA({ promo: '', promoMonths: '', setup: '', extra: '1', fixedMonths: '3' })), '2025-03-02', 12);
    expect(cost.payments.map((p) => p.date)).toEqual(['2025-03-02', '2025-04-02', '2025-05-02']);
    expect(cost.total).toBe(3 * 2799);
    expect(cost.mandatoryFees).toBe(300);
    expect(cost.promotionalSavings).toBe(0);
  });

  it('gives the same offer the same subscription id, and refuses it as its own old contract', () => {
    const offer = validateOffer(exampleA());
    const again = validateOffer(exampleA({ provider: '  angebot a ' }));
    expect(offerSubscriptionId(again)).toBe(offerSubscriptionId(offer));
    const scenario = offerToScenario(offer, { subscriptionId: 'old', effectiveDate: '2025-06-01' });
    expect(scenario.name).toBe('Angebot A');
    expect(scenario.changes[1]).toEqual({ type: 'cancel', subscriptionId: 'old', effectiveDate: '2025-06-01' });
    const sub = scenario.changes[0].type === 'subscription' ? scenario.changes[0].subscription : null;
    expect(sub).toMatchObject({ id: offerSubscriptionId(offer), amountCents: 2699, minimumContractEndDate: '2027-03-01', nextBillingDate: '2025-03-02' });
    expect(sub?.pricePhases).toEqual([
      { startDate: '2025-03-02', endDate: '2025-09-01', amountCents: 999, kind: 'recurring', label: 'promotion' },
      { startDate: '2025-03-02', endDate: null, amountCents: 3000, kind: 'once', label: null },
    ]);
    expect(message(() => offerToScenario(offer, { subscriptionId: offerSubscriptionId(offer), effectiveDate: '2025-06-01' })))
      .toBe('Dieses Angebot ist bereits der ausgewählte Altvertrag.');
  });
});

describe('comparison', () => {
  const plan = (fields: Partial<Plan> = {}): Plan => ({ ...createEmptyPlan('2025-03-01'), ...fields });

  it.each([
    ['the day after the balance date', '2025-03-02', true],
    ['the balance date', '2025-03-01', true],
    ['before the balance date', '2025-02-28', false],
    ['in 2199', '2199-12-01', true],
    ['in 2200', '2200-01-01', false],
    ['in 9991', '9991-01-01', false],
  ])('takes a comparison start %s: %s', (_label, start, valid) => {
    expect(validComparisonStart(plan(), start)).toBe(valid);
    const c = { ...exampleComparison(plan()), start };
    const row = rowResult(plan(), c, c.rows[0], null);
    if (!valid) expect(row).toEqual({ ok: false, message: 'Bitte wähle einen gültigen Vergleichsbeginn ab deinem Kontostichtag.' });
    else if (start < '2190-01-01') expect(row.ok).toBe(true);
  });

  it('starts with the two examples over 24 months and refuses stored values of another shape', () => {
    const c = exampleComparison(plan());
    expect(c).toMatchObject({ duration: 24, start: '2025-03-02', isExample: true });
    const a = rowResult(plan(), c, c.rows[0], null);
    expect(a.ok && a.total).toBe(57_576);
    expect(parseComparison(JSON.parse(JSON.stringify(c)))).toEqual(c);
    expect(parseComparison({ ...c, duration: 18 })).toBeNull();
    expect(parseComparison({ ...c, rows: [] })).toBeNull();
    expect(parseComparison({ ...c, rows: [{ key: -1, values: c.rows[0].values }] })).toBeNull();
    expect(parseComparison({ ...c, rows: [{ key: 0, values: { ...c.rows[0].values, price: 5 } }] })).toBeNull();
  });

  it('takes a reviewed offer into the slot, a scanned twin or the first untouched example, else appends it', () => {
    const base = exampleComparison(plan());
    const scanned = emptyOfferForm({ provider: 'Mobil X', price: '15', frequency: 'monthly', firstBilling: '2025-04-01' });
    const hand = (slot: number | null) => JSON.stringify({ values: scanned, slot });
    const first = takeReviewedOffer(base, hand(null));
    expect(first.rows.map((r) => [r.key, r.values.provider, r.scanned ?? false])).toEqual([[0, 'Mobil X', true], [1, 'Angebot B', false]]);
    expect(first).toMatchObject({ start: '2025-04-01', isExample: false });
    // The same values again land in their scanned row; the start stays once a row was scanned.
    const twin = takeReviewedOffer(first, JSON.stringify({ values: { ...scanned, firstBilling: '2025-04-01' }, slot: null }));
    expect(twin.rows).toHaveLength(2);
    expect(takeReviewedOffer(first, hand(1)).rows.map((r) => r.values.provider)).toEqual(['Mobil X', 'Mobil X']);
    const other = emptyOfferForm({ ...scanned, provider: 'Y' });
    const noExample = takeReviewedOffer(takeReviewedOffer(first, JSON.stringify({ values: { ...other, provider: 'B2' }, slot: null })), JSON.stringify({ values: other, slot: null }));
    expect(noExample.rows.map((r) => r.key)).toEqual([0, 1, 2]);
    expect(noExample.start).toBe('2025-04-01');
    const full: Comparison = { ...noExample, rows: [0, 1, 2, 3, 4, 5].map((key) => ({ key, values: other })) };
    expect(message(() => takeReviewedOffer(full, JSON.stringify({ values: { ...other, provider: 'Z' }, slot: null })))).toBe('Das übernommene Angebot konnte nicht gelesen werden.');
    for (const raw of ['{', JSON.stringify({ values: { ...scanned, frequency: '' }, slot: null }), JSON.stringify({ values: scanned, slot: 'x' })]) {
      expect(message(() => takeReviewedOffer(base, raw))).toBe('Das übernommene Angebot konnte nicht gelesen werden.');
    }
  });

  it('adds the old contract payments before its first payment-free day and checks that day', () => {
    const old = createSubscription({ id: 'old', serviceName: 'Altfunk', amountCents: 2_000, nextBillingDate: '2025-03-10', minimumContractEndDate: '2025-05-31' });
    const p = plan({ subscriptions: [old] });
    const c: Comparison = { ...exampleComparison(p), duration: 12, oldId: 'old', end: '2025-07-01' };
    const cost = oldContractCost(p, c)!;
    expect(cost).toMatchObject({ keepCents: 12 * 2_000, overlapCents: 4 * 2_000, error: null, further: false });
    const row = rowResult(p, c, c.rows[1], cost);
    expect(row.ok && row.total - row.cost.total).toBe(8_000);
    for (const end of ['', '2025-05-31', '2025-03-01']) {
      expect(oldContractCost(p, { ...c, end })!.error).toMatch(/^Bitte gib ein geprüftes Vertragsende an\./);
    }
    const ending = plan({ subscriptions: [{ ...old, cancellationEffectiveDate: '2025-06-15' }] });
    expect(oldContractCost(ending, c)!.error).toBe('Der Altvertrag endet laut Plan bereits früher. Bitte prüfe den ersten zahlungsfreien Tag.');
    expect(rowResult(ending, c, c.rows[0], oldContractCost(ending, c))).toEqual({ ok: false, message: 'Der Altvertrag endet laut Plan bereits früher. Bitte prüfe den ersten zahlungsfreien Tag.' });
  });
});
