import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { formatAmount, formatDay, formatSignedAmount } from '@/lib/format';

afterEach(() => setLanguage('de'));

const NBSP = '\u00a0';

describe('formatDay', () => {
  const machineZone = process.env.TZ;
  afterEach(() => {
    if (machineZone === undefined) delete process.env.TZ;
    else process.env.TZ = machineZone;
  });

  // The zones furthest from UTC on either side, and two ordinary ones.
  it.each(['UTC', 'Europe/Berlin', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'America/Los_Angeles'])(
    'never shifts the calendar day, whatever the machine time zone (%s)', (zone) => {
      process.env.TZ = zone;
      const long = { day: 'numeric', month: 'long', year: 'numeric' } as const;
      expect(formatDay('2026-03-01', long)).toBe('1. März 2026');
      expect(formatDay('2026-01-01', long)).toBe('1. Januar 2026');
      setLanguage('en');
      expect(formatDay('2026-03-01', long)).toBe('1 March 2026');
      expect(formatDay('2026-12-31')).toBe('31 Dec');
    });

  it('follows each change of the language', () => {
    const long = { day: 'numeric', month: 'long', year: 'numeric' } as const;
    expect(formatDay('2026-03-01', long)).toBe('1. März 2026');
    setLanguage('en');
    expect(formatDay('2026-03-01', long)).toBe('1 March 2026');
    expect(formatDay('2026-12-31')).toBe('31 Dec');
    // The cached formatters are per language: back in German nothing English is left.
    setLanguage('de');
    expect(formatDay('2026-03-01', long)).toBe('1. März 2026');
    expect(formatDay('2026-12-31')).toBe('31. Dez.');
    expect(formatDay('not a date')).toBe('not a date');
  });
});

describe('formatAmount', () => {
  it.each([
    ['de', 123456, 'EUR', `1.234,56${NBSP}€`],
    ['en', 123456, 'EUR', '€1,234.56'],
    ['en', -5, 'EUR', '-€0.05'],
    ['en', 0, 'EUR', '€0.00'],
    // Amounts beyond double precision stay exact.
    ['en', 9_007_199_254_740_991, 'EUR', '€90,071,992,547,409.91'],
    ['de', 123456, 'XY1', '1234,56 XY1'],
    ['en', 123456, 'XY1', '1234.56 XY1'],
  ] as const)('%s: %d %s → %s', (lang, cents, currency, text) => {
    setLanguage(lang);
    expect(formatAmount(cents, currency)).toBe(text);
  });

  it('signs positive amounts only', () => {
    setLanguage('en');
    expect([formatSignedAmount(250), formatSignedAmount(-250), formatSignedAmount(0)]).toEqual(['+€2.50', '-€2.50', '€0.00']);
  });
});
