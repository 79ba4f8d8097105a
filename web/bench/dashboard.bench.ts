// The dashboard in headless Chromium on a household-size plan and on the large plan: time from
// navigation start until every widget is drawn (the chart's line included) and the page answers a key
// press, and the JavaScript the first load needs (what the page's HTML references, brotli and gzip as
// served compressed) beside what the page fetches on demand until it is ready.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { putActivePlan, withSiteAndBrowser } from '../e2e/harness';
import { appVersion, appVersionKey } from '@/lib/store';
import { applyPreset, defaultWorkspace, layoutStorageKey } from '@/features/workspace/layout';
import { planSchema, type Plan } from '@/lib/plan';
import { median, record } from './harness';
import { balanceDate, householdPlan, largePlan } from './largePlan';
import { brotliKb, collectScripts, gzipKb, splitByHtml } from './pageLoad';

const env = withSiteAndBrowser();
const runs = 9;
const stamp = `${balanceDate}T08:00:00.000Z`;

/** A plan with securities for the depot card and bookings of the month for the spending ring. */
function dashboardPlan(plan: Plan): Plan {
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
  const scripts = collect ? collectScripts(page) : null;
  await page.goto(env.site.baseUrl + '/dashboard/');
  // Milliseconds since this navigation started, from the document's animation timeline: the fixed
  // clock's `performance.now` (and every event's time stamp) counts from the context's first page,
  // here the settings page, not from this one.
  const handle = await page.waitForFunction((selectors) => selectors.every((s) => document.querySelector(s)) && document.timeline.currentTime,
    ready, { polling: 'raf', timeout: 60_000 });
  const ms = (await handle.jsonValue()) as number;
  // Proof of interactivity: a key press opens the shortcut help.
  await page.keyboard.press('?');
  await page.getByRole('dialog').waitFor();
  const html = collect ? await (await fetch(env.site.baseUrl + '/dashboard/')).text() : '';
  const all = scripts ? await scripts.stop() : [];
  await context.close();
  return { ms, ...splitByHtml(html, all) };
}

describe('dashboard', () => {
  it('time to interactive with every widget, household-size plan beside the large plan', async () => {
    const chartOnly = process.env.VN_BENCH_DASHBOARD_CHART_ONLY === '1';
    const ready = chartOnly ? readyChartOnly : readyAll;
    const what = chartOnly ? 'chart drawn' : 'every widget drawn';
    const small = dashboardPlan(householdPlan());
    const large = dashboardPlan(largePlan());
    const first = await loadOnce(large, ready, true, true);
    await loadOnce(small, ready, false, true);
    // Each run is a fresh browser context: the plan is stored again, the page loads from scratch. The two
    // plans take turns so that both medians see the same machine load.
    const smallTimes: number[] = [];
    const largeTimes: number[] = [];
    for (let i = 0; i < runs; i++) {
      smallTimes.push((await loadOnce(small, ready, false, true)).ms);
      largeTimes.push((await loadOnce(large, ready, false, true)).ms);
    }
    const smallMs = median(smallTimes);
    const largeMs = median(largeTimes);
    record({
      name: `dashboard: ${what}, household plan`,
      medianMs: smallMs,
      runs: smallTimes.length,
      note: 'from navigation start; 40 payments, 8 subscriptions, 3 goals, 2 accounts, 40 holdings, 400 bookings',
    });
    record({
      name: `dashboard: ${what}, large plan`,
      medianMs: largeMs,
      runs: largeTimes.length,
      note: `aim ≤ 600 ms from navigation start and ≤ 1.5× the household plan: ${(largeMs / smallMs).toFixed(2)}×;`
        + ' 3,000 payments, 500 subscriptions, 100 goals, 20 accounts, 40 holdings, 400 bookings;'
        + ` first-load JS ${first.initial.length} files, ${brotliKb(first.initial)} kB brotli / ${gzipKb(first.initial)} kB gzip`
        + ` (aim < 300 kB compressed); then ${first.later.length} on-demand files until ready, ${brotliKb(first.later)} kB brotli`,
    });
  });
});
