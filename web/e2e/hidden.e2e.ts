// What carries the hidden attribute stays hidden: every route, every dialog or panel that a button of
// the route opens, and every step of the setup wizard, served with the site's header rules.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { withSiteAndBrowser } from './harness';
import { openPlanPage, testNow } from './planPages';
import { routeOrder } from '../src/features/shell/routes';
import { createDemoPlan } from '../src/lib/store/demo';

const env = withSiteAndBrowser({ headerRules: true });
const demo = createDemoPlan(testNow.slice(0, 10));
const paths = [...routeOrder, 'login', 'design-lab', 'no-such-page'];

/** Elements with the hidden attribute, or inside one, that still have a rendered box. */
function shownHidden(page: Page): Promise<string[]> {
  return page.evaluate(() => [...document.querySelectorAll('[hidden]')]
    .filter((el) => el.getClientRects().length > 0 || [...el.querySelectorAll('*')].some((inner) => inner.getClientRects().length > 0))
    .map((el) => `<${el.tagName.toLowerCase()}${el.id ? ` id="${el.id}"` : ''} class="${String(el.getAttribute('class') ?? '')}">`
      + ` ${(el.textContent ?? '').trim().slice(0, 60)}`));
}

const openDialog = 'dialog[open], [role="dialog"], [role="alertdialog"]';

/** Closes whatever the last click opened; back on the route when the click left it. */
async function settleBack(page: Page, url: string): Promise<void> {
  for (let i = 0; i < 3 && await page.locator(openDialog).count() > 0; i++) {
    await page.keyboard.press('Escape');
    await page.waitForTimeout(120);
  }
  if (page.url() !== url || await page.locator(openDialog).count() > 0) {
    await page.goto(url);
    await page.locator('main#main h1').first().waitFor();
  }
}

describe.concurrent('hidden stays hidden', () => {
  it.each(paths.flatMap((path) => [{ path, width: 1366, height: 900 }, { path, width: 390, height: 844 }]))(
    '/$path/ at $width px with every dialog its buttons open', async ({ path, width, height }) => {
      const { context, page } = await openPlanPage(env, path, demo, { width, height });
      // Confirmation prompts are refused, so no button changes the plan for good.
      page.on('dialog', (prompt) => void prompt.dismiss());
      try {
        const url = page.url();
        const problems = (await shownHidden(page)).map((line) => `on load: ${line}`);
        const count = await page.locator('button:visible').count();
        for (let i = 0; i < count; i++) {
          const button = page.locator('button:visible').nth(i);
          if (!(await button.count()) || await button.isDisabled()) continue;
          const name = ((await button.getAttribute('aria-label')) ?? (await button.innerText())).trim().slice(0, 40);
          try {
            await button.click({ timeout: 2_000 });
          } catch {
            continue; // covered or gone after an earlier click
          }
          await page.waitForTimeout(150);
          problems.push(...(await shownHidden(page)).map((line) => `after "${name}": ${line}`));
          await settleBack(page, url);
        }
        if (problems.length > 0) throw new Error(`hidden elements drawn on /${path}/:\n${problems.join('\n')}`);
      } finally {
        await context.close();
      }
    }, 240_000);

  it.for([{ width: 1366, height: 900 }, { width: 390, height: 844 }])(
    'the setup wizard shows one step at a time at $width px', { timeout: 60_000 }, async ({ width, height }, { expect }) => {
      const { context, page } = await openPlanPage(env, 'settings', demo, { width, height, query: '?setup=1' });
      try {
        const wizard = page.getByRole('dialog', { name: 'Eigenen Plan einrichten' });
        for (const [step, field] of [[1, 'Kontoname'], [2, 'Monatliche Wohnkosten (optional)'], [3, 'Reserve'], [4, 'Lebenssituation']] as const) {
          await expect.poll(() => wizard.locator('.setup-step-line').innerText()).toBe(`Schritt ${step} von 4`);
          expect(await shownHidden(page), `step ${step}`).toEqual([]);
          await expect.poll(() => wizard.getByLabel(field, { exact: true }).isVisible()).toBe(true);
          // Only this step's fields are drawn.
          expect(await wizard.locator('[data-step]:visible').count()).toBe(1);
          if (step === 4) break;
          const next = wizard.getByRole('button', { name: 'Weiter' });
          await next.scrollIntoViewIfNeeded();
          await next.click();
        }
      } finally {
        await context.close();
      }
    });
});
