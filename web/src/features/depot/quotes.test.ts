import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Holding } from '@/lib/plan';
import { startFakeQuotePage, type FakeQuotePage } from '../../../../testing/fakes/quotes/server.mjs';
import { changedHoldings, fetchQuotes, isQuotable, priceOf, proposedValue, quoteValueCents, toQuoteNumber, type Quote } from './quotes';

const at = '2026-04-01T10:00:00.000Z';

function holding(fields: Partial<Holding>): Holding {
  return {
    id: 'h', isin: 'DE0005190003', name: 'Beispiel AG', assetClass: '', sharesMicros: 1_000_000, costBasisCents: null, feesCents: 0,
    currentValueCents: null, currentValueAsOfDate: null, accountId: null, incompleteHistory: false, currency: 'EUR',
    createdAt: at, updatedAt: at, ...fields,
  };
}

describe('reading prices', () => {
  it.each([
    [12.5, 12.5],
    ['12.5', 12.5],
    ['1.234,56', 1234.56],
    [' 10,05 ', 10.05],
    ['', null],
    ['abc', null],
    [Number.NaN, null],
    [null, null],
  ])('%j', (value, expected) => {
    expect(toQuoteNumber(value)).toBe(expected);
  });

  it.each([
    [{ last: 123.4567 }, 123.4567],
    [{ last: 0, bid: '10,00', ask: '10,10' }, 10.05],
    [{ last: '', bid: 10 }, null],
    [{ last: 10_000_001 }, null],
    [{ last: -1, bid: -2, ask: 3 }, null],
  ])('price of %j', (body, expected) => {
    const price = priceOf(body);
    if (expected === null) expect(price).toBeNull();
    else expect(price).toBeCloseTo(expected, 9);
  });

  it('values shares at a price in whole cents, rounded half up, beyond the safe-integer range', () => {
    expect(quoteValueCents(1_500_000, 1_234_567)).toBe(18_519);
    expect(quoteValueCents(1_000_000, 5_000)).toBe(50);
    expect(quoteValueCents(1_000_000, 4_999)).toBe(50);
    expect(quoteValueCents(1_000_000, 4_949)).toBe(49);
    expect(quoteValueCents(9_000_000_000_000, 99_999_999_999)).toBe(8_999_999_999_910_000);
  });

  it('proposes values only for quotable holdings and names the changed ones', () => {
    const quotes = new Map<string, Quote>([['DE0005190003', { isin: 'DE0005190003', priceE4: 1_234_567, fetchedAt: at }]]);
    const lower = holding({ isin: 'de0005190003', sharesMicros: 1_500_000 });
    expect(isQuotable(lower)).toBe(true);
    expect(proposedValue(lower, quotes)).toBe(18_519);
    for (const other of [holding({ currency: 'USD' }), holding({ sharesMicros: 0 }), holding({ isin: 'DE000519000X' })]) {
      expect(isQuotable(other)).toBe(false);
      expect(proposedValue(other, quotes)).toBeNull();
    }
    const same = holding({ id: 'same', sharesMicros: 1_500_000, currentValueCents: 18_519 });
    expect(changedHoldings([lower, same], quotes).map((c) => c.holding.id)).toEqual(['h']);
  });
});

describe('fetching from the quote page', () => {
  let page: FakeQuotePage;
  beforeAll(async () => {
    page = await startFakeQuotePage({ failing: { FR0000120271: 503 }, stalling: ['NL0000235190'] });
  });
  afterAll(async () => {
    await page.close();
  });

  it('asks once per ISIN with the ISIN alone and keeps every failure apart', async () => {
    page.requests.length = 0;
    const result = await fetchQuotes(
      ['de0005190003', 'DE0005190003', 'IE00B4L5Y983', 'FR0000120271', 'XS0000000009', 'NL0000235190', 'not-an-isin'],
      undefined, () => at, { base: page.url, timeoutMs: 8_000 },
    );
    expect([...result.quotes.values()]).toEqual([
      { isin: 'DE0005190003', priceE4: 1_234_567, fetchedAt: at },
      { isin: 'IE00B4L5Y983', priceE4: 100_500, fetchedAt: at },
    ]);
    expect(result.failed).toEqual(['FR0000120271', 'XS0000000009', 'NL0000235190', 'NOT-AN-ISIN']);
    expect(page.requests.map((r) => r.query)).toEqual([
      { isin: 'DE0005190003' }, { isin: 'IE00B4L5Y983' }, { isin: 'FR0000120271' }, { isin: 'XS0000000009' }, { isin: 'NL0000235190' },
    ]);
    for (const request of page.requests) {
      expect(request.path).toBe('/refresh.php');
      expect(request.headers.cookie).toBeUndefined();
      expect(request.headers.referer).toBeUndefined();
    }
  });

  it('counts a body that is not a JSON object as failed', async () => {
    const reply = (body: string, status = 200): typeof fetch => async () => new Response(body, { status });
    for (const body of ['[1]', 'null', '<html>', '"12.5"']) {
      const result = await fetchQuotes(['DE0005190003'], reply(body), () => at, { base: 'https://quotes.invalid' });
      expect(result.failed).toEqual(['DE0005190003']);
    }
  });
});
