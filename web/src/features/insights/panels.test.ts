import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { formatMoney as eur } from '@/lib/money';
import { createEvent, createGoal, createSubscription } from '@/lib/plan';
import { projectHorizon, safeToSpend } from '@/lib/balances';
import { bufferSensitivity, safeToSpendBreakdown } from './explain';
import type { ContributionGroup } from './groups';
import {
  balanceExplanation, contributionList, goalDateExplanation, safeToSpendExplanation, scenarioDiffExplanation,
  subscriptionEquivalentExplanation,
} from './panels';
import { plan, stamp } from './testPlan.test-util';

afterEach(() => setLanguage('de'));

const nb = '\u00a0';
const salary = createEvent({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 200_000, startDate: '2025-03-10', recurrenceType: 'monthly' });
const rent = createEvent({ id: 'rent', title: 'Miete', amountCents: 50_000, startDate: '2025-03-03', recurrenceType: 'monthly' });

const group = (i: number, fields: Partial<ContributionGroup> = {}): ContributionGroup => ({
  key: `g${i}:expense`, recordId: `g${i}`, title: `Posten ${i}`, kind: 'event', direction: 'expense', count: 1,
  firstDate: '2025-03-05', lastDate: '2025-03-05', totalCents: -1_000 * (10 - i), estimated: false, ...fields,
});

describe('contribution list', () => {
  it('shows six groups until expanded, with spans, estimates, links by kind and signed totals', () => {
    const groups = [
      group(0, { kind: 'subscription', count: 2, lastDate: '2025-04-05', estimated: true }),
      group(1, { kind: 'goal', direction: 'transfer' }),
      group(2, { direction: 'income', totalCents: 250_000 }),
      ...[3, 4, 5, 6, 7].map((i) => group(i)),
    ];
    const collapsed = contributionList(groups, false);
    expect(collapsed.rows).toHaveLength(6);
    expect(collapsed.toggleLabel).toBe('Alle 8 anzeigen');
    expect(collapsed.rows.slice(0, 3).map((r) => [r.href, r.detail, r.amount, r.tone])).toEqual([
      ['/subscriptions/', '2× · 05. März – 05. Apr. · geschätzt', `-100,00${nb}€`, 'negative'],
      ['/goals/', '05. März', `-90,00${nb}€`, 'negative'],
      ['/payments/', '05. März', `+2.500,00${nb}€`, 'positive'],
    ]);
    const expanded = contributionList(groups, true);
    expect([expanded.rows.length, expanded.toggleLabel]).toEqual([8, 'Weniger anzeigen']);
    setLanguage('en');
    expect(contributionList(groups, false).toggleLabel).toBe('Show all 8');
    expect(contributionList(groups, false).rows[0].detail).toBe('2× · 05 Mar – 05 Apr · estimated');
    expect(contributionList(groups.slice(0, 6), false).toggleLabel).toBeNull();
  });
});

describe('balance explanation', () => {
  it('shows the balance date alone with no payments, and nothing outside the projection', () => {
    const p = plan();
    const model = balanceExplanation(p, '2025-03-01')!;
    expect(model.summary).toBe('Wie entsteht dieser Stand?');
    expect(model.lines.map((l) => [l.label, l.amount])).toEqual([['Kontostand am 01. März', `1.000,00${nb}€`]]);
    expect([model.total.label, model.total.amount]).toEqual(['= Stand am 01. März', `1.000,00${nb}€`]);
    expect(model.emptyText).toBe('Keine Zahlungen bis zu diesem Tag.');
    expect(model.assumptions).toHaveLength(3);
    expect(balanceExplanation(p, '2024-12-31')).toBeNull();
    expect(balanceExplanation(p, '2025-04-15', projectHorizon(p, 30))).toBeNull();
  });

  it('lists only the non-zero kinds of flow and adds up to the closing', () => {
    const p = plan({
      events: [salary, rent],
      subscriptions: [createSubscription({ id: 's', serviceName: 'Video', amountCents: 1_299, nextBillingDate: '2025-03-12' })],
      goals: [createGoal({ id: 'g', title: 'Urlaub', targetAmountCents: 100_000, targetDate: '2026-01-01', monthlyContributionCents: 5_000, transferEnabled: true })],
      accounts: [{ id: 'save', name: 'Tagesgeld', kind: 'savings', openingBalanceCents: 0, balanceAsOfDate: '2025-03-01', createdAt: stamp, updatedAt: stamp }],
      transfers: [{ id: 't', fromAccountId: 'primary', toAccountId: 'save', amountCents: 30_000, date: '2025-03-15', arrivalDate: '2025-03-16', note: '', createdAt: stamp, updatedAt: stamp }],
    });
    const model = balanceExplanation(p, '2025-04-20')!;
    expect(model.lines.map((l) => [l.label, l.amount])).toEqual([
      ['Kontostand am 01. März', `1.000,00${nb}€`],
      ['Einnahmen', `+4.000,00${nb}€`],
      ['Ausgaben', `-1.000,00${nb}€`],
      ['Abonnements', `-25,98${nb}€`],
      ['Sparüberträge', `-50,00${nb}€`],
      ['Umbuchungen & Darlehen', `-300,00${nb}€`],
    ]);
    expect(model.total.amount).toBe(`3.624,02${nb}€`);
    expect(model.groups.map((g) => g.title)).toContain('Umbuchung an Tagesgeld');
    expect(balanceExplanation(p, '2025-03-05')!.lines.map((l) => l.label)).toEqual(['Kontostand am 01. März', 'Ausgaben']);
    setLanguage('en');
    expect(balanceExplanation(p, '2025-04-20')!.lines.map((l) => l.label).slice(1)).toEqual([
      'Income', 'Spending', 'Subscriptions', 'Savings transfers', 'Transfers & loans',
    ]);
  });
});

