// The settings cards that edit the household split and the category rules, in the browser.
import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { putActivePlan, withSiteAndBrowser } from './harness';
import { settingsReady, storedSettingsPlan as storedPlan } from './settingsPage';
import { createEmptyPlan } from '../src/lib/store';
import { createEvent, type PlanEvent } from '../src/lib/plan';
import { todayBerlin } from '../src/lib/dates';

const env = withSiteAndBrowser();

/** A settings page in a fresh context whose stored plan holds the given payments. */
async function settingsWith(context: BrowserContext, events: PlanEvent[], setup?: (page: Page) => Promise<void>): Promise<Page> {
  const page = await context.newPage();
  await page.goto(env.site.baseUrl + '/settings/');
  await settingsReady(page);
  await putActivePlan(page, { ...createEmptyPlan(todayBerlin()), events });
  if (setup) await setup(page);
  await page.reload();
  await settingsReady(page);
  return page;
}

const monthly = (title: string, category: string, amountCents: number, recurrenceType: PlanEvent['recurrenceType'] = 'monthly') =>
  createEvent({ title, category, amountCents, recurrenceType, startDate: '2025-01-05' });

const text = async (page: Page, selector: string) => ((await page.locator(selector).textContent()) ?? '').replace(/\u00a0/g, ' ');

describe('household card', () => {
  it('splits by income, keeps every entry after a reload and says "encrypted" only with the vault on', async () => {
    const context = await env.browser.newContext();
    const page = await settingsWith(context, [
      monthly('Miete', 'Wohnen', 100_100),
      monthly('Hausrat', 'Versicherungen', 12_000, 'yearly'),
    ]);
    const card = page.locator('#haushalt');
    await card.getByLabel('Haushaltsaufteilung aktivieren').check();
    await card.getByRole('status').filter({ hasText: 'Haushaltseinstellungen gespeichert.' }).waitFor();
    expect(await card.getByText('verschlüsselt').count()).toBe(0);

    await card.getByLabel('Name Person A').fill('Alex');
    await card.getByLabel('Name Person B').fill('');
    expect(await card.getByLabel('Name Person B').inputValue()).toBe('Person B');
    await card.getByLabel('Anteilig nach Einkommen').check();
    await card.getByLabel('Netto / Monat (Alex) in €').fill('zwei');
    await card.getByLabel('Netto / Monat (Person B) in €').focus();
    await card.getByRole('alert').filter({ hasText: 'Bitte gib einen Betrag wie 2.500,00 ein.' }).waitFor();
    await card.getByLabel('Netto / Monat (Alex) in €').fill('3.000');
    await card.getByLabel('Netto / Monat (Person B) in €').fill('1000');
    await card.getByLabel('Gemeinsame Kategorien (kommagetrennt)').focus();
    await expect.poll(() => text(page, '#haushalt .household-result')).toContain('Anteil Alex (75 %)750,75 €');
    expect(await text(page, '#haushalt .household-result')).toContain('Anteil Person B (25 %)250,25 €');
    expect(await text(page, '#haushalt .household-result')).toContain('Gemeinsame Fixkosten / Monat (1 Posten)1.001,00 €');

    // The yearly insurance counts with a twelfth once its category is listed.
    await card.getByLabel('Gemeinsame Kategorien (kommagetrennt)').fill('wohnen, versicherungen');
    await card.getByLabel('Name Person A').focus();
    await expect.poll(() => text(page, '#haushalt .household-result')).toContain('(2 Posten)1.011,00 €');

    await expect.poll(async () => (await storedPlan(page)).household).toEqual({
      enabled: true, memberAName: 'Alex', memberBName: 'Person B', mode: 'income', memberAIncomeCents: 300_000,
      memberBIncomeCents: 100_000, sharedCategories: ['wohnen', 'versicherungen'],
    });
    await page.reload();
    await settingsReady(page);
    expect(await card.getByLabel('Netto / Monat (Alex) in €').inputValue()).toBe('3000,00');
    expect(await text(page, '#haushalt .household-result')).toContain('Anteil Alex (75 %)758,25 €');

    // In English, with the same figures.
    await page.evaluate(() => localStorage.setItem('vellanorda-app-lang', 'en'));
    await page.reload();
    await settingsReady(page);
    expect(await text(page, '#haushalt .household-result')).toContain('Share of Alex (75 %)€758.25');
    await context.close();
  });

  it('moves the older local record into the plan once and removes it', async () => {
    const context = await env.browser.newContext();
    const legacy = {
      enabled: true, memberAName: 'Kim', memberBName: 'Sam', mode: 'equal', memberAIncomeCents: 0, memberBIncomeCents: 0,
      sharedCategories: ['Wohnen'],
    };
    const page = await settingsWith(context, [monthly('Miete', 'Wohnen', 1)], async (p) => {
      await p.evaluate((value) => localStorage.setItem('vellanorda-household-v1', value), JSON.stringify(legacy));
    });
    await expect.poll(async () => (await storedPlan(page)).household).toEqual(legacy);
    await expect.poll(() => page.evaluate(() => localStorage.getItem('vellanorda-household-v1'))).toBeNull();
    // One cent, half each: A pays the rounded-up half.
    expect(await text(page, '#haushalt .household-result')).toContain('Anteil Kim (50 %)0,01 €');
    expect(await text(page, '#haushalt .household-result')).toContain('Anteil Sam (50 %)0,00 €');

    // With a household in the plan, a legacy record is only removed.
    await page.evaluate((value) => localStorage.setItem('vellanorda-household-v1', value), JSON.stringify({ ...legacy, memberAName: 'Alt' }));
    await page.reload();
    await settingsReady(page);
    await expect.poll(() => page.evaluate(() => localStorage.getItem('vellanorda-household-v1'))).toBeNull();
    expect(((await storedPlan(page)).household as { memberAName: string }).memberAName).toBe('Kim');
    await context.close();
  });
  it('says "encrypted" while local sign-in is on', async () => {
    const context = await env.browser.newContext();
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/login/');
    await page.locator('input[name="password"]').fill('Sicheres-Passwort-7');
    await page.locator('input[name="confirm"]').fill('Sicheres-Passwort-7');
    await page.getByRole('button', { name: 'Mit Passwort schützen' }).click();
    await page.getByTestId('setup-recovery-code').waitFor({ timeout: 30_000 });
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Jetzt sperren & testen' }).click();
    await page.locator('input[name="password"]').fill('Sicheres-Passwort-7');
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.getByRole('link', { name: /Einstellungen/ }).first().click();
    await settingsReady(page);
    const card = page.locator('#haushalt');
    await card.getByLabel('Haushaltsaufteilung aktivieren').check();
    await card.getByRole('status').filter({ hasText: 'Haushaltseinstellungen verschlüsselt gespeichert.' }).waitFor();
    await context.close();
  });
});

