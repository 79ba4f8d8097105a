// The accounts section of the settings page: adding, editing and removing further accounts, with the
// stored plan checked after each step and after a reload, in both languages.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, expectNoSeriousAxe, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, slow, storedPlan } from './planPages';
import { createDemoPlan } from '../src/lib/store';
import type { Account, Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const stamp = '2025-03-01T08:00:00.000Z';

function furtherAccount(id: string, name: string, extra: Partial<Account> = {}): Account {
  return {
    id, name, kind: 'savings', currency: 'EUR', openingBalanceCents: 50_000, balanceAsOfDate: today, bufferCents: null,
    transferLeadDays: 0, restricted: false, createdAt: stamp, updatedAt: stamp, ...extra,
  };
}

const section = (page: Page) => page.locator('section.accounts-settings');
const rowNames = async (page: Page) => (await section(page).locator('.accounts-row strong').allTextContents()).map(plain);

describe('accounts section of the settings page', () => {
  it('adds, edits and removes a further account; every step is stored and survives a reload', async () => {
    const plan = createDemoPlan(today);
    const { context, page, errors } = await openPlanPage(env, 'settings', plan);
    try {
      await section(page).getByRole('heading', { name: 'Konten', level: 2 }).waitFor(slow);
      expect(await rowNames(page)).toEqual([`${plan.account.name} · Hauptkonto`]);

      // A nameless account is refused in the dialog; nothing is stored.
      const add = section(page).getByRole('button', { name: 'Konto hinzufügen' });
      await add.click();
      const editor = page.getByRole('dialog', { name: 'Konto hinzufügen' });
      await editor.getByRole('button', { name: 'Speichern' }).click();
      await editor.getByRole('alert').filter({ hasText: 'Bitte gib dem Konto einen Namen.' }).waitFor(slow);
      expect((await storedPlan(page)).accounts ?? []).toEqual([]);

      await editor.getByLabel('Name').fill('Sparkonto');
      await editor.getByLabel('Art').selectOption('savings');
      await editor.getByLabel(/^Kontostand am/).fill('1.500,00');
      await editor.getByLabel('Währung').selectOption('USD');
      await editor.getByLabel('Reserve (optional)').fill('200');
      await editor.getByLabel('Dauer einer Umbuchung von hier (Tage)').fill('2');
      await editor.getByLabel(/Kein Geld aus diesem Konto umbuchen/).check();
      await editor.getByRole('button', { name: 'Speichern' }).click();
      await editor.waitFor({ state: 'detached', ...slow });
      await expect.poll(async () => (await storedPlan(page)).accounts?.length, slow).toBe(1);
      const [added] = (await storedPlan(page)).accounts;
      expect(added).toMatchObject({
        name: 'Sparkonto', kind: 'savings', currency: 'USD', openingBalanceCents: 150_000, bufferCents: 20_000, transferLeadDays: 2,
        restricted: true, balanceAsOfDate: plan.account.balanceAsOfDate,
      });
      expect(plain(await section(page).locator('.accounts-row').nth(1).innerText())).toContain('Sparkonto\nSparkonto · USD · keine Umbuchungen hinaus');

      await page.reload();
      await section(page).getByRole('button', { name: 'Sparkonto bearbeiten' }).waitFor(slow);
      expect(await rowNames(page)).toEqual([`${plan.account.name} · Hauptkonto`, 'Sparkonto']);

      // Editing keeps the id and what the form does not show.
      await section(page).getByRole('button', { name: 'Sparkonto bearbeiten' }).click();
      const edit = page.getByRole('dialog', { name: 'Konto bearbeiten' });
      expect(await edit.getByLabel('Reserve (optional)').inputValue()).toBe('200,00');
      await edit.getByLabel('Name').fill('Tagesgeld');
      await edit.getByLabel('Reserve (optional)').fill('');
      await edit.getByRole('button', { name: 'Speichern' }).click();
      await edit.waitFor({ state: 'detached', ...slow });
      await expect.poll(async () => (await storedPlan(page)).accounts[0]?.name, slow).toBe('Tagesgeld');
      expect((await storedPlan(page)).accounts[0]).toMatchObject({ id: added.id, createdAt: added.createdAt, bufferCents: null, currency: 'USD' });

      await section(page).getByRole('button', { name: 'Tagesgeld entfernen' }).click();
      await expect.poll(async () => (await storedPlan(page)).accounts.length, slow).toBe(0);
      await page.reload();
      await section(page).getByRole('heading', { name: 'Konten', level: 2 }).waitFor(slow);
      expect(await rowNames(page)).toEqual([`${plan.account.name} · Hauptkonto`]);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  }, 240_000);

  it('refuses to remove an account a payment uses, locks its currency and offers no account beyond twenty', async () => {
    const demo = createDemoPlan(today);
    const used = furtherAccount('spar', 'Sparkonto');
    const plan: Plan = {
      ...demo,
      accounts: [used, ...Array.from({ length: 19 }, (_, i) => furtherAccount(`a${i}`, `Konto ${i + 1}`))],
      events: [...demo.events, { ...demo.events[0], id: 'on-spar', title: 'Sparrate', accountId: 'spar' }],
    };
    const { context, page } = await openPlanPage(env, 'settings', plan);
    try {
      await section(page).getByRole('button', { name: 'Sparkonto entfernen' }).click();
      await section(page).getByRole('alert').filter({ hasText: '„Sparkonto“ wird noch von Zahlungen, Abos, Sparzielen, Darlehen, Buchungen oder Umbuchungen genutzt.' }).waitFor(slow);
      expect((await storedPlan(page)).accounts).toHaveLength(20);
      expect(await section(page).getByRole('button', { name: 'Konto hinzufügen' }).isDisabled()).toBe(true);

      await checkDialog(page, {
        opener: section(page).getByRole('button', { name: 'Sparkonto bearbeiten' }),
        dialog: page.getByRole('dialog', { name: 'Konto bearbeiten' }),
        close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click(),
      });
      await section(page).getByRole('button', { name: 'Sparkonto bearbeiten' }).click();
      expect(await page.getByRole('dialog', { name: 'Konto bearbeiten' }).getByLabel('Währung').isDisabled()).toBe(true);
      await expectNoSeriousAxe(page, 'account editor');
    } finally {
      await context.close();
    }
  }, 240_000);

  it('speaks English and stores the same', async () => {
    const plan: Plan = { ...createDemoPlan(today), accounts: [furtherAccount('spar', 'Sparkonto', { restricted: true })] };
    const { context, page, errors } = await openPlanPage(env, 'settings', plan, { lang: 'en' });
    try {
      await section(page).getByRole('heading', { name: 'Accounts', level: 2 }).waitFor(slow);
      const text = plain(await section(page).innerText());
      expect(text).toContain(' · main account');
      expect(text).toContain('Savings account · EUR · no transfers out');
      await section(page).getByRole('button', { name: 'Add account' }).click();
      const editor = page.getByRole('dialog', { name: 'Add account' });
      await editor.getByLabel('Name').fill('Cash box');
      await editor.getByLabel('Type').selectOption('cash');
      await editor.getByLabel(/^Balance on/).fill('80,00');
      await editor.getByRole('button', { name: 'Save' }).click();
      await editor.waitFor({ state: 'detached', ...slow });
      await expect.poll(async () => (await storedPlan(page)).accounts.map((a) => a.name), slow).toEqual(['Sparkonto', 'Cash box']);
      expect((await storedPlan(page)).accounts[1]).toMatchObject({ kind: 'cash', openingBalanceCents: 8_000, currency: 'EUR' });
      await page.reload();
      await section(page).getByRole('button', { name: 'Cash box bearbeiten' }).waitFor(slow);
      const english = plain(await section(page).innerText());
      for (const german of ['Führe mehrere', 'Hauptkonto', 'keine Umbuchungen', 'Konto hinzufügen', 'Sparkonto · EUR']) expect(english).not.toContain(german);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  }, 240_000);
});