describe('safe-to-spend explanation', () => {
  const p = plan({
    events: [rent, salary],
    goals: [createGoal({ id: 'g', title: 'Urlaub', targetAmountCents: 100_000, alreadySavedCents: 20_000, targetDate: '2026-03-01', savedLocation: 'this-account' })],
  });

  it('leads from the balance to the lowest day and takes off the goal reservation and the buffer', () => {
    const model = safeToSpendExplanation(p);
    expect(model.lead).toBe(
      `Vom Kontostand am 01. März wird alles abgezogen, was bis zum tiefsten Stand am 03. März abgeht. Einnahmen zählen nicht mit (2.000,00${nb}€ bis 10. März nicht eingerechnet).`,
    );
    expect(model.groups.map((g) => g.key)).toEqual(['rent:expense']);
    expect(model.deductions.map((l) => [l.label, l.detail, l.amount])).toEqual([['Für „Urlaub“ reserviert', 'schon gespart', `−200,00${nb}€`]]);
    expect([model.lowest.label, model.lowest.amount]).toEqual(['= Tiefster Stand', `300,00${nb}€`]);
    expect([model.buffer.label, model.buffer.amount]).toEqual(['− Reserve', `100,00${nb}€`]);
    expect([model.result.label, model.result.amount]).toEqual(['= Frei verfügbar', `200,00${nb}€`]);
    expect(model.zeroNote).toBeNull();
    expect(model.sensitivity!.rows.map((r) => [r.buffer, r.amount, r.current])).toEqual([
      [`0,00${nb}€`, `300,00${nb}€`, false],
      [`100,00${nb}€ (deiner)`, `200,00${nb}€`, true],
      [`250,00${nb}€`, `50,00${nb}€`, false],
      [`500,00${nb}€`, `0,00${nb}€`, false],
      [`1.000,00${nb}€`, `0,00${nb}€`, false],
    ]);
    setLanguage('en');
    const en = safeToSpendExplanation(p);
    expect(en.lead).toBe(
      `Everything going out until the lowest balance on 03 Mar is taken off the balance on 01 Mar. Income does not count (€2,000.00 until 10 Mar not included).`,
    );
    expect(en.sensitivity!.rows[1].buffer).toBe('€100.00 (yours)');
  });

  it('explains a zero below the buffer and a missing income', () => {
    const zero = safeToSpendExplanation({ ...p, bufferCents: 40_000 });
    expect([zero.result.amount, zero.zeroNote]).toEqual([`0,00${nb}€`, 'Unter der Reserve gibt es keinen Spielraum, daher 0 €.']);
    const noIncome = safeToSpendExplanation({ ...p, events: [rent] });
    expect(noIncome.result.amount).toBe('Einkommen fehlt');
    expect(noIncome.sensitivity).toBeNull();
    expect(noIncome.lead.endsWith('Einnahmen zählen nicht mit.')).toBe(true);
  });

  it('shows the irregular reserve with its due date', () => {
    const insurance = createEvent({ id: 'ins', title: 'Versicherung', amountCents: 120_000, startDate: '2025-09-01', recurrenceType: 'yearly' });
    const q = { ...p, goals: [], reserveIrregularCosts: true, events: [rent, salary, insurance] };
    const breakdown = safeToSpendBreakdown(q);
    expect(breakdown.irregularReserves.length).toBe(1);
    const reserve = breakdown.irregularReserves[0];
    const model = safeToSpendExplanation(q);
    expect(model.deductions).toEqual([{
      key: 'reserve:ins', label: 'Rücklage für „Versicherung“', tone: 'negative',
      detail: `1.200,00${nb}€ fällig am 01. Sept., anteilig angespart`,
      amount: '−' + (reserve.reservedCents / 100).toLocaleString('de-DE', { minimumFractionDigits: 2 }) + `${nb}€`,
    }]);
    expect(breakdown.exact).toBe(true);
  });
});

