import { describe, expect, it } from 'vitest';
import { allocation, buildSamplePlan, labFigures, readLabTheme, readVariant, scenarioChanges, spendVerdict } from './sample';

describe('design lab sample', () => {
  const plan = buildSamplePlan();
  const base = labFigures(plan, scenarioChanges('base'));

  it('is a valid demo plan that is built anew and equal each time', () => {
    expect(plan.isDemo).toBe(true);
    expect(buildSamplePlan()).toEqual(plan);
  });

  it('figures the sample household with the forecast engine', () => {
    expect(base.todayCents).toBe(1_462_080);
    expect(base.safe.amountCents).not.toBeNull();
    expect(base.safe.bufferCents).toBe(900_000);
    // Subscriptions 44,90 + 49,00 + 9,99 a month.
    expect(base.subscriptionsMonthlyCents).toBe(10_389);
    expect(base.upcoming.map((u) => [u.occurrence.date, u.occurrence.title, u.kind])).toEqual([
      ['2026-12-01', 'Warmmiete Wohnung', 'Geplant'],
      ['2026-12-03', 'Glasfaser 500', 'Abonnement'],
      ['2026-12-05', 'Stadtwerke Abschlag', 'Geplant'],
      ['2026-12-08', 'Sportstudio', 'Abonnement'],
      ['2026-12-10', 'Lebensmittel & Alltag', 'Schätzung'],
    ]);
    // After rent on 1 December the day closes 1.320 € lower.
    expect(base.upcoming[0].balanceAfterCents).toBe(1_462_080 - 132_000);
    expect(base.reserveCents).toBe(1_850_000);
  });

  it.each([
    ['purchase', 119_900],
    ['contract', 5_900],
  ] as const)('the %s scenario lowers the 30-day balance by its December expense', (scenario, cents) => {
    const changed = labFigures(plan, scenarioChanges(scenario));
    expect(base.in30Cents - changed.in30Cents).toBe(cents);
    expect(changed.safe.amountCents).toBe((base.safe.amountCents ?? 0) - cents);
  });

  it.each([
    ['240,00', 100_000, { fits: true, restCents: 76_000 }],
    ['1.200', 100_000, { fits: false, restCents: -20_000 }],
    ['0', 100_000, { fits: true, restCents: 100_000 }],
    ['', 100_000, null],
    ['  ', 100_000, null],
    ['-5', 100_000, null],
    ['zwölf', 100_000, null],
    ['240,00', null, null],
  ])('spend test of %j with %j free', (text, safe, verdict) => {
    expect(spendVerdict(text, safe)).toEqual(verdict);
  });

  it.each([
    [300_000, 900_000, 1_500_000, { free: 20, buffer: 60, planned: 20 }],
    [-50_000, 900_000, 1_000_000, { free: 0, buffer: 90, planned: 10 }],
    [null, 900_000, 600_000, { free: 0, buffer: 150, planned: 0 }],
    [100, 0, 0, { free: 10_000, buffer: 0, planned: 0 }],
  ])('allocation of %j free and %j buffer in %j', (safe, buffer, balance, split) => {
    expect(allocation(safe, buffer, balance)).toEqual(split);
  });

  it.each([
    ['horizon', 'horizon'], ['editorial', 'editorial'], ['linear', 'linear'], ['HORIZON', 'linear'], [null, 'linear'],
  ])('variant %j reads as %s', (value, variant) => {
    expect(readVariant(value)).toBe(variant);
  });

  it.each([['light', 'light'], ['obsidian', 'obsidian'], ['midnight', null], [null, null]])('theme %j reads as %j', (value, theme) => {
    expect(readLabTheme(value)).toBe(theme);
  });
});
