import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createEvent, createGoal, createSubscription, type Plan, type Subscription } from '@/lib/plan';
import { fixturePlan } from '@/lib/fixtures/plan';
import { cancelChange, earliestEnd, projectGoalReachDate, subscriptionAdvice, subscriptionIdentityKey } from './index';

afterEach(() => setLanguage('de'));

const sub = (fields: Parameters<typeof createSubscription>[0]): Subscription =>
  createSubscription({ serviceName: 'Dienst', amountCents: 999, nextBillingDate: '2026-01-15', ...fields });

describe('earliestEnd', () => {
  it.each([
    ['30 days notice, monthly on the 15th, as of the 1st', { cancellationNoticeDays: 30 }, '2026-01-01', '2026-02-15', ['Kündigungsfrist 30 Tage ab heute.']],
    ['a minimum term beyond the notice', { cancellationNoticeDays: 30, minimumContractEndDate: '2026-06-30' }, '2026-01-01', '2026-07-15',
      ['Kündigungsfrist 30 Tage ab heute.', 'Mindestlaufzeit bis 30. Juni 2026.']],
    ['a minimum term ending on a billing day', { minimumContractEndDate: '2026-03-14' }, '2026-01-01', '2026-03-15', ['Mindestlaufzeit bis 14. März 2026.']],
    ['no terms: the next billing', {}, '2026-01-01', '2026-01-15',
      ['Keine Kündigungsbedingungen erfasst – angenommen: Ende zur nächsten Abrechnung.']],
    ['a deadline ahead is named but moves nothing', { cancellationDeadline: '2026-01-10' }, '2026-01-01', '2026-01-15', ['Erfasster Kündigungstermin: 10. Januar 2026.']],
    ['a past deadline without minimum term is ignored', { cancellationDeadline: '2025-12-01' }, '2026-01-01', '2026-01-15',
      ['Keine Kündigungsbedingungen erfasst – angenommen: Ende zur nächsten Abrechnung.']],
    ['billing anchored on the 31st stays on month ends', { billingAnchorDate: '2026-01-31', nextBillingDate: '2026-02-28', cancellationNoticeDays: 5 }, '2026-03-01', '2026-03-31',
      ['Kündigungsfrist 5 Tage ab heute.']],
    ['30 days notice from a 31st, billing on month ends', { billingAnchorDate: '2026-01-31', nextBillingDate: '2026-01-31', cancellationNoticeDays: 30 }, '2026-01-31', '2026-03-31',
      ['Kündigungsfrist 30 Tage ab heute.']],
    ['yearly from 29 February, after this year\'s billing', { billingFrequency: 'yearly', billingAnchorDate: '2024-02-29', nextBillingDate: '2025-02-28', cancellationNoticeDays: 0 }, '2025-03-01', '2026-02-28',
      ['Kündigungsfrist 0 Tage ab heute.']],
    ['yearly with the next billing far ahead: that billing', { billingFrequency: 'yearly', nextBillingDate: '2027-06-01' }, '2026-01-01', '2027-06-01',
      ['Keine Kündigungsbedingungen erfasst – angenommen: Ende zur nächsten Abrechnung.']],
    ['quarterly after a long notice', { billingFrequency: 'quarterly', nextBillingDate: '2026-01-31', cancellationNoticeDays: 90 }, '2026-01-01', '2026-04-30',
      ['Kündigungsfrist 90 Tage ab heute.']],
  ] as const)('%s', (_name, fields, asOf, date, basis) => {
    const result = earliestEnd(sub({ ...fields }), asOf);
    expect(result.status).toBe('active');
    expect(result.effectiveDate).toBe(date);
    expect(result.basis).toEqual(basis);
  });

  it('reports cancelled, paused and passed deadlines', () => {
    expect(earliestEnd(sub({ status: 'cancelled', cancellationEffectiveDate: '2026-03-01' }), '2026-01-01')).toEqual({
      effectiveDate: '2026-03-01', noticeBy: null, basis: ['Gekündigt, bestätigtes Ende am 1. März 2026.'], status: 'cancelled',
    });
    // Cancelled without a confirmed end: treated like an active contract.
    expect(earliestEnd(sub({ status: 'cancelled' }), '2026-01-01')).toMatchObject({ status: 'active', effectiveDate: '2026-01-15' });
    // ... straight to the terms: a passed deadline does not make it "deadline-passed".
    expect(earliestEnd(sub({ status: 'cancelled', cancellationDeadline: '2025-12-01', minimumContractEndDate: '2026-03-31' }), '2026-01-01'))
      .toMatchObject({ status: 'active', effectiveDate: '2026-04-15', basis: ['Mindestlaufzeit bis 31. März 2026.'] });
    expect(earliestEnd(sub({ status: 'paused' }), '2026-01-01')).toMatchObject({ status: 'paused', effectiveDate: null });
    const passed = earliestEnd(sub({ cancellationDeadline: '2025-12-01', minimumContractEndDate: '2026-12-31' }), '2026-01-01');
    expect(passed).toEqual({
      effectiveDate: null,
      noticeBy: null,
      basis: [
        'Der erfasste Kündigungstermin (1. Dezember 2025) ist verstrichen.',
        'Wie sich der Vertrag verlängert, ist nicht erfasst – bitte Vertragsbedingungen prüfen.',
      ],
      status: 'deadline-passed',
    });
  });

  it('speaks English and keeps the deadline as notice date', () => {
    setLanguage('en');
    const result = earliestEnd(sub({ cancellationNoticeDays: 14, cancellationDeadline: '2026-01-20' }), '2026-01-01');
    expect(result.noticeBy).toBe('2026-01-20');
    expect(result.basis).toEqual(['Notice period 14 days from today.', 'Recorded cancellation date: 20 January 2026.']);
  });

  it('builds the cancel change', () => {
    expect(cancelChange(sub({ id: 's1' }), '2026-02-15')).toEqual({ type: 'cancel', subscriptionId: 's1', effectiveDate: '2026-02-15' });
  });
});