describe('buffer sensitivity with an account buffer', () => {
  it('varies the buffer safe-to-spend really uses and marks it', () => {
    // With a further account, safe-to-spend reads the primary account's own buffer, not the plan's.
    const p = plan({
      account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: '2025-03-01', bufferCents: 25_000, createdAt: stamp, updatedAt: stamp },
      accounts: [{ id: 'save', name: 'Tagesgeld', kind: 'savings', openingBalanceCents: 0, balanceAsOfDate: '2025-03-01', createdAt: stamp, updatedAt: stamp }],
      events: [rent, salary],
    });
    expect(safeToSpend(p).bufferCents).toBe(25_000);
    const rows = bufferSensitivity(p);
    expect(rows.map((r) => [r.bufferCents, r.current, r.amountCents])).toEqual([
      [0, false, 50_000],
      [10_000, false, 40_000],
      [25_000, true, 25_000],
      [50_000, false, 0],
      [100_000, false, 0],
    ]);
  });
});

describe('goal date explanation', () => {
  const goal = (fields: Parameters<typeof createGoal>[0] = {}) =>
    createGoal({ id: 'g', title: 'Rad', targetAmountCents: 100_000, alreadySavedCents: 30_000, monthlyContributionCents: 10_000, targetDate: '2024-12-31', ...fields });
  const p = plan({ account: { id: 'primary', name: 'Giro', openingBalanceCents: 0, balanceAsOfDate: '2024-01-15', createdAt: stamp, updatedAt: stamp } });

  it.each([
    ['counted instalments', {}, null, [['Noch offen', `700,00${nb}€`], ['Monatliche Sparrate', `100,00${nb}€`], ['Benötigte Raten (aufgerundet)', '7'], ['Erste Rate 15. Feb. → erreicht', '15. August 2024']], 'Vor deinem Zieldatum.', false],
    ['after the target, cash short', { targetDate: '2024-06-30' }, false, null, 'Nach deinem Zieldatum – Rate erhöhen oder Datum anpassen. Achtung: Der Kontostand reicht laut Prognose nicht für alle Raten.', true],
    ['before the target, cash short', {}, false, null, 'Vor deinem Zieldatum. Achtung: Der Kontostand reicht laut Prognose nicht für alle Raten.', true],
    ['no rate', { monthlyContributionCents: 0 }, null, [['Noch offen', `700,00${nb}€`], ['Monatliche Sparrate', `0,00${nb}€`]], 'Ohne Sparrate lässt sich kein Datum schätzen.', false],
    ['reached', { alreadySavedCents: 100_000, monthlyContributionCents: 0 }, null, null, 'Das Ziel ist bereits erreicht.', false],
  ] as const)('%s', (_name, fields, cash, lines, verdict, warning) => {
    const g = goal({ ...fields });
    const forecast = cash === null ? null : { ...projectHorizon(p).goals[0], id: 'g', cashAvailable: cash };
    const model = goalDateExplanation(p, g, forecast);
    expect(model.summary).toBe('So wird das Datum geschätzt');
    if (lines) expect(model.lines.map((l) => [l.label, l.amount])).toEqual(lines);
    expect([model.verdict, model.warning]).toEqual([verdict, warning]);
  });

  it("counts from the goal account's balance date in its currency", () => {
    const q = plan({
      accounts: [{ id: 'usd', name: 'Dollar', kind: 'savings', currency: 'USD', openingBalanceCents: 0, balanceAsOfDate: '2025-06-30', createdAt: stamp, updatedAt: stamp }],
    });
    const model = goalDateExplanation(q, goal({ accountId: 'usd', targetDate: '2026-12-31' }));
    expect(model.lines.map((l) => l.amount)).toEqual([`700,00${nb}$`, `100,00${nb}$`, '7', '30. Januar 2026']);
    expect(model.lines[3].label).toBe('Erste Rate 30. Juli → erreicht');
    setLanguage('en');
    expect(goalDateExplanation(q, goal({ accountId: 'usd', targetDate: '2026-12-31' })).lines[3]).toMatchObject({
      label: 'First instalment 30 Jul → reached', amount: '30 January 2026',
    });
  });
});

