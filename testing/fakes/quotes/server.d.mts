// Types of the fake quote page for the TypeScript tests that start it.
export interface QuoteRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
}

export type FakePrice = { last?: unknown; bid?: unknown; ask?: unknown };

export interface FakeQuotePage {
  url: string;
  requests: QuoteRequest[];
  prices: Record<string, FakePrice>;
  /** ISIN → failure status. */
  failing: Map<string, number>;
  /** ISINs that never get an answer. */
  stalling: Set<string>;
  close(): Promise<void>;
}

export function startFakeQuotePage(options?: {
  port?: number; prices?: Record<string, FakePrice>; failing?: Record<string, number>; stalling?: string[];
}): Promise<FakeQuotePage>;
export function defaultPrices(): Record<string, FakePrice>;
