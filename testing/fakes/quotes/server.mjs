// Fake of the stock exchange's public quote page on 127.0.0.1:
//   GET /refresh.php?isin=<ISIN> -> { last, bid, ask, ... } as numbers or German number texts
// Each ISIN answers as the test sets it in `quotes.prices` (a body), `quotes.failing` (a status) or
// `quotes.stalling` (never answers); any other ISIN gets an answer without prices. Every request is
// kept in `quotes.requests` with its path, query and headers, so tests can check what was sent.
//
// Use from tests: `const quotes = await startFakeQuotePage()`, then `quotes.url`, `quotes.close()`.
// From a shell: `node server.mjs [--port <port>]` prints the address and serves until killed.
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const defaultPrices = () => ({
  DE0005190003: { last: 123.4567, bid: 123.4, ask: 123.5 },
  IE00B4L5Y983: { last: 0, bid: '10,00', ask: '10,10' },
  US0378331005: { last: '1.234,56' },
});

export async function startFakeQuotePage(options = {}) {
  const quotes = {
    url: '',
    requests: [],
    prices: options.prices ?? defaultPrices(),
    failing: new Map(Object.entries(options.failing ?? {})),
    stalling: new Set(options.stalling ?? []),
    close: () => Promise.resolve(),
  };
  const stalled = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const isin = url.searchParams.get('isin') ?? '';
    quotes.requests.push({ method: req.method ?? '', path: url.pathname, query: Object.fromEntries(url.searchParams), headers: { ...req.headers } });
    const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store', 'Content-Type': 'application/json; charset=utf-8' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...headers, 'Access-Control-Allow-Methods': 'GET', 'Access-Control-Allow-Headers': '*' });
      res.end();
      return;
    }
    if (req.method !== 'GET' || url.pathname !== '/refresh.php') {
      res.writeHead(404, headers);
      res.end('{}');
      return;
    }
    if (quotes.stalling.has(isin)) {
      stalled.add(res);
      res.on('close', () => stalled.delete(res));
      return;
    }
    const status = quotes.failing.get(isin);
    if (status) {
      res.writeHead(status, headers);
      res.end(JSON.stringify({ error: 'unavailable' }));
      return;
    }
    const price = quotes.prices[isin];
    res.writeHead(200, headers);
    res.end(JSON.stringify(price ? { isin, ...price } : { isin, last: '', bid: '', ask: '' }));
  });
  await new Promise((resolve) => server.listen(options.port ?? 0, '127.0.0.1', resolve));
  const address = server.address();
  quotes.url = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
  quotes.close = () => new Promise((resolve) => {
    for (const res of stalled) res.destroy();
    server.closeAllConnections?.();
    server.close(() => resolve());
  });
  return quotes;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--port');
  const port = at > 0 ? Number(process.argv[at + 1]) : 0;
  const quotes = await startFakeQuotePage({ port });
  console.log(quotes.url);
}
