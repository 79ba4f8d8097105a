import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, expectFocusOn, expectNoSeriousAxe, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, storedPlan, storedText, slow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('goals');

const editor = (page: Page) => page.getByRole('dialog', { name: /Sparziel (anlegen|bearbeiten)/ });

describe('goals page', () => {
  it('creates, edits and deletes a goal on an empty plan, refusing bad input with storage unchanged', async () => {
    const { context, page, errors } = await openPlanPage(env, 'goals', createEmptyPlan(today));
    await page.getByText('Lege dein erstes Ziel mit einem Betrag und einem Zieldatum an.').waitFor();
    const add = page.getByRole('button', { name: 'Sparziel anlegen' });
    await checkDialog(page, { opener: add, dialog: editor(page), close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click() });
    await add.click();
    const dialog = editor(page);
    expect(await dialog.getByLabel('Zieldatum').inputValue()).toBe('2025-09-10');
    const before = await storedText(page);
    for (const [title, target, field, message] of [
      ['', '1000', 'Wofür sparst du?', 'Bitte gib ein Sparziel und einen positiven Zielbetrag ein.'],
      ['Auto', '0', 'Zielbetrag', 'Bitte gib ein Sparziel und einen positiven Zielbetrag ein.'],
      ['Auto', '10,001', 'Zielbetrag', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
    ]) {
      await dialog.getByLabel('Wofür sparst du?').fill(title);
      await dialog.getByLabel('Zielbetrag').fill(target);
      await dialog.getByRole('button', { name: 'Speichern' }).click();
      await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe(message);
      expect(await dialog.getByLabel(field).getAttribute('aria-invalid')).toBe('true');
      expect(await storedText(page)).toBe(before);
    }
    await dialog.getByLabel('Zieldatum').fill('2300-01-01');
    await dialog.getByLabel('Zielbetrag').fill('1000');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe('Bitte prüfe die Beträge und das Zieldatum.');
    expect(await storedText(page)).toBe(before);

    await dialog.getByLabel('Zieldatum').fill('2025-12-10');
    await dialog.getByLabel('Bereits gespart', { exact: true }).fill('999');
    await dialog.getByLabel('Monatliche Sparrate').fill('0');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expectFocusOn(add, 'focus back on "Sparziel anlegen"');
    const card = page.getByRole('article', { name: 'Auto' });
    expect(await card.getByRole('progressbar', { name: 'Fortschritt Auto' }).getAttribute('aria-valuetext')).toBe('99 % erreicht');
    expect(plain(await card.textContent())).toContain('Voraussichtlich erreichtOhne Sparrate offen');
    expect((await storedPlan(page)).goals).toEqual([expect.objectContaining({ title: 'Auto', targetAmountCents: 100_000, alreadySavedCents: 99_900, accountId: 'primary' })]);
    await expectNoSeriousAxe(page, 'goals with one goal');

    const edit = card.getByRole('button', { name: 'Auto bearbeiten' });
    await edit.click();
    await dialog.getByLabel('Bereits gespart', { exact: true }).fill('1200');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expectFocusOn(edit, 'focus back on the edit button');
    expect(await card.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(plain(await card.textContent())).toContain('Kein Betrag offen');
    expect(plain(await card.textContent())).toContain('Ziel erreicht');

    await edit.click();
    page.once('dialog', (d) => { expect(d.message()).toBe('Dieses Sparziel aus deiner Planung löschen?'); void d.accept(); });
    await dialog.getByRole('button', { name: 'Löschen' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect((await storedPlan(page)).goals).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows the demo goal with its forecast and hands a cancellation to the simulator', async () => {
    const { context, page, errors } = await openPlanPage(env, 'goals', createDemoPlan(today));
    const card = page.getByRole('article', { name: 'Sommerurlaub' });
    const text = plain(await card.textContent());
    expect(text).toContain('720,00 € von 1.800,00 €');
    expect(text).toContain('40 % erreicht');
    expect(text).toContain('Nach aktueller Planung erreichbar');
    expect(plain(await page.locator('.goals-metrics').textContent())).toBe('Bereits zurückgelegt720,00 €Summe der Zielbeträge1.800,00 €Geplante Sparraten pro Monat120,00 €');
    await card.getByLabel('Mit einer Abo-Kündigung schneller ans Ziel?').selectOption({ label: 'Fitnessstudio' });
    expect(plain(await card.textContent())).toContain('Frühestes Ende von Fitnessstudio:');
    await card.getByRole('button', { name: 'Kündigung im Simulator prüfen' }).click();
    await page.waitForURL('**/future/');
    await page.getByRole('heading', { name: 'Deine Prognose' }).waitFor();
    const sim = page.locator('#simulation');
    await expect.poll(() => sim.getByLabel('Änderung', { exact: true }).inputValue(), slow).toBe('cancel');
    expect(await sim.getByLabel('Eintrag').inputValue()).toBe('gym');
    expect(await page.evaluate(() => sessionStorage.getItem('vellanorda-draft'))).toBeNull();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'goals', createDemoPlan(today), { lang: 'en' });
    await page.getByRole('heading', { name: 'Savings goals', level: 1 }).waitFor();
    const card = page.getByRole('article', { name: 'Sommerurlaub' });
    expect(plain(await card.textContent())).toContain('€720.00 of €1,800.00');
    const text = (await page.locator('main').textContent()) ?? '';
    for (const german of ['Bereits', 'erreicht', 'Sparrate', 'Priorität', 'Bis ']) expect(text).not.toContain(german);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'goals', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, shots);
    expect(problems.join('\n')).toBe('');
  }, 240_000);
});
