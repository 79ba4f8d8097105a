import { describe, expect, it } from 'vitest';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { expectFocusOn, expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, shotFolder, slow, storedPlan } from './planPages';
import { createEmptyPlan } from '../src/lib/store';
import type { Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('capture');

const capture = (page: Page) => page.getByRole('dialog', { name: /^(Erfassen|Add entry)$/ });

/** An empty plan with a cash wallet beside the current account. */
function planWithWallet(): Plan {
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    account: { ...plan.account, openingBalanceCents: 100_000 },
    accounts: [{ ...plan.account, id: 'wallet', name: 'Geldbeutel', kind: 'cash', openingBalanceCents: 5_000 }],
  };
}

/** A browser without speech recognition. */
function withoutRecogniser() {
  const w = window as unknown as Record<string, unknown>;
  delete w.SpeechRecognition;
  delete w.webkitSpeechRecognition;
}

describe('quick capture', () => {
  it('books a typed sentence, names it in the toast and undoes it to the very same plan', async () => {
    const { context, page, errors } = await openPlanPage(env, 'dashboard', planWithWallet(), { init: withoutRecogniser });
    const before = await storedPlan(page);
    const opener = page.locator('header.topbar').getByRole('button', { name: 'Erfassen' });
    await opener.click();
    const dialog = capture(page);
    await dialog.waitFor();
    // Headless Chromium has no speech recognition: the dialog starts on the text tab.
    expect(await dialog.getByRole('tab', { selected: true }).textContent()).toBe('Schreiben');
    const field = dialog.getByLabel('Satz');
    await expectFocusOn(field, 'the sentence field once open');
    expect(await dialog.getByRole('button', { name: 'Verstehen' }).isDisabled()).toBe(true);
    await field.fill('2,30 Euro, Kaffee bar bezahlt.');
    await dialog.getByRole('button', { name: 'Verstehen' }).click();

    const review = dialog.getByRole('form', { name: 'Prüfen' });
    await review.waitFor();
    expect(await review.locator('.capture-assumed li').allTextContents()).toEqual(['Datum: heute (nicht genannt)']);
    expect(await review.getByLabel('Art', { exact: true }).inputValue()).toBe('expense');
    expect(await review.getByLabel('Betrag (€)').inputValue()).toBe('2,30');
    expect(await review.getByLabel('Datum').inputValue()).toBe(today);
    expect(await review.getByLabel('Beschreibung').inputValue()).toBe('Kaffee');
    expect(await review.getByLabel('Kategorie (Vorschlag)').inputValue()).toBe('Gastronomie');
    // "bar" picks the cash wallet.
    expect(await review.getByLabel('Konto').inputValue()).toBe('wallet');
    expect(plain(await review.locator('.capture-detected').textContent())).toBe('Erkannt: Ausgabe');
    await expectNoSeriousAxe(page, 'quick capture with a understood sentence');
    await page.screenshot({ path: path.join(shots, 'sentence-review.png') });

    await review.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expectFocusOn(opener, 'focus back on the capture button');
    const toast = page.locator('.capture-toast');
    expect(plain(await toast.getByRole('status').or(toast).first().textContent())).toContain('Gespeichert: Kaffee 2,30 € (Geldbeutel).');
    await page.screenshot({ path: path.join(shots, 'sentence-toast.png') });
    await expect.poll(async () => (await storedPlan(page)).events.length, slow).toBe(1);
    const saved = await storedPlan(page);
    expect(saved.events[0]).toEqual(expect.objectContaining({
      title: 'Kaffee', amountCents: 230, direction: 'expense', recurrenceType: 'once', startDate: today, accountId: 'wallet', category: 'Gastronomie',
    }));

    await toast.getByRole('button', { name: 'Rückgängig' }).click();
    await toast.waitFor({ state: 'detached', ...slow });
    await expect.poll(() => storedPlan(page), slow).toEqual(before);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('books by form from Alt+E, asks about a date before the balance date and undoes the correction', async () => {
    const { context, page, errors } = await openPlanPage(env, 'payments', planWithWallet());
    const before = await storedPlan(page);
    // Alt+E inside a text field is typed, not taken.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe-field';
      document.body.append(input);
    });
    await page.locator('#probe-field').focus();
    await page.keyboard.press('Alt+e');
    expect(await capture(page).count()).toBe(0);
    await page.evaluate(() => document.getElementById('probe-field')?.remove());
    await page.locator('main#main').focus();
    // Alt+Shift+E opens it as well.
    await page.keyboard.press('Alt+Shift+E');
    const dialog = capture(page);
    await dialog.waitFor();
    await dialog.getByRole('tab', { name: 'Formular' }).click();
    const review = dialog.getByRole('form', { name: 'Prüfen' });
    // The empty form names what is missing and cannot be saved.
    expect(await review.getByRole('alert').locator('li').allTextContents()).toEqual([
      'Bitte wähle, was passiert ist.', 'Bitte gib einen Betrag über 0 € ein.', 'Bitte wähle das Konto.',
    ]);
    expect(await review.getByRole('button', { name: 'Speichern' }).isDisabled()).toBe(true);

    await review.getByLabel('Art', { exact: true }).selectOption('expense');
    await review.getByLabel('Betrag (€)').fill('20');
    await review.getByLabel('Datum').fill('2025-03-08');
    await review.getByLabel('Beschreibung').fill('Blumen');
    await review.getByLabel('Konto').selectOption('primary');
    const question = review.locator('.capture-past');
    await question.waitFor();
    expect(plain(await question.locator('legend').textContent())).toBe(
      'Das Datum liegt vor dem Kontostand vom 10. März (Girokonto). Ist die Buchung dort schon enthalten?');
    expect(await review.getByRole('button', { name: 'Speichern' }).isDisabled()).toBe(true);
    await question.getByLabel('Nein – Kontostand entsprechend korrigieren').check();
    await review.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(async () => (await storedPlan(page)).account.openingBalanceCents, slow).toBe(98_000);
    const saved = await storedPlan(page);
    expect(saved.events).toEqual([expect.objectContaining({ title: 'Blumen', amountCents: 2000, startDate: '2025-03-08' })]);

    await page.locator('.capture-toast').getByRole('button', { name: 'Rückgängig' }).click();
    await expect.poll(() => storedPlan(page), slow).toEqual(before);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes a spoken sentence from the recogniser after consent, and withdraws consent', async () => {
    const { context, page, errors } = await openPlanPage(env, 'dashboard', planWithWallet(), {
      init: () => {
        // A stand-in recogniser: an interim result, then the final one, then the end of the recording.
        class StandIn {
          lang = ''; interimResults = false; continuous = true; maxAlternatives = 0;
          onresult: ((e: unknown) => void) | null = null; onerror: ((e: unknown) => void) | null = null; onend: (() => void) | null = null;
          start() {
            (window as unknown as { lastRecogniser: StandIn }).lastRecogniser = this;
            const result = (text: string, isFinal: boolean) => Object.assign([{ transcript: text }], { isFinal });
            setTimeout(() => this.onresult?.({ results: [result('Ich habe Max', false)] }), 50);
            setTimeout(() => this.onresult?.({ results: [result('Ich habe Max 20 Euro bar geliehen', true)] }), 150);
            setTimeout(() => this.onend?.(), 200);
          }
          stop() { this.onend?.(); }
        }
        (window as unknown as { SpeechRecognition: unknown }).SpeechRecognition = StandIn;
      },
    });
    await page.locator('header.topbar').getByRole('button', { name: 'Erfassen' }).click();
    const dialog = capture(page);
    await dialog.waitFor();
    expect(await dialog.getByRole('tab', { selected: true }).textContent()).toBe('Sprechen');
    await dialog.getByRole('button', { name: 'Verstanden – Spracherkennung nutzen' }).click();
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-voice-consent'))).toBe('yes');
    const mic = dialog.locator('button.capture-mic');
    expect(await mic.getAttribute('aria-pressed')).toBe('false');
    await mic.click();
    const review = dialog.getByRole('form', { name: 'Prüfen' });
    await review.waitFor(slow);
    const settings = await page.evaluate(() => {
      const r = (window as unknown as { lastRecogniser: { lang: string; interimResults: boolean; continuous: boolean; maxAlternatives: number } }).lastRecogniser;
      return [r.lang, r.interimResults, r.continuous, r.maxAlternatives];
    });
    expect(settings).toEqual(['de-DE', true, false, 1]);
    expect(plain(await dialog.locator('.capture-transcript').textContent())).toBe('„Ich habe Max 20 Euro bar geliehen“');
    await expect.poll(() => mic.getAttribute('aria-pressed'), slow).toBe('false');
    expect(await review.getByLabel('Art', { exact: true }).inputValue()).toBe('lend');
    expect(await review.getByLabel('Name oder Spitzname').inputValue()).toBe('Max');
    expect(await review.getByLabel('Betrag (€)').inputValue()).toBe('20,00');
    await page.screenshot({ path: path.join(shots, 'voice-review.png') });
    await review.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(async () => (await storedPlan(page)).loans?.length ?? 0, slow).toBe(1);
    const saved = await storedPlan(page);
    expect(saved.loans?.[0]).toEqual(expect.objectContaining({ counterparty: 'Max', principalCents: 2000, direction: 'lent', accountId: 'wallet' }));

    await page.locator('header.topbar').getByRole('button', { name: 'Erfassen' }).click();
    await dialog.getByRole('button', { name: 'Zustimmung zurücknehmen' }).click();
    await dialog.getByRole('button', { name: 'Verstanden – Spracherkennung nutzen' }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-voice-consent'))).toBeNull();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('speaks English around German sentences and refuses a receipt above 15 MiB', async () => {
    const { context, page, errors } = await openPlanPage(env, 'dashboard', planWithWallet(), { lang: 'en', theme: 'light', init: withoutRecogniser });
    await page.locator('header.topbar').getByRole('button', { name: 'Add' }).click();
    const dialog = capture(page);
    await dialog.waitFor();
    await dialog.getByRole('tab', { name: 'Speak' }).click();
    await dialog.getByText('This device has no speech recognition.', { exact: false }).waitFor();
    await dialog.getByRole('tab', { name: 'Receipt' }).click();
    // The oversized file is made in the page: nothing is read from it before the size check.
    await dialog.getByLabel('Take a photo or choose a receipt').evaluate((input: HTMLInputElement) => {
      const files = new DataTransfer();
      files.items.add(new File([new Uint8Array(16 * 1024 * 1024)], 'big.pdf', { type: 'application/pdf' }));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await dialog.getByText('The file is too large.').waitFor();
    await dialog.getByRole('tab', { name: 'Type' }).click();
    await dialog.getByLabel('Sentence (German)').fill('Wenn ich morgen 300 Euro ausgebe');
    await dialog.getByRole('button', { name: 'Understand' }).click();
    const review = dialog.getByRole('form', { name: 'Check' });
    await review.waitFor();
    // A hypothetical sentence is checked in the simulator, never saved.
    await review.getByRole('link', { name: 'Check in simulator' }).waitFor();
    expect(await review.getByRole('button', { name: 'Save' }).count()).toBe(0);
    expect(await review.locator('.capture-assumed li').allTextContents()).toEqual(['Type missing']);
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await expectNoSeriousAxe(page, 'quick capture in English, light theme');
    await page.screenshot({ path: path.join(shots, 'english-hypothetical.png') });
    expect(errors).toEqual([]);
    await context.close();
  });
});