describe('scenario difference explanation', () => {
  const subs = Array.from({ length: 14 }, (_, i) =>
    createSubscription({ id: `s${i}`, serviceName: `Abo ${String(i).padStart(2, '0')}`, amountCents: 1_000 + i, nextBillingDate: '2025-03-10' }));
  const p = plan({ subscriptions: subs });
  const base = projectHorizon(p, 1);
  const endBase = 100_000 - subs.reduce((sum, s) => sum + s.amountCents, 0);

  it('shows nothing without a change', () => {
    expect(scenarioDiffExplanation(p, base, projectHorizon(p, 1))).toBeNull();
  });

  it('explains one dropped billing', () => {
    const sim = projectHorizon(p, 1, [{ type: 'cancel', subscriptionId: 's1', effectiveDate: '2025-03-05' }]);
    const model = scenarioDiffExplanation(p, base, sim)!;
    expect(model.caption).toBe('Aktueller Plan und Änderung bis 31. März');
    expect(model.headings).toEqual(['Kennzahl', 'Aktueller Plan', 'Mit Änderung']);
    expect(model.rows.map((r) => [r.label, r.base, r.sim])).toEqual([
      ['Stand am Ende', eur(endBase), eur(endBase + 1_001)],
      ['Tiefster Stand', expect.stringContaining(' · '), expect.stringContaining(' · ')],
      ['Erstmals unter 0 €', 'keiner', 'keiner'],
      ['Erstmals unter der Reserve', 'keiner', 'keiner'],
    ]);
    expect(model.changesHeading).toBe('Geänderte Zahlungen (1):');
    expect(model.changes).toEqual([{ key: expect.any(String), date: '10. März', title: 'Abo 01', status: 'entfällt', amount: `+10,01${nb}€`, tone: 'positive' }]);
    expect([model.more, model.net.amount]).toEqual([null, `+10,01${nb}€`]);
    expect(model.note).toBe('Hypothetisch: Das Szenario ändert deinen Plan nicht.');
  });

  it('shows twelve of fourteen changes with new, changed and estimated ones', () => {
    const sim = projectHorizon(p, 1, [
      ...subs.slice(0, 12).map((s) => ({ type: 'cancel' as const, subscriptionId: s.id, effectiveDate: '2025-03-05' })),
      { type: 'subscription', subscription: { ...subs[13], amountCents: 2_000 } },
      { type: 'event', event: createEvent({ id: 'new', title: 'Neu', amountCents: 5_000, startDate: '2025-03-20', confidence: 'estimated' }) },
    ]);
    const model = scenarioDiffExplanation(p, base, sim)!;
    expect(model.changesHeading).toBe('Geänderte Zahlungen (14):');
    expect(model.changes).toHaveLength(12);
    expect(model.more).toBe('… und 2 weitere.');
    expect(model.note).toBe('Hypothetisch: Das Szenario ändert deinen Plan nicht. 1 Position(en) beruhen auf Schätzungen.');
    setLanguage('en');
    const en = scenarioDiffExplanation(p, base, sim)!;
    expect(en.more).toBe('… and 2 more.');
    expect(en.note).toBe('Hypothetical: the scenario does not change your plan. 1 item(s) are based on estimates.');
  });
});

describe('subscription equivalent explanation', () => {
  it('converts each subscription and sums the months; nothing without subscriptions', () => {
    expect(subscriptionEquivalentExplanation(plan(), '2025-03-01')).toBeNull();
    const p = plan({
      subscriptions: [
        createSubscription({ id: 'w', serviceName: 'Woche', amountCents: 999, billingFrequency: 'weekly', nextBillingDate: '2025-03-03' }),
        createSubscription({ id: 'y', serviceName: 'Jahr', amountCents: 11_900, billingFrequency: 'yearly', nextBillingDate: '2025-06-01' }),
      ],
    });
    const model = subscriptionEquivalentExplanation(p, '2025-04-02')!;
    expect(model.lead).toBe('Jedes Abo wird auf einen Monat umgerechnet (Stand 02. Apr.).');
    expect(model.lines.map((l) => [l.label, l.detail, l.amount])).toEqual([
      ['Woche', `9,99${nb}€ · × 52 ÷ 12`, `43,29${nb}€`],
      ['Jahr', `119,00${nb}€ · ÷ 12`, `9,92${nb}€`],
    ]);
    expect([model.total.label, model.total.amount]).toEqual(['= Monatlicher Gegenwert', `53,21${nb}€`]);
    setLanguage('en');
    expect(subscriptionEquivalentExplanation(p, '2025-01-01')!.lead).toBe('Each subscription is converted to one month (as of 01 Mar).');
  });
});
