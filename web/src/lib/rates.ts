// Foreign-currency balances in euros (exact big-integer arithmetic) and inflation adjustment.
import { dayNumber, type PlanDate } from '@/lib/dates';
import type { ExchangeRate } from '@/lib/plan/schema';

export interface EurConversionPart {
  currency: string;
  cents: number;
  eurCents: number;
  /** Null for EUR. */
  eurMicrosPerUnit: number | null;
  /** Null for EUR. */
  asOf: PlanDate | null;
}

export type EurConversion =
  | { ok: false; missing: string[] }
  | { ok: true; totalEurCents: number; parts: EurConversionPart[] };

const MICROS_PER_UNIT = 1_000_000n;

/** cents × micros ÷ 1,000,000, rounded half away from zero, exactly. */
export function convertCentsToEur(cents: number, eurMicrosPerUnit: number): number {
  const product = BigInt(cents) * BigInt(eurMicrosPerUnit);
  let quotient = product / MICROS_PER_UNIT;
  const remainder = product % MICROS_PER_UNIT;
  const twice = 2n * (remainder < 0n ? -remainder : remainder);
  if (twice >= MICROS_PER_UNIT) quotient += product < 0n ? -1n : 1n;
  return Number(quotient);
}

/** Converts balances for display; fails with the currencies that have no rate in the plan. */
export function convertToEur(
  plan: { exchangeRates?: readonly ExchangeRate[] },
  balances: readonly { currency: string; todayCents: number }[],
): EurConversion {
  const rates = new Map<string, ExchangeRate>();
  for (const rate of plan.exchangeRates ?? []) rates.set(rate.currency, rate);
  const missing = balances.filter((b) => b.currency !== 'EUR' && !rates.has(b.currency)).map((b) => b.currency);
  if (missing.length > 0) return { ok: false, missing };
  const parts = balances.map((b): EurConversionPart => {
    if (b.currency === 'EUR') {
      return { currency: 'EUR', cents: b.todayCents, eurCents: b.todayCents, eurMicrosPerUnit: null, asOf: null };
    }
    const rate = rates.get(b.currency)!;
    return {
      currency: b.currency,
      cents: b.todayCents,
      eurCents: convertCentsToEur(b.todayCents, rate.eurMicrosPerUnit),
      eurMicrosPerUnit: rate.eurMicrosPerUnit,
      asOf: rate.asOf,
    };
  });
  return { ok: true, totalEurCents: parts.reduce((sum, p) => sum + p.eurCents, 0), parts };
}

const RATE_TEXT = /^(\d+)(?:\.(\d{1,6}))?$/;

/** Reads a rate typed by the user ("1,0835") as millionths of a euro per unit; null when unusable. */
export function parseRateMicros(text: string): number | null {
  const compact = text.trim().replace(/\s/g, '').replace(',', '.');
  const match = RATE_TEXT.exec(compact);
  if (!match) return null;
  const micros = BigInt(match[1]) * MICROS_PER_UNIT + BigInt((match[2] ?? '').padEnd(6, '0'));
  if (micros <= 0n || micros > BigInt(Number.MAX_SAFE_INTEGER)) return null;
  return Number(micros);
}

const rateFormat = new Intl.NumberFormat('de-DE', { minimumFractionDigits: 4, maximumFractionDigits: 6 });

/** A rate in micros as a German number with 4 to 6 decimals: 1083500 → "1,0835". */
export function formatRateMicros(micros: number): string {
  if (!Number.isSafeInteger(micros)) return rateFormat.format(micros / 1_000_000);
  const negative = micros < 0;
  const digits = String(Math.abs(micros)).padStart(7, '0');
  const decimal = `${negative ? '-' : ''}${digits.slice(0, -6)}.${digits.slice(-6)}`;
  return rateFormat.format(decimal as Intl.StringNumericLiteral);
}

/** Value of an amount due on `to` in the money of `from`, at a yearly inflation in basis points. */
export function deflateAmount(cents: number, from: PlanDate, to: PlanDate, basisPoints?: number | null): number {
  const years = Math.max(0, dayNumber(to) - dayNumber(from)) / 365.25;
  if (!basisPoints || !years) return cents;
  return Math.floor(cents / Math.pow(1 + basisPoints / 10_000, years) + 0.5);
}

/** Basis points as a German percent text with one or two decimals: 250 → "2,5 %". */
export function formatBasisPoints(basisPoints: number): string {
  const bp = Math.round(basisPoints);
  const abs = Math.abs(bp);
  let decimals = String(abs % 100).padStart(2, '0');
  if (decimals.endsWith('0')) decimals = decimals.slice(0, 1);
  return `${bp < 0 ? '-' : ''}${Math.floor(abs / 100)},${decimals} %`;
}
