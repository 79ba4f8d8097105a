// Helpers of the planning-page tests: a page opened on a given plan, date, language and theme,
// the stored plan read back, and screenshots in both themes and window sizes.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { Plan } from '../src/lib/plan';
import { appVersion, appVersionKey } from '../src/lib/store';
import { putActivePlan, type SiteAndBrowser } from './harness';

export interface OpenOptions {
  lang?: 'de' | 'en';
  theme?: string;
  /** The page's clock, as an ISO instant; the plans of these tests are built around it. */
  now?: string;
  width?: number;
  height?: number;
  /** Session-storage entries present before the page loads (hand-overs). */
  session?: Record<string, string>;
  query?: string;
  /** Runs in the page before its own scripts on every load (stand-ins for browser features). */
  init?: () => void;
}

export const testNow = '2025-03-10T09:00:00Z';

/** Waiting for what follows a save or a page change, with room for a busy machine. */
export const slow = { timeout: 15_000 };

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  /** Uncaught page errors and console errors seen so far. */
  errors: string[];
}

/** Opens the route on the plan with a fixed clock; waits for the page's first heading. */
export async function openPlanPage(env: SiteAndBrowser, route: string, plan: Plan, options: OpenOptions = {}): Promise<OpenedPage> {
  const browser: Browser = env.browser;
  const context = await browser.newContext({ viewport: { width: options.width ?? 1280, height: options.height ?? 800 }, locale: 'de-DE' });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('favicon')) errors.push(message.text());
  });
  await page.clock.setFixedTime(new Date(options.now ?? testNow));
  // A known version start makes no restore point; the launch overlay is skipped.
  await page.addInitScript(([lang, theme, versionKey, version]) => {
    localStorage.setItem('vellanorda-app-lang', lang);
    localStorage.setItem('vellanorda-theme', theme);
    localStorage.setItem(versionKey, version);
    sessionStorage.setItem('vellanorda-launch-seen', '1');
  }, [options.lang ?? 'de', options.theme ?? 'obsidian', appVersionKey, appVersion] as const);
  if (options.init) await page.addInitScript(options.init);
  // The app makes its database on a page that reads no hand-over; the plan and the session entries
  // are put there before the route opens.
  await page.goto(`${env.site.baseUrl}/dashboard/`);
  await page.locator('main#main .vn-route-stage').waitFor();
  await putActivePlan(page, plan);
  if (options.session) {
    await page.evaluate((entries) => {
      for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, value);
    }, options.session);
  }
  await page.goto(`${env.site.baseUrl}/${route}/${options.query ?? ''}`);
  await page.locator('main#main .vn-route-stage h1').first().waitFor();
  return { context, page, errors };
}

/** Text with the no-break spaces of money and dates made plain blanks. */
export function plain(text: string | null | undefined): string {
  return (text ?? '').replace(/[\u00a0\u202f]/g, ' ');
}

/** The plan as stored in the page's database (vault off). */
export function storedPlan(page: Page): Promise<Plan> {
  return page.evaluate(() => new Promise<Plan>((resolve, reject) => {
    const open = indexedDB.open('vellanorda-local-v1', 1);
    open.onsuccess = () => {
      const request = open.result.transaction('plans', 'readonly').objectStore('plans').get('active');
      // A plain plan is stored as the bytes of its JSON text.
      request.onsuccess = () => {
        open.result.close();
        const raw: unknown = request.result;
        resolve((raw instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(raw)) : raw) as Plan);
      };
      request.onerror = () => reject(request.error);
    };
    open.onerror = () => reject(open.error);
  }));
}

/** The stored plan as canonical text, to see that nothing changed. */
export async function storedText(page: Page): Promise<string> {
  return JSON.stringify(await storedPlan(page));
}

export function shotFolder(name: string): string {
  const folder = path.join(os.tmpdir(), `vellanorda-${name}-shots`);
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

/** Full-page screenshots of the route on each plan, in the dark and the light theme, on a desktop and a phone window. */
export async function screenshots(env: SiteAndBrowser, route: string, plans: Record<string, Plan>, folder: string): Promise<string[]> {
  const problems: string[] = [];
  for (const [name, plan] of Object.entries(plans)) {
    for (const theme of ['obsidian', 'light']) {
      for (const [width, height] of [[1280, 800], [390, 844]]) {
        const { context, page, errors } = await openPlanPage(env, route, plan, { theme, width, height });
        await page.waitForTimeout(900);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        if (overflow > 0) problems.push(`${route} ${name} ${theme} ${width}: ${overflow}px wider than the window`);
        await page.screenshot({ path: path.join(folder, `${route}-${name}-${theme}-${width}.png`), fullPage: true });
        problems.push(...errors.map((e) => `${route} ${name} ${theme} ${width}: ${e}`));
        await context.close();
      }
    }
  }
  return problems;
}
