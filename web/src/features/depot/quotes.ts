// Security prices on request: one GET per ISIN to the quote page, carrying the ISIN and nothing else.
import type { Holding } from '@/lib/plan';

/** The quote page's host; the desktop host's content-security policy allows the same one. */
export const defaultQuoteBase = 'https://www.tradegate.de';
export const quoteSourceLabel = 'Tradegate';
/** A quote that has not answered by then counts as failed. */
export const quoteTimeoutMs = 15_000;
const maxPrice = 10_000_000;

export const isinPattern = /^[A-Z]{2}[A-Z0-9]{9}[0-9]$/;

export interface Quote {
  isin: string;
  /** Ten-thousandths of a euro. */
  priceE4: number;
  fetchedAt: string;
}

export interface QuoteResult {
  quotes: Map<string, Quote>;
  failed: string[];
}

export type QuoteFetch = (input: string, init: RequestInit) => Promise<Response>;

export interface FetchQuotesOptions {
  base?: string;
  timeoutMs?: number;
}

/** The quote host of this build. */
export function quoteBase(): string {
  const configured = process.env.NEXT_PUBLIC_VN_QUOTE_HOST;
  return configured && configured.trim() ? configured.trim().replace(/\/+$/, '') : defaultQuoteBase;
}

export function isQuotable(holding: Pick<Holding, 'isin' | 'currency' | 'sharesMicros'>): boolean {
  return isinPattern.test(holding.isin.toUpperCase()) && holding.currency === 'EUR' && holding.sharesMicros > 0;
}

/** A finite number, or a text read with "," as the decimal mark when it has one ("1.234,5" → 1234.5). */
export function toQuoteNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  let text = value.trim();
  if (text.includes(',')) text = text.replace(/\./g, '').replace(',', '.');
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}

/** `last` above 0, else the mean of `bid` and `ask` when both are above 0; none beyond the sane range. */
export function priceOf(body: Record<string, unknown>): number | null {
  const last = toQuoteNumber(body.last);
  let price: number | null = null;
  if (last !== null && last > 0) price = last;
  else {
    const bid = toQuoteNumber(body.bid);
    const ask = toQuoteNumber(body.ask);
    if (bid !== null && ask !== null && bid > 0 && ask > 0) price = (bid + ask) / 2;
  }
  if (price === null || price <= 0 || price > maxPrice) return null;
  return price;
}

async function fetchOne(isin: string, fetcher: QuoteFetch, base: string, timeoutMs: number): Promise<number | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetcher(`${base}/refresh.php?isin=${encodeURIComponent(isin)}`, {
      method: 'GET', credentials: 'omit', referrerPolicy: 'no-referrer', cache: 'no-store', signal: controller.signal,
    });
    if (!response.ok) return null;
    const body: unknown = await response.json();
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return null;
    return priceOf(body as Record<string, unknown>);
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Asks for each ISIN once, one after another. An ISIN that does not look like one, a failure status,
 * a body that is not a JSON object, no usable price or no answer in time puts it among the failed.
 */
export async function fetchQuotes(
  isins: readonly string[], fetcher: QuoteFetch = (input, init) => fetch(input, init), now: () => string = () => new Date().toISOString(),
  options: FetchQuotesOptions = {},
): Promise<QuoteResult> {
  const base = options.base ?? quoteBase();
  const timeoutMs = options.timeoutMs ?? quoteTimeoutMs;
  const quotes = new Map<string, Quote>();
  const failed: string[] = [];
  const unique = [...new Set(isins.map((isin) => isin.toUpperCase()))];
  for (const isin of unique) {
    if (!isinPattern.test(isin)) {
      failed.push(isin);
      continue;
    }
    const price = await fetchOne(isin, fetcher, base, timeoutMs);
    if (price === null) failed.push(isin);
    else quotes.set(isin, { isin, priceE4: Math.round(price * 10_000), fetchedAt: now() });
  }
  return { quotes, failed };
}

/** shares × price, rounded half up to whole cents, without losing digits beyond 2^53. */
export function quoteValueCents(sharesMicros: number, priceE4: number): number {
  const value = (BigInt(sharesMicros) * BigInt(priceE4) + 50_000_000n) / 100_000_000n;
  return Number(value);
}

/** The value a quote proposes for a holding, or null when it is not quotable or has no quote. */
export function proposedValue(holding: Holding, quotes: ReadonlyMap<string, Quote>): number | null {
  if (!isQuotable(holding)) return null;
  const quote = quotes.get(holding.isin.toUpperCase());
  return quote ? quoteValueCents(holding.sharesMicros, quote.priceE4) : null;
}

/** Holdings whose proposed value differs from the stored one, with that value. */
export function changedHoldings(holdings: readonly Holding[], quotes: ReadonlyMap<string, Quote>): { holding: Holding; cents: number }[] {
  const out: { holding: Holding; cents: number }[] = [];
  for (const holding of holdings) {
    const cents = proposedValue(holding, quotes);
    if (cents !== null && cents !== holding.currentValueCents) out.push({ holding, cents });
  }
  return out;
}
