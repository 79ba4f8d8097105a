import { afterEach, describe, expect, it } from 'vitest';
import { createSubscription, planSchema, type Plan } from '@/lib/plan';
import { setLanguage } from '@/lib/i18n';
import { filterPalette, paletteItems, paletteLimits } from './items';

const stamp = '2026-01-01T00:00:00.000Z';

function subscription(id: string, serviceName: string, planName = '') {
  return createSubscription({ id, serviceName, planName, amountCents: 1_299, billingFrequency: 'monthly', nextBillingDate: '2026-04-01', category: 'Streaming' });
}

function plan(fields: Record<string, unknown> = {}): Plan {
  return planSchema.parse({
    version: 1, isDemo: false,
    account: { id: 'primary', name: 'Giro', openingBalanceCents: 123_456, balanceAsOfDate: '2026-03-01', createdAt: stamp, updatedAt: stamp },
    events: [], subscriptions: [], goals: [], scenarios: [], documents: [],
    bufferCents: 0, optimisticPercent: 90, conservativePercent: 115,
    ...fields,
  });
}

afterEach(() => setLanguage('de'));

describe('command palette search', () => {
  const p = plan({
    subscriptions: [subscription('nf', 'Netflix', 'Standard'), subscription('sp', 'Spotify')],
    goals: [{ id: 'g', accountId: 'primary', targetDate: '2027-06-01', priority: 'medium', title: 'Urlaub', targetAmountCents: 100_000, alreadySavedCents: 25_000, monthlyContributionCents: 0, createdAt: stamp, updatedAt: stamp }],
  });

  it.each([
    ['abo netflix', ['sub:nf']],
    ['NETFLIX', ['sub:nf']],
    ['spotify', ['sub:sp']],
    ['urlaub sparziel', ['goal:g']],
    ['neues abo', ['action:new-sub']],
    ['giro', ['acc:primary']],
    ['prognose', ['route:future']],
    ['forecast', ['route:future']],
    ['netflix spotify', []],
  ])('%s', (query, ids) => {
    expect(filterPalette(paletteItems(p, false), query).map((i) => i.id)).toEqual(ids);
  });

  it('shows records with their figures, and the lock action only with sign-in on', () => {
    const items = paletteItems(p, false);
    expect(items.find((i) => i.id === 'sub:nf')).toMatchObject({ label: 'Netflix · Standard', group: 'Abonnements', detail: '12,99\u00a0€' });
    expect(items.find((i) => i.id === 'goal:g')?.detail).toBe('250,00\u00a0€ / 1.000,00\u00a0€');
    expect(items.find((i) => i.id === 'acc:primary')?.detail).toBe('1.234,56\u00a0€ · EUR');
    expect(items.some((i) => i.id === 'action:lock')).toBe(false);
    expect(paletteItems(p, true).map((i) => i.id).slice(0, 5)).toEqual(['action:capture', 'action:new-payment', 'action:new-sub', 'action:new-goal', 'action:lock']);
  });

  it('caps its sources and its results in the fixed order', () => {
    const many = plan({ subscriptions: Array.from({ length: 40 }, (_, i) => subscription(`s${i}`, `Dienst ${i}`)) });
    const items = paletteItems(many, false);
    expect(items.filter((i) => i.group === 'Abonnements')).toHaveLength(paletteLimits.subscriptions);
    expect(filterPalette(items, '')).toEqual(items.slice(0, paletteLimits.empty));
    const hits = filterPalette(items, 'dienst');
    expect(hits).toHaveLength(paletteLimits.results);
    expect(hits.map((i) => i.id)).toEqual(Array.from({ length: 24 }, (_, i) => `sub:s${i}`));
  });

  it('speaks English and still finds German words', () => {
    setLanguage('en');
    const items = paletteItems(p, false);
    expect(items[0].label).toBe('Open quick add (text / voice / receipt)');
    expect(filterPalette(items, 'abo netflix').map((i) => i.id)).toEqual(['sub:nf']);
    expect(filterPalette(items, 'subscriptions netflix').map((i) => i.id)).toEqual(['sub:nf']);
  });
});
