import { beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { checkDialog, expectFocusOn, expectNoSeriousAxe, putActivePlan, withSiteAndBrowser } from './harness';
import { createEmptyPlan } from '../src/lib/store';
import { todayBerlin } from '../src/lib/dates';
import type { Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const shots = path.join(os.tmpdir(), 'vellanorda-budgets-shots');
const budgetsKey = 'vellanorda-category-budgets-v1';

beforeAll(() => {
  fs.mkdirSync(shots, { recursive: true });
});

/** An empty plan with one grocery booking of 85,00 € on the first day of this month. */
function planWithSpending(): Plan {
  const today = todayBerlin();
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    transactions: [
      {
        id: 'rewe-1',
        date: `${today.slice(0, 7)}-01`,
        amountCents: -8500,
        currency: 'EUR',
        counterparty: 'REWE Markt GmbH',
        purpose: 'Einkauf',
        bankReference: null,
        importedAt: `${today}T08:00:00.000Z`,
        sourceName: 'test',
        accountId: null,
      },
    ],
  };
}

async function openBudgets(page: Page, storedBudgets?: string): Promise<void> {
  await page.goto(env.site.baseUrl + '/budgets/');
  await page.locator('main#main .vn-route-stage').waitFor();
  await page.evaluate(
    ({ key, stored }: { key: string; stored: string | null }) => {
      if (stored === null) localStorage.removeItem(key);
      else localStorage.setItem(key, stored);
    },
    { key: budgetsKey, stored: storedBudgets ?? null },
  );
  await putActivePlan(page, planWithSpending());
  await page.reload();
  await page.getByRole('heading', { name: 'Budgets', level: 1 }).waitFor();
}

const stored = (page: Page) => page.evaluate((key) => localStorage.getItem(key), budgetsKey);

/** Whether a field is marked invalid and the text of what describes it (error first, then hint). */
const fieldState = (field: Locator) => field.evaluate((el) => ({
  invalid: el.getAttribute('aria-invalid') === 'true',
  description: (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean)
    .map((id) => document.getElementById(id)?.textContent?.replace(/\s/g, ' ') ?? '').join(' '),
}));

async function fillEditor(page: Page, category: string, limit: string): Promise<void> {
  const sheet = page.getByRole('dialog');
  await sheet.getByLabel('Kategorie').fill(category);
  await sheet.getByLabel('Limit pro Monat').fill(limit);
  await sheet.getByRole('button', { name: 'Speichern' }).click();
}

describe('budgets page', () => {
  it('creates a budget, lists it against the booked spending and refuses bad input', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await openBudgets(page);

    await page.getByText('Noch keine Budgets.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Budget anlegen' }).click();
    const sheet = page.getByRole('dialog');
    await sheet.getByRole('heading', { name: 'Budget anlegen' }).waitFor();
    // The booked category is suggested first.
    const suggestions = await page.locator('#budget-category-suggestions option').evaluateAll((options) =>
      options.map((o) => (o as HTMLOptionElement).value),
    );
    expect(suggestions[0]).toBe('Lebensmittel');

    await fillEditor(page, 'Lebensmittel', '100');
    await sheet.waitFor({ state: 'detached' });
    await expectFocusOn(page.getByRole('button', { name: 'Budget anlegen' }), 'focus back on "Budget anlegen" after saving');
    const row = page.getByRole('button', { name: 'Budget Lebensmittel bearbeiten' });
    await row.waitFor();
    // The row opens its editor on the category; saving it unchanged gives focus back to the row.
    await checkDialog(page, {
      label: 'budget editor of a row',
      opener: row,
      dialog: page.getByRole('dialog', { name: 'Budget bearbeiten' }),
      initialFocus: (d) => d.getByRole('combobox', { name: 'Kategorie' }),
      close: (d) => d.getByRole('button', { name: 'Speichern' }).click(),
    });
    expect(await row.getAttribute('data-state')).toBe('near');
    expect(await row.textContent()).toContain('noch 15,00');
    expect(await row.getByRole('progressbar', { name: 'Lebensmittel: 85 % des Budgets' }).getAttribute('aria-valuenow')).toBe('85');
    expect(JSON.parse((await stored(page)) ?? 'null')).toEqual([{ category: 'Lebensmittel', limitCents: 10000 }]);
    await page.getByRole('group', { name: 'Monat' }).waitFor();
    await page.screenshot({ path: path.join(shots, 'budgets-list.png'), fullPage: true });

    // Bad input: each fault is named at its own field, tied to it and marked invalid; the first field at
    // fault takes focus; nothing is stored.
    const saved = await stored(page);
    await page.getByRole('button', { name: 'Budget anlegen' }).click();
    const category = sheet.getByRole('combobox', { name: 'Kategorie' });
    const limitField = sheet.getByRole('textbox', { name: 'Limit pro Monat' });
    const digits = 'Bitte gib den Betrag in Ziffern ein, z. B. 12,50 oder 1.234,00.';
    const cases: [string, string, string | null, string | null][] = [
      ['Freizeit', 'abc', null, digits],
      ['Freizeit', '0', null, 'Gib ein Limit über 0 € ein.'],
      ['Freizeit', '', null, 'Gib ein Limit über 0 € ein.'],
      ['  lebensmittel ', '50', 'Für „lebensmittel“ gibt es schon ein Budget.', null],
      ['', 'abc', 'Bitte gib eine Kategorie ein.', digits],
      ['Freizeit', '100000001', null, 'Das Limit darf höchstens 100.000.000,00 € betragen.'],
    ];
    for (const [categoryText, limit, categoryError, limitError] of cases) {
      await fillEditor(page, categoryText, limit);
      const seen = {
        category: await fieldState(category), limit: await fieldState(limitField),
        focused: await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name),
      };
      expect(seen).toEqual({
        category: { invalid: categoryError !== null, description: [categoryError, 'Die Kategorie muss so heißen wie in deinen Ausgaben, z. B. „Lebensmittel“. Eigene Kategorien legst du über Regeln in den Einstellungen fest.'].filter(Boolean).join(' ') },
        limit: { invalid: limitError !== null, description: limitError ?? '' },
        focused: categoryError ? 'category' : 'limit',
      });
      expect(await stored(page)).toBe(saved);
    }
    await expectNoSeriousAxe(page, 'budget editor with two field errors');
    await page.screenshot({ path: path.join(shots, 'budgets-bad-input.png'), fullPage: true });
    await sheet.getByRole('button', { name: 'Abbrechen' }).click();
    await sheet.waitFor({ state: 'detached' });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('keeps an unreadable stored list until the user replaces it on purpose', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await openBudgets(page, '[{"category":"Miete"');
    await page.getByText('Die gespeicherten Budgets konnten nicht gelesen werden.', { exact: false }).first().waitFor();

    await page.getByRole('button', { name: 'Budget anlegen' }).click();
    const sheet = page.getByRole('dialog');
    await fillEditor(page, 'Freizeit', '40');
    await expect(sheet.getByRole('alert').textContent()).resolves.toContain('konnten nicht gelesen werden');
    expect(await stored(page)).toBe('[{"category":"Miete"');

    await sheet.getByRole('button', { name: 'Gespeicherte Budgets ersetzen' }).click();
    await sheet.waitFor({ state: 'detached' });
    expect(JSON.parse((await stored(page)) ?? 'null')).toEqual([{ category: 'Freizeit', limitCents: 4000 }]);
    await page.getByRole('button', { name: 'Budget Freizeit bearbeiten' }).waitFor();
    await context.close();
  });

  it('speaks English when English is chosen', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    await context.addInitScript(() => localStorage.setItem('vellanorda-app-lang', 'en'));
    const page = await context.newPage();
    await openBudgets(page, JSON.stringify([{ category: 'Freizeit', limitCents: 4000 }]));
    const row = page.getByRole('button', { name: 'Edit budget Freizeit' });
    await row.waitFor();
    expect(await row.getAttribute('data-state')).toBe('ok');
    await row.click();
    const sheet = page.getByRole('dialog');
    await sheet.getByRole('heading', { name: 'Edit budget' }).waitFor();
    await sheet.getByLabel('Limit per month').fill('0');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await expect(fieldState(sheet.getByLabel('Limit per month'))).resolves.toEqual({ invalid: true, description: 'Enter a limit above 0 €.' });
    await sheet.getByRole('button', { name: 'Delete' }).click();
    await sheet.waitFor({ state: 'detached' });
    // Its row is gone with it: focus lands on the page's main area, not on the document body.
    await expectFocusOn(page.locator('main#main'), 'focus on the main area after deleting');
    await page.getByText('No budgets yet.', { exact: false }).waitFor();
    await expect(stored(page)).resolves.toBe('[]');
    await context.close();
  });
});
