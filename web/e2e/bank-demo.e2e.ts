// The bank demo in Chromium: the whole flow against the simulated bank, with the balances and
// booking counts it must give, its faults, and the user's own plan left untouched.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { checkDialog, expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { storedPlan } from './planPages';

const env = withSiteAndBrowser();

async function openBanks(lang: 'de' | 'en' = 'de', viewport = { width: 1280, height: 800 }) {
  const context = await env.browser.newContext({ viewport, reducedMotion: 'reduce' });
  await context.addInitScript((l) => {
    localStorage.setItem('vellanorda-app-lang', l);
    sessionStorage.setItem('vellanorda-launch-seen', '1');
  }, lang);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(env.site.baseUrl + '/banks/');
  await page.locator('#bank-demo-title').waitFor();
  return { page, errors, done: () => context.close() };
}

const demo = (page: Page) => page.locator('.bank-demo');
/** The text of an element with every run of white space (amounts carry no-break spaces) as one blank. */
const text = async (locator: Locator) => ((await locator.textContent()) ?? '').replace(/\s+/g, ' ');
const message = (page: Page) => page.locator('.bank-page > .bank-message');

async function connectDemo(page: Page, institution = 'Sparkasse Musterstadt (Demo)') {
  await page.getByRole('button', { name: 'Demo starten' }).click();
  const search = page.getByRole('dialog', { name: 'Bank auswählen' });
  await search.getByRole('button', { name: new RegExp(institution.replace(/[()]/g, '\\$&')) }).click();
  const consent = page.getByRole('dialog', { name: `Freigabe für ${institution}` });
  await consent.getByLabel('Gültigkeit der Freigabe').selectOption('180');
  await consent.getByRole('button', { name: 'Weiter zur Bank (Demo)' }).click();
  await page.getByRole('dialog', { name: 'Simulierte Bankseite' }).getByRole('button', { name: 'Zugriff freigeben (Demo)' }).click();
  const map = page.getByRole('dialog', { name: 'Konten zuordnen' });
  const choices = map.getByLabel('Zuordnung');
  await choices.nth(0).selectOption({ label: 'Mit „Girokonto“ verbinden (Girokonto)' });
  await choices.nth(1).selectOption({ label: 'Mit „Tagesgeld“ verbinden (Sparkonto)' });
  await map.getByRole('button', { name: 'Zuordnung speichern' }).click();
  await expect.poll(() => text(message(page))).toContain('Konten zugeordnet.');
}

async function fetchDemo(page: Page) {
  await demo(page).getByRole('button', { name: 'Abrufen & prüfen' }).click();
  await page.getByRole('region', { name: 'Bankvorschlag prüfen' }).or(message(page).filter({ hasText: /abgelaufen|nicht erreichbar/ })).first().waitFor();
}

async function confirmAll(page: Page) {
  const review = page.getByRole('region', { name: 'Bankvorschlag prüfen' });
  for (const box of await review.getByRole('checkbox').all()) await box.check();
  await review.getByRole('button', { name: 'Auswahl übernehmen' }).click();
  await review.waitFor({ state: 'detached' });
}

