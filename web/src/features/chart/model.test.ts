import { afterEach, describe, expect, it, vi } from 'vitest';
import { addDays } from '@/lib/dates';
import { setLanguage } from '@/lib/i18n';
import {
  buildPoints, changeChip, chartWindow, cutProjection, dayFieldText, euroTick, indexOfDate, inspectorRows, markerKind, nearestPoint,
  parseDayText, pointerIndex, resolveView, timelineKey, xTicks, yDomain, yTicks, type DayLike,
} from './model';

function days(start: string, closings: number[]): DayLike[] {
  return closings.map((c, i) => ({ date: addDays(start, i), openingCents: i ? closings[i - 1] : c, closingCents: c }));
}

describe('window', () => {
  it.each([
    ['2026-01-31', null, 30, '2026-01-31', '2026-03-01'],
    ['2026-01-31', null, 3, '2026-01-31', '2026-04-29'],
    ['2026-01-10', '2026-02-01', 30, '2026-02-01', '2026-03-02'],
    ['2026-01-10', '2026-01-01', 12, '2026-01-10', '2027-01-09'],
  ] as const)('balance %s, from %s, range %s', (b, from, range, start, end) => {
    expect(chartWindow(b, from, range)).toMatchObject({ start, end });
  });

  it('cuts to the days from the start, or keeps everything when nothing would remain', () => {
    const p = { days: days('2026-01-01', [1, 2, 3]), occurrences: [] };
    expect(cutProjection(p, '2026-01-02').days.map((d) => d.date)).toEqual(['2026-01-02', '2026-01-03']);
    expect(cutProjection(p, '2027-01-01').days).toHaveLength(3);
  });

  it.each([
    [{ large: false, comparing: false, range: 3 }, 'week'], [{ large: false, comparing: false, range: 6 }, 'month'],
    [{ large: true, comparing: false, range: 12 }, 'day'], [{ large: false, comparing: true, range: 12 }, 'day'],
    [{ large: false, comparing: false, range: 30 }, 'day'],
  ] as const)('auto view %o → %s', (o, view) => {
    expect(resolveView('auto', o)).toBe(view);
  });
});

describe('points and axes', () => {
  it('keeps every seventh day in the week view plus the ends', () => {
    const d = days('2026-01-01', Array.from({ length: 20 }, (_, i) => i * 100));
    expect(buildPoints(d, d, 'week', false).map((p) => p.day)).toEqual([0, 6, 13, 19]);
  });

  it('keeps month ends, and the days around a compared change in the month view', () => {
    const plan = days('2026-01-01', Array.from({ length: 60 }, () => 100_000));
    const scenario = plan.map((d, i) => ({ ...d, closingCents: i >= 10 ? 90_000 : 100_000 }));
    const kept = buildPoints(scenario, plan, 'month', true).map((p) => p.day);
    expect(kept).toEqual([0, 9, 10, 30, 58, 59]);
  });

  it('gives a 1,000-1,050 € balance the span 100 € and bounds 990 € to 1,060 €', () => {
    const d = days('2026-01-01', [100_000, 102_000, 105_000]);
    const y = yDomain(buildPoints(d, d, 'day', false));
    expect(y.min).toBe(99_000);
    expect(y.max).toBe(106_000);
    expect(y.ticks).toHaveLength(4);
  });

  it.each([
    ['an all-zero plan', -1_000, 1_000, [-1_000, -500, 0, 500, 1_000]],
    ['990 € to 1,060 €', 99_000, 106_000, [100_000, 102_000, 104_000, 106_000]],
    ['10,000 € to 15,000 €', 1_000_000, 1_500_000, [1_000_000, 1_200_000, 1_400_000]],
    ['a negative range', -250_000, -40_000, [-250_000, -200_000, -150_000, -100_000, -50_000]],
    ['across zero', -35_000, 120_000, [0, 50_000, 100_000]],
    ['a billion euros', 99_000_000_000, 101_000_000_000, [99_000_000_000, 99_500_000_000, 100_000_000_000, 100_500_000_000, 101_000_000_000]],
  ])('puts round, evenly spaced y ticks on %s', (_, min, max, ticks) => {
    const got = yTicks(min, max);
    expect(got).toEqual(ticks);
    const steps = new Set(got.slice(1).map((v, i) => v - got[i]));
    expect(steps.size).toBe(1);
    for (const v of got) expect(Math.abs(v % 100)).toBe(0);
  });

  it('labels y ticks of an empty plan symmetrically around zero', () => {
    const d = days('2026-01-01', Array(30).fill(0));
    const y = yDomain(buildPoints(d, d, 'day', false));
    expect([y.min, y.max]).toEqual([-1_000, 1_000]);
    expect(y.ticks.map((c) => euroTick(c))).toEqual(['-10 €', '-5 €', '0 €', '5 €', '10 €']);
  });

  it.each([
    [123_456_00, 'EUR', '123.456 €'], [-1_000, 'EUR', '-10 €'], [250_000, 'USD', '2.500 $'], [250_000, 'CHF', '2.500 CHF'],
  ])('labels %s cents in %s as %s', (cents, currency, text) => {
    expect(euroTick(cents, currency).replace(/\u00a0/g, ' ')).toBe(text);
  });

  it('labels many German euro ticks from one kept formatter', () => {
    const perCall = vi.spyOn(Number.prototype, 'toLocaleString');
    const built = vi.spyOn(Intl, 'NumberFormat');
    const labels = Array.from({ length: 50 }, (_, i) => euroTick(i * 1_000_00 - 2_000_00));
    expect(labels.slice(0, 3)).toEqual(['-2.000 €', '-1.000 €', '0 €']);
    expect(perCall).not.toHaveBeenCalled();
    expect(built.mock.calls.length).toBeLessThanOrEqual(1);
    perCall.mockRestore();
    built.mockRestore();
  });

  it('widens the range for the band', () => {
    const d = days('2026-01-01', [100_000, 100_000]);
    const low = days('2026-01-01', [100_000, 50_000]);
    const y = yDomain(buildPoints(d, d, 'day', false, { low, high: d }));
    expect(y.min).toBeLessThanOrEqual(50_000);
  });

  it('places five x ticks', () => {
    expect(xTicks(29)).toEqual([0, 7, 15, 22, 29]);
  });

  it('makes a flat line for no payments with a chip of 0', () => {
    const d = days('2026-01-01', Array(30).fill(5000));
    const chip = changeChip(buildPoints(d, d, 'day', false), false, 5000, true);
    expect(chip).toEqual({ amountCents: 0, text: 'seit Beginn', down: false });
    expect(changeChip(buildPoints(d, d, 'day', false), false, 5000, false).text).toBe('seit heute');
  });
});

