import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { putActivePlan, withSiteAndBrowser } from './harness';
import { createDemoPlan } from '../src/lib/store';
import { todayBerlin } from '../src/lib/dates';

const env = withSiteAndBrowser();
const shots = path.join(os.tmpdir(), 'vellanorda-insights-shots');

beforeAll(() => {
  fs.mkdirSync(shots, { recursive: true });
});

async function openDemoDashboard(page: Page): Promise<void> {
  await page.goto(env.site.baseUrl + '/dashboard/');
  await page.locator('main#main .vn-route-stage').waitFor();
  await putActivePlan(page, createDemoPlan(todayBerlin()));
  await page.reload();
  await page.locator('.meta-chip.demo').waitFor();
}

describe('balance explanation in the day inspector', () => {
  it('explains a chosen day of the demo plan step by step', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await openDemoDashboard(page);

    // The last day of the 30-day window: the salary and several subscriptions lie before it.
    const timeline = page.getByRole('slider');
    await timeline.focus();
    await page.keyboard.press('End');
    const inspector = page.getByRole('region', { name: 'Details zum Stichtag' });
    await inspector.waitFor();

    const panel = inspector.getByTestId('balance-explain');
    const summary = panel.getByText('Wie entsteht dieser Stand?');
    await summary.waitFor();
    expect(await panel.getAttribute('open')).toBeNull();
    await summary.click();
    await panel.locator('.explain-body').waitFor();

    const body = (await panel.locator('.explain-body').textContent()) ?? '';
    expect(body).toMatch(/Kontostand am \d\d\. /);
    expect(body).toContain('Einnahmen');
    expect(body).toContain('Abonnements');
    expect(body).toMatch(/= Stand am \d\d\. /);
    expect(body).toContain('Startpunkt ist dein erfasster Kontostand');
    // The explained closing is the balance the inspector shows for the plan.
    const planBalance = (await inspector.locator('dl').first().locator('dd').first().textContent())?.trim();
    const closing = (await panel.locator('.explain-total dd').textContent())?.trim();
    expect(closing).toBe(planBalance);

    // Each contribution links to its page by kind.
    const links = panel.locator('ul.explain-list a');
    expect(await links.count()).toBeGreaterThan(0);
    // More than six groups collapse behind "Alle n anzeigen".
    const toggle = panel.getByRole('button', { name: /^Alle \d+ anzeigen$/ });
    expect(await toggle.count()).toBe(1);
    const all = Number((await toggle.textContent())!.match(/\d+/)![0]);
    expect(all).toBeGreaterThan(6);
    expect(await links.count()).toBe(6);
    await toggle.click();
    expect(await links.count()).toBe(all);
    expect(await panel.getByRole('button', { name: 'Weniger anzeigen' }).getAttribute('aria-expanded')).toBe('true');
    const hrefs = await links.evaluateAll((as) => as.map((a) => a.getAttribute('href')));
    expect(hrefs.every((h) => h === '/subscriptions/' || h === '/payments/' || h === '/goals/')).toBe(true);
    expect(hrefs).toContain('/subscriptions/');

    // Another day keeps the panel open and follows the selection.
    await timeline.focus();
    await page.keyboard.press('Home');
    await panel.locator('.explain-body').waitFor();
    expect(await panel.locator('.explain-total dt').textContent()).toMatch(/^= Stand am /);

    await page.keyboard.press('End');
    await inspector.evaluate((el) => { el.scrollTop = 0; });
    await page.locator('.chart-card').screenshot({ path: path.join(shots, 'balance-explain.png') });
    await inspector.evaluate((el) => { el.scrollTop = el.scrollHeight / 3; });
    await page.locator('.chart-card').screenshot({ path: path.join(shots, 'balance-explain-list.png') });
    await inspector.evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await page.locator('.chart-card').screenshot({ path: path.join(shots, 'balance-explain-end.png') });
    expect(errors).toEqual([]);
    await context.close();
  });
});
