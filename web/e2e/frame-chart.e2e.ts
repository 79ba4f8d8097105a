import { describe, expect, it } from 'vitest';
import os from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { expectNoSeriousAxe, putActivePlan, withSiteAndBrowser } from './harness';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';
import { addDays, todayBerlin } from '../src/lib/dates';
import { projectHorizon } from '../src/lib/balances';
import { formatMoney } from '../src/lib/money';

const env = withSiteAndBrowser();

describe('balance forecast chart', () => {
  it('draws the demo plan with its band and the day inspector', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.locator('main#main .vn-route-stage').waitFor();
    // Store the demo plan as the active plan, then open the future page, whose chart is the large one.
    const demo = createDemoPlan(todayBerlin());
    await putActivePlan(page, demo);
    await page.goto(env.site.baseUrl + '/future/');
    await page.locator('.meta-chip.demo').waitFor();
    // The plan alone, without the simulator's proposed purchase.
    const reset = page.getByRole('button', { name: 'Zurücksetzen' });
    if (await reset.isEnabled()) await reset.click();
    await page.getByText('Erwarteter Stand am').waitFor();
    await page.getByRole('button', { name: '30 T (30 Tage)', exact: true }).click();
    // The figure is the closing balance of the last of the 30 days shown, from the demo plan itself.
    const closing = projectHorizon(demo, 30).days.at(-1)!.closingCents;
    expect(await page.getByTestId('chart-value').textContent()).toBe(formatMoney(closing, demo.account.currency || 'EUR'));
    expect(await page.locator('.chart-value-line path.recharts-curve').count()).toBeGreaterThan(0);

    // Band on: the note and a filled range area appear.
    await page.getByRole('checkbox', { name: 'Schwankungsbereich' }).check();
    await page.getByText(/Die Fläche zeigt den Verlauf, wenn deine Alltagsausgaben zwischen 90 % und 115 %/).waitFor();
    await page.locator('.chart-band path').first().waitFor();

    // Keyboard on the timeline: End selects the last day, Escape clears.
    const timeline = page.locator('.chart-card').getByRole('slider');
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
    await page.getByRole('button', { name: 'Stichtag schließen' }).click();
    await inspector.waitFor({ state: 'detached' });

    // A date outside the shown days clears the selection and says which days are shown.
    const field = page.getByRole('textbox', { name: 'Kontostand zum Datum' });
    await field.fill('01.01.2000');
    await inspector.waitFor({ state: 'detached' });
    await field.press('Enter');
    await page.getByRole('alert').filter({ hasText: /^Bitte wähle einen Tag zwischen \d\d\.\d\d\.\d{4} und \d\d\.\d\d\.\d{4}\.$/ }).waitFor();

    // The range buttons switch to 12 months.
    await page.getByRole('button', { name: '12 Monate' }).click();
    expect(await page.getByRole('button', { name: '12 Monate' }).getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('checkbox', { name: 'Schwankungsbereich' }).check();
    await page.locator('.chart-band path').first().waitFor();
    await page.screenshot({ path: path.join(os.tmpdir(), 'vellanorda-frame-shots', 'chart-demo.png') });
    await context.close();
  });

  async function openWith(plan: unknown, options: { theme?: string; lang?: 'de' | 'en'; locale?: string } = {}): Promise<Page> {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: options.locale ?? 'de-DE' });
    const page = await context.newPage();
    await page.addInitScript(([theme, lang]) => {
      localStorage.setItem('vellanorda-theme', theme);
      localStorage.setItem('vellanorda-app-lang', lang);
      sessionStorage.setItem('vellanorda-launch-seen', '1');
    }, [options.theme ?? 'obsidian', options.lang ?? 'de']);
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.locator('main#main .vn-route-stage').waitFor();
    await putActivePlan(page, plan);
    // The future page shows the large chart with its view options, band, table and date field.
    await page.goto(env.site.baseUrl + '/future/');
    await page.locator('.chart-value-line').first().waitFor({ state: 'attached' });
    return page;
  }

  const yLabels = (page: Page) => page.locator('text.recharts-cartesian-axis-tick-value[orientation="left"]').allTextContents();

  it.each(['obsidian', 'light'])('%s: one tab stop for the plot, a value table that scrolls by keyboard, range names with their visible text', async (theme) => {
    const page = await openWith(createDemoPlan(todayBerlin()), { theme });
    // The plot is reached through its slider only; the drawing itself is no tab stop.
    expect(await page.locator('.chart-plot [tabindex]:not([tabindex="-1"]):not([role="slider"]), .chart-plot [role="application"]').count()).toBe(0);
    for (const [visible, name] of [['30 T', '30 T (30 Tage)'], ['3 M', '3 M (3 Monate)']]) {
      const button = page.getByRole('button', { name, exact: true });
      expect(await button.textContent()).toBe(visible);
    }
    await page.getByRole('button', { name: 'Werte als Tabelle' }).click();
    const table = page.getByRole('region', { name: 'Werte als Tabelle' });
    await table.focus();
    await page.keyboard.press('PageDown');
    await expect.poll(() => table.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    await page.locator('.chart-card').getByRole('slider').focus();
    await page.keyboard.press('End');
    await page.getByRole('region', { name: 'Details zum Stichtag' }).waitFor();
    await expectNoSeriousAxe(page, `chart with table and day details, ${theme}`);
    await page.context().close();
  });

  it('gives an empty plan a flat line, the empty note and even y steps around zero', async () => {
    const page = await openWith(createEmptyPlan(todayBerlin()));
    await page.getByText('Für diesen Zeitraum sind keine Zahlungen geplant. Der Kontostand bleibt unverändert.').waitFor();
    expect((await page.locator('.chart-chip').textContent())?.replace(/\s/g, ' ')).toBe('0,00 € seit Beginn');
    expect((await yLabels(page)).map((t) => t.replace(/\s/g, ' '))).toEqual(['-10 €', '-5 €', '0 €', '5 €', '10 €']);
    await page.context().close();
  });

  it('shows and reads the date field in the language of the app, not of the browser', async () => {
    const today = todayBerlin();
    const target = addDays(today, 3);
    const [y, m, d] = target.split('-');
    for (const [lang, locale, name, text, placeholder] of [
      ['en', 'de-DE', 'Balance on date', `${d}/${m}/${y}`, 'DD/MM/YYYY'],
      ['de', 'en-US', 'Kontostand zum Datum', `${d}.${m}.${y}`, 'TT.MM.JJJJ'],
    ] as const) {
      const page = await openWith(createDemoPlan(today), { lang, locale });
      // Amounts follow the app's language too: "€1,234.56" and "€1,200" in English, "1.234,56 €" in German.
      expect(await page.getByTestId('chart-value').textContent()).toMatch(lang === 'en' ? /^-?€[\d,]+\.\d\d$/ : /^-?[\d.]+,\d\d\s€$/);
      for (const label of await yLabels(page)) expect(label).toMatch(lang === 'en' ? /^-?€[\d,]+$/ : /^-?[\d.]+\s€$/);
      const field = page.getByRole('textbox', { name });
      expect(await field.getAttribute('placeholder')).toBe(placeholder);
      await field.fill(text);
      const inspector = page.getByRole('region', { name: lang === 'en' ? 'Details for this date' : 'Details zum Stichtag' });
      await inspector.waitFor();
      expect(await page.locator('.chart-card').getByRole('slider').getAttribute('aria-valuenow')).toBe('3');
      expect(await page.locator('.chart-card').getByRole('combobox').inputValue()).toBe('day');
      await field.fill('31/02/2027');
      await inspector.waitFor({ state: 'detached' });
      await field.blur();
      await page.getByRole('alert').filter({ hasText: lang === 'en' ? 'Please enter a date as DD/MM/YYYY.' : 'Bitte gib ein Datum im Format TT.MM.JJJJ ein.' }).waitFor();
      await page.context().close();
    }
  });

  it('writes a foreign-currency account in its own currency', async () => {
    const plan = createDemoPlan(todayBerlin());
    const page = await openWith({ ...plan, account: { ...plan.account, currency: 'CHF' } });
    expect(await page.getByTestId('chart-value').textContent()).toMatch(/CHF$/);
    const labels = await yLabels(page);
    expect(labels.length).toBeGreaterThan(1);
    for (const label of labels) expect(label).toMatch(/CHF$/);
    await page.context().close();
  });

  it('keeps the labels of very large balances readable', async () => {
    const plan = createEmptyPlan(todayBerlin());
    const page = await openWith({ ...plan, account: { ...plan.account, openingBalanceCents: 99_000_000_000 } });
    const labels = page.locator('text.recharts-cartesian-axis-tick-value[orientation="left"]');
    const plot = (await page.locator('.chart-plot').boundingBox())!;
    expect(await labels.count()).toBeGreaterThan(1);
    for (let i = 0; i < await labels.count(); i++) {
      const box = (await labels.nth(i).boundingBox())!;
      expect(box.x).toBeGreaterThanOrEqual(plot.x);
    }
    await page.context().close();
  });

  it('takes screenshots of the demo and an empty plan in both themes', async () => {
    const shots = path.join(os.tmpdir(), 'vellanorda-frame-shots');
    for (const theme of ['obsidian', 'light']) {
      for (const [name, plan] of [['demo', createDemoPlan(todayBerlin())], ['empty', createEmptyPlan(todayBerlin())]] as const) {
        const page = await openWith(plan, { theme });
        await page.screenshot({ path: path.join(shots, `chart-${name}-${theme}.png`) });
        await page.context().close();
      }
    }
  }, 180_000);
});
