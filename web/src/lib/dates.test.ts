import { describe, expect, it } from 'vitest';
import { addDays, addMonths, dayNumber, daysInMonth, fromDayNumber, isValidDate, monthsBetween, todayBerlin } from '@/lib/dates';

describe('addMonths', () => {
  it.each<[string, number, string]>([
    ['2024-01-31', 1, '2024-02-29'],
    ['2023-01-31', 1, '2023-02-28'],
    ['2024-03-31', -1, '2024-02-29'],
    ['2024-12-15', 1, '2025-01-15'],
    ['2025-01-15', -1, '2024-12-15'],
    ['2024-01-31', 2, '2024-03-31'],
    ['2024-01-31', 3, '2024-04-30'],
    ['2024-02-29', 12, '2025-02-28'],
    ['2024-02-29', 48, '2028-02-29'],
    ['2000-02-29', -1200, '1900-02-28'],
    ['2024-05-31', -27, '2022-02-28'],
    ['2024-07-10', 0, '2024-07-10'],
  ])('%s plus %i months is %s', (date, n, expected) => {
    expect(addMonths(date, n)).toBe(expected);
  });

  it('stepped from the original start, the 31st comes back after short months', () => {
    const steps = [0, 1, 2, 3, 4].map((n) => addMonths('2024-01-31', n));
    expect(steps).toEqual(['2024-01-31', '2024-02-29', '2024-03-31', '2024-04-30', '2024-05-31']);
  });
});

describe('addDays and day numbers', () => {
  it.each<[string, number, string]>([
    ['2024-03-30', 1, '2024-03-31'],
    ['2024-03-31', 1, '2024-04-01'],
    ['2024-10-27', 1, '2024-10-28'],
    ['2024-12-31', 1, '2025-01-01'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2023-02-28', 1, '2023-03-01'],
    ['2025-01-01', -1, '2024-12-31'],
    ['1970-01-01', -1, '1969-12-31'],
    ['2024-01-01', 366, '2025-01-01'],
    ['1900-02-28', 1, '1900-03-01'],
    ['2199-12-31', 1, '2200-01-01'],
  ])('%s plus %i days is %s', (date, n, expected) => {
    expect(addDays(date, n)).toBe(expected);
  });

  it.each<[string, number]>([
    ['1970-01-01', 0],
    ['1970-01-02', 1],
    ['1969-12-31', -1],
    ['2000-03-01', 11017],
    ['2024-02-29', 19782],
  ])('dayNumber(%s) is %i and converts back', (date, n) => {
    expect(dayNumber(date)).toBe(n);
    expect(fromDayNumber(n)).toBe(date);
  });

  it('agrees with the UTC calendar over four centuries', () => {
    for (let n = dayNumber('1899-12-25'); n < dayNumber('2300-01-05'); n += 37) {
      expect(fromDayNumber(n)).toBe(new Date(n * 86_400_000).toISOString().slice(0, 10));
      expect(dayNumber(fromDayNumber(n))).toBe(n);
    }
  });

  it.each(['2024-2-1', 'abc', '', '2024-01-01T00:00:00Z', '2024-02-30', '2023-02-29', '2024-13-01', '2024-04-31', '2024-00-10', '2024-05-00'])('dayNumber(%j) is not a number', (text) => {
    expect(dayNumber(text)).toBeNaN();
  });
});

describe('monthsBetween and month lengths', () => {
  it.each<[string, string, number]>([
    ['2024-01-31', '2024-02-01', 1],
    ['2024-02-01', '2024-01-31', -1],
    ['2024-01-01', '2025-12-31', 23],
    ['2024-05-05', '2024-05-30', 0],
  ])('from %s to %s is %i', (from, to, months) => {
    expect(monthsBetween(from, to)).toBe(months);
  });

  it.each<[number, number, number]>([
    [2024, 2, 29],
    [2023, 2, 28],
    [1900, 2, 28],
    [2000, 2, 29],
    [2024, 4, 30],
    [2024, 12, 31],
  ])('%i-%i has %i days', (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });
});

describe('isValidDate', () => {
  it.each<[unknown, boolean]>([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2024-2-1', false],
    ['2024-13-01', false],
    ['2024-00-10', false],
    ['2024-04-31', false],
    ['2024-04-00', false],
    ['1900-02-29', false],
    ['2000-02-29', true],
    ['2200-01-01', true],
    [' 2024-01-01', false],
    ['2024-01-01 ', false],
    ['２０２４-01-01', false],
    [20240101, false],
    [null, false],
  ])('%j → %s', (text, valid) => {
    expect(isValidDate(text)).toBe(valid);
  });
});

describe('todayBerlin', () => {
  it.each<[string, string]>([
    ['2024-12-31T23:30:00Z', '2025-01-01'],
    ['2024-12-31T22:59:59Z', '2024-12-31'],
    ['2024-12-31T23:00:00Z', '2025-01-01'],
    ['2024-07-15T21:59:59Z', '2024-07-15'],
    ['2024-07-15T22:00:00Z', '2024-07-16'],
    // Summer time starts 2024-03-31 at 01:00 UTC, ends 2024-10-27 at 01:00 UTC.
    ['2024-03-30T22:59:00Z', '2024-03-30'],
    ['2024-03-30T23:00:00Z', '2024-03-31'],
    ['2024-03-31T21:59:00Z', '2024-03-31'],
    ['2024-03-31T22:00:00Z', '2024-04-01'],
    ['2024-10-26T21:59:00Z', '2024-10-26'],
    ['2024-10-26T22:00:00Z', '2024-10-27'],
    ['2024-10-27T22:59:00Z', '2024-10-27'],
    ['2024-10-27T23:00:00Z', '2024-10-28'],
    ['2024-02-28T23:00:00Z', '2024-02-29'],
  ])('at %s it is %s in Berlin', (instant, expected) => {
    expect(todayBerlin(new Date(instant))).toBe(expected);
    expect(todayBerlin(Date.parse(instant))).toBe(expected);
  });

  it('defaults to now', () => {
    const before = todayBerlin(Date.now());
    const today = todayBerlin();
    const after = todayBerlin(Date.now());
    expect(isValidDate(today)).toBe(true);
    expect([before, after]).toContain(today);
  });
});
