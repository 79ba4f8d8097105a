import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Goal, Plan } from '@/lib/plan';
import { furtherAccount, goal, subscription, testPlan } from '@/lib/forecast/testPlans';
import {
  boosterCandidates, boosterOutcome, buildGoal, goalFormFor, goalMetrics, goalProgress, goalViews, removeGoal, saveGoal, savedLocationText,
  todaysMoney, type GoalForm,
} from './goals';

afterEach(() => setLanguage('de'));

const holiday = goal({ id: 'holiday', title: 'Urlaub', targetAmountCents: 120_000, alreadySavedCents: 20_000, monthlyContributionCents: 10_000, targetDate: '2026-01-01' });

describe('goal values', () => {
  it.each([
    [99_900, 100_000, 99],
    [100_000, 100_000, 100],
    [120_000, 100_000, 100],
    [0, 100_000, 0],
  ])('%i of %i saved is %i %%', (saved, target, percent) => {
    expect(goalProgress({ alreadySavedCents: saved, targetAmountCents: target })).toBe(percent);
  });

  it('sums only the main account\u2019s goals and forecasts each goal on its own account', () => {
    const p = testPlan('2025-03-01', 100_000, {
      accounts: [furtherAccount('usd', 'Dollar', 'USD', '2025-03-01', 500_000)],
      goals: [
        holiday,
        goal({ id: 'done', title: 'Fertig', targetAmountCents: 1_000, alreadySavedCents: 1_000, monthlyContributionCents: 500, targetDate: '2025-06-01' }),
        goal({ id: 'abroad', title: 'Reise', targetAmountCents: 300_000, alreadySavedCents: 50_000, monthlyContributionCents: 20_000, targetDate: '2026-06-01', accountId: 'usd' }),
      ],
    });
    expect(goalMetrics(p)).toEqual({ savedCents: 21_000, targetCents: 121_000, monthlyCents: 10_000 });
    const views = goalViews(p);
    expect(views.map((v) => [v.goal.id, v.currency, v.complete, v.forecast?.id])).toEqual([
      ['holiday', 'EUR', false, 'holiday'], ['done', 'EUR', true, 'done'], ['abroad', 'USD', false, 'abroad'],
    ]);
  });

  it('gives today\u2019s money only with an inflation rate and a target date after today', () => {
    const p = testPlan('2025-03-01', 0, { goals: [holiday], inflationBasisPoints: 250 });
    expect(todaysMoney(p, holiday, '2025-03-01')).toEqual({ cents: expect.any(Number), rate: '2,5 %' });
    expect(todaysMoney(p, holiday, '2025-03-01')!.cents).toBeLessThan(120_000);
    expect(todaysMoney(p, holiday, '2026-01-01')).toBeNull();
    expect(todaysMoney(testPlan('2025-03-01', 0, { goals: [holiday] }), holiday, '2025-03-01')).toBeNull();
  });

  it.each([
    [{ savedLocation: 'this-account' }, 'Auf diesem Konto – bei „Frei verfügbar“ zurückgehalten'],
    [{ savedLocation: 'elsewhere' }, 'Auf einem anderen Konto'],
    [{ savedLocation: null, transferEnabled: false }, 'Nicht angegeben – vorsichtshalber zurückgehalten'],
    [{ savedLocation: null, transferEnabled: true }, 'Nicht angegeben – auf dem Sparkonto angenommen'],
  ] as const)('saved location %o', (fields, text) => {
    expect(savedLocationText({ ...holiday, ...fields } as Goal)).toBe(text);
  });
});

