// Closing an editor by Escape, its close button or the backdrop asks before more than one changed
// field is thrown away; refusing keeps every entry and the focus, agreeing closes and gives focus back
// to the opener.
import { describe, it } from 'vitest';
import type { Dialog, Page } from 'playwright-core';
import { expectFocusOn, withSiteAndBrowser } from './harness';
import { openPlanPage, slow, storedText, testNow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store/demo';
import { createSubscription } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = testNow.slice(0, 10);

/** Answers the confirmation prompt that `act` brings up and returns its text; fails when none comes. */
async function answerPrompt(page: Page, accept: boolean, act: () => Promise<void>): Promise<string> {
  // The page waits inside the prompt, so it is answered from the listener, while `act` is still running.
  const prompt = new Promise<string>((resolve) => page.once('dialog', (dialog: Dialog) => {
    resolve(dialog.message());
    void (accept ? dialog.accept() : dialog.dismiss());
  }));
  await act();
  return Promise.race([prompt, new Promise<never>((_, reject) => setTimeout(() => reject(new Error('no prompt')), 5_000))]);
}

describe.concurrent('discarding entries', () => {
  it('the payment editor asks on Escape and on its close button once two fields are changed', async ({ expect }) => {
    const { context, page } = await openPlanPage(env, 'payments', { ...createEmptyPlan(today), isDemo: false });
    try {
      const before = await storedText(page);
      const opener = page.getByRole('button', { name: 'Zahlung hinzufügen' }).first();
      const editor = page.getByRole('dialog', { name: 'Zahlung hinzufügen' });
      await opener.click();
      await editor.getByLabel('Bezeichnung', { exact: true }).fill('Miete');
      // One changed field goes without a question.
      let asked = false;
      page.on('dialog', () => { asked = true; });
      await page.keyboard.press('Escape');
      await editor.waitFor({ state: 'detached', ...slow });
      expect(asked).toBe(false);
      page.removeAllListeners('dialog');

      await opener.click();
      await editor.getByLabel('Bezeichnung', { exact: true }).fill('Miete');
      const amount = editor.getByLabel('Betrag', { exact: true });
      await amount.fill('800');
      const question = await answerPrompt(page, false, () => page.keyboard.press('Escape'));
      expect(question).toBe('Deine Eingaben gehen verloren. Trotzdem schließen?');
      await page.waitForTimeout(200);
      expect(await editor.isVisible()).toBe(true);
      expect(await amount.inputValue()).toBe('800');
      await expectFocusOn(amount, 'focus stays in the field after refusing');

      await answerPrompt(page, false, () => editor.getByRole('button', { name: 'Schließen' }).click());
      expect(await editor.getByLabel('Bezeichnung', { exact: true }).inputValue()).toBe('Miete');
      await answerPrompt(page, true, () => editor.getByRole('button', { name: 'Schließen' }).click());
      await editor.waitFor({ state: 'detached', ...slow });
      await expectFocusOn(opener, 'focus back on the opener after discarding');
      expect(await storedText(page)).toBe(before);
    } finally {
      await context.close();
    }
  });

  it('the letter dialog counts what was typed, not its preview, and asks no more once the letter was saved', async ({ expect }) => {
    const plan = {
      ...createEmptyPlan(today), isDemo: false,
      subscriptions: [createSubscription({
        serviceName: 'Streaming', amountCents: 999, nextBillingDate: '2025-03-20', cancellationDeadline: '2025-03-15', cancellationNoticeDays: 30,
      })],
    };
    const { context, page } = await openPlanPage(env, 'subscriptions', plan);
    try {
      const opener = page.getByRole('region', { name: 'Anstehende Kündigungsfristen' }).getByRole('button', { name: 'Kündigungsschreiben' });
      const letter = page.getByRole('dialog', { name: 'Kündigungsschreiben · Streaming' });
      let asked = 0;
      page.on('dialog', (dialog: Dialog) => { asked += 1; void dialog.dismiss(); });
      await opener.click();
      // The name changes the read-only preview too; that is still one field typed.
      await letter.getByLabel('Dein Vor- und Nachname').fill('Erika Muster');
      await page.keyboard.press('Escape');
      await letter.waitFor({ state: 'detached', ...slow });
      expect(asked).toBe(0);

      await opener.click();
      await letter.getByLabel('Dein Vor- und Nachname').fill('Erika Muster');
      await letter.getByLabel('Kundennummer (optional)').fill('K-4711');
      await page.keyboard.press('Escape');
      await page.waitForTimeout(200);
      expect(asked).toBe(1);
      expect(await letter.isVisible()).toBe(true);

      await Promise.all([page.waitForEvent('download'), letter.getByRole('button', { name: 'Als .txt sichern' }).click()]);
      await letter.getByText('Kündigungsschreiben als Textdatei gespeichert.').waitFor(slow);
      await page.keyboard.press('Escape');
      await letter.waitFor({ state: 'detached', ...slow });
      expect(asked).toBe(1);
      await expectFocusOn(opener, 'focus back on the opener after closing the saved letter');
    } finally {
      await context.close();
    }
  });

  it('the setup wizard asks in English before discarding the steps typed so far', async ({ expect }) => {
    const { context, page } = await openPlanPage(env, 'settings', createDemoPlan(today), { lang: 'en' });
    try {
      const before = await storedText(page);
      const opener = page.getByRole('button', { name: 'Set up your own plan' });
      await opener.click();
      const wizard = page.getByRole('dialog', { name: 'Set up your own plan' });
      await wizard.getByLabel('Account name').fill('Household');
      await wizard.getByRole('button', { name: 'Next' }).click();
      await wizard.getByLabel('Monthly housing costs (optional)').fill('950');
      // The fields of the first step count too, though they are hidden now.
      const question = await answerPrompt(page, false, () => page.keyboard.press('Escape'));
      expect(question).toBe('Your entries will be lost. Close anyway?');
      await wizard.getByText('Step 2 of 4').waitFor();
      await answerPrompt(page, true, () => page.keyboard.press('Escape'));
      await wizard.waitFor({ state: 'detached', ...slow });
      await expectFocusOn(opener, 'focus back on the opener after discarding the wizard');
      expect(await storedText(page)).toBe(before);
    } finally {
      await context.close();
    }
  });
});