describe('projectGoalReachDate', () => {
  const goal = (fields: Parameters<typeof createGoal>[0]) => createGoal({ title: 'Ziel', targetAmountCents: 100_000, targetDate: '2030-01-01', ...fields });

  it.each([
    ['300 of 1,000 saved, 100 a month', { alreadySavedCents: 30_000, monthlyContributionCents: 10_000 }, null, { date: '2024-08-15', installments: 7 }],
    ['already reached', { alreadySavedCents: 100_000 }, null, { date: '2024-01-15', installments: 0 }],
    ['no contribution', {}, null, { date: null, installments: 0 }],
    ['one cent a month: stops after 600 months', { monthlyContributionCents: 1 }, null, { date: null, installments: 0 }],
    ['only an extra amount from a later date', {}, { monthlyCents: 50_000, from: '2024-03-15' }, { date: '2024-04-15', installments: 3 }],
    ['contribution plus extra', { monthlyContributionCents: 10_000 }, { monthlyCents: 40_000, from: '2024-02-15' }, { date: '2024-03-15', installments: 2 }],
  ] as const)('%s', (_name, fields, extra, expected) => {
    expect(projectGoalReachDate(goal({ ...fields }), '2024-01-15', extra)).toEqual(expected);
  });

  it('counts from a month end without drift', () => {
    expect(projectGoalReachDate(goal({ monthlyContributionCents: 50_000 }), '2024-01-31')).toEqual({ date: '2024-03-31', installments: 2 });
  });
});

describe('subscriptionIdentityKey', () => {
  it.each([
    [{ merchantKey: 'netflix', serviceName: 'Irgendwas' }, 'netflix'],
    [{ merchantKey: null, serviceName: 'NETFLIX Premium' }, 'netflix'],
    [{ merchantKey: null, serviceName: '  Mein Fitness-Studio ' }, 'name:mein fitness studio'],
  ])('%j → %s', (fields, key) => {
    expect(subscriptionIdentityKey(fields)).toBe(key);
  });
});

