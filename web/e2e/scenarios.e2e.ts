import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { expectFocusOn, expectNoSeriousAxe, germanLeftInEnglish, putActivePlan, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, storedPlan, storedText, slow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';
import { createScenario, type Plan, type PlanEvent } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('scenarios');
const at = `${today}T08:00:00.000Z`;
const edited = '2025-03-09T12:00:00.000Z';

function payment(fields: Partial<PlanEvent> & Pick<PlanEvent, 'id' | 'title' | 'amountCents'>): PlanEvent {
  return {
    description: '', category: 'Sonstiges', direction: 'expense', recurrenceType: 'monthly', startDate: '2025-01-03', endDate: null,
    nextOccurrenceDate: '2025-01-03', customRecurrenceConfiguration: null, accountId: 'primary', source: 'manual', sourceSubscriptionId: null,
    confidence: 'confirmed', pauses: [], createdAt: at, updatedAt: at, ...fields,
  };
}

const salary = payment({ id: 'salary', title: 'Gehalt', direction: 'income', amountCents: 300_000, startDate: '2025-01-25', nextOccurrenceDate: '2025-01-25', category: 'Einkommen' });
const rent = payment({ id: 'rent', title: 'Miete', amountCents: 100_000, category: 'Wohnen' });

/** An empty plan with a salary, a rent and one scenario that lowers the rent. */
function ownPlan(rentNow: PlanEvent = rent): Plan {
  const plan = createEmptyPlan(today);
  const cheaper = createScenario('Günstigere Wohnung', [{ type: 'event', event: { ...rent, amountCents: 80_000 } }]);
  return { ...plan, account: { ...plan.account, openingBalanceCents: 250_000 }, bufferCents: 100_000, events: [salary, rentNow], scenarios: [cheaper] };
}

const restorePoints = (page: Page) => page.evaluate(() => new Promise<string[]>((resolve, reject) => {
  const open = indexedDB.open('vellanorda-snapshots-v1');
  open.onsuccess = () => {
    if (!open.result.objectStoreNames.contains('snapshots')) { open.result.close(); resolve([]); return; }
    const request = open.result.transaction('snapshots').objectStore('snapshots').getAll();
    request.onsuccess = () => { open.result.close(); resolve((request.result as { reason: string }[]).map((r) => r.reason)); };
    request.onerror = () => reject(request.error);
  };
  open.onerror = () => reject(open.error);
}));

const lab = (page: Page, name = 'Stresstest') => page.getByRole('region', { name });

const scenarioCard = (page: Page, name: string) =>
  page.locator('.scenario-card').filter({ has: page.getByRole('heading', { name, exact: true }) });

describe('scenarios page', () => {
  it('lists the demo scenarios, compares them and hands one to the future page', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scenarios', createDemoPlan(today));
    await page.getByRole('heading', { name: 'Deine Szenarien', level: 1 }).waitFor();
    const cards = page.locator('.scenario-card');
    await expect.poll(() => cards.count(), slow).toBeGreaterThan(1);
    const phone = cards.filter({ hasText: 'Neues Smartphone' });
    expect(plain(await phone.textContent())).toContain('Einmaliger Kauf eines Smartphones.');
    expect(plain(await phone.textContent())).toContain('In 12 Monaten');

    const compare = page.getByRole('region', { name: 'Szenarien vergleichen' });
    await compare.getByLabel('Szenario', { exact: true }).selectOption({ label: 'Neues Smartphone' });
    await expect.poll(async () => plain(await compare.locator('li').first().textContent()), slow).toBe('Differenz in 30 Tagen-899,00 €');
    await compare.getByLabel('Vergleich').selectOption({ label: 'Neues Smartphone' });
    await expect.poll(async () => plain(await compare.locator('li').nth(2).textContent()), slow).toBe('Differenz in 12 Monaten0,00 €');
    await expectNoSeriousAxe(page, 'scenarios page on the demo plan');

    await phone.getByRole('button', { name: 'Neues Smartphone ansehen' }).click();
    await page.getByRole('heading', { name: 'Deine Prognose', level: 1 }).waitFor({ timeout: 15_000 });
    await expect.poll(async () => plain(await page.locator('#simulation .future-result').textContent()), slow)
      .toBe('Mit diesem Kauf hättest du in sechs Monaten voraussichtlich 899,00 € weniger.');
    expect(await page.evaluate(() => sessionStorage.getItem('vellanorda-draft'))).toBeNull();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('stress-tests the plan, saves the shocks as a scenario and leaves the plan alone', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scenarios', ownPlan());
    const before = await storedPlan(page);
    await lab(page).getByText('Wähle eine Vorlage oder füge eine Annahme hinzu. Alle Werte lassen sich anpassen.').waitFor();
    await lab(page).getByRole('button', { name: 'Vorübergehender Einkommensausfall' }).click();
    const table = lab(page).getByRole('table');
    await expect.poll(async () => plain(await table.locator('caption').textContent()), slow)
      .toBe('Aktueller Plan und Stresstest bis 9. März 2026 · Reserve 1.000,00 €');
    expect(plain(await table.getByRole('row', { name: /Tage im Minus/ }).textContent())).toMatch(/^Tage im Minus0\d+$/);
    expect(plain(await lab(page).locator('.stress-status').textContent())).toContain('Im Stresstest fällt dein Konto');

    // The expense row: its amount takes only a valid amount.
    await lab(page).getByLabel('Annahme hinzufügen').selectOption({ label: 'Unerwartete Ausgabe' });
    const amount = lab(page).getByLabel('Betrag in Euro');
    expect(await amount.inputValue()).toBe('800,00');
    await amount.fill('12,345');
    await amount.fill('1.200,00');
    await lab(page).getByRole('button', { name: 'Einkommensausfall entfernen' }).click();
    await expect.poll(async () => plain(await table.getByRole('row', { name: /Stand am Ende/ }).textContent()), slow).toMatch(/^Stand am Ende(.+) €(.+) €$/);
    const endRow = plain(await table.getByRole('row', { name: /Stand am Ende/ }).textContent());
    const [, baseEnd, stressedEnd] = /^Stand am Ende(.+ €)(.+ €)$/.exec(endRow) ?? [];
    const cents = (t: string) => Number(t.replace(/[^\d-]/g, ''));
    expect(cents(baseEnd) - cents(stressedEnd)).toBe(120_000);
    await expectNoSeriousAxe(page, 'stress-test lab with a result');

    expect(await storedText(page)).toBe(JSON.stringify(before));
    await lab(page).getByRole('button', { name: 'Als Szenario speichern' }).click();
    await lab(page).getByRole('status').filter({ hasText: 'Als Szenario gespeichert. Dein Plan bleibt unverändert.' }).waitFor();
    const after = await storedPlan(page);
    expect(after.events).toEqual(before.events);
    expect(after.scenarios.map((s) => s.name)).toEqual(['Günstigere Wohnung', 'Stresstest: Unerwartete Ausgabe']);
    await page.locator('.scenario-card', { hasText: 'Stresstest: Unerwartete Ausgabe' }).waitFor();
    await lab(page).getByRole('button', { name: 'Zurücksetzen' }).click();
    await lab(page).getByText('Wähle eine Vorlage oder füge eine Annahme hinzu.', { exact: false }).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('renames, copies and deletes through the row menu, refusing a scenario renamed elsewhere', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scenarios', ownPlan());
    const card = scenarioCard(page, 'Günstigere Wohnung');
    const menu = card.getByRole('button', { name: 'Aktionen für Günstigere Wohnung' });
    const dialog = page.getByRole('dialog', { name: 'Szenario umbenennen' });
    await menu.click();
    await card.getByRole('button', { name: 'Umbenennen' }).click();
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')), slow).toBe('Aktionen für Günstigere Wohnung');

    await menu.click();
    await card.getByRole('button', { name: 'Duplizieren' }).click();
    await page.getByRole('status').filter({ hasText: 'Kopie gespeichert.' }).waitFor();
    await expect.poll(async () => (await storedPlan(page)).scenarios.map((s) => s.name), slow).toEqual(['Günstigere Wohnung', 'Günstigere Wohnung (Kopie)']);

    await menu.click();
    await card.getByRole('button', { name: 'Umbenennen' }).click();
    await dialog.getByLabel('Name').fill('  Kleinere Wohnung  ');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Szenarien aktualisiert.' }).waitFor();
    expect((await storedPlan(page)).scenarios[0].name).toBe('Kleinere Wohnung');

    // Another window renames the copy while its delete dialog is open.
    const copy = scenarioCard(page, 'Günstigere Wohnung (Kopie)');
    await copy.getByRole('button', { name: /Aktionen für/ }).click();
    await copy.getByRole('button', { name: 'Löschen' }).click();
    const remove = page.getByRole('dialog', { name: 'Szenario löschen?' });
    expect(plain(await remove.textContent())).toContain('„Günstigere Wohnung (Kopie)“ wird aus den gespeicherten Szenarien entfernt.');
    const stored = await storedPlan(page);
    await putActivePlan(page, { ...stored, scenarios: [stored.scenarios[0], { ...stored.scenarios[1], name: 'Von woanders', updatedAt: '2030-01-01T00:00:00.000Z' }] });
    await remove.getByRole('button', { name: 'Löschen' }).click();
    await page.getByRole('status').filter({ hasText: 'Änderung fehlgeschlagen. Prüfe den gespeicherten Stand.' }).waitFor();
    expect((await storedPlan(page)).scenarios.map((s) => s.name)).toEqual(['Kleinere Wohnung', 'Von woanders']);
    expect(errors.filter((e) => !e.includes('Szenario'))).toEqual([]);
    await context.close();
  });

  it('applies a scenario after a restore point, and asks first when a record was edited after it was saved', async () => {
    // The rent was edited after the scenario was saved.
    const { context, page, errors } = await openPlanPage(env, 'scenarios', ownPlan({ ...rent, amountCents: 110_000, updatedAt: edited }));
    const card = scenarioCard(page, 'Günstigere Wohnung');
    const menu = card.getByRole('button', { name: 'Aktionen für Günstigere Wohnung' });
    await menu.click();
    await card.getByRole('button', { name: 'In meinen Plan übernehmen' }).click();
    const dialog = page.getByRole('dialog', { name: 'In deinen Plan übernehmen?' });
    await dialog.waitFor();
    expect(plain(await dialog.textContent())).toContain('Diese Änderungen aus „Günstigere Wohnung“ werden ab jetzt in deinem Plan berücksichtigt.');
    expect(plain(await dialog.textContent())).toContain('„Miete“ – im Plan geändert am 09.03.2025');
    const apply = dialog.getByRole('button', { name: 'Verbindlich übernehmen' });
    expect(await apply.isDisabled()).toBe(true);
    await expectNoSeriousAxe(page, 'apply dialog with an edited record');
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect((await storedPlan(page)).events.find((e) => e.id === 'rent')!.amountCents).toBe(110_000);

    await menu.click();
    await card.getByRole('button', { name: 'In meinen Plan übernehmen' }).click();
    await dialog.getByRole('checkbox').check();
    await apply.click();
    await page.getByRole('status').filter({ hasText: 'Änderungen in deinen Plan übernommen.' }).waitFor();
    const after = await storedPlan(page);
    expect(after.events.find((e) => e.id === 'rent')!.amountCents).toBe(80_000);
    expect(after.scenarios.map((s) => s.name)).toEqual(['Günstigere Wohnung']);
    expect(await restorePoints(page)).toContain('Vor dem Übernehmen eines Szenarios');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows the empty plan and speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scenarios', createEmptyPlan(today), { lang: 'en' });
    await page.getByRole('heading', { name: 'Your scenarios', level: 1 }).waitFor();
    await page.getByText('You have not saved any scenarios yet.').waitFor();
    expect(await page.getByRole('region', { name: 'Compare scenarios' }).count()).toBe(0);
    // Without income the income presets are off, with their reason.
    const late = lab(page, 'Stress test').getByRole('button', { name: 'Income comes later' });
    expect(await late.isDisabled()).toBe(true);
    expect(await late.getAttribute('title')).toBe('This needs a recurring income in the plan.');
    await lab(page, 'Stress test').getByRole('button', { name: 'Small emergency' }).click();
    await lab(page, 'Stress test').getByRole('table').waitFor();
    expect(plain(await lab(page, 'Stress test').locator('.stress-status').textContent())).toContain('Without confirmed income in the plan nothing can be said about a recovery.');
    expect(await germanLeftInEnglish(page)).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('opens its dialogs from the menu by keyboard and gives focus back to the menu button', async () => {
    const { context, page } = await openPlanPage(env, 'scenarios', ownPlan());
    const card = scenarioCard(page, 'Günstigere Wohnung');
    const menu = card.getByRole('button', { name: 'Aktionen für Günstigere Wohnung' });
    for (const [item, title] of [['Umbenennen', 'Szenario umbenennen'], ['In meinen Plan übernehmen', 'In deinen Plan übernehmen?'], ['Löschen', 'Szenario löschen?']]) {
      await menu.focus();
      await page.keyboard.press('Enter');
      await card.getByRole('button', { name: item }).focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: title });
      await dialog.waitFor();
      await expectNoSeriousAxe(page, `${title} open`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await expectFocusOn(menu, `focus back on the menu after ${title}`);
      expect(await card.getByRole('button', { name: item }).isVisible()).toBe(false);
    }
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'scenarios', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, shots);
    expect(problems.join('\n')).toBe('');
  }, 240_000);
});