describe('the cancellation booster', () => {
  const gym = subscription({ id: 'gym', serviceName: 'Fitness', amountCents: 3_000, nextBillingDate: '2025-03-15' });
  const tiny = subscription({ id: 'tiny', serviceName: 'Kleinkram', amountCents: 100, nextBillingDate: '2025-03-15' });
  const paused = subscription({ id: 'paused', serviceName: 'Pause', amountCents: 5_000, nextBillingDate: '2025-03-15', status: 'paused' });
  const elsewhere = subscription({ id: 'else', serviceName: 'Woanders', amountCents: 5_000, nextBillingDate: '2025-03-15', accountId: 'savings' });
  const p: Plan = testPlan('2025-03-01', 0, { accounts: [furtherAccount('savings', 'Tagesgeld')], subscriptions: [gym, tiny, paused, elsewhere], goals: [holiday] });

  it('lists the subscriptions of the goal\u2019s own account that can end and still cost something', () => {
    expect(boosterCandidates(p, holiday).map((c) => [c.subscription.id, c.effectiveDate, c.extraCents])).toEqual([
      ['gym', '2025-03-15', 3_000], ['tiny', '2025-03-15', 100],
    ]);
    const onSavings = { ...holiday, accountId: 'savings' };
    expect(boosterCandidates(p, onSavings).map((c) => c.subscription.id)).toEqual(['else']);
  });

  it('says how much sooner the goal is reached, or that the amount is not enough for one instalment less', () => {
    const [gymCandidate, tinyCandidate] = boosterCandidates(p, holiday);
    // 1.000 € to go at 100 € a month: ten months; with 30 € more from March on, eight.
    const sooner = boosterOutcome(p, holiday, gymCandidate);
    expect(sooner).toMatchObject({ monthsEarlier: 2, before: { installments: 10 }, after: { installments: 8 } });
    expect(sooner.text.replace(/\u00a0/g, ' ')).toBe(
      'Frühestes Ende von Fitness: 15. März 2025. Legst du ab dann 30,00 € im Monat zusätzlich zurück, erreichst du das Ziel voraussichtlich am 1. November 2025 – 2 Monate früher.',
    );
    expect(boosterOutcome(p, holiday, tinyCandidate).text).toContain('bleibt der voraussichtliche Termin 1. Januar 2026; der Betrag reicht nicht für eine Rate weniger.');
    const noRate = { ...holiday, monthlyContributionCents: 0 };
    expect(boosterOutcome(p, noRate, gymCandidate).text).toContain('erreichst du das Ziel voraussichtlich am');
  });
});

describe('the goal editor', () => {
  const p = testPlan('2025-03-01', 0, { goals: [holiday] });
  const form = (fields: Partial<GoalForm> = {}, record: Goal | null = null): GoalForm => ({ ...goalFormFor(p, record), title: 'Auto', target: '5000', ...fields });
  const required = 'Bitte gib ein Sparziel und einen positiven Zielbetrag ein.';

  it.each([
    ['an empty title', { title: ' ' }, 'title', required],
    ['a target of 0', { target: '0' }, 'target', required],
    ['no target', { target: '' }, 'target', required],
    ['a target that is no amount', { target: 'viel' }, 'target', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
    ['no target date', { targetDate: '' }, 'date', 'Bitte gib ein Zieldatum ein.'],
    ['a saved amount beyond the supported range', { saved: '2000000000' }, 'saved', 'Dieser Betrag liegt außerhalb des unterstützten Bereichs.'],
    ['a target date outside the supported years', { targetDate: '2300-01-01' }, null, 'Bitte prüfe die Beträge und das Zieldatum.'],
  ] as const)('refuses %s', (_name, fields, field, message) => {
    expect(buildGoal(p, null, form(fields as Partial<GoalForm>))).toEqual({ ok: false, field, message });
  });

  it('starts a new goal six months after the balance date on the main account and keeps an edited goal\u2019s other fields', () => {
    expect(goalFormFor(p, null)).toMatchObject({ targetDate: '2025-09-01', priority: 'medium', saved: '0,00', monthly: '0,00' });
    const fresh = buildGoal(p, null, form());
    expect(fresh).toMatchObject({ ok: true, goal: { title: 'Auto', targetAmountCents: 500_000, accountId: 'primary', savedLocation: null } });
    const edited = buildGoal(p, holiday, form({ title: 'Sommerurlaub', savedLocation: 'elsewhere' }, holiday));
    expect(edited).toMatchObject({ ok: true, goal: { id: 'holiday', createdAt: holiday.createdAt, savedLocation: 'elsewhere', monthlyContributionCents: 10_000 } });
    if (!edited.ok || !fresh.ok) return;
    expect(saveGoal(saveGoal(p, edited.goal), fresh.goal).goals.map((g) => g.title)).toEqual(['Sommerurlaub', 'Auto']);
    expect(removeGoal(p, 'holiday').goals).toEqual([]);
  });
});
