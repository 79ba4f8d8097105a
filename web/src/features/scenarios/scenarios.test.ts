import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createScenario, planSchema, type Plan, type Scenario } from '@/lib/plan';
import { event, subscription, testPlan } from '@/lib/forecast/testPlans';
import { applyConflicts, applyScenarioToPlan, compareScenarios, copyName, deleteScenario, duplicateScenario, renameScenario } from './list';
import {
  buildStressChanges, clampShockNumber, evaluateStress, mainIncomeCandidates, presetShocks, raisedPricePhases, shockBounds, stressMeasures,
  stressScenarioName, type StressShock,
} from './stress';

afterEach(() => setLanguage('de'));

const salary = event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, recurrenceType: 'monthly', startDate: '2025-01-25' });
const bonus = event({ id: 'bonus', title: 'Nebenjob', direction: 'income', amountCents: 40_000, recurrenceType: 'monthly', startDate: '2025-01-10' });
const rent = event({ id: 'rent', title: 'Miete', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-01-03' });
const video = subscription({ id: 'video', serviceName: 'Video', amountCents: 999, nextBillingDate: '2025-03-15' });

function plan(fields: Partial<Plan> = {}, balanceDate = '2025-03-01', opening = 500_000): Plan {
  return testPlan(balanceDate, opening, { events: [salary, bonus, rent], subscriptions: [video], ...fields });
}

const later = '2025-06-01T10:00:00.000Z';
const now = '2025-07-01T10:00:00.000Z';

describe('applying a saved scenario', () => {
  // The scenario holds a lowered copy of the rent as it was when saved, with a correction that a
  // later balance entry dropped from the live record.
  const correction = { accountId: 'primary', deltaCents: -100_000 };
  const rentCopy = { ...rent, amountCents: 80_000, balanceCorrections: [correction] };
  const newCost = event({ id: 'new-cost', title: 'Kita', amountCents: 30_000, recurrenceType: 'monthly', startDate: '2025-04-01', balanceCorrections: [correction] });
  const scenario: Scenario = { ...createScenario('Sparen', [{ type: 'event', event: rentCopy }, { type: 'event', event: newCost }]), updatedAt: later };

  it('applies a scenario whose copies match the plan, stamping what it changed and keeping the rest', () => {
    const p = plan({ scenarios: [scenario] });
    expect(applyConflicts(p, scenario)).toEqual([]);
    const next = applyScenarioToPlan(p, scenario, false, now);
    const applied = next.events.find((e) => e.id === 'rent')!;
    expect(applied).toMatchObject({ amountCents: 80_000, updatedAt: now });
    expect(next.events.find((e) => e.id === 'salary')).toBe(p.events.find((e) => e.id === 'salary'));
    expect(next.scenarios).toEqual(p.scenarios);
    expect(() => planSchema.parse(next)).not.toThrow();
  });

  it('keeps the live balance corrections and brings back none of a stale copy', () => {
    const p = plan({ scenarios: [scenario] });
    const next = applyScenarioToPlan(p, scenario, false, now);
    // The live rent has no corrections (the balance entry dropped them); the copy's one stays out.
    expect(next.events.find((e) => e.id === 'rent')!.balanceCorrections).toBeUndefined();
    // A record that is not in the plan brings no correction along either.
    expect(next.events.find((e) => e.id === 'new-cost')!.balanceCorrections).toBeUndefined();
    const liveCorrection = { accountId: 'primary', deltaCents: -5_000 };
    const withLive = plan({ events: [salary, bonus, { ...rent, balanceCorrections: [liveCorrection] }], scenarios: [scenario] });
    expect(applyScenarioToPlan(withLive, scenario, false, now).events.find((e) => e.id === 'rent')!.balanceCorrections).toEqual([liveCorrection]);
  });

  it('names every record edited after the scenario was saved and applies over it only when told to', () => {
    const editedRent = { ...rent, amountCents: 120_000, updatedAt: later };
    const p = plan({ events: [salary, bonus, editedRent], scenarios: [scenario] });
    expect(applyConflicts(p, scenario)).toEqual([
      { kind: 'event', id: 'rent', title: 'Miete', liveUpdatedAt: later, copyUpdatedAt: rent.updatedAt },
    ]);
    expect(() => applyScenarioToPlan(p, scenario, false, now)).toThrow('Das Szenario wurde inzwischen geändert.');
    expect(applyScenarioToPlan(p, scenario, true, now).events.find((e) => e.id === 'rent')!.amountCents).toBe(80_000);
  });

  it.each([
    ['renamed in another window', (s: Scenario) => ({ ...s, name: 'Neu', updatedAt: now })],
    ['deleted', null],
  ] as const)('refuses a scenario that was %s meanwhile', (_label, changed) => {
    const p = plan({ scenarios: changed ? [changed(scenario)] : [] });
    const message = 'Das Szenario wurde inzwischen geändert.';
    expect(() => applyScenarioToPlan(p, scenario, true, now)).toThrow(message);
    expect(() => renameScenario(p, scenario, 'X', now)).toThrow(message);
    expect(() => deleteScenario(p, scenario)).toThrow(message);
  });
});

describe('scenario list operations', () => {
  it('duplicates a 250-character name into 243 characters ending in " (Kopie)"', () => {
    const name = 'n'.repeat(250);
    expect(copyName(name)).toHaveLength(243);
    expect(copyName(name).endsWith(' (Kopie)')).toBe(true);
    const s = createScenario(name, [{ type: 'cancel', subscriptionId: 'video', effectiveDate: '2025-05-01' }]);
    const next = duplicateScenario(plan({ scenarios: [s] }), s);
    expect(next.scenarios).toHaveLength(2);
    expect(next.scenarios[1]).toMatchObject({ name: copyName(name), changes: s.changes });
    expect(next.scenarios[1].id).not.toBe(s.id);
  });

  it('renames with the trimmed name and a new stamp, and deletes by id', () => {
    const s = createScenario('Alt', [{ type: 'cancel', subscriptionId: 'video', effectiveDate: '2025-05-01' }]);
    const p = plan({ scenarios: [s] });
    expect(renameScenario(p, s, '  Neu  ', now).scenarios[0]).toMatchObject({ name: 'Neu', updatedAt: now });
    expect(deleteScenario(p, s).scenarios).toEqual([]);
  });

  it('compares a scenario with the current plan and with another scenario at each horizon', () => {
    const purchase = event({ id: 'tv', title: 'TV', amountCents: 50_000, recurrenceType: 'once', startDate: '2025-04-20' });
    const a = createScenario('TV', [{ type: 'event', event: purchase }]);
    const b = createScenario('Video kündigen', [{ type: 'cancel', subscriptionId: 'video', effectiveDate: '2025-03-10' }]);
    const p = plan({ scenarios: [a, b] });
    // The purchase falls after 30 days and within 6 months.
    expect(compareScenarios(p, '2025-03-01', a, null)).toEqual([
      { horizon: 30, cents: 0 }, { horizon: 6, cents: -50_000 }, { horizon: 12, cents: -50_000 },
    ]);
    // Against the cancellation: the TV costs, and the kept subscription adds its billings.
    const vs = compareScenarios(p, '2025-03-01', a, b);
    expect(vs[0].cents).toBe(-999);
    expect(vs[2].cents).toBe(-50_000 - 12 * 999);
  });
});

describe('stress shocks', () => {
  it('raises subscription prices, leaving amounts the raise does not move', () => {
    expect(raisedPricePhases(video, '2025-04-01', 10)).toEqual([
      { startDate: '2025-04-01', endDate: null, amountCents: 1099, kind: 'recurring', label: 'increase' },
    ]);
    expect(raisedPricePhases({ ...video, amountCents: 4 }, '2025-04-01', 10)).toBeNull();
    const changes = buildStressChanges(plan({ subscriptions: [{ ...video, amountCents: 4 }] }), [{ kind: 'costs', subscriptionIds: 'all', percent: 10, from: '2025-04-01' }], '2025-03-01');
    expect(changes).toEqual([]);
  });

  it('splits a phase running across the raise date and keeps once-phases and ended phases', () => {
    const phased = {
      ...video,
      pricePhases: [
        { startDate: '2025-01-01', endDate: '2025-02-28', amountCents: 500, kind: 'recurring' as const, label: 'promotion' as const },
        { startDate: '2025-03-15', endDate: null, amountCents: 1_500, kind: 'recurring' as const, label: null },
        { startDate: '2025-03-15', endDate: null, amountCents: 2_000, kind: 'once' as const, label: null },
        { startDate: '2025-09-01', endDate: null, amountCents: 1_800, kind: 'recurring' as const, label: null },
      ],
    };
    expect(raisedPricePhases(phased, '2025-04-01', 10)).toEqual([
      { startDate: '2025-04-01', endDate: null, amountCents: 1099, kind: 'recurring', label: 'increase' },
      { startDate: '2025-04-01', endDate: null, amountCents: 1650, kind: 'recurring', label: null },
      phased.pricePhases[0],
      { ...phased.pricePhases[1], endDate: '2025-03-31' },
      phased.pricePhases[2],
      { ...phased.pricePhases[3], amountCents: 1980 },
    ]);
  });

  it('lets a second delay of the same income see the first and delay the next payment', () => {
    const p = plan();
    const shocks: StressShock[] = [
      { kind: 'delay', eventId: 'salary', days: 14, from: '2025-03-01' },
      { kind: 'delay', eventId: 'salary', days: 14, from: '2025-03-01' },
    ];
    const changes = buildStressChanges(p, shocks, '2025-03-01');
    expect(changes.filter((c) => c.type === 'pauseIncome')).toEqual([
      { type: 'pauseIncome', eventId: 'salary', startDate: '2025-03-25', endDate: '2025-03-25' },
      { type: 'pauseIncome', eventId: 'salary', startDate: '2025-04-25', endDate: '2025-04-25' },
    ]);
    const moved = changes.flatMap((c) => (c.type === 'event' ? [c.event] : []));
    expect(moved.map((e) => [e.id, e.startDate, e.title, e.amountCents])).toEqual([
      ['stress-delay-0-2025-03-25', '2025-04-08', 'Gehalt (verspätet)', 300_000],
      ['stress-delay-1-2025-04-25', '2025-05-09', 'Gehalt (verspätet)', 300_000],
    ]);
  });

  it('cuts or stops the income over the window and skips shocks on missing payments', () => {
    const p = plan();
    const cut = buildStressChanges(p, [{ kind: 'reduce', eventId: 'salary', percent: 20, months: 3, from: '2025-03-01' }], '2025-03-01');
    expect(cut[0]).toEqual({ type: 'pauseIncome', eventId: 'salary', startDate: '2025-03-01', endDate: '2025-05-31' });
    expect(cut.slice(1).map((c) => (c.type === 'event' ? [c.event.startDate, c.event.amountCents, c.event.title] : null))).toEqual([
      ['2025-03-25', 240_000, 'Gehalt (−20 %)'], ['2025-04-25', 240_000, 'Gehalt (−20 %)'], ['2025-05-25', 240_000, 'Gehalt (−20 %)'],
    ]);
    const stop = buildStressChanges(p, [{ kind: 'interrupt', eventId: 'salary', months: 2, from: '2025-03-01' }], '2025-03-01');
    expect(stop).toEqual([{ type: 'pauseIncome', eventId: 'salary', startDate: '2025-03-01', endDate: '2025-04-30' }]);
    expect(buildStressChanges(p, [
      { kind: 'interrupt', eventId: 'gone', months: 2, from: '2025-03-01' },
      { kind: 'expense', amountCents: 0, date: '2025-03-02' },
    ], '2025-03-01')).toEqual([]);
  });

  it('picks the largest recurring income as the main one, and presets that need it add nothing without it', () => {
    expect(mainIncomeCandidates(plan(), '2025-03-01').map((e) => e.id)).toEqual(['salary', 'bonus']);
    expect(presetShocks('late', '2025-03-01', null)).toEqual([]);
    expect(presetShocks('small', '2025-03-01', null)).toEqual([{ kind: 'expense', amountCents: 30_000, date: '2025-03-02', label: 'Reparatur' }]);
    expect(presetShocks('costs', '2025-01-31', null)).toEqual([{ kind: 'costs', subscriptionIds: 'all', percent: 10, from: '2025-02-28' }]);
  });

  it.each([
    ['', shockBounds.days, 1], ['abc', shockBounds.days, 1], ['12.6', shockBounds.days, 13], ['500', shockBounds.days, 90],
    ['0', shockBounds.costsPercent, 1], ['250', shockBounds.costsPercent, 200], ['30', shockBounds.months, 24],
  ] as const)('clamps the typed number %j into its range', (text, bounds, expected) => {
    expect(clampShockNumber(text, bounds)).toBe(expected);
  });

  it('names a saved stress test by its kinds in the current language', () => {
    const shocks: StressShock[] = [{ kind: 'expense', amountCents: 1, date: '2025-03-02' }, { kind: 'costs', subscriptionIds: 'all', percent: 10, from: '2025-03-02' }];
    expect(stressScenarioName(shocks)).toBe('Stresstest: Unerwartete Ausgabe + Höhere Abokosten');
    setLanguage('en');
    expect(stressScenarioName(shocks)).toBe('Stresstest: Unexpected expense + Higher subscription costs');
  });
});

describe('stress measures', () => {
  const day = (date: string, closingCents: number) => ({ date, closingCents }) as Parameters<typeof stressMeasures>[0][number];
  it.each([
    ['never below the buffer', [1000, 900, 1200], { daysBelowBuffer: 0, recoveryDate: null, belowBufferAtAll: false, shortfallCents: 0 }],
    ['below and back', [1000, 200, -100, 600], { daysBelowBuffer: 2, daysNegative: 1, lowestCents: -100, shortfallCents: 600, recoveryDate: '2025-03-04', belowBufferAtAll: true }],
    ['below and never back', [1000, 200, 300], { daysBelowBuffer: 2, recoveryDate: null, belowBufferAtAll: true, endCents: 300 }],
  ] as const)('%s', (_label, closings, expected) => {
    const days = closings.map((c, i) => day(`2025-03-0${i + 1}`, c));
    expect(stressMeasures(days, 500)).toMatchObject(expected);
  });

  it('counts from today after the balance date, and from the balance date when it lies ahead', () => {
    const p = plan({ bufferCents: 0 });
    const result = evaluateStress(p, [{ kind: 'expense', amountCents: 150_000, date: '2025-03-20' }], '2025-03-10');
    expect(result.endDate).toBe('2026-03-09');
    expect(result.before.endCents - result.after.endCents).toBe(150_000);
    expect(result.hasIncome).toBe(true);
    const ahead = plan({}, '2025-05-01');
    const fromBalance = evaluateStress(ahead, [{ kind: 'expense', amountCents: 1, date: '2025-05-02' }], '2025-05-01');
    expect(fromBalance.stressed.days[0].date).toBe('2025-05-01');
    expect(fromBalance.endDate).toBe('2026-04-30');
  });

  it('says nothing about recovery without confirmed income', () => {
    const p = plan({ events: [rent] });
    expect(evaluateStress(p, [{ kind: 'expense', amountCents: 100, date: '2025-03-02' }], '2025-03-01').hasIncome).toBe(false);
  });
});
