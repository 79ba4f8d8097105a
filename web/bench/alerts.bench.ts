// The notification check on a busy plan: the twelve-month projection plus every alert rule, and the
// rules alone over a projection that already exists (what the notice panel recomputes on a change).
import { expect, it } from 'vitest';
import { addDays } from '@/lib/dates';
import { createEvent, createSubscription, planSchema, type Plan } from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store';
import { alertAnchor, alertProjection, buildForecastAlerts, notificationAlerts } from '@/features/alerts';
import { deepFreeze } from '@/lib/store/structure';
import { measure, record } from './harness';
import { balanceDate, largePlan } from './largePlan';

const today = '2026-05-04';
const now = Date.parse('2026-05-04T08:00:00.000Z');
const stamp = '2026-01-01T00:00:00.000Z';
const services = ['Netflix', 'Spotify', 'Kinoclub', 'Zeitung', 'Cloudspeicher', 'Fitnessstudio', 'Sprachkurs', 'Musikschule'];

function busyPlan(): Plan {
  const plan = createEmptyPlan(today);
  const rhythms = ['monthly', 'quarterly', 'yearly', 'weekly', 'once'] as const;
  return planSchema.parse({
    ...plan,
    account: { ...plan.account, openingBalanceCents: 250_000 },
    bufferCents: 50_000,
    events: Array.from({ length: 500 }, (_, i) => createEvent({
      title: `Zahlung ${i}`, amountCents: 1_000 + (i % 50) * 100, startDate: addDays(today, (i * 7) % 120 - 60),
      recurrenceType: rhythms[i % rhythms.length], direction: i % 25 === 0 ? 'income' : 'expense', accountId: plan.account.id,
    })),
    subscriptions: Array.from({ length: 200 }, (_, i) => createSubscription({
      serviceName: `${services[i % services.length]} ${i}`, amountCents: 499 + (i % 30) * 100,
      nextBillingDate: addDays(today, i % 28), cancellationDeadline: addDays(today, (i % 40) - 20),
      billingFrequency: i % 5 === 0 ? 'yearly' : 'monthly',
    })),
    transactions: Array.from({ length: 2000 }, (_, i) => ({
      id: `tx-${i}`, date: addDays(today, -(i % 70)), amountCents: -(500 + (i % 300) * 10), currency: 'EUR',
      counterparty: `${services[i % services.length]} GmbH`, purpose: `Beitrag ${i % 200}`, bankReference: null,
      importedAt: stamp, sourceName: 'bench', accountId: null,
    })),
    loans: Array.from({ length: 50 }, (_, i) => ({
      id: `loan-${i}`, direction: i % 2 ? 'lent' : 'borrowed', counterparty: `Person ${i}`, principalCents: 10_000,
      accountId: plan.account.id, date: addDays(today, -30), dueDate: addDays(today, (i % 10) - 5), note: '', status: 'open',
      repayments: [], createdAt: stamp, updatedAt: stamp,
    })),
    bankConnections: Array.from({ length: 20 }, (_, i) => ({
      id: `conn-${i}`, provider: 'enablebanking', sandbox: false, institutionId: `bank-${i}`, institutionName: `Bank ${i}`,
      status: i % 4 === 0 ? 'expired' : 'connected', consentValidUntil: new Date(now + i * 86_400_000).toISOString(),
      lastSyncAt: new Date(now - i * 86_400_000).toISOString(), lastAttemptAt: null, lastError: null, accounts: [], createdAt: stamp,
    })),
  });
}

it('alert rules on a busy plan', async () => {
  const plan = busyPlan();
  const anchor = alertAnchor(plan, today);
  const projection = alertProjection(plan, anchor);
  const alerts = buildForecastAlerts(plan, projection, anchor, now);
  expect(alerts.length).toBeGreaterThan(20);

  const rules = await measure(() => buildForecastAlerts(plan, projection, anchor, now), 30);
  record({ name: 'alerts: rules over an existing projection', ...rules,
    note: `500 events, 200 subscriptions, 2,000 bookings in 70 days, 50 loans, 20 bank connections → ${alerts.length} alerts` });
  const check = await measure(() => notificationAlerts(plan, now), 15);
  record({ name: 'alerts: notification check (projection + rules)', ...check,
    note: 'what the shell runs 4 s after a change and every 15 minutes' });
});

it('alert rules on the large plan', async () => {
  const plan = deepFreeze(largePlan());
  const anchor = alertAnchor(plan, balanceDate);
  const projection = alertProjection(plan, anchor);
  const alerts = buildForecastAlerts(plan, projection, anchor, now);
  const rules = await measure(() => buildForecastAlerts(plan, projection, anchor, now), 15);
  record({ name: 'alerts: rules over the large plan\'s projection', ...rules,
    note: `3,000 payments, 500 subscriptions, 2,000 loans → ${alerts.length} alerts` });
});
