// The design lab: variant and theme from the address, the quick scenarios against the forecast, the
// spend test and the two drawers. It stores nothing and leaves the user's plan alone.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, putActivePlan, withSiteAndBrowser } from './harness';
import { plain, slow, storedPlan } from './planPages';
import { createDemoPlan } from '../src/lib/store';

const env = withSiteAndBrowser();

/** Cents of a German amount text such as "12.601,91 €". */
const cents = (text: string) => Number(plain(text).replace(/[^\d,\-−]/g, '').replace('−', '-').replace(',', ''));
const metric = (page: Page, label: string) => page.locator('.rec-metric').filter({ hasText: label }).locator('strong');

describe('design lab', () => {
  it('opens the variant and theme of the address without storing the theme, which stays until the next full load', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      await context.addInitScript(() => {
        localStorage.setItem('vellanorda-theme', 'midnight');
        sessionStorage.setItem('vellanorda-launch-seen', '1');
      });
      const page = await context.newPage();
      await page.goto(`${env.site.baseUrl}/dashboard/`);
      await page.locator('main#main .vn-route-stage').waitFor(slow);
      const plan = createDemoPlan('2025-03-10');
      await putActivePlan(page, plan);
      const before = JSON.stringify(await storedPlan(page));

      await page.goto(`${env.site.baseUrl}/design-lab/?v=horizon&theme=light`);
      await page.getByRole('tab', { name: 'Variante 3 · Taktiles Horizont-Deck', selected: true }).waitFor(slow);
      await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute('data-theme')), slow).toBe('light');
      expect(await page.locator('.lab-allocation').count()).toBe(1);
      expect(await page.evaluate(() => localStorage.getItem('vellanorda-theme'))).toBe('midnight');

      await page.getByRole('button', { name: 'Dunkel' }).click();
      await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute('data-theme')), slow).toBe('obsidian');
      await page.getByRole('tab', { name: 'Variante 2 · Editorial & Ruhe' }).click();
      await page.getByRole('progressbar', { name: 'Fortschritt Steuerrücklage 2027' }).waitFor(slow);
      expect(await page.evaluate(() => localStorage.getItem('vellanorda-theme'))).toBe('midnight');

      // Moving on inside the application keeps the theme shown; a full load brings back the stored one.
      await page.getByRole('link', { name: 'Einstellungen' }).first().click();
      await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor(slow);
      expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('obsidian');
      await page.reload();
      await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor(slow);
      expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('midnight');
      expect(JSON.stringify(await storedPlan(page))).toBe(before);
    } finally {
      await context.close();
    }
  }, 180_000);

  it('computes the quick scenarios, the spend test and the drawers from the sample plan', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      await context.addInitScript(() => sessionStorage.setItem('vellanorda-launch-seen', '1'));
      const page = await context.newPage();
      await page.goto(`${env.site.baseUrl}/design-lab/`);
      await page.getByRole('tab', { name: 'Variante 1 · Präzisions-Instrument', selected: true }).waitFor(slow);
      const base = cents(await metric(page, '30 Tage').innerText());
      const hero = cents(await page.locator('.lab-hero-amount').innerText());

      await page.getByRole('button', { name: 'Anschaffung −1.199 €' }).click();
      await expect.poll(async () => base - cents(await metric(page, '30 Tage').innerText()), slow).toBe(119_900);
      await page.getByRole('button', { name: 'Basisplan' }).click();
      await expect.poll(async () => cents(await metric(page, '30 Tage').innerText()), slow).toBe(base);

      const field = page.getByLabel('Kann ich mir das leisten? Betrag');
      const verdict = page.locator('.lab-verdict');
      expect(plain(await verdict.innerText())).toBe(`${plain(formatEuro(hero - 24_000))} verbleibend`);
      await field.fill('');
      await verdict.waitFor({ state: 'detached', ...slow });
      const over = hero + 100;
      await field.fill(`${Math.floor(over / 100)},${String(over % 100).padStart(2, '0')}`);
      expect(plain(await verdict.innerText())).toMatch(/unter Sicherheitspuffer$/);

      await checkDialog(page, {
        opener: page.locator('.lab-hero-amount'),
        dialog: page.getByRole('dialog', { name: 'Safe-to-Spend Herleitung' }),
        close: (d) => d.getByRole('button', { name: 'Schließen' }).click(),
      });
      await page.locator('.lab-upcoming-row').first().click();
      const day = page.getByRole('dialog', { name: /1\. Dezember 2026/ });
      await day.waitFor(slow);
      const text = plain(await day.innerText());
      expect(text).toContain('Kontextansicht aller Buchungen an diesem Kalendertag.');
      expect(text).toContain('Stand morgens');
      expect(text).toContain('Warmmiete Wohnung');
      expect(text).toContain('−1.320,00 €');
      expect(text).toContain('Stand abends');
    } finally {
      await context.close();
    }
  }, 180_000);
});

function formatEuro(cents: number): string {
  return new Intl.NumberFormat('de-DE', { style: 'currency', currency: 'EUR' }).format(cents / 100);
}