describe('selection', () => {
  const d = days('2026-01-01', Array.from({ length: 20 }, (_, i) => i));
  const points = buildPoints(d, d, 'week', false); // days 0, 6, 13, 19

  it('shows the nearest point, the earlier one on a tie', () => {
    expect(nearestPoint(points, 3)!.day).toBe(0);
    expect(nearestPoint(points, 4)!.day).toBe(6);
    expect(nearestPoint(points, 99)!.day).toBe(19);
    expect(nearestPoint(points, null)).toBeNull();
  });

  it.each([
    ['End', null, 19], ['Home', 13, 0], ['ArrowRight', 6, 13], ['ArrowUp', 19, 19], ['ArrowLeft', 6, 0],
    ['ArrowDown', null, 0], ['Escape', 6, null], ['a', 6, undefined],
  ] as const)('%s from %s → %s', (key, from, to) => {
    expect(timelineKey(points, from, key)).toBe(to);
  });

  it('maps pointer positions and typed dates to day indices', () => {
    expect(pointerIndex(50, 0, 100, 29)).toBe(15);
    expect(pointerIndex(-10, 0, 100, 29)).toBe(0);
    expect(pointerIndex(500, 0, 100, 29)).toBe(29);
    expect(indexOfDate(d, '2026-01-05')).toBe(4);
    expect(indexOfDate(d, '2025-12-31')).toBeNull();
  });
});

describe('date field', () => {
  afterEach(() => setLanguage('de'));

  it.each([
    ['05.03.2026', '2026-03-05'], ['5.3.2026', '2026-03-05'], [' 05/03/2026 ', '2026-03-05'], ['2026-03-05', '2026-03-05'],
    ['29.02.2028', '2028-02-29'], ['29.02.2026', null], ['31.04.2026', null], ['2026-13-01', null], ['03/05', null], ['', null], ['heute', null],
  ])('reads %j as %s', (text, date) => {
    expect(parseDayText(text)).toBe(date);
  });

  it('shows the date in the form of the current language', () => {
    expect(dayFieldText('2026-03-05')).toBe('05.03.2026');
    setLanguage('en');
    expect(dayFieldText('2026-03-05')).toBe('05/03/2026');
  });
});

describe('day details', () => {
  const o = (id: string, extra: object = {}) => ({ id, date: '2026-01-05', kind: 'event', direction: 'expense', amountCents: 100, estimated: false, scenario: false, title: id, ...extra });
  it('marks simulated, estimated, fixed and dropped payments', () => {
    const scenario = [o('a', { scenario: true }), o('b', { estimated: true }), o('c', { direction: 'income' })];
    const plan = [o('b'), o('c'), o('gone')];
    expect(inspectorRows(scenario, plan, '2026-01-05', true).map((r) => [r.id, r.sign, r.mark])).toEqual([
      ['a', '−', 'Simuliert'], ['b', '−', 'Geschätzt'], ['c', '+', 'Fest eingeplant'], ['dropped:gone', '', 'Entfällt im Szenario'],
    ]);
    expect(markerKind([o('x', { kind: 'subscription' }), o('y', { direction: 'income' })], '2026-01-05')).toBe('income');
    expect(markerKind([o('x', { kind: 'subscription' })], '2026-01-05')).toBe('subscription');
    expect(markerKind([], '2026-01-05')).toBeNull();
  });
});
