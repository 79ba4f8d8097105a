import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Plan, Subscription } from '@/lib/plan';
import { event, furtherAccount, stamp, subscription, testPlan } from '@/lib/forecast/testPlans';
import { merchantByKey } from '@/features/merchants';
import {
  applyCatalogue, buildSubscription, catalogueHint, newPhaseRow, removeSubscription, subscriptionFormFor, subscriptionMessages, type SubscriptionForm,
} from './editor';
import { priceChangeWarning, subscriptionMetrics, subscriptionPageData } from './page';

afterEach(() => setLanguage('de'));

const video = subscription({ id: 'video', serviceName: 'Videostreaming', amountCents: 1_399, nextBillingDate: '2025-03-20', billingAnchorDate: '2025-01-20' });

function plan(fields: Parameters<typeof testPlan>[2] = {}): Plan {
  return testPlan('2025-03-01', 0, { subscriptions: [video], ...fields });
}

const form = (fields: Partial<SubscriptionForm> = {}, record: Subscription | null = null, p: Plan = plan()): SubscriptionForm => ({
  ...subscriptionFormFor(p, record), serviceName: 'Zeitung', amount: '9,99', ...fields,
});

describe('the subscription editor', () => {
  const general = subscriptionMessages.failed();
  it.each([
    ['no provider', { serviceName: ' ' }, 'serviceName', 'Bitte gib den Namen des Anbieters ein.'],
    ['a cancelled contract without a confirmed end', { status: 'cancelled' }, 'cancellationEffectiveDate',
      'Bitte gib das bestätigte Vertragsende ein. Bis dahin werden fällige Beiträge berücksichtigt.'],
    ['a confirmed end equal to the minimum term end', { minimumContractEndDate: '2025-06-30', cancellationEffectiveDate: '2025-06-30' }, 'cancellationEffectiveDate',
      'Der erste zahlungsfreie Tag muss nach dem eingetragenen Mindestvertragsende liegen. Bitte prüfe die Angaben.'],
    ['a notice period of 3651 days', { cancellationNoticeDays: '3651' }, 'cancellationNoticeDays', 'Bitte gib eine ganze Zahl von 0 bis 3650 ein oder lass das Feld leer.'],
    ['a notice period that is no number', { cancellationNoticeDays: '30.5' }, 'cancellationNoticeDays', 'Bitte gib eine ganze Zahl von 0 bis 3650 ein oder lass das Feld leer.'],
    ['a manage link with http', { manageUrl: 'http://example.org/abo' }, 'manageUrl', 'Der Verwaltungslink muss mit https:// beginnen.'],
    ['a manage link with a user name', { manageUrl: 'https://ich@example.org/abo' }, null, general],
    ['a contract start after the minimum term end', { contractStartDate: '2025-07-01', minimumContractEndDate: '2025-06-30' }, null, general],
    ['a fee that is no amount', { amount: '9,999' }, 'amount', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
  ] as const)('refuses %s', (_name, fields, field, message) => {
    expect(buildSubscription(plan(), null, form(fields as Partial<SubscriptionForm>))).toEqual({ ok: false, field, message });
  });

  it('accepts a confirmed end one day after the minimum term end', () => {
    expect(buildSubscription(plan(), null, form({ minimumContractEndDate: '2025-06-30', cancellationEffectiveDate: '2025-07-01', status: 'cancelled' })))
      .toMatchObject({ ok: true, subscription: { status: 'cancelled', cancellationEffectiveDate: '2025-07-01' } });
  });

  it('checks each price rule beside its own fields', () => {
    const row = { ...newPhaseRow(plan()), amount: '15,99', start: '' };
    expect(buildSubscription(plan(), null, form({ phases: [row] }))).toEqual({ ok: false, field: `phase:${row.key}:start`, message: subscriptionMessages.phaseStart() });
    const backwards = { ...row, start: '2025-05-01', end: '2025-04-30' };
    expect(buildSubscription(plan(), null, form({ phases: [backwards] }))).toMatchObject({ ok: false, field: `phase:${row.key}:end` });
    const ok = buildSubscription(plan(), null, form({ phases: [{ ...row, start: '2025-05-01', label: 'increase' }] }));
    expect(ok).toMatchObject({ ok: true, subscription: { pricePhases: [{ kind: 'recurring', startDate: '2025-05-01', endDate: null, amountCents: 1_599, label: 'increase' }] } });
  });

  it('keeps the billing anchor only while date and rhythm stay the same', () => {
    const same = buildSubscription(plan(), video, form({ serviceName: 'Video+' }, video));
    expect(same).toMatchObject({ ok: true, subscription: { billingAnchorDate: '2025-01-20', serviceName: 'Video+', createdAt: stamp } });
    const moved = buildSubscription(plan(), video, form({ nextBillingDate: '2025-03-22' }, video));
    expect(moved).toMatchObject({ subscription: { billingAnchorDate: '2025-03-22' } });
    const yearly = buildSubscription(plan(), video, form({ billingFrequency: 'yearly' }, video));
    expect(yearly).toMatchObject({ subscription: { billingAnchorDate: '2025-03-20' } });
  });

  it('stores empty fields as the plan expects them, and dates a changed classification', () => {
    const p = plan({ accounts: [furtherAccount('savings', 'Tagesgeld')] });
    const built = buildSubscription(p, null, form({ category: ' ', manageUrl: '  ', description: '  Nachrichten  ', workRelevant: false, purpose: 'news' }, null, p));
    expect(built).toMatchObject({
      ok: true,
      subscription: {
        category: 'Abonnements', manageUrl: null, description: 'Nachrichten', accountId: null, billingPlatform: null,
        classification: { purpose: 'news', workRelevant: null, confirmedAt: null },
      },
    });
    expect(buildSubscription(p, null, form({ account: 'savings' }, null, p))).toMatchObject({ subscription: { accountId: 'savings' } });
    const rated = buildSubscription(p, video, form({ usage: 'rarely' }, video, p), '2025-03-02T10:00:00.000Z');
    expect(rated).toMatchObject({ subscription: { classification: { usage: 'rarely', confirmedAt: '2025-03-02T10:00:00.000Z' } } });
    const unchanged = buildSubscription(p, video, form({}, video, p), '2025-03-02T10:00:00.000Z');
    expect(unchanged).toMatchObject({ subscription: { classification: { confirmedAt: null } } });
  });

  it('recognises a catalogue entry and takes it over; a mixed one keeps the typed name', () => {
    const netflix = catalogueHint({ serviceName: 'NETFLIX INTERNATIONAL B.V.', merchantKey: null });
    expect(netflix?.text).toBe('Erkannt: Netflix · Video & Serien');
    expect(netflix?.mixed).toBeNull();
    const taken = applyCatalogue(form({ serviceName: 'NETFLIX INTERNATIONAL B.V.' }), netflix!.entry);
    expect(taken).toMatchObject({ serviceName: 'Netflix', merchantKey: 'netflix', purpose: 'video', description: merchantByKey('netflix')!.description });
    expect(catalogueHint(taken)).toBeNull();

    const apple = catalogueHint({ serviceName: 'Apple Music', merchantKey: null });
    expect(apple?.mixed).toBe('Bei Apple (App Store, iCloud+, Apple One) sind viele Zahlungen Einmalkäufe. Nur als Abo erfassen, wenn regelmäßig abgebucht wird.');
    const kept = applyCatalogue(form({ serviceName: 'Apple Music', description: 'Eigene' }), apple!.entry);
    expect(kept).toMatchObject({ serviceName: 'Apple Music', merchantKey: 'apple', description: 'Eigene' });
    const viaPaypal = applyCatalogue(form({ serviceName: 'PayPal Spotify' }), catalogueHint({ serviceName: 'PayPal Spotify', merchantKey: null })!.entry);
    expect(viaPaypal).toMatchObject({ billingPlatform: 'paypal', serviceName: 'Spotify' });
  });

  it('deletes the payments generated from a subscription and nothing else', () => {
    const generated = event({ id: 'gen', title: 'Video', amountCents: 1_399, recurrenceType: 'monthly', startDate: '2025-03-20', source: 'subscription', sourceSubscriptionId: 'video' });
    const own = event({ id: 'own', title: 'Miete', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-03-03' });
    const other = subscription({ id: 'other', serviceName: 'Musik', amountCents: 999, nextBillingDate: '2025-03-10' });
    const after = removeSubscription(plan({ subscriptions: [video, other], events: [generated, own] }), 'video');
    expect([after.subscriptions.map((s) => s.id), after.events.map((e) => e.id)]).toEqual([['other'], ['own']]);
  });
});

describe('the subscriptions page', () => {
  it('reads each subscription on its own account and sums only the main account', () => {
    const cancelled = subscription({ id: 'old', serviceName: 'Alt', amountCents: 500, nextBillingDate: '2025-03-05', status: 'cancelled' });
    const abroad = subscription({ id: 'abroad', serviceName: 'NYT', amountCents: 2_500, nextBillingDate: '2025-03-12', accountId: 'usd' });
    const p = plan({ accounts: [furtherAccount('usd', 'Dollar', 'USD', '2025-03-01')], subscriptions: [video, cancelled, abroad] });
    const data = subscriptionPageData(p, '2025-03-10');
    expect(data.main.asOf).toBe('2025-03-10');
    expect(data.accounts.get('abroad')).toMatchObject({ currency: 'USD', accountId: 'usd' });
    // A cancelled subscription without a confirmed end keeps billing.
    expect(data.billings.get('old')?.[0]?.date).toBe('2025-04-05');
    expect(data.billings.get('abroad')?.[0]?.date).toBe('2025-03-12');
    expect(data.mainBillings.some((o) => o.recordId === 'abroad')).toBe(false);
    const metrics = subscriptionMetrics(p, data);
    expect(metrics.threeMonthsCents).toBe(3 * 1_399 + 3 * 500);
    expect(metrics.monthlyCents).toBe(1_399 + 500);
    expect(priceChangeWarning({ ...video, pricePhases: [{ kind: 'recurring', startDate: '2025-07-01', endDate: null, amountCents: 1_599 }] }, '2025-03-10'))
      .toBe('Preisänderung ab 1. Juli 2025');
  });
});
