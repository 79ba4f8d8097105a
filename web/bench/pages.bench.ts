// The planning pages on the large plan in headless Chromium: navigation from a settled dashboard to a
// rendered future page (chart drawn, simulator ready), and a payment saved from the editor until the
// page shows it. Times are differences of the page's own clock, which runs at real speed under the
// fixed date.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { putActivePlan, withSiteAndBrowser } from '../e2e/harness';
import { appVersion, appVersionKey } from '@/lib/store';
import { median, record } from './harness';
import { balanceDate, largePlan } from './largePlan';

const env = withSiteAndBrowser();
const runs = 9;

async function openWithPlan(page: Page, path: string): Promise<void> {
  await page.goto(env.site.baseUrl + path);
  await page.locator('main#main .vn-route-stage').waitFor();
}

/**
 * Waits until the dashboard has drawn its chart and the main thread has been free for ten frames in a
 * row (no frame later than 50 ms after the one before), so a following click meets a settled page.
 */
async function settleDashboard(page: Page): Promise<void> {
  await page.locator('[data-widget="forecast"] .chart-value-line path.recharts-curve').first().waitFor({ timeout: 60_000 });
  await page.evaluate(() => new Promise<void>((resolve) => {
    let calm = 0;
    let last = new Event('vn').timeStamp;
    const frame = () => {
      const now = new Event('vn').timeStamp;
      calm = now - last < 50 ? calm + 1 : 0;
      last = now;
      if (calm >= 10) resolve();
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }));
}

/** Milliseconds from the click on the sidebar link until the page shows what `ready` asks for. */
async function navigate(page: Page, href: string, ready: string): Promise<number> {
  await page.evaluate(() => { (window as unknown as { vnStart: number }).vnStart = new Event('vn').timeStamp; });
  await page.locator(`.sidebar a[href="${href}"]`).click();
  const handle = await page.waitForFunction((selector) => {
    if (!document.querySelector(selector)) return false;
    return new Event('vn').timeStamp - (window as unknown as { vnStart: number }).vnStart;
  }, ready, { polling: 'raf', timeout: 30_000 });
  return (await handle.jsonValue()) as number;
}

describe('planning pages', () => {
  it('navigation from a settled dashboard to the future page on the large plan', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.clock.setFixedTime(new Date(`${balanceDate}T09:00:00Z`));
    await page.addInitScript(([key, version]) => {
      localStorage.setItem(key, version);
      sessionStorage.setItem('vellanorda-launch-seen', '1');
    }, [appVersionKey, appVersion]);
    await openWithPlan(page, '/dashboard/');
    await putActivePlan(page, largePlan());
    // The chart's line is drawn and the simulator stands below it.
    const rendered = '.future-page .chart-value-line path.recharts-curve ~ *, .future-page .chart-value-line path.recharts-curve';
    const times: number[] = [];
    let cold = 0;
    for (let i = 0; i <= runs; i++) {
      await openWithPlan(page, '/dashboard/');
      await settleDashboard(page);
      const ms = await navigate(page, '/future/', rendered);
      if (i === 0) cold = ms;
      else times.push(ms);
    }
    await context.close();
    record({
      name: 'pages: settled dashboard → rendered future page, large plan',
      medianMs: median(times),
      runs: times.length,
      note: `aim ≤ 300 ms; first navigation ${cold.toFixed(0)} ms (loads the page and chart code); 3,000 payments, 500 subscriptions, 100 goals, 20 accounts`,
    });
  });

  it('a payment saved from the editor on the large plan', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.clock.setFixedTime(new Date(`${balanceDate}T09:00:00Z`));
    await page.addInitScript(([key, version]) => {
      localStorage.setItem(key, version);
      sessionStorage.setItem('vellanorda-launch-seen', '1');
    }, [appVersionKey, appVersion]);
    await openWithPlan(page, '/dashboard/');
    // Room below the plan's limit of 3,000 payments for the ones the runs add.
    const full = largePlan();
    const plan = { ...full, events: full.events.slice(0, full.events.length - runs - 1) };
    await putActivePlan(page, plan);
    await openWithPlan(page, '/payments/');
    await page.getByRole('heading', { name: 'Zahlungskalender' }).waitFor();
    const times: number[] = [];
    for (let i = 0; i <= runs; i++) {
      await page.locator('.rec-page-head').getByRole('button', { name: 'Zahlung hinzufügen' }).click();
      const dialog = page.getByRole('dialog', { name: 'Zahlung hinzufügen' });
      await dialog.getByLabel('Bezeichnung', { exact: true }).fill(`Messung ${i}`);
      await dialog.getByLabel('Betrag', { exact: true }).fill('12,34');
      const count = `${plan.events.length + i + 1} Einträge`;
      await page.evaluate(() => { (window as unknown as { vnStart: number }).vnStart = new Event('vn').timeStamp; });
      await dialog.getByRole('button', { name: 'Speichern' }).click();
      const handle = await page.waitForFunction((text) => {
        if (document.querySelector('dialog[open]')) return false;
        if (!document.querySelector('.payments-saved-toggle')?.textContent?.includes(text)) return false;
        return new Event('vn').timeStamp - (window as unknown as { vnStart: number }).vnStart;
      }, count, { polling: 'raf', timeout: 30_000 });
      const ms = (await handle.jsonValue()) as number;
      if (i > 0) times.push(ms);
    }
    await context.close();
    record({
      name: 'pages: payment saved from the editor, large plan',
      medianMs: median(times),
      runs: times.length,
      note: 'aim ≤ 100 ms; click on "Speichern" until the dialog is closed and the page counts the new payment (store write, validation, activity log, re-render)',
    });
  });
});