describe('subscriptionAdvice', () => {
  // Balance date 2025-01-01; the plan's own subscription and payments are replaced per test.
  function planWith(subscriptions: Subscription[], extra: Partial<Plan> = {}): Plan {
    const plan = fixturePlan();
    return { ...plan, subscriptions, goals: [], ...extra };
  }
  const monthly = (fields: Parameters<typeof createSubscription>[0]) =>
    createSubscription({ amountCents: 1_000, nextBillingDate: '2025-01-10', ...fields });

  it('finds duplicates, but not for mixed billers and not for paused subscriptions', () => {
    const plan = planWith([
      monthly({ id: 'n1', serviceName: 'Netflix', planName: 'Standard' }),
      monthly({ id: 'n2', serviceName: 'NETFLIX.COM', amountCents: 1_799 }),
      monthly({ id: 'a1', serviceName: 'Apple Music' }),
      monthly({ id: 'a2', serviceName: 'iCloud+ 200 GB' }),
      monthly({ id: 'n3', serviceName: 'Netflix', status: 'paused' }),
    ]);
    const items = subscriptionAdvice(plan).filter((item) => item.kind === 'duplicate');
    expect(items).toEqual([{
      id: 'duplicate:netflix',
      kind: 'duplicate',
      title: 'Mehrere Abos bei Netflix',
      facts: [
        '2 aktive Verträge: Netflix (Standard), NETFLIX.COM.',
        'Zusammen 27,99\u00a0€ pro Monat.',
        'Prüfe, ob beide Tarife gewollt sind oder ein Vertrag doppelt erfasst wurde.',
      ],
      subscriptionIds: ['n1', 'n2'],
      monthlyCents: 2_799,
      cancel: null,
      goals: [],
    }]);
  });

  it('finds a subscription also planned as a recurring payment', () => {
    const plan = planWith([monthly({ id: 's1', serviceName: 'Spotify' })]);
    plan.events = [
      ...plan.events,
      createEvent({ id: 'e1', title: 'Spotify Premium', amountCents: 1_099, recurrenceType: 'monthly', startDate: '2025-01-05' }),
      createEvent({ id: 'e2', title: 'Spotify', amountCents: 1_099, recurrenceType: 'once', startDate: '2025-01-05' }),
      createEvent({ id: 'e3', title: 'Spotify', amountCents: 1_099, recurrenceType: 'monthly', startDate: '2024-01-05', endDate: '2024-12-05' }),
    ];
    const items = subscriptionAdvice(plan).filter((item) => item.kind === 'payment-duplicate');
    expect(items.map((item) => [item.id, item.title, item.facts[1]])).toEqual([
      ['payment-duplicate:s1:e1', 'Spotify ist möglicherweise doppelt eingeplant', 'Zusätzlich als wiederkehrende Zahlung „Spotify Premium“: 10,99\u00a0€.'],
    ]);
  });

  it('names deadlines within 30 days and price increases within 120 days, with the earliest end', () => {
    const plan = planWith([
      monthly({ id: 'd1', serviceName: 'Zeitung', cancellationDeadline: '2025-01-31', minimumContractEndDate: '2025-03-31' }),
      monthly({ id: 'd2', serviceName: 'Magazin', cancellationDeadline: '2025-02-01' }),
      monthly({
        id: 'p1', serviceName: 'Musik', pricePhases: [
          { startDate: '2025-05-01', amountCents: 1_299, kind: 'recurring' },
          { startDate: '2025-05-02', amountCents: 1_399, kind: 'recurring' }, // 121 days after the reference date
          { startDate: '2025-06-01', amountCents: 1_499, kind: 'recurring' },
        ],
      }),
      monthly({ id: 'p3', serviceName: 'Gleich', pricePhases: [{ startDate: '2025-02-01', amountCents: 1_000, kind: 'recurring' }] }),
      monthly({ id: 'p2', serviceName: 'Cloud', cancellationNoticeDays: 200, pricePhases: [{ startDate: '2025-03-01', amountCents: 1_100, kind: 'recurring' }] }),
    ]);
    const items = subscriptionAdvice(plan);
    expect(items.map((item) => item.id)).toEqual(['deadline:d1', 'price:p1:2025-05-01', 'price:p2:2025-03-01']);
    expect(items[0]).toMatchObject({
      title: 'Kündigungstermin für Zeitung am 31. Januar 2025',
      facts: ['Bis zu diesem Tag muss eine Kündigung beim Anbieter eingehen.', 'Mindestlaufzeit bis 31. März 2025.'],
      monthlyCents: 1_000,
    });
    expect(items[1]).toMatchObject({
      title: 'Musik wird ab 1. Mai 2025 teurer',
      facts: ['12,99\u00a0€ statt 10,00\u00a0€ je Abrechnung (+2,99\u00a0€).', 'Eine Kündigung wirkt nach den erfassten Angaben frühestens ab 10. Januar 2025 – vor der Erhöhung.'],
      cancel: { subscriptionId: 'p1', effectiveDate: '2025-01-10' },
    });
    expect(items[2].facts[1]).toBe('Eine Kündigung wirkt nach den erfassten Angaben erst ab 10. August 2025.');
  });

  it('reports a rarely used subscription with what cancelling it does for the first goal', () => {
    const plan = planWith(
      [monthly({ id: 'u1', serviceName: 'Fitness', amountCents: 5_000, classification: { usage: 'rarely', importance: 'optional', workRelevant: true } }),
        monthly({ id: 'u2', serviceName: 'Bank', classification: { usage: 'never', importance: 'essential' } })],
      {
        goals: [
          createGoal({ id: 'g-low', title: 'Auto', targetAmountCents: 500_000, targetDate: '2026-01-01', priority: 'low', monthlyContributionCents: 10_000 }),
          createGoal({ id: 'g-high', title: 'Urlaub', targetAmountCents: 120_000, targetDate: '2027-01-01', priority: 'high', monthlyContributionCents: 10_000 }),
          createGoal({ id: 'g-done', title: 'Fertig', targetAmountCents: 100, alreadySavedCents: 100, targetDate: '2025-06-01', priority: 'high' }),
        ],
      },
    );
    const items = subscriptionAdvice(plan, undefined, '2025-01-05');
    expect(items.map((item) => item.id)).toEqual(['usage:u1']);
    expect(items[0]).toEqual({
      id: 'usage:u1',
      kind: 'low-usage',
      title: 'Fitness nutzt du nach deiner Angabe selten',
      facts: [
        'Deine Angabe: Nutzung selten, Wichtigkeit „verzichtbar“.',
        '50,00\u00a0€ pro Monat, 600,00\u00a0€ im Jahr (Monatsgegenwert).',
        'Du hast es als beruflich relevant markiert – bitte selbst abwägen.',
        'Keine Kündigungsbedingungen erfasst – angenommen: Ende zur nächsten Abrechnung.',
      ],
      subscriptionIds: ['u1'],
      monthlyCents: 5_000,
      cancel: { subscriptionId: 'u1', effectiveDate: '2025-01-10' },
      // 12 months at 100 € before; with 50 € more a month from 2025-01-10 on: 8 months.
      goals: [{ goalId: 'g-high', title: 'Urlaub', before: '2026-01-01', after: '2025-09-01', monthsEarlier: 4 }],
    });
  });

  it('finds several services for one purpose, not one service entered twice', () => {
    const plan = planWith([
      monthly({ id: 'v1', serviceName: 'Netflix' }),
      monthly({ id: 'v2', serviceName: 'Netflix' }),
      monthly({ id: 'm1', serviceName: 'Spotify' }),
      monthly({ id: 'm2', serviceName: 'Lokales Radio', classification: { purpose: 'music' } }),
    ]);
    const items = subscriptionAdvice(plan);
    expect(items.map((item) => item.id)).toEqual(['duplicate:netflix', 'overlap:music']);
    expect(items[1].facts[0]).toBe('Spotify 10,00\u00a0€ · Lokales Radio 10,00\u00a0€ pro Monat.');
    expect(items[1].title).toBe('Mehrere Dienste für Musik & Podcasts');
    expect(items[1].monthlyCents).toBe(2_000);
  });

  it('leaves out subscriptions that no longer bill after the reference date', () => {
    const plan = planWith([
      monthly({ id: 'c1', serviceName: 'Netflix', status: 'cancelled', cancellationEffectiveDate: '2025-01-05' }),
      monthly({ id: 'c2', serviceName: 'Netflix' }),
    ]);
    expect(subscriptionAdvice(plan)).toEqual([]);
  });
});
