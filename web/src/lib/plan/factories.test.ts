import { afterEach, describe, expect, it, vi } from 'vitest';
import { ZodError } from 'zod';
import { createEvent, createGoal, createScenario, createSubscription, isTimestamp, nowTimestamp } from '@/lib/plan';
import { setLanguage } from '@/lib/i18n';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => {
  vi.useRealTimers();
  setLanguage('de');
});

function messagesOf(fn: () => unknown): string[] {
  try {
    fn();
  } catch (error) {
    if (error instanceof ZodError) return error.issues.map((i) => i.message);
    throw error;
  }
  return [];
}

describe('createEvent', () => {
  it('makes a one-off expense of the primary account due on its start date', () => {
    vi.useFakeTimers({ now: new Date('2025-03-04T05:06:07.089Z') });
    const event = createEvent({ title: ' Zahnarzt ', amountCents: 12_000, startDate: '2025-03-10' });
    expect(event).toEqual({
      id: expect.stringMatching(UUID_V4),
      title: 'Zahnarzt',
      description: '',
      category: 'Sonstiges',
      direction: 'expense',
      amountCents: 12_000,
      recurrenceType: 'once',
      startDate: '2025-03-10',
      endDate: null,
      nextOccurrenceDate: '2025-03-10',
      customRecurrenceConfiguration: null,
      accountId: 'primary',
      source: 'manual',
      sourceSubscriptionId: null,
      confidence: 'confirmed',
      pauses: [],
      createdAt: '2025-03-04T05:06:07.089Z',
      updatedAt: '2025-03-04T05:06:07.089Z',
    });
  });

  it('lets the caller override every default, identity included', () => {
    const event = createEvent({
      id: 'fixed',
      createdAt: '2024-01-01T00:00:00Z',
      updatedAt: '2024-01-02T00:00:00Z',
      title: 'Gehalt',
      amountCents: 300_000,
      startDate: '2025-01-28',
      nextOccurrenceDate: '2025-02-28',
      direction: 'income',
      recurrenceType: 'monthly',
      accountId: 'acc-2',
    });
    expect(event).toMatchObject({
      id: 'fixed',
      createdAt: '2024-01-01T00:00:00Z',
      updatedAt: '2024-01-02T00:00:00Z',
      nextOccurrenceDate: '2025-02-28',
      direction: 'income',
      recurrenceType: 'monthly',
      accountId: 'acc-2',
    });
  });

  it('raises the validation failure in the current language', () => {
    const custom = () => createEvent({ title: 'Putzhilfe', amountCents: 5_000, startDate: '2025-01-01', recurrenceType: 'custom' });
    expect(custom).toThrow(ZodError);
    expect(messagesOf(custom)).toEqual(['Das Wiederholungsintervall fehlt.']);
    setLanguage('en');
    expect(messagesOf(custom)).toEqual(['The repeat interval is missing.']);
    expect(messagesOf(() => createEvent({ title: '  ', amountCents: 1, startDate: '2025-01-01' }))).toEqual(['Please enter a name.']);
  });

  it('gives every new record its own id', () => {
    const ids = new Set(Array.from({ length: 50 }, () => createEvent({ title: 'x', amountCents: 1, startDate: '2025-01-01' }).id));
    expect(ids.size).toBe(50);
  });
});

describe('createSubscription, createGoal, createScenario', () => {
  it('makes an active monthly subscription', () => {
    const sub = createSubscription({ serviceName: 'Musik', amountCents: 999, nextBillingDate: '2025-02-01' });
    expect(sub).toMatchObject({ billingFrequency: 'monthly', status: 'active', category: 'Abonnements', pricePhases: [] });
    expect(sub.id).toMatch(UUID_V4);
    expect(createSubscription({ serviceName: 'Zeitung', amountCents: 9_900, nextBillingDate: '2025-02-01', billingFrequency: 'yearly', status: 'paused' })).toMatchObject({
      billingFrequency: 'yearly',
      status: 'paused',
    });
  });

  it('makes a medium goal with nothing saved yet', () => {
    const goal = createGoal({ title: 'Fahrrad', targetAmountCents: 80_000, targetDate: '2025-09-01' });
    expect(goal).toMatchObject({ priority: 'medium', alreadySavedCents: 0, monthlyContributionCents: 0, transferEnabled: false, accountId: null });
    expect(messagesOf(() => createGoal({ title: 'Nichts', targetAmountCents: 0, targetDate: '2025-09-01' }))).toHaveLength(1);
  });

  it('makes a scenario of the given name and changes', () => {
    const scenario = createScenario(' Umzug ', [{ type: 'cancel', subscriptionId: 's1', effectiveDate: '2025-05-01' }]);
    expect(scenario).toMatchObject({ name: 'Umzug', description: '', changes: [{ type: 'cancel', subscriptionId: 's1', effectiveDate: '2025-05-01' }] });
    expect(scenario.id).toMatch(UUID_V4);
    expect(() => createScenario('Leer', [])).toThrow(ZodError);
  });

  it('stamps records in UTC with milliseconds', () => {
    const stamp = nowTimestamp();
    expect(stamp).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(isTimestamp(stamp)).toBe(true);
  });
});
