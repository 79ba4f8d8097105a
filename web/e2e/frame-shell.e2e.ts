import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import os from 'node:os';
import path from 'node:path';
import fs from 'node:fs';
import { launchBrowser, serveSite, type Site } from './harness';
import { routeOrder } from '../src/features/shell/routes';

let site: Site;
let browser: Browser;
const shots = path.join(os.tmpdir(), 'vellanorda-frame-shots');

beforeAll(async () => {
  site = await serveSite();
  browser = await launchBrowser();
  fs.mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

async function openPage(url = '/dashboard/', setup?: (page: Page) => Promise<void>) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (setup) await setup(page);
  await page.goto(site.baseUrl + url);
  await page.locator('main#main .vn-route-stage').waitFor();
  return { page, context, errors };
}

describe('frame', () => {
  it('opens every route inside the frame with the right item selected', async () => {
    const { page, context, errors } = await openPage('/dashboard/');
    for (const key of routeOrder) {
      await page.goto(`${site.baseUrl}/${key}/`);
      await page.locator('main#main .vn-route-stage h1').waitFor();
      await expect(page.locator('aside.sidebar')).toBeTruthy();
      const crumb = await page.locator('.breadcrumb [aria-current="page"]').textContent();
      expect(crumb?.length).toBeGreaterThan(0);
      const selected = page.locator('.sidebar .nav-item.selected');
      // The bank connection and the activity log have no navigation item.
      if (key === 'banks' || key === 'activity') expect(await selected.count()).toBe(0);
      else expect(await selected.getAttribute('href')).toBe(`/${key}/`);
    }
    for (const extra of ['/login/', '/design-lab/', '/']) {
      await page.goto(site.baseUrl + extra);
      await page.locator('main#main .vn-route-stage').waitFor();
      expect(await page.locator('.sidebar .nav-main .nav-item.selected').getAttribute('href')).toBe('/dashboard/');
    }
    await page.goto(site.baseUrl + '/does-not-exist/');
    await page.locator('main#main .vn-route-stage').waitFor();
    await expect(page.locator('main#main').textContent()).resolves.toContain('404');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('navigates by keyboard and reacts to the hotkeys (hydrated)', async () => {
    const { page, context } = await openPage('/dashboard/');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.className)).toContain('skip-link');
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('main');

    await page.keyboard.press('?');
    await page.getByRole('dialog', { name: 'Tastenkürzel' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    // "?" typed in a text field stays text.
    await page.goto(site.baseUrl + '/login/');
    const name = page.locator('input[name="displayName"]');
    await name.fill('');
    await name.type('a?');
    expect(await name.inputValue()).toBe('a?');
    expect(await page.getByRole('dialog').count()).toBe(0);
    // Ctrl+K works inside the field.
    await page.keyboard.press('Control+k');
    expect(await page.locator('.app-frame').getAttribute('data-palette-open')).toBe('true');

    // Clicking a navigation link routes inside the frame.
    await page.locator('.sidebar a[href="/goals/"]').click();
    await page.waitForURL('**/goals/');
    expect(await page.locator('main h1').textContent()).toBe('Sparziele');
    await context.close();
  });

  it('shows hidden tools only while open in simple mode', async () => {
    const { page, context } = await openPage('/scanner/', async (p) => {
      await p.addInitScript(() => localStorage.setItem('vellanorda-app-mode-v1', 'simple'));
    });
    expect(await page.locator('.sidebar a[href="/scanner/"]').count()).toBe(1);
    expect(await page.locator('.sidebar a[href="/offers/"]').count()).toBe(0);
    await page.locator('.sidebar a[href="/payments/"]').click();
    await page.waitForURL('**/payments/');
    await page.locator('.sidebar a[href="/scanner/"]').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Alle Werkzeuge' }).click();
    await page.locator('.sidebar a[href="/offers/"]').waitFor();
    await context.close();
  });

  it('paints the stored theme before the first frame, without a flash', async () => {
    const { page, context } = await openPage('/dashboard/', async (p) => {
      await p.addInitScript(() => localStorage.setItem('vellanorda-theme', 'light'));
      // Record the theme seen when the body is first parsed, before any framework code runs.
      await p.addInitScript(() => {
        document.addEventListener('readystatechange', () => {
          (window as unknown as { firstTheme?: string }).firstTheme ??= document.documentElement.getAttribute('data-theme') ?? 'none';
        });
        new MutationObserver(() => {
          if (document.body) (window as unknown as { bodyTheme?: string }).bodyTheme ??= document.documentElement.getAttribute('data-theme') ?? 'none';
        }).observe(document, { childList: true, subtree: true });
      });
    });
    const seen = await page.evaluate(() => ({
      body: (window as unknown as { bodyTheme?: string }).bodyTheme,
      ready: (window as unknown as { firstTheme?: string }).firstTheme,
      bg: getComputedStyle(document.body).backgroundColor,
    }));
    expect(seen.body).toBe('light');
    expect(seen.ready).toBe('light');
    expect(seen.bg).toBe('rgb(244, 246, 248)');
    await context.close();
  });

  it('takes screenshots of the main pages in both themes', async () => {
    for (const theme of ['obsidian', 'light']) {
      const { page, context } = await openPage('/dashboard/', async (p) => {
        await p.addInitScript((t) => { localStorage.setItem('vellanorda-theme', t); sessionStorage.setItem('vellanorda-launch-seen', '1'); }, theme);
      });
      for (const route of ['dashboard', 'payments', 'login']) {
        await page.goto(`${site.baseUrl}/${route}/`);
        await page.locator('main#main .vn-route-stage').waitFor();
        await page.locator('.launch').waitFor({ state: 'detached' });
        await page.screenshot({ path: path.join(shots, `${route}-${theme}.png`) });
      }
      await context.close();
    }
    expect(fs.readdirSync(shots).filter((f) => f.endsWith('.png')).length).toBeGreaterThanOrEqual(6);
  });
});