describe('bank demo', () => {
  it('connects, fetches, confirms, moves a day on and replaces the pending bookings', async () => {
    const { page, errors, done } = await openBanks();
    await expectNoSeriousAxe(page, 'banks page before the demo');
    await connectDemo(page);
    await fetchDemo(page);
    const review = page.getByRole('region', { name: 'Bankvorschlag prüfen' });
    const giro = review.getByRole('region', { name: 'Girokonto' });
    const spar = review.getByRole('region', { name: 'Tagesgeld' });
    await expect.poll(() => text(giro)).toContain('3.522,58 €');
    expect(await text(giro)).toContain('12 neue Buchungen als Vorschlag übernehmen');
    expect(await giro.locator('li').count()).toBe(6);
    expect(await text(giro)).toContain('… und 6 weitere Buchungen');
    expect(await text(spar)).toContain('4.400,37 €');
    expect(await text(spar)).toContain('2 neue Buchungen');
    // Nothing ticked for balances at first, the bookings are.
    expect(await review.getByRole('checkbox', { name: /Kontostand der Bank übernehmen/ }).first().isChecked()).toBe(false);
    await expectNoSeriousAxe(page, 'demo proposal');

    await confirmAll(page);
    await expect.poll(() => text(message(page))).toContain('Übernommen: 2 Kontostände, 12 neue Buchungen');
    const results = page.getByRole('region', { name: 'Ergebnis der Abrufe' });
    expect(await text(results.locator('.bank-tile', { hasText: 'Girokonto' }).last())).toContain('3.522,58 €');
    expect(await text(results)).toContain('Letzter Abruf: 12 neue Buchungen');
    // The cash withdrawal of day −5 waits under "Bitte prüfen".
    const withdrawal = results.locator('li', { hasText: 'Bargeldabhebung 100,00 €' });
    await withdrawal.getByRole('button', { name: 'Ins Bargeld' }).click();
    await withdrawal.waitFor({ state: 'detached' });

    await demo(page).locator('summary', { hasText: 'Demo steuern' }).click();
    await page.getByRole('button', { name: 'Einen Tag weiter (neue Umsätze)' }).click();
    await expect.poll(() => text(message(page))).toContain('Ein Tag später');
    await fetchDemo(page);
    await confirmAll(page);
    await expect.poll(() => text(results.locator('.bank-tile', { hasText: 'Girokonto' }).last())).toContain('3.461,99 €');
    // The savings account brought nothing new, so only its balance was chosen: 7 known bookings of the current account.
    expect(await text(results)).toContain('Letzter Abruf: 3 neue Buchungen · 7 bereits bekannt');
    expect(await results.locator('li', { hasText: 'vorgemerkt bei der Bank' }).count()).toBe(0);

    // The demo survives a reload; the user's own plan never got a bank connection.
    await page.reload();
    await page.locator('.bank-demo .bank-connection').waitFor();
    const own = await storedPlan(page);
    expect(own.bankConnections ?? []).toEqual([]);
    expect(errors).toEqual([]);
    await done();
  });

  it('shows the faults of the simulated bank and renews an expired consent with its mapping', async () => {
    const { page, done } = await openBanks();
    await connectDemo(page);
    await demo(page).locator('summary', { hasText: 'Demo steuern' }).click();

    await page.getByLabel('Teilabruf (Tagesgeld fällt aus)').check();
    await expect.poll(() => text(message(page))).toContain('Tagesgeld wird beim nächsten Abruf nicht geliefert.');
    await fetchDemo(page);
    await confirmAll(page);
    await expect.poll(() => text(message(page))).toContain('Teilweise übernommen: 1 Konto nicht erreichbar – dessen Stand bleibt alt und ist markiert.');
    await page.getByLabel('Teilabruf (Tagesgeld fällt aus)').uncheck();

    await page.getByLabel('Bank nicht erreichbar').check();
    await fetchDemo(page);
    const review = page.getByRole('region', { name: 'Bankvorschlag prüfen' });
    expect(await review.getByText('Die Bank ist gerade nicht erreichbar. Dein Plan bleibt unverändert.').count()).toBe(2);
    expect(await review.getByRole('button').allTextContents()).toEqual(['Verwerfen']);
    await review.getByRole('button', { name: 'Verwerfen' }).click();
    await page.getByLabel('Bank nicht erreichbar').uncheck();

    await page.getByRole('button', { name: 'Freigabe ablaufen lassen' }).click();
    await fetchDemo(page);
    await expect.poll(() => text(message(page))).toContain('Die Freigabe ist abgelaufen. Bitte erneut freigeben.');
    const card = demo(page).locator('.bank-connection');
    expect(await card.getAttribute('data-status')).toBe('expired');
    await card.getByRole('button', { name: 'Erneut freigeben' }).click();
    await page.getByRole('dialog', { name: /Freigabe für/ }).getByRole('button', { name: 'Weiter zur Bank (Demo)' }).click();
    await page.getByRole('dialog', { name: 'Simulierte Bankseite' }).getByRole('button', { name: 'Zugriff freigeben (Demo)' }).click();
    await expect.poll(() => text(message(page))).toContain('Erneut freigegeben. Zuordnung übernommen.');
    expect(await card.getAttribute('data-status')).toBe('connected');
    expect(await card.locator('select').evaluateAll((s) => s.map((x) => (x as HTMLSelectElement).value))).toEqual(['giro', 'spar']);

    // The disconnect confirmation gives focus back to its opener.
    await checkDialog(page, {
      label: 'disconnect confirmation',
      opener: card.getByRole('button', { name: 'Trennen' }),
      dialog: page.getByRole('dialog', { name: 'Bankverbindung trennen?' }),
      close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click(),
    });
    await card.getByRole('button', { name: 'Trennen' }).click();
    const confirm = page.getByRole('dialog', { name: 'Bankverbindung trennen?' });
    await confirm.getByLabel('Abgerufene Buchungen dieser Verbindung löschen').check();
    await confirm.getByRole('button', { name: 'Trennen' }).click();
    await expect.poll(() => text(message(page))).toContain('Getrennt. Abgerufene Buchungen gelöscht');
    expect(await card.getAttribute('data-status')).toBe('disconnected');
    await done();
  });

  it('cancelling on the simulated bank page connects nothing, in English too', async () => {
    const { page, done } = await openBanks('en', { width: 390, height: 844 });
    await page.getByRole('button', { name: 'Start demo' }).click();
    // Starting opens the search at once; closed again, its opener is the card's button.
    await page.getByRole('dialog', { name: 'Choose bank' }).waitFor();
    await page.keyboard.press('Escape');
    await checkDialog(page, {
      label: 'demo search', opener: page.getByRole('button', { name: 'Search and connect bank' }), dialog: page.getByRole('dialog', { name: 'Choose bank' }),
    });
    await page.getByRole('button', { name: 'Search and connect bank' }).click();
    const search = page.getByRole('dialog', { name: 'Choose bank' });
    await search.getByLabel('Search bank').fill('muster');
    await search.getByRole('button', { name: /Musterbank/ }).click();
    const consent = page.getByRole('dialog', { name: 'Authorisation for Musterbank (Demo)' });
    expect(await text(consent)).toContain('Account list – Name, account type, currency and the last four digits of the IBAN');
    await expectNoSeriousAxe(page, 'demo consent on a phone in English');
    await consent.getByRole('button', { name: 'Continue to bank (demo)' }).click();
    await page.getByRole('dialog', { name: 'Simulated bank page' }).getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => text(message(page))).toContain('The authorisation was cancelled at the bank. Nothing was connected.');
    expect(await demo(page).locator('.bank-connection').count()).toBe(0);
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await done();
  });
});
