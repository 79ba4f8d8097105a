import { describe, expect, it } from 'vitest';
import os from 'node:os';
import path from 'node:path';
import { putActivePlan, withSiteAndBrowser } from './harness';
import { createDemoPlan } from '../src/lib/store';
import { todayBerlin } from '../src/lib/dates';

const env = withSiteAndBrowser();

describe('balance forecast chart', () => {
  it('draws the demo plan with its band and the day inspector', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.locator('main#main .vn-route-stage').waitFor();
    // Store the demo plan as the active plan, then reload.
    await putActivePlan(page, createDemoPlan(todayBerlin()));
    await page.reload();
    await page.locator('.meta-chip.demo').waitFor();
    const value = await page.getByTestId('chart-value').textContent();
    expect(value).toMatch(/€$/);
    expect(value).not.toBe('12.840,52 €');
    expect(await page.locator('.chart-value-line path.recharts-curve').count()).toBeGreaterThan(0);

    // Band on: the note and a filled range area appear.
    await page.getByRole('checkbox', { name: 'Schwankungsbereich' }).check();
    await page.getByText(/Die Fläche zeigt den Verlauf, wenn deine Alltagsausgaben zwischen 90 % und 115 %/).waitFor();
    await page.locator('.chart-band path').first().waitFor();

    // Keyboard on the timeline: End selects the last day, Escape clears.
    const timeline = page.getByRole('slider');
    await timeline.focus();
    await page.keyboard.press('End');
    const inspector = page.getByRole('region', { name: 'Details zum Stichtag' });
    await inspector.waitFor();
    expect(await timeline.getAttribute('aria-valuenow')).toBe(await timeline.getAttribute('aria-valuemax'));
    await page.keyboard.press('Escape');
    await inspector.waitFor({ state: 'detached' });

    // Clicking day 2 (the salary day in the demo plan is a few days ahead) pins it; the inspector lists the payments.
    await page.keyboard.press('Home');
    for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowRight');
    await inspector.waitFor();
    const text = await inspector.textContent();
    expect(text).toContain('Aktueller Plan');
    expect(/Fest eingeplant|Geschätzt|Keine Zahlungen an diesem Tag\./.test(text ?? '')).toBe(true);

    const box = (await timeline.boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.2, box.y + box.height / 2);
    const pinned = await timeline.getAttribute('aria-valuenow');
    await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2);
    expect(await timeline.getAttribute('aria-valuenow')).toBe(pinned);
    expect(await inspector.getAttribute('data-side')).toBe('right');

    // A date outside the shown days clears the selection.
    await page.locator('input[type="date"]').fill('2000-01-01');
    await inspector.waitFor({ state: 'detached' });

    // The range buttons switch to 12 months.
    await page.getByRole('button', { name: '12 Monate' }).click();
    expect(await page.getByRole('button', { name: '12 Monate' }).getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('checkbox', { name: 'Schwankungsbereich' }).check();
    await page.locator('.chart-band path').first().waitFor();
    await page.screenshot({ path: path.join(os.tmpdir(), 'vellanorda-frame-shots', 'chart-demo.png') });
    await context.close();
  });
});
