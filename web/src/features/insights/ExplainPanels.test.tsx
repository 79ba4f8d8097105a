import { afterEach, describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { setLanguage } from '@/lib/i18n';
import { createEvent, createGoal, createSubscription, planSchema, type Plan } from '@/lib/plan';
import { projectHorizon } from '@/lib/balances';
import {
  BalanceExplain, GoalDateExplain, SafeToSpendBody, SafeToSpendExplain, ScenarioDiffExplain, SubscriptionEquivalentExplain,
} from './ExplainPanels';

afterEach(() => setLanguage('de'));

const stamp = '2025-01-01T00:00:00.000Z';
const p: Plan = planSchema.parse({
  version: 1, isDemo: false,
  account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: '2025-03-01', createdAt: stamp, updatedAt: stamp },
  events: [
    createEvent({ id: 'rent', title: 'Miete', amountCents: 50_000, startDate: '2025-03-03', recurrenceType: 'monthly' }),
    createEvent({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 200_000, startDate: '2025-03-10', recurrenceType: 'monthly' }),
  ],
  subscriptions: [createSubscription({ id: 's', serviceName: 'Video', amountCents: 1_299, nextBillingDate: '2025-03-12' })],
  goals: [], scenarios: [], documents: [],
  bufferCents: 10_000, optimisticPercent: 90, conservativePercent: 115,
});
const html = (node: React.ReactElement) => renderToStaticMarkup(node);
const text = (markup: string) => markup.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ');

describe('explanation panels', () => {
  it('render nothing where there is nothing to explain', () => {
    const base = projectHorizon(p, 1);
    expect(html(<BalanceExplain plan={p} date="2024-01-01" forecast={base} />)).toBe('');
    expect(html(<ScenarioDiffExplain plan={p} base={base} sim={projectHorizon(p, 1)} />)).toBe('');
    expect(html(<SubscriptionEquivalentExplain plan={{ ...p, subscriptions: [] }} asOf="2025-03-01" />)).toBe('');
  });

  it('lay out a balance as a closed section with lines, linked contributions and assumptions', () => {
    const markup = html(<BalanceExplain plan={p} date="2025-03-15" forecast={projectHorizon(p, 1)} />);
    expect(markup).toMatch(/^<details class="explain"[^>]*><summary>/);
    expect(markup).not.toMatch(/<details[^>]* open/);
    expect(text(markup)).toContain('Wie entsteht dieser Stand?');
    // Outside the exported build the link drops the trailing slash.
    expect(markup).toMatch(/<a href="\/payments\/?">Gehalt<\/a>/);
    expect(markup).toMatch(/<a href="\/subscriptions\/?">Video<\/a>/);
    expect(markup).toMatch(/class="explain-amount rec-positive">\+2\.000,00/);
    expect(text(markup)).toContain('= Stand am 15. März');
    expect(text(markup)).toContain('Alle Beträge sind fest geplant (keine Schätzungen).');
  });

  it('build the safe-to-spend figures only once opened, with the buffer table', () => {
    expect(text(html(<SafeToSpendExplain plan={p} />)).trim()).toBe('Woraus setzt sich das zusammen?');
    const body = html(<SafeToSpendBody plan={p} />);
    expect(text(body)).toContain('= Frei verfügbar');
    expect(body).toContain('<caption>So ändert die Reserve das Ergebnis</caption>');
    expect(body).toMatch(/<tr aria-current="true" data-current="true"><td>100,00\u00a0€ \(deiner\)<\/td>/);
  });

  it('explain a goal date, a scenario and the subscriptions in English too', () => {
    setLanguage('en');
    const goal = createGoal({ id: 'g', title: 'Bike', targetAmountCents: 100_000, alreadySavedCents: 30_000, monthlyContributionCents: 10_000, targetDate: '2026-01-01' });
    const goalText = text(html(<GoalDateExplain plan={p} goal={goal} />));
    expect(goalText).toContain('How the date is estimated');
    expect(goalText).toContain('First instalment 01 Apr → reached');
    expect(goalText).toContain('Before your target date.');

    const base = projectHorizon(p, 1);
    const sim = projectHorizon(p, 1, [{ type: 'cancel', subscriptionId: 's', effectiveDate: '2025-03-05' }]);
    const diff = html(<ScenarioDiffExplain plan={p} base={base} sim={sim} />);
    expect(diff).toContain('<caption>Current plan and change until 31 Mar</caption>');
    expect(diff).toContain('<th scope="row">First below emergency fund</th><td>never</td><td>never</td>');
    expect(text(diff)).toContain('Changed payments (1):');
    expect(text(diff)).toContain('12 Mar · dropped');

    const subs = text(html(<SubscriptionEquivalentExplain plan={p} asOf="2025-03-01" />));
    expect(subs).toContain('Each subscription is converted to one month (as of 01 Mar).');
    expect(subs).toContain('= Monthly equivalent');
  });
});
