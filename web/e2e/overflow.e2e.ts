// No page is wider than its window, whatever a user types: every route on a phone with a plan whose
// titles, names and categories are long sentences and 40-letter words.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { expectNoSeriousAxe, withSiteAndBrowser } from './harness';
import path from 'node:path';
import { openPlanPage, shotFolder, testNow } from './planPages';
import { routeOrder } from '../src/features/shell/routes';
import { createDemoPlan } from '../src/lib/store/demo';
import { planSchema, type Plan } from '../src/lib/plan';
import { windows1252 } from '../src/features/import/__fixtures__/formats';

const env = withSiteAndBrowser();

const longWord = 'Haushaltsversicherungsbeitragserstattung'; // 40 letters
const longTitle = `${longWord} Rundfunkbeitrag ARD ZDF Deutschlandradio Quartal`;

/** The demo plan with every user-typed text made long: titles, names, categories and notes. */
function longTextPlan(): Plan {
  const texts: Record<string, string> = {
    title: longTitle, name: longTitle, serviceName: longWord, planName: longTitle, category: longWord,
    description: `${longWord} ${longTitle}`, notes: `${longWord} ${longTitle}`,
  };
  const lengthen = (value: unknown, key: string): unknown => {
    if (typeof value === 'string') return key in texts ? texts[key] : value;
    if (Array.isArray(value)) return value.map((item) => lengthen(item, key));
    if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, lengthen(v, k)]));
    return value;
  };
  return planSchema.parse(lengthen(createDemoPlan(testNow.slice(0, 10)), '')) as Plan;
}

const plan = longTextPlan();
const paths = [...routeOrder, 'login', 'design-lab'];

/** How many pixels the document, or any scrolling-free box of it, reaches past the window's right edge. */
function overflow(page: Page): Promise<{ page: number; boxes: string[] }> {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const boxes: string[] = [];
    for (const el of document.querySelectorAll('main#main *, .dialog-sheet *, .rec-sheet *')) {
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.right <= width + 1) continue;
      // Inside a box that scrolls or clips sideways the overflow is the box's own business.
      let clipped = false;
      for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (style.overflowX !== 'visible') { clipped = up.getBoundingClientRect().right <= width + 1; break; }
      }
      if (!clipped) boxes.push(`<${el.tagName.toLowerCase()} class="${String(el.getAttribute('class') ?? '')}"> ${Math.round(box.right - width)}px`);
    }
    // A label that does not fit its button spills over its edges.
    for (const button of document.querySelectorAll<HTMLElement>('main#main button, .dialog-sheet button, .rec-sheet button')) {
      if (!button.checkVisibility()) continue;
      if (button.scrollHeight > button.clientHeight + 1 || button.scrollWidth > button.clientWidth + 1) {
        boxes.push(`button "${(button.textContent ?? '').trim().slice(0, 50)}" spills over its box`);
      }
    }
    return { page: document.documentElement.scrollWidth - width, boxes: boxes.slice(0, 12) };
  });
}

describe.concurrent('no page wider than its window', () => {
  it.each(paths)('/%s/ on a phone with long texts', async (path) => {
    const { context, page } = await openPlanPage(env, path, plan, { width: 390, height: 844 });
    try {
      await page.waitForTimeout(600);
      // Folded sections opened as well: their bodies hold the longest texts.
      const folded = page.locator('main#main button[aria-expanded="false"]:visible, main#main summary:visible');
      for (let i = await folded.count() - 1; i >= 0; i--) await folded.nth(i).click({ timeout: 2_000 }).catch(() => undefined);
      await page.waitForTimeout(400);
      const found = await overflow(page);
      if (found.page > 0 || found.boxes.length > 0) {
        throw new Error(`/${path}/ is ${found.page}px wider than the window:\n${found.boxes.join('\n')}`);
      }
    } finally {
      await context.close();
    }
  }, 60_000);

  it('the statement import table fits its dialog on a phone', async ({ expect }) => {
    const { context, page } = await openPlanPage(env, 'settings', { ...createDemoPlan(testNow.slice(0, 10)), isDemo: false }, { width: 390, height: 844 });
    try {
      const lines = ['Buchungstag;Empfänger;Verwendungszweck;Betrag;Währung',
        `03.02.2025;${longWord} GmbH;${longTitle};-1.234,56;EUR`, '14.02.2025;ACME GmbH;Gehalt Februar;2.500,00;EUR'];
      await page.locator('[data-testid="statement-import-input"]').setInputFiles([
        { name: 'februar.csv', mimeType: 'text/csv', buffer: Buffer.from(windows1252(lines.join('\r\n') + '\r\n')) }]);
      const dialog = page.getByRole('dialog', { name: 'Kontoauszug importieren' });
      await dialog.getByText('2 neu').waitFor();
      const sizes = await dialog.locator('.import-table-wrap').evaluate((wrap) => ({ scroll: wrap.scrollWidth, client: wrap.clientWidth }));
      if (sizes.scroll > sizes.client) throw new Error(`the table is ${sizes.scroll - sizes.client}px wider than its box`);
      const found = await overflow(page);
      if (found.page > 0 || found.boxes.length > 0) throw new Error(found.boxes.join('\n'));
      // Each row still reads as a table row with its column heads.
      expect(await dialog.getByRole('columnheader').count()).toBe(5);
      expect(await dialog.getByRole('row').count()).toBe(3);
      await expectNoSeriousAxe(page, 'statement import table on a phone');
      await page.screenshot({ path: path.join(shotFolder('overflow'), 'import-table-390.png') });
    } finally {
      await context.close();
    }
  }, 60_000);

  it('a sheet titled with a long name keeps its close button inside on a phone', async ({ expect }) => {
    const { context, page } = await openPlanPage(env, 'subscriptions', plan, { width: 390, height: 844 });
    try {
      await page.locator('.sub-item-head').first().click();
      await page.getByRole('button', { name: 'Kündigungsschreiben erstellen' }).first().click();
      const sheet = page.locator('dialog[open]');
      await sheet.waitFor();
      const sizes = await sheet.evaluate((dialog) => ({ scroll: dialog.scrollWidth, client: dialog.clientWidth }));
      expect(sizes.scroll).toBeLessThanOrEqual(sizes.client);
      const box = await sheet.boundingBox();
      const close = await sheet.getByRole('button', { name: 'Schließen' }).boundingBox();
      expect(close && box && close.x + close.width).toBeLessThanOrEqual((box?.x ?? 0) + (box?.width ?? 0));
    } finally {
      await context.close();
    }
  }, 60_000);
});