describe('category rules card', () => {
  it('previews twelve of the changes, applies all of them and reports what was applied', async () => {
    const context = await env.browser.newContext();
    const events = [
      ...Array.from({ length: 14 }, (_, i) => monthly(`  rewe markt ${i + 1} `, 'Sonstiges', 1000 + i)),
      monthly('Stadtwerke', 'Sonstiges', 5000),
    ];
    const page = await settingsWith(context, events);
    const card = page.locator('#regeln');
    await card.getByRole('button', { name: 'Regel hinzufügen' }).click();
    await card.getByRole('alert').filter({ hasText: 'Bitte Suchbegriff und Zielkategorie ausfüllen.' }).waitFor();

    await card.getByLabel('Suchbegriff (z. B. REWE, DB Fernverkehr)').fill(' REWE ');
    await card.getByLabel('Zielkategorie').fill('Lebensmittel');
    await card.getByRole('button', { name: 'Regel hinzufügen' }).click();
    await card.getByRole('status').filter({ hasText: 'Regel lokal gespeichert.' }).waitFor();
    expect(await card.getByLabel('Suchbegriff (z. B. REWE, DB Fernverkehr)').inputValue()).toBe('');
    await card.getByText('Enthält „REWE“ → Kategorie „Lebensmittel“').waitFor();

    await card.getByRole('button', { name: 'Vorschau (14 Treffer)' }).click();
    const box = card.getByRole('region', { name: 'Vorschau (14 Änderungen)' });
    expect(await box.getByRole('listitem').count()).toBe(12);

    // Another window sorts one of them meanwhile: the card reports the count it applied.
    const stored = await storedPlan(page);
    const first = (stored.events as PlanEvent[])[0];
    await putActivePlan(page, { ...stored, events: (stored.events as PlanEvent[]).map((e) => (e.id === first.id ? { ...e, category: 'Lebensmittel' } : e)) });
    await box.getByRole('button', { name: '14 Änderungen übernehmen' }).click();
    await card.getByRole('status').filter({ hasText: '13 Zahlungen aktualisiert.' }).waitFor();
    expect(await box.count()).toBe(0);
    const after = (await storedPlan(page)).events as PlanEvent[];
    expect(after.filter((e) => e.category === 'Lebensmittel')).toHaveLength(14);
    expect(after.find((e) => e.title === 'Stadtwerke')?.category).toBe('Sonstiges');

    // A renaming rule, disabled before it applies, then deleted; the list survives a reload.
    await card.getByLabel('Suchbegriff (z. B. REWE, DB Fernverkehr)').fill('stadtwerke');
    await card.getByLabel('Vergleichsart').selectOption('exact');
    await card.getByLabel('Zielkategorie').fill('Strom');
    await card.getByLabel('Titel bereinigen (optional)').fill('Stadtwerke Strom');
    await card.getByRole('button', { name: 'Regel hinzufügen' }).click();
    await card.getByRole('button', { name: 'Vorschau (1 Treffer)' }).waitFor();
    await page.reload();
    await settingsReady(page);
    expect(await card.getByRole('listitem').count()).toBe(2);
    await card.getByRole('listitem').filter({ hasText: 'stadtwerke → Strom' }).getByLabel('Aktiv').uncheck();
    expect(await card.getByRole('button', { name: /^Vorschau/ }).count()).toBe(0);
    await card.getByRole('listitem').filter({ hasText: 'stadtwerke → Strom' }).getByLabel('Aktiv').check();
    await card.getByRole('button', { name: 'Vorschau (1 Treffer)' }).click();
    await card.getByRole('button', { name: '1 Änderungen übernehmen' }).click();
    await card.getByRole('status').filter({ hasText: '1 Zahlung aktualisiert.' }).waitFor();
    expect(((await storedPlan(page)).events as PlanEvent[]).find((e) => e.category === 'Strom')?.title).toBe('Stadtwerke Strom');
    await card.getByRole('button', { name: 'Regel stadtwerke → Strom löschen' }).click();
    await page.reload();
    await settingsReady(page);
    expect(await card.getByRole('listitem').count()).toBe(1);
    await context.close();
  });
});
