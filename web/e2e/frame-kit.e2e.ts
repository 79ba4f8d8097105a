import { describe, expect, it } from 'vitest';
import { withSiteAndBrowser } from './harness';

const env = withSiteAndBrowser();

describe('UI kit in the browser', () => {
  it('closes a sheet on the backdrop and Escape, not on a click inside; the amount field applies its pattern', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/budgets/');
    const open = page.getByRole('button', { name: 'Budget anlegen' });
    await open.click();
    const sheet = page.locator('dialog.rec-sheet');
    await sheet.waitFor();
    expect(await sheet.getAttribute('aria-labelledby')).toBe(await sheet.locator('h2').getAttribute('id'));

    // The browser applies the amount pattern to the whole value.
    const amount = sheet.getByRole('textbox', { name: 'Limit pro Monat' });
    for (const [text, ok] of [['1.234,56 €', true], ['12.5', true], ['999.999.999', true], ['1234.567', false], ['12,345', false]] as const) {
      await amount.fill(text);
      expect({ text, ok: await amount.evaluate((el: HTMLInputElement) => !el.validity.patternMismatch) }).toEqual({ text, ok });
    }

    const box = (await sheet.boundingBox())!;
    await page.mouse.click(box.x + 30, box.y + box.height - 12);
    expect(await sheet.isVisible()).toBe(true);
    await page.mouse.click(8, 790);
    await sheet.waitFor({ state: 'detached' });

    await open.click();
    await sheet.waitFor();
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await context.close();
  });
});
