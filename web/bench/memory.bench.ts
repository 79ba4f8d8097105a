// What the front end keeps per navigation: the JavaScript heap after garbage collection in headless
// Chromium at 10 and 30 round trips from the dashboard through the sidebar's links on the demo plan,
// and the growth per round trip between the two.
import { describe, it } from 'vitest';
import type { CDPSession, Page } from 'playwright-core';
import { withSiteAndBrowser } from '../e2e/harness';
import { appVersion, appVersionKey } from '@/lib/store';
import { record } from './harness';

const env = withSiteAndBrowser();

// The routes the sidebar of a new plan shows, as the desktop window's benchmark visits them.
const routes = ['/future/', '/payments/', '/subscriptions/', '/goals/', '/budgets/', '/settings/'];

/** The demo plan through the welcome card, as a new user would look around. */
async function loadDemo(page: Page): Promise<void> {
  await page.goto(env.site.baseUrl + '/dashboard/');
  await page.locator('#welcome-terms').check();
  await page.locator('button.welcome-option', { hasText: 'Beispieldaten' }).click();
  await page.locator('.meta-chip.demo').waitFor({ timeout: 30_000 });
}

/** Round trips `from`..`to` (exclusive): to the next route's sidebar link and back to the dashboard. */
async function roundTrips(page: Page, from: number, to: number): Promise<void> {
  for (let i = from; i < to; i++) {
    for (const route of [routes[i % routes.length], '/dashboard/']) {
      await page.locator(`.sidebar a.nav-item[href="${route}"]`).click();
      await page.waitForFunction((path) => location.pathname === path
        && (document.querySelector('main#main .vn-route-stage')?.childElementCount ?? 0) > 0, route, { timeout: 30_000 });
    }
  }
}

async function heapAfterGc(page: Page, cdp: CDPSession): Promise<number> {
  // Work started by the last page (chart animation, deferred checks) ends before the collection.
  await page.waitForTimeout(1500);
  for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

describe('memory', () => {
  it('JavaScript heap after route round trips on the demo plan', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(([key, version]) => {
      localStorage.setItem(key, version);
      sessionStorage.setItem('vellanorda-launch-seen', '1');
    }, [appVersionKey, appVersion]);
    await loadDemo(page);
    const cdp = await context.newCDPSession(page);
    await roundTrips(page, 0, 10);
    const at10 = await heapAfterGc(page, cdp);
    await roundTrips(page, 10, 30);
    const at30 = await heapAfterGc(page, cdp);
    await context.close();
    const mb = (bytes: number) => Math.round((bytes / 1048576) * 100) / 100;
    const note = 'demo plan; dashboard ↔ ' + routes.join(', ') + ' through the sidebar; after three forced collections';
    record({ name: 'memory: JS heap after 10 round trips', medianMs: mb(at10), unit: 'MB', runs: 1, note });
    record({ name: 'memory: JS heap after 30 round trips', medianMs: mb(at30), unit: 'MB', runs: 1, note });
    record({
      name: 'memory: JS heap growth per round trip',
      medianMs: Math.round((at30 - at10) / 20 / 1024),
      unit: 'kB',
      runs: 20,
      note: 'between 10 and 30 round trips; compiled code counts in',
    });
  });
});
