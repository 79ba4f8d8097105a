// Amount fields read what the screen shows in its language: on an English screen "€1,150.00" and
// "1,150", and the German form in both languages.
import { describe, it } from 'vitest';
import { withSiteAndBrowser } from './harness';
import { openPlanPage, plain, slow, storedPlan, testNow } from './planPages';
import { createEmptyPlan } from '../src/lib/store/demo';

const env = withSiteAndBrowser();
const plan = { ...createEmptyPlan(testNow.slice(0, 10)), isDemo: false };

describe.concurrent('amount fields in the screen language', () => {
  it.for([
    { lang: 'en', typed: '-€1,150.00', cents: -115_000, shown: '-€1,150.00' },
    { lang: 'en', typed: '1.150,50', cents: 115_050, shown: '€1,150.50' },
    { lang: 'de', typed: '-1.150,00 €', cents: -115_000, shown: '-1.150,00 €' },
  ] as const)('the account balance, typed as $typed in $lang', async ({ lang, typed, cents, shown }, { expect }) => {
    const { context, page, errors } = await openPlanPage(env, 'settings', plan, { lang });
    try {
      const title = lang === 'en' ? 'Change account details' : 'Kontodaten ändern';
      await page.getByRole('button', { name: title }).and(page.locator(':enabled')).click();
      const sheet = page.getByRole('dialog', { name: title });
      await sheet.getByLabel(lang === 'en' ? 'Balance at the start of the day' : 'Kontostand zu Tagesbeginn').fill(typed);
      await sheet.getByRole('button', { name: lang === 'en' ? 'Save' : 'Speichern' }).click();
      await sheet.waitFor({ state: 'detached', ...slow });
      expect((await storedPlan(page)).account.openingBalanceCents).toBe(cents);
      expect(plain(await page.locator('.settings-grid').textContent())).toContain(shown);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it.for([
    { lang: 'en', typed: '€1,150.00', cents: 115_000 },
    { lang: 'en', typed: '1,150', cents: 115_000 },
    { lang: 'de', typed: '1.150', cents: 115_000 },
    // Three decimals in German.
    { lang: 'de', typed: '1,150', cents: null },
  ] as const)('a payment typed as $typed in $lang', async ({ lang, typed, cents }, { expect }) => {
    const en = lang === 'en';
    const { context, page } = await openPlanPage(env, 'payments', plan, { lang, query: '?new=1' });
    try {
      const editor = page.getByRole('dialog', { name: en ? 'Add payment' : 'Zahlung hinzufügen' });
      await editor.getByLabel(en ? 'Name' : 'Bezeichnung', { exact: true }).fill('Rent');
      await editor.getByLabel(en ? 'Amount' : 'Betrag', { exact: true }).fill(typed);
      await editor.getByRole('button', { name: en ? 'Save' : 'Speichern' }).click();
      if (cents === null) {
        await editor.getByText('Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.').waitFor(slow);
        expect((await storedPlan(page)).events).toEqual([]);
      } else {
        await editor.waitFor({ state: 'detached', ...slow });
        expect((await storedPlan(page)).events.map((e) => e.amountCents)).toEqual([cents]);
      }
    } finally {
      await context.close();
    }
  });
});
