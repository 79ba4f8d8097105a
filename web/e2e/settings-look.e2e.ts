// The settings cards for profile, language, appearance, workspace and the AI service: each choice is
// saved and survives a reload, in both languages.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { startFakeAiGateway, type FakeAiGateway } from '../../testing/fakes/ai-gateway/server.mjs';
import { germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { settingsReady, storedSettingsPlan } from './settingsPage';

const env = withSiteAndBrowser();

let gateway: FakeAiGateway;
beforeAll(async () => {
  gateway = await startFakeAiGateway({ code: 'c'.repeat(40) });
});
afterAll(async () => {
  await gateway?.close();
});

async function openSettings(context: BrowserContext, language: 'de' | 'en' = 'de'): Promise<Page> {
  const page = await context.newPage();
  await page.goto(env.site.baseUrl + '/settings/');
  await page.evaluate((lang) => {
    localStorage.setItem('vellanorda-app-lang', lang);
    sessionStorage.setItem('vellanorda-launch-seen', '1');
  }, language);
  await page.reload();
  await settingsReady(page);
  return page;
}

async function reload(page: Page): Promise<void> {
  await page.reload();
  await settingsReady(page);
}

const storedProfile = async (page: Page) => (await storedSettingsPlan(page)).profile as Record<string, unknown>;

describe('profile editor', () => {
  it('saves only once the store has saved, keeps the sheet open otherwise, and stores an empty income as null', async () => {
    const context = await env.browser.newContext();
    const page = await openSettings(context);
    await page.getByRole('button', { name: 'Angaben bearbeiten' }).click();
    const sheet = page.getByRole('dialog', { name: 'Persönliche Angaben' });
    await sheet.getByLabel('Ungefähres Monatseinkommen (optional)').fill('-5');
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await sheet.getByRole('alert').filter({ hasText: 'Bitte gib ein Einkommen von mindestens 0 € an.' }).waitFor();

    // A store that cannot write: the sheet stays open with the store's message, nothing says "saved".
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      const w = window as unknown as { failPuts: boolean };
      w.failPuts = true;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        if (w.failPuts && this.name === 'plans') throw new DOMException('Quota exceeded', 'QuotaExceededError');
        return put.apply(this, args);
      };
    });
    await sheet.getByLabel('Lebenssituation').selectOption('employed');
    await sheet.getByLabel('Beruf oder Fachrichtung').fill('Pflege');
    await sheet.getByLabel('Einkommen kommt').selectOption('monthly');
    await sheet.getByLabel('Ungefähres Monatseinkommen (optional)').fill('');
    await sheet.getByLabel('Laufende Kosten senken').check();
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await sheet.getByRole('alert').filter({ hasText: 'Änderung konnte nicht gespeichert werden.' }).waitFor();
    expect(await page.getByRole('status').filter({ hasText: 'übernommen' }).count()).toBe(0);

    await page.evaluate(() => { (window as unknown as { failPuts: boolean }).failPuts = false; });
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Deine Einstellungen wurden übernommen.' }).waitFor();
    expect(await sheet.count()).toBe(0);
    expect(await storedProfile(page)).toMatchObject({
      lifeSituation: 'employed', professionCategory: 'Pflege', incomeFrequency: 'monthly', approxMonthlyIncomeCents: null, priorities: ['reduce-costs'],
    });
    await reload(page);
    const card = page.locator('section', { has: page.getByRole('heading', { name: 'Persönliche Angaben' }) });
    const text = (await card.textContent()) ?? '';
    for (const part of ['Angestellt', 'Pflege', 'Monatlich', 'Laufende Kosten senken']) expect(text).toContain(part);
    await context.close();
  });
});

