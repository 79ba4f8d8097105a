// The dashboard on the large plan in headless Chromium: time from navigation start until every widget
// is drawn (the chart's line included) and the page answers a key press, and the JavaScript the first
// load needs (what the page's HTML references, brotli and gzip as served compressed) beside what the
// page fetches on demand until it is ready.
import { describe, it } from 'vitest';
import zlib from 'node:zlib';
import type { Page } from 'playwright-core';
import { putActivePlan, withSiteAndBrowser } from '../e2e/harness';
import { appVersion, appVersionKey } from '@/lib/store';
import { applyPreset, defaultWorkspace, layoutStorageKey } from '@/features/workspace/layout';
import { planSchema, type Plan } from '@/lib/plan';
import { median, record } from './harness';
import { balanceDate, largePlan } from './largePlan';

const env = withSiteAndBrowser();
const runs = 9;
const stamp = `${balanceDate}T08:00:00.000Z`;

/** The large plan with securities for the depot card and bookings of the month for the spending ring. */
function dashboardPlan(): Plan {
  const plan = largePlan();
  const holdings = Array.from({ length: 40 }, (_, i) => ({
    id: `hold-${i}`,
    isin: `DE000${String(100000 + i).padStart(6, '0')}${i % 10}`,
    name: `Fonds ${i}`,
    sharesMicros: (i + 1) * 1_500_000,
    costBasisCents: 10_000 + i * 731,
    currentValueCents: i % 3 === 0 ? null : 11_000 + i * 517,
    currency: 'EUR',
    accountId: null,
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const transactions = Array.from({ length: 400 }, (_, i) => ({
    id: `tx-${i}`,
    date: `2025-01-${String(1 + (i % 28)).padStart(2, '0')}`,
    amountCents: -(500 + ((i * 137) % 9000)),
    currency: 'EUR',
    counterparty: ['REWE', 'Aral', 'Stadtwerke', 'Kino', 'Apotheke', 'H&M', 'Buchhandlung', 'Bäckerei'][i % 8],
    purpose: `Einkauf ${i}`,
    importedAt: stamp,
    sourceName: 'bench.csv',
  }));
  return planSchema.parse({ ...plan, holdings, transactions });
}

/** Every widget of the grid, the cards above and below it, and the chart's drawn line. */
const readyAll = [
  '[data-widget="balance"] .metric', '[data-widget="safe"] .metric', '[data-widget="payments"] .dash-payments',
  '[data-widget="whatif"] .dash-whatif', '[data-widget="insights"] .dashboard-insights', '[data-widget="goals"] .dash-goals',
  '[data-widget="subscriptions"] .dash-subscriptions', '#depot-title', '.spending-card svg',
  '[data-widget="forecast"] .chart-value-line path.recharts-curve',
];
/** The start page before the widgets existed: the chart card alone. */
const readyChartOnly = ['.chart-value-line path.recharts-curve'];

interface Load { ms: number; initial: Buffer[]; later: Buffer[] }

async function loadOnce(plan: Plan, ready: readonly string[], collect: boolean, storePlan: boolean): Promise<Load> {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page: Page = await context.newPage();
  await page.clock.setFixedTime(new Date(`${balanceDate}T09:00:00Z`));
  const everyWidget = JSON.stringify(applyPreset(defaultWorkspace(), 'terminal'));
  await page.addInitScript(([key, version, layoutKey, layout]) => {
    localStorage.setItem(key, version);
    localStorage.setItem(layoutKey, layout);
    sessionStorage.setItem('vellanorda-launch-seen', '1');
  }, [appVersionKey, appVersion, layoutStorageKey, everyWidget]);
  if (storePlan) {
    await page.goto(env.site.baseUrl + '/settings/');
    await page.locator('main#main .vn-route-stage').waitFor();
    await putActivePlan(page, plan);
  }
  const scripts: Promise<{ url: string; body: Buffer }>[] = [];
  if (collect) {
    page.on('response', (response) => {
      if (response.request().resourceType() === 'script') scripts.push(response.body().then((body) => ({ url: new URL(response.url()).pathname, body })));
    });
  }
  await page.goto(env.site.baseUrl + '/dashboard/');
  const handle = await page.waitForFunction((selectors) => selectors.every((s) => document.querySelector(s)) && performance.now(),
    ready, { polling: 'raf', timeout: 60_000 });
  const ms = (await handle.jsonValue()) as number;
  // Proof of interactivity: a key press opens the shortcut help.
  await page.keyboard.press('?');
  await page.getByRole('dialog').waitFor();
  const html = collect ? await (await fetch(env.site.baseUrl + '/dashboard/')).text() : '';
  const all = await Promise.all(scripts);
  await context.close();
  const initial = all.filter((s) => html.includes(`src="${s.url}"`)).map((s) => s.body);
  const later = all.filter((s) => !html.includes(`src="${s.url}"`)).map((s) => s.body);
  return { ms, initial, later };
}

const kb = (bodies: Buffer[], pack: (b: Buffer) => Buffer) => (bodies.reduce((n, b) => n + pack(b).length, 0) / 1024).toFixed(1);
const brotli = (b: Buffer) => zlib.brotliCompressSync(b);
const gzip = (b: Buffer) => zlib.gzipSync(b, { level: 9 });

async function run(name: string, ready: readonly string[], note: string) {
  const plan = dashboardPlan();
  const first = await loadOnce(plan, ready, true, true);
  const times: number[] = [];
  // Each run is a fresh browser context: the plan is stored again, the page loads from scratch.
  for (let i = 0; i < runs; i++) times.push((await loadOnce(plan, ready, false, true)).ms);
  record({
    name,
    medianMs: median(times),
    runs: times.length,
    note: `${note}; first-load JS ${first.initial.length} files, ${kb(first.initial, brotli)} kB brotli / ${kb(first.initial, gzip)} kB gzip`
      + ` (aim < 300 kB compressed); then ${first.later.length} on-demand files until ready, ${kb(first.later, brotli)} kB brotli`,
  });
}

describe('dashboard', () => {
  it('time to interactive with every widget on the large plan', async () => {
    const chartOnly = process.env.VN_BENCH_DASHBOARD_CHART_ONLY === '1';
    await run(
      chartOnly ? 'dashboard: chart drawn, large plan' : 'dashboard: every widget drawn, large plan',
      chartOnly ? readyChartOnly : readyAll,
      'aim < 600 ms from navigation start; 3,000 payments, 500 subscriptions, 100 goals, 20 accounts, 40 holdings, 400 bookings',
    );
  });
});
