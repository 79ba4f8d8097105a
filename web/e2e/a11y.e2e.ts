// axe-core on every route: both themes, both languages, desktop and phone size. A critical or serious
// violation anywhere fails, and so does German left on an English page. New routes join through
// `routeOrder`.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { failOnViolations, germanLeftInEnglish, seriousAxeViolations, withSiteAndBrowser } from './harness';
import { routeOrder } from '../src/features/shell/routes';

const env = withSiteAndBrowser();

const paths = [...routeOrder.map((key) => `/${key}/`), '/login/', '/design-lab/', '/no-such-page/'];
const combinations = ['obsidian', 'light'].flatMap((theme) => ['de', 'en'].flatMap((lang) => [
  { theme, lang, size: 'desktop', viewport: { width: 1280, height: 800 } },
  { theme, lang, size: 'phone', viewport: { width: 390, height: 844 } },
]));

/** Waits until the page is drawn in its language, without the launch overlay and without busy parts. */
async function settled(page: Page, lang: string): Promise<void> {
  await page.locator('main#main h1').first().waitFor();
  await page.waitForFunction((l) => document.documentElement.lang === l
    && !document.querySelector('.launch, main [aria-busy="true"]'), lang);
}

// One short test per route and combination, so a slow machine delays a test instead of timing out a long loop,
// and a failure names its route.
const cases = combinations.flatMap((c) => paths.map((path) => ({ ...c, path })));

describe.concurrent('accessibility of every route', () => {
  it.each(cases)('$path · $theme, $lang, $size', async ({ theme, lang, viewport, path }) => {
    const context = await env.browser.newContext({ viewport, reducedMotion: 'reduce' });
    try {
      await context.addInitScript(({ theme, lang }) => {
        localStorage.setItem('vellanorda-theme', theme);
        localStorage.setItem('vellanorda-app-lang', lang);
        sessionStorage.setItem('vellanorda-launch-seen', '1');
      }, { theme, lang });
      const page = await context.newPage();
      await page.goto(env.site.baseUrl + path);
      await settled(page, lang);
      const found = (await seriousAxeViolations(page)).map((line) => `${path} ${line}`);
      if (lang === 'en') found.push(...(await germanLeftInEnglish(page)).map((text) => `${path} German in English: ${text}`));
      failOnViolations(found);
    } finally {
      await context.close();
    }
  }, 120_000);
});