describe('language, appearance and workspace', () => {
  it('switches to English and keeps it, with no German left on the page', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await openSettings(context);
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    expect(await page.getByRole('button', { name: 'English' }).getAttribute('aria-pressed')).toBe('true');
    await reload(page);
    await page.getByRole('heading', { name: 'Language · Sprache' }).waitFor();
    await page.locator('#haushalt').getByLabel('Enable household split').check();
    await page.locator('#haushalt').getByRole('status').waitFor();
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await page.getByRole('button', { name: 'Deutsch' }).click();
    await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor();
    await context.close();
  });

  it.each(['de', 'en'] as const)('keeps theme, motion, gradient preset, designs and layout after a reload (%s)', async (language) => {
    const en = language === 'en';
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await openSettings(context, language);
    const root = (attribute: string) => page.evaluate((a) => document.documentElement.getAttribute(a), attribute);

    await page.getByRole('radio', { name: /Arctic Blue/ }).click();
    await page.getByLabel(en ? 'Animations' : 'Animationen').uncheck();
    await page.getByLabel(en ? 'Always show the start animation' : 'Startanimation immer zeigen').check();
    await page.getByRole('button', { name: 'Midnight Mint' }).click();
    await page.getByLabel(en ? 'Save own design' : 'Eigenes Design speichern').fill(' Abendlicht ');
    await page.getByRole('button', { name: en ? 'Save' : 'Speichern', exact: true }).click();
    await page.getByRole('radio', { name: /^Terminal/ }).check();
    await page.getByLabel(en ? 'Tools in the navigation' : 'Werkzeuge in der Navigation').selectOption('simple');
    expect([await root('data-theme'), await root('data-motion'), await root('data-studio'), await root('data-nav')]).toEqual(['arctic', 'off', 'gradient', 'top']);

    await reload(page);
    expect([await root('data-theme'), await root('data-motion'), await root('data-launch-motion'), await root('data-studio'), await root('data-nav')])
      .toEqual(['arctic', 'off', 'always', 'gradient', 'top']);
    expect(await page.getByRole('radio', { name: /Arctic Blue/ }).getAttribute('aria-checked')).toBe('true');
    expect(await page.getByRole('button', { name: 'Midnight Mint' }).getAttribute('aria-pressed')).toBe('true');
    expect(await page.getByRole('radio', { name: /^Terminal/ }).isChecked()).toBe(true);
    expect(await page.getByLabel(en ? 'Tools in the navigation' : 'Werkzeuge in der Navigation').inputValue()).toBe('simple');
    await page.getByRole('button', { name: en ? 'Delete design “Abendlicht”' : 'Design „Abendlicht“ löschen' }).waitFor();

    // Changing the density makes the layout a custom one; "Restore original" brings Classic back.
    await page.getByLabel(en ? 'Density' : 'Dichte').selectOption('spacious');
    expect(await root('data-density')).toBe('spacious');
    expect(await page.getByRole('radio', { name: /^Terminal/ }).isChecked()).toBe(false);
    await page.getByRole('button', { name: en ? 'Restore original' : 'Original wiederherstellen' }).click();
    expect(await page.getByRole('radio', { name: /^Classic/ }).isChecked()).toBe(true);
    await page.getByRole('button', { name: en ? 'Restore default' : 'Standard wiederherstellen' }).click();
    expect(await root('data-theme')).toBe('obsidian');
    await context.close();
  });

  it('applies a theme for the session only while storage is blocked, and says so', async () => {
    const context = await env.browser.newContext();
    const page = await openSettings(context);
    await page.evaluate(() => {
      Storage.prototype.setItem = function () { throw new DOMException('blocked', 'SecurityError'); };
    });
    await page.getByRole('radio', { name: /Copper/ }).click();
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('copper');
    await page.getByText('Das Erscheinungsbild gilt nur für diese Sitzung, weil der Browserspeicher gesperrt ist.').waitFor();
    await reload(page);
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('obsidian');
    await context.close();
  });
});

describe('AI service card', () => {
  it('refuses addresses the window cannot reach, connects to the local gateway and keeps the code out of storage', async () => {
    const context = await env.browser.newContext();
    // The card may only call 127.0.0.1:4340; the fake listens on a free port behind it.
    await context.route('http://127.0.0.1:4340/**', async (route) => {
      const url = new URL(route.request().url());
      const response = await route.fetch({ url: gateway.url + url.pathname });
      await route.fulfill({ response });
    });
    const page = await openSettings(context);
    const card = page.locator('#ki');
    const address = card.getByLabel('Adresse des KI-Dienstes');
    const code = card.getByLabel('Zugangscode');
    const connect = card.getByRole('button', { name: 'Verbinden' });

    await card.getByLabel('Bevorzugter Scanner-Modus').selectOption('local');
    await card.getByText('Fotos werden auf diesem Gerät gelesen und verlassen es nicht.').waitFor();

    const cases: [string, string, RegExp][] = [
      ['http://192.168.0.5:4340', 'c'.repeat(40), /^Adresse ungültig\. Lokal: http:\/\/127\.0\.0\.1:4340$/],
      ['http://localhost:4340', 'c'.repeat(40), /^VELLANORDA kann diese Adresse nicht erreichen/],
      ['https://ki.example.org', 'c'.repeat(40), /^VELLANORDA kann diese Adresse nicht erreichen/],
      ['http://127.0.0.1:4340', 'c'.repeat(31), /^Bitte den Zugangscode vom PC einfügen/],
    ];
    for (const [url, secret, message] of cases) {
      await address.fill(url);
      await code.fill(secret);
      await connect.click();
      await expect.poll(async () => (await card.getByRole('alert').textContent()) ?? '').toMatch(message);
    }
    expect(gateway.requests).toHaveLength(0);

    await address.fill(' http://127.0.0.1:4340/ ');
    await code.fill(`  ${'c'.repeat(40)}  `);
    await connect.click();
    await card.getByText('Verbunden mit').waitFor();
    expect(await card.locator('code').textContent()).toBe('http://127.0.0.1:4340');
    expect(gateway.requests.at(-1)?.headers.authorization).toBe(`Bearer ${'c'.repeat(40)}`);
    const stored = await page.evaluate(() => localStorage.getItem('vellanorda-ai-gateway'));
    expect(JSON.parse(stored ?? '{}')).toEqual({ url: 'http://127.0.0.1:4340' });

    await card.getByRole('button', { name: 'Verbindung prüfen' }).click();
    await expect.poll(() => gateway.requests.length).toBe(2);

    // Without local sign-in the code lives in this page only: after a reload the address is kept.
    await reload(page);
    expect(await card.getByLabel('Bevorzugter Scanner-Modus').inputValue()).toBe('local');
    expect(await address.inputValue()).toBe('http://127.0.0.1:4340');
    await code.fill('c'.repeat(40));
    await connect.click();
    await card.getByRole('button', { name: 'Trennen' }).click();
    await card.getByText('Getrennt. Der Zugangscode wurde von diesem Gerät entfernt.').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-ai-gateway'))).toBeNull();
    await context.close();
  });
});
