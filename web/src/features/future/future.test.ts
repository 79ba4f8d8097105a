import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Plan, Scenario } from '@/lib/plan';
import { createScenario } from '@/lib/plan';
import { event, goal, subscription, testPlan } from '@/lib/forecast/testPlans';
import { MemoryStorage } from '@/lib/store/testSupport';
import {
  amountTextIn, buildScenarioChanges, builderErrorField, builderMessages, defaultTemplateInput, entryChoices, withEntry, withTemplateType,
  type ScenarioTemplateInput,
} from './templates';
import { draftStorageKey, draftToForm, takeScenarioDraft, writeScenarioDraft } from './draft';
import { balanceOn, computeWhatIf, resultSentence } from './whatIf';
import { scenarioRecord, storeScenario } from './scenarios';

afterEach(() => setLanguage('de'));

const salary = event({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, recurrenceType: 'monthly', startDate: '2025-01-25' });
const rent = event({ id: 'rent', title: 'Miete', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-01-03' });
const bike = event({ id: 'bike', title: 'Fahrrad', amountCents: 89_900, recurrenceType: 'once', startDate: '2025-03-10' });
const gym = subscription({
  id: 'gym', serviceName: 'Fitness', amountCents: 2_990, nextBillingDate: '2025-03-15', minimumContractEndDate: '2025-06-30',
});

function plan(fields: Partial<Plan> = {}): Plan {
  return testPlan('2025-03-01', 500_000, { events: [salary, rent, bike], subscriptions: [gym], ...fields });
}

function form(p: Plan, fields: Partial<ScenarioTemplateInput>): ScenarioTemplateInput {
  return { ...defaultTemplateInput(p, '2025-03-01'), draftId: 'draft-1', ...fields };
}

function message(fn: () => unknown): string {
  try {
    fn();
  } catch (error) {
    return (error as Error).message;
  }
  return 'no error';
}

describe('buildScenarioChanges', () => {
  const p = plan();
  it.each([
    ['a date before the balance date', { type: 'purchase', amount: '10', date: '2025-02-28' }, builderMessages.date(), 'date'],
    ['no date', { type: 'purchase', amount: '10', date: '' }, builderMessages.date(), 'date'],
    ['cancel without subscription', { type: 'cancel', recordId: 'nope' }, builderMessages.subscription(), 'entry'],
    ['cancel within the minimum term', { type: 'cancel', recordId: 'gym', date: '2025-06-30' }, builderMessages.minimumTerm(), 'date'],
    ['pause of an expense', { type: 'pause', recordId: 'rent' }, builderMessages.income(), 'entry'],
    ['pause ending before it starts', { type: 'pause', recordId: 'salary', date: '2025-04-01', until: '2025-03-31' }, builderMessages.pauseEnd(), 'until'],
    ['postpone a monthly payment', { type: 'postpone', recordId: 'rent', date: '2025-04-01' }, builderMessages.purchase(), 'entry'],
    ['postpone to the same day', { type: 'postpone', recordId: 'bike', date: '2025-03-10' }, builderMessages.postponeDate(), 'date'],
    ['no amount', { type: 'expense', amount: '' }, builderMessages.amount(), 'amount'],
    ['a negative amount', { type: 'expense', amount: '-5' }, builderMessages.amount(), 'amount'],
    ['an amount with three decimals', { type: 'expense', amount: '1,234' }, 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.', 'amount'],
    ['reducing more than the payment', { type: 'reduce', recordId: 'rent', amount: '1000,01' }, builderMessages.monthly(), 'amount'],
    ['reducing an income', { type: 'reduce', recordId: 'salary', amount: '10' }, builderMessages.monthly(), 'entry'],
    ['reducing an ended payment', {
      type: 'reduce', recordId: 'ended', amount: '10', date: '2025-05-01',
    }, builderMessages.ended(), 'date'],
  ] as const)('refuses %s', (_name, fields, expected, field) => {
    const withEnded = plan({
      events: [salary, rent, bike, event({ id: 'ended', title: 'Alt', amountCents: 5_000, recurrenceType: 'monthly', startDate: '2025-01-01', endDate: '2025-04-30' })],
    });
    let thrown: unknown = null;
    try {
      buildScenarioChanges(withEnded, form(withEnded, fields as Partial<ScenarioTemplateInput>));
    } catch (error) {
      thrown = error;
    }
    expect((thrown as Error | null)?.message).toBe(expected);
    expect(builderErrorField(thrown)).toBe(field);
  });

  it('builds the new records of the creating templates on the main account', () => {
    const cases = [
      ['purchase', 'once', 'expense'],
      ['expense', 'monthly', 'expense'],
      ['income', 'monthly', 'income'],
      ['annual', 'yearly', 'expense'],
    ] as const;
    for (const [type, recurrence, direction] of cases) {
      const [change] = buildScenarioChanges(p, form(p, { type, title: '  ', amount: '12,50', date: '2025-04-02' }));
      expect(change.type).toBe('event');
      if (change.type !== 'event') continue;
      expect(change.event).toMatchObject({
        id: 'draft-1', accountId: 'primary', amountCents: 1250, recurrenceType: recurrence, direction, startDate: '2025-04-02',
        nextOccurrenceDate: '2025-04-02', source: 'scenario',
      });
      // A blank title becomes the template's label.
      expect(change.event.title).not.toBe('');
    }
    const [sub] = buildScenarioChanges(p, form(p, { type: 'subscription', title: 'Zeitung', amount: '9,99', date: '2025-04-02' }));
    expect(sub).toMatchObject({ type: 'subscription', subscription: { id: 'draft-1', serviceName: 'Zeitung', amountCents: 999, billingFrequency: 'monthly', accountId: null } });
  });

  it('reduces a monthly payment from its start, or ends it and continues lowered in the same rhythm', () => {
    // From a date on or before the start, only the amount changes.
    const early = plan({ events: [salary, event({ ...rent, startDate: '2025-04-03', nextOccurrenceDate: '2025-04-03' })] });
    const one = buildScenarioChanges(early, form(early, { type: 'reduce', recordId: 'rent', amount: '100', date: '2025-04-01' }));
    expect(one).toEqual([{ type: 'event', event: expect.objectContaining({ id: 'rent', amountCents: 90_000, startDate: '2025-04-03' }) }]);

    const [ended, lowered] = buildScenarioChanges(p, form(p, { type: 'reduce', recordId: 'rent', amount: '1000', date: '2025-05-10' }));
    expect(ended).toEqual({ type: 'event', event: expect.objectContaining({ id: 'rent', endDate: '2025-05-09', amountCents: 100_000 }) });
    // A reduction of the whole amount is allowed; the copy keeps the start so the rhythm stays.
    expect(lowered).toEqual({ type: 'event', event: expect.objectContaining({ id: 'draft-1', amountCents: 0, startDate: '2025-01-03', nextOccurrenceDate: '2025-05-10' }) });
  });

  it('postpones a purchase, cancels and pauses', () => {
    expect(buildScenarioChanges(p, form(p, { type: 'postpone', recordId: 'bike', date: '2025-04-10' }))).toEqual([
      { type: 'event', event: expect.objectContaining({ id: 'bike', startDate: '2025-04-10', nextOccurrenceDate: '2025-04-10' }) },
    ]);
    expect(buildScenarioChanges(p, form(p, { type: 'cancel', recordId: 'gym', date: '2025-07-01' }))).toEqual([
      { type: 'cancel', subscriptionId: 'gym', effectiveDate: '2025-07-01' },
    ]);
    expect(buildScenarioChanges(p, form(p, { type: 'pause', recordId: 'salary', date: '2025-04-01', until: '2025-04-30' }))).toEqual([
      { type: 'pauseIncome', eventId: 'salary', startDate: '2025-04-01', endDate: '2025-04-30' },
    ]);
  });

  it('offers only fitting entries of the main account, and a postponed purchase moves one month on', () => {
    const other = event({ id: 'other', title: 'Fremd', direction: 'income', amountCents: 1, recurrenceType: 'monthly', startDate: '2025-01-01', accountId: 'savings' });
    const withOther = testPlan('2025-03-01', 0, {
      accounts: [{ id: 'savings', name: 'Spar', openingBalanceCents: 0, balanceAsOfDate: '2025-03-01', createdAt: '2024-01-01T00:00:00.000Z', updatedAt: '2024-01-01T00:00:00.000Z' }],
      events: [salary, rent, bike, other],
      subscriptions: [gym, subscription({ id: 'paused', serviceName: 'Pause', amountCents: 1, nextBillingDate: '2025-03-01', status: 'paused' })],
    });
    expect(entryChoices(withOther, 'pause').map((c) => c.id)).toEqual(['salary']);
    expect(entryChoices(withOther, 'cancel').map((c) => c.id)).toEqual(['gym']);
    expect(entryChoices(withOther, 'postpone').map((c) => c.id)).toEqual(['bike']);
    expect(entryChoices(withOther, 'reduce').map((c) => c.id)).toEqual(['rent']);
    expect(withEntry(withOther, form(withOther, { type: 'postpone' }), 'bike').date).toBe('2025-04-10');
    const switched = withTemplateType(form(withOther, { recordId: 'bike', originalEvent: bike }), 'reduce');
    expect(switched).toMatchObject({ type: 'reduce', recordId: '', title: 'Ausgaben reduzieren' });
    expect(switched.originalEvent).toBeUndefined();
    expect(switched.draftId).not.toBe('draft-1');
  });
});

describe('amountTextIn', () => {
  it.each([
    ['Ein Fahrrad für 899 €', '899'],
    ['Ich kaufe ein iPhone für 1.299,00 Euro.', '1.299,00'],
    ['Sofa 450euro', null],
    ['Sofa 450 EURO gebraucht', '450'],
    ['Zwei Dinge: 10 € und 20 €', null],
    ['Rückzahlung -50 €', null],
    ['Nichts kostet 0 €', null],
    ['Ohne Betrag', null],
  ])('%s → %s', (sentence, expected) => {
    expect(amountTextIn(sentence)).toBe(expected);
  });
});

describe('the draft hand-over', () => {
  const scenario = (changes: Scenario['changes']) => createScenario('Übergabe', changes);

  it('is read once and removed; damaged text gives the message, an invalid scenario is ignored', () => {
    const storage = new MemoryStorage();
    const s = scenario([{ type: 'cancel', subscriptionId: 'gym', effectiveDate: '2025-07-01' }]);
    writeScenarioDraft(s, storage);
    expect(takeScenarioDraft(storage)).toEqual({ kind: 'scenario', scenario: s });
    expect(takeScenarioDraft(storage)).toEqual({ kind: 'none' });

    storage.setItem(draftStorageKey, '{"id":');
    expect(takeScenarioDraft(storage)).toEqual({ kind: 'broken', message: 'Das Szenario konnte nicht geladen werden.' });
    expect(storage.getItem(draftStorageKey)).toBeNull();

    storage.setItem(draftStorageKey, JSON.stringify({ ...s, changes: [] }));
    expect(takeScenarioDraft(storage)).toEqual({ kind: 'none' });
    expect(storage.getItem(draftStorageKey)).toBeNull();
  });

  it('fills the form from one simple change and shows anything else read-only', () => {
    const monthlyIncome = event({ id: 'raise', title: 'Bonus', direction: 'income', amountCents: 12_345, recurrenceType: 'monthly', startDate: '2025-04-01' });
    expect(draftToForm(scenario([{ type: 'event', event: bike }]))).toEqual({
      kind: 'form', patch: expect.objectContaining({ type: 'purchase', amount: '899,00', date: '2025-03-10', draftId: 'bike', title: 'Fahrrad' }),
    });
    expect(draftToForm(scenario([{ type: 'event', event: monthlyIncome }]))).toMatchObject({ kind: 'form', patch: { type: 'income', amount: '123,45' } });
    expect(draftToForm(scenario([{ type: 'event', event: { ...rent, recurrenceType: 'yearly' } }]))).toMatchObject({ kind: 'form', patch: { type: 'annual' } });
    expect(draftToForm(scenario([{ type: 'pauseIncome', eventId: 'salary', startDate: '2025-04-01', endDate: '2025-05-31' }]))).toMatchObject({
      kind: 'form', patch: { type: 'pause', recordId: 'salary', date: '2025-04-01', until: '2025-05-31', title: 'Übergabe' },
    });
    for (const changes of [
      [{ type: 'event', event: { ...bike, endDate: '2025-12-31' } }],
      [{ type: 'event', event: { ...monthlyIncome, recurrenceType: 'yearly' } }],
      [{ type: 'event', event: { ...rent, nextOccurrenceDate: '2025-04-03' } }],
      [{ type: 'event', event: { ...rent, pauses: [{ startDate: '2025-05-01', endDate: '2025-05-31' }] } }],
      [{ type: 'cancel', subscriptionId: 'gym', effectiveDate: '2025-07-01' }, { type: 'cancel', subscriptionId: 'x', effectiveDate: '2025-07-01' }],
      [{ type: 'subscription', subscription: gym }],
    ] as Scenario['changes'][]) {
      expect(draftToForm(scenario(changes))).toEqual({ kind: 'imported' });
    }
  });
});

describe('the what-if result', () => {
  it('counts the differences and the lowest balance from the balance date when it lies after today', () => {
    const p = plan();
    const [change] = buildScenarioChanges(p, form(p, { type: 'purchase', amount: '899', date: '2025-03-01' }));
    // Today lies before the balance date: everything counts from the balance date.
    const from = '2025-03-01';
    const result = computeWhatIf(p, from, [change]);
    expect(result.base.days[0].date).toBe('2025-03-01');
    expect(result.deltas).toEqual([{ horizon: 30, delta: -89_900 }, { horizon: 6, delta: -89_900 }, { horizon: 12, delta: -89_900 }]);
    const lowest = result.sim.days.reduce((a, d) => (d.closingCents < a.closingCents ? d : a));
    expect([result.lowestCents, result.lowestDate]).toEqual([lowest.closingCents, lowest.date]);
  });

  it('starts at today when today lies after the balance date, and reads balances from the last day before', () => {
    const p = plan();
    const result = computeWhatIf(p, '2025-03-20', []);
    expect(result.sim).toBe(result.base);
    expect(result.deltas.every((d) => d.delta === 0)).toBe(true);
    expect(result.lowestDate >= '2025-03-20').toBe(true);
    const days = [
      { date: '2025-03-01', closingCents: 1 }, { date: '2025-03-03', closingCents: 3 },
    ] as unknown as Parameters<typeof balanceOn>[0];
    expect([balanceOn(days, '2025-02-01'), balanceOn(days, '2025-03-02'), balanceOn(days, '2025-12-31')]).toEqual([1, 1, 3]);
  });

  it('phrases the six-month sentence in both languages', () => {
    expect(resultSentence(0, true).lead).toBe('In sechs Monaten ergibt sich kein Unterschied zu deinem aktuellen Plan.');
    expect(resultSentence(-89_900, true)).toEqual({ lead: 'Mit diesem Kauf hättest du in sechs Monaten voraussichtlich', amount: '899,00\u00a0€ weniger', tail: '.' });
    setLanguage('en');
    expect(resultSentence(5_000, false)).toEqual({ lead: 'With this change you would likely have', amount: '€50.00 more', tail: ' in six months.' });
  });

  it('lists a goal that becomes unreachable in the scenario', async () => {
    const { goalChanges } = await import('./whatIf');
    const p = testPlan('2025-03-01', 100_000, {
      events: [rent],
      goals: [goal({ id: 'car', title: 'Auto', targetAmountCents: 200_000, alreadySavedCents: 0, monthlyContributionCents: 50_000, targetDate: '2025-08-01' })],
      bufferCents: 0,
    });
    const [change] = buildScenarioChanges(p, form(p, { type: 'purchase', amount: '50', date: '2025-03-02' }));
    const result = computeWhatIf(p, '2025-03-01', [change]);
    expect(goalChanges(p, result.base, result.sim, [change])).toEqual([]);
    const big = buildScenarioChanges(p, form(p, { type: 'income', amount: '5000', date: '2025-03-02' }));
    const better = computeWhatIf(p, '2025-03-01', big);
    expect(goalChanges(p, better.base, better.sim, big)).toEqual([{ id: 'car', text: 'Auto: im Szenario erreichbar.' }]);
  });
});

describe('saving a scenario', () => {
  const change = { type: 'cancel', subscriptionId: 'gym', effectiveDate: '2025-07-01' } as const;

  it('appends a new one, and overwrites the handed-over one only while it is unchanged', () => {
    const stored = createScenario('Alt', [change]);
    const p = plan({ scenarios: [stored] });
    const added = storeScenario(p, scenarioRecord(null, '  Neu  ', [change]), null);
    expect(added.scenarios.map((s) => s.name)).toEqual(['Alt', 'Neu']);

    const record = scenarioRecord(stored, 'Umbenannt', [change], '2030-01-01T00:00:00.000Z');
    const saved = storeScenario(p, record, stored);
    expect(saved.scenarios).toEqual([expect.objectContaining({ id: stored.id, name: 'Umbenannt', description: '', updatedAt: '2030-01-01T00:00:00.000Z' })]);

    const changedMeanwhile = plan({ scenarios: [{ ...stored, updatedAt: '2029-01-01T00:00:00.000Z' }] });
    expect(message(() => storeScenario(changedMeanwhile, record, stored))).toBe('Szenario wurde inzwischen geändert.');
    expect(message(() => storeScenario(plan(), record, stored))).toBe('Szenario wurde inzwischen geändert.');
  });
});
