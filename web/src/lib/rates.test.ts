import { describe, expect, it } from 'vitest';
import { convertCentsToEur, convertToEur, deflateAmount, formatBasisPoints, formatRateMicros, parseRateMicros } from '@/lib/rates';
import type { ExchangeRate } from '@/lib/plan';

const usd = (eurMicrosPerUnit: number, asOf = '2025-01-01'): ExchangeRate => ({ currency: 'USD', eurMicrosPerUnit, asOf });

describe('convertToEur', () => {
  it('lists the currencies without a rate, in input order with repeats', () => {
    expect(
      convertToEur({ exchangeRates: [usd(900_000)] }, [
        { currency: 'CHF', todayCents: 1 },
        { currency: 'EUR', todayCents: 5 },
        { currency: 'USD', todayCents: 5 },
        { currency: 'CHF', todayCents: 2 },
      ]),
    ).toEqual({ ok: false, missing: ['CHF', 'CHF'] });
    expect(convertToEur({}, [{ currency: 'USD', todayCents: 100 }])).toEqual({ ok: false, missing: ['USD'] });
  });

  it.each<[number, number, number]>([
    [12345, 1_000_000, 12345],
    [-150, 1_500_000, -225],
    [1, 500_000, 1],
    [-1, 500_000, -1],
    [1, 499_999, 0],
    [-1, 499_999, 0],
    [3, 333_333, 1],
    [100_000_000_000, 1_000_000_000_000, 100_000_000_000_000_000],
  ])('%i cents at %i micros per unit give %i euro cents', (cents, micros, eurCents) => {
    expect(convertCentsToEur(cents, micros)).toBe(eurCents);
  });

  it('passes EUR unchanged, uses the last rate of a currency and sums the parts', () => {
    const result = convertToEur({ exchangeRates: [usd(2_000_000, '2024-01-01'), usd(900_000, '2025-02-01')] }, [
      { currency: 'EUR', todayCents: 1000 },
      { currency: 'USD', todayCents: -1000 },
    ]);
    expect(result).toEqual({
      ok: true,
      totalEurCents: 100,
      parts: [
        { currency: 'EUR', cents: 1000, eurCents: 1000, eurMicrosPerUnit: null, asOf: null },
        { currency: 'USD', cents: -1000, eurCents: -900, eurMicrosPerUnit: 900_000, asOf: '2025-02-01' },
      ],
    });
  });
});

describe('exchange rate text', () => {
  it.each<[string, number | null]>([
    ['1,0835', 1_083_500],
    ['1.0835', 1_083_500],
    [' 0,9 ', 900_000],
    ['12', 12_000_000],
    ['0,000001', 1],
    ['1 234,5', 1_234_500_000],
    ['0', null],
    ['0,000000', null],
    ['1.1234567', null],
    ['1,2,3', null],
    ['-1', null],
    ['', null],
    ['abc', null],
    ['1.', null],
    ['99999999999', null],
  ])('parseRateMicros(%j) is %j', (text, micros) => {
    expect(parseRateMicros(text)).toBe(micros);
  });

  it.each<[number, string]>([
    [1_083_500, '1,0835'],
    [1_000_000, '1,0000'],
    [1, '0,000001'],
    [1_234_567_891, '1.234,567891'],
    [123_450, '0,12345'],
  ])('formatRateMicros(%i) is %j', (micros, text) => {
    expect(formatRateMicros(micros)).toBe(text);
  });
});

describe('inflation', () => {
  it.each<[number, string, string, number | undefined, number]>([
    [100000, '2025-01-01', '2026-01-01', 200, 98041],
    [100000, '2025-01-01', '2026-01-01', 0, 100000],
    [100000, '2025-01-01', '2026-01-01', undefined, 100000],
    [100000, '2025-01-01', '2025-01-01', 200, 100000],
    [100000, '2026-01-01', '2025-01-01', 200, 100000],
    [-100000, '2025-01-01', '2026-01-01', 200, -98041],
    [100000, '2025-01-01', '2035-01-01', 2000, 16155],
  ])('deflateAmount(%i, %s, %s, %s) is %i', (cents, from, to, bp, expected) => {
    expect(deflateAmount(cents, from, to, bp)).toBe(expected);
  });

  it.each<[number, string]>([
    [200, '2,0 %'],
    [275, '2,75 %'],
    [250, '2,5 %'],
    [0, '0,0 %'],
    [5, '0,05 %'],
    [2000, '20,0 %'],
  ])('formatBasisPoints(%i) is %j', (bp, text) => {
    expect(formatBasisPoints(bp)).toBe(text);
  });
});
