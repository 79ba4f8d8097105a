import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startFakeAiExtract, type FakeAiExtract } from '../../testing/fakes/ai-extract/server.mjs';
import { makePdf } from '../src/features/readers/fixtures.test-util';
import { expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, slow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('offers');
let service: FakeAiExtract;
/** Page errors besides the refused status request of a scanner page without the AI service running. */
const besidesNoService = (errors: string[]) => errors.filter((e) => !e.includes('ERR_CONNECTION_REFUSED'));

beforeAll(async () => { service = await startFakeAiExtract(); });
afterAll(() => service?.close());

const card = (page: Page, name: string) => page.locator('.offer-card').filter({ has: page.getByRole('heading', { name, exact: true }) });
const text = async (page: Page, selector: string) => plain(await page.locator(selector).first().textContent());

/** The page's fixed AI service address pointed at the fake's own port. */
async function routeAiService(page: Page): Promise<void> {
  await page.route('http://127.0.0.1:4339/**', async (route) => {
    const url = route.request().url().replace('http://127.0.0.1:4339', service.url);
    await route.fulfill({ response: await route.fetch({ url }) });
  });
}

const contract = [
  'Beispiel Mobil GmbH',
  'Tarif: Allnet 20 GB',
  'Die ersten 6 Monate 9,99 € monatlich, danach 26,99 € monatlich',
  'Einmalige Anschlussgebühr: 39,99 €',
  'Mindestlaufzeit: 24 Monate',
  'Bis zu 50 € Gutschrift',
].join('\n');

describe('offer comparison', () => {
  it('compares the two examples and leaves example mode when edited', async () => {
    const { context, page, errors } = await openPlanPage(env, 'offers', createEmptyPlan(today));
    await page.getByRole('heading', { name: 'KostenKompass', level: 1 }).waitFor();
    const a = card(page, 'Angebot A');
    await expect.poll(async () => plain(await a.locator('.offer-total').textContent()), slow).toBe('575,76 €');
    expect(plain(await a.textContent())).toContain('23,99 € effektiv pro Monat');
    expect(plain(await a.textContent())).toContain('9,99 € bis 10.09.2025, danach 26,99 € · monatlich');
    expect(plain(await card(page, 'Angebot B').locator('.offer-total').textContent())).toBe('527,76 €');
    const breakdown = page.getByRole('region', { name: 'Kostenaufschlüsselung' });
    expect(plain(await breakdown.textContent())).toContain('48,00 € zwischen der günstigsten und teuersten Option in 24 Monaten.');
    expect(plain(await breakdown.textContent())).toContain('Angebot B · Geringste Kosten');
    expect(await text(page, '.offer-period')).toContain('Beispielangebote · alle Werte sind editierbar.');
    expect(plain(await a.getByRole('button', { name: 'Scannen – Scan für Angebot A öffnen', exact: true }).textContent())).toBe('Scannen');
    await expectNoSeriousAxe(page, 'offer comparison with the examples');

    await page.getByRole('button', { name: '12 Monate' }).click();
    await expect.poll(async () => plain(await a.locator('.offer-total').textContent()), slow).toBe('251,88 €');
    const b = card(page, 'Angebot B');
    await b.getByText('Preisangaben bearbeiten').click();
    await b.getByLabel('Regulärer Preis (€)').fill('19,99');
    await expect.poll(async () => plain(await b.locator('.offer-total').textContent()), slow).toBe('239,88 €');
    expect(plain(await breakdown.textContent())).toContain('Angebot A (Beispiel)');
    expect(await text(page, '.offer-period')).toContain('Für alle Optionen gilt dasselbe Zeitfenster.');

    // A start in 2200 is refused for every row; 2199 is still a plan date.
    const start = page.getByLabel('Vergleich ab');
    await start.fill('2200-01-01');
    await expect.poll(() => page.getByText('Bitte wähle einen gültigen Vergleichsbeginn ab deinem Kontostichtag.').count(), slow).toBe(2);
    await start.fill('2199-01-01');
    await expect.poll(() => page.getByText('Bitte wähle einen gültigen Vergleichsbeginn ab deinem Kontostichtag.').count(), slow).toBe(0);
    await start.fill('2025-03-11');

    // Rows are kept in the tab across a reload.
    await page.reload();
    await expect.poll(async () => plain(await card(page, 'Angebot B').locator('.offer-total').textContent()), slow).toBe('239,88 €');
    await page.getByRole('button', { name: 'Angebot ergänzen' }).click();
    await card(page, 'Neues Angebot').waitFor();
    expect(await page.getByRole('button', { name: 'Neues Angebot entfernen' }).count()).toBe(1);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('hands an offer with the old contract to the future page', async () => {
    const { context, page, errors } = await openPlanPage(env, 'offers', createDemoPlan(today));
    await page.getByText('Altvertrag einrechnen').click();
    await page.getByLabel('Bestehender Vertrag').selectOption({ label: 'Musikstreaming' });
    await page.getByLabel('Erster zahlungsfreier Tag (geprüft)').fill('2025-05-01');
    await expect.poll(async () => text(page, '.offer-old'), slow).toContain('Bei Fortführung im aktuellen Plan:');
    const a = card(page, 'Angebot A');
    expect(plain(await a.textContent())).toMatch(/Überschneidung\d+,\d{2} €/);
    await a.getByRole('button', { name: 'Was bedeutet dieses Angebot für meine finanzielle Zukunft?' }).click();
    await page.getByRole('heading', { name: 'Deine Prognose', level: 1 }).waitFor({ timeout: 15_000 });
    const sim = page.locator('#simulation');
    await sim.getByRole('heading', { name: 'Angebot A' }).waitFor();
    expect(plain(await sim.textContent())).toContain('Musikstreaming · zahlungsfrei ab 01.05.2025');
    expect(plain(await sim.textContent())).toContain('Tarif ab 11.03.2025');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'offers', createEmptyPlan(today), { lang: 'en' });
    await page.getByRole('heading', { name: 'KostenKompass', level: 1 }).waitFor();
    await page.getByText('Compare the real costs over the same period.').waitFor();
    await expect.poll(async () => plain(await card(page, 'Angebot A').locator('.offer-total').textContent()), slow).toContain('575.76');
    expect((await germanLeftInEnglish(page)).filter((t) => !t.startsWith('Angebot'))).toEqual([]);
    expect(plain(await card(page, 'Angebot A').getByRole('button', { name: 'Open scan for Angebot A' }).textContent())).toBe('Scan');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'offers', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, shots);
    expect(problems.join('\n')).toBe('');
  }, 240_000);
});

describe('contract scanner', () => {
  it('reads a pasted contract, shows each passage and passes the checked offer to the comparison', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scanner', createEmptyPlan(today), { query: '?offer=1' });
    await page.getByRole('heading', { name: 'Vertragsscanner', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Angaben auslesen' }).click();
    await page.getByRole('alert').filter({ hasText: 'Bitte füge zuerst einen Vertragstext ein.' }).waitFor();
    await page.getByLabel('Vertragstext').fill(contract);
    await page.getByRole('button', { name: 'Angaben auslesen' }).click();
    const review = page.getByRole('region', { name: 'Angaben prüfen' });
    await review.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent), slow).toBe('Angaben prüfen');
    expect(plain(await review.textContent())).toContain('8 Angaben erkannt. Prüfe sie anhand der Textstellen.');
    expect(await review.getByLabel('Anbieter').inputValue()).toBe('Beispiel Mobil GmbH');
    expect(await review.getByLabel('Regulärer Preis je Abrechnung (€)').inputValue()).toBe('26,99');
    expect(plain(await review.locator('.scan-group', { hasText: 'Preisverlauf und Gebühren' }).locator('summary').first().textContent())).toBe('Preisverlauf und Gebühren3 erkannt');
    await expectNoSeriousAxe(page, 'scanner review');

    // Passing on needs the confirmation and a first billing.
    await review.getByRole('button', { name: 'Mit Angebot vergleichen' }).click();
    await review.getByRole('alert').filter({ hasText: 'Bitte bestätige zuerst die geprüften Angaben.' }).waitFor();
    await review.getByRole('button', { name: 'Erste Abrechnung am Tag nach dem Kontostichtag ansetzen' }).click();
    expect(await review.getByLabel('Erste geplante Abrechnung').inputValue()).toBe('2025-03-11');
    await review.getByLabel('Ich habe Preise, Abrechnungstermine und Annahmen geprüft.').check();
    await expect.poll(async () => plain(await review.locator('.scan-preview-cost').textContent()), slow).toContain('Kosten in 24 Monaten');
    expect(plain(await review.locator('.scan-preview-cost').textContent())).toContain('585,75 €');
    await review.getByRole('button', { name: 'Mit Angebot vergleichen' }).click();
    await page.getByRole('heading', { name: 'KostenKompass', level: 1 }).waitFor({ timeout: 15_000 });
    // The slot of the query took it: the second example became the scanned offer.
    await card(page, 'Beispiel Mobil GmbH').waitFor();
    expect(await page.locator('.offer-card h2').allTextContents()).toEqual(['Angebot A', 'Beispiel Mobil GmbH']);
    expect(await page.evaluate(() => sessionStorage.getItem('VELLANORDA-reviewed-offer'))).toBeNull();
    expect(besidesNoService(errors)).toEqual([]);
    await context.close();
  });

  it('reads a PDF on the device, refuses other files and hands the offer to the future page', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scanner', createEmptyPlan(today));
    await page.getByRole('button', { name: 'PDF oder Bild' }).click();
    const input = page.locator('input[type="file"]');
    await input.setInputFiles({ name: 'bild.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await page.getByRole('alert').filter({ hasText: 'Bitte wähle eine PDF-, PNG-, JPEG- oder WebP-Datei mit höchstens 5 MB.' }).waitFor();
    await input.setInputFiles({ name: 'leer.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(0) });
    await page.getByRole('alert').filter({ hasText: 'höchstens 5 MB' }).waitFor();
    const pdf = makePdf([['Anbieter: Beispiel Mobil', 'Tarif: Allnet', 'Regulärer Preis: 19,99 € monatlich', 'Erste Abrechnung: 01.04.2025']]);
    await input.setInputFiles({ name: 'vertrag.pdf', mimeType: 'application/pdf', buffer: Buffer.from(pdf) });
    await page.getByText('PDF in eigenem Tab lesen').waitFor();
    await page.getByRole('button', { name: 'Angaben auslesen' }).click();
    const review = page.getByRole('region', { name: 'Angaben prüfen' });
    await review.waitFor({ timeout: 30_000 });
    expect(plain(await review.textContent())).toContain('PDF-Text lokal ausgelesen.');
    expect(await review.getByLabel('Regulärer Preis je Abrechnung (€)').inputValue()).toBe('19,99');
    await review.getByLabel('Ich habe Preise, Abrechnungstermine und Annahmen geprüft.').check();
    await expect.poll(async () => plain(await review.locator('.scan-preview-cost').textContent()), slow).toContain('Kosten in 12 Monaten 239,88 €');
    await review.getByRole('button', { name: 'In meiner Zukunft simulieren' }).click();
    await page.getByRole('heading', { name: 'Deine Prognose', level: 1 }).waitFor({ timeout: 15_000 });
    await page.locator('#simulation').getByRole('heading', { name: 'Beispiel Mobil · Allnet' }).waitFor();
    expect(besidesNoService(errors)).toEqual([]);
    await context.close();
  });

  it('offers the AI service only with a status and sends a source only with consent', async () => {
    const opened = await openPlanPage(env, 'dashboard', createEmptyPlan(today));
    const { context, page, errors } = opened;
    await routeAiService(page);
    await page.goto(`${env.site.baseUrl}/scanner/`);
    const consent = page.getByLabel(/Diese Quelle zur KI-Auswertung an Google Gemini senden \(Modell gemini-flash-lite\)/);
    await consent.waitFor({ timeout: 15_000 });
    await page.getByRole('heading', { name: 'Du bestimmst die Freigabe' }).waitFor();
    service.requests.length = 0;
    await page.getByLabel('Vertragstext').fill('Tarif Smart 10');
    await consent.check();
    await page.getByRole('button', { name: 'Angaben auslesen' }).click();
    const review = page.getByRole('region', { name: 'Angaben prüfen' });
    await review.waitFor();
    expect(service.requests.filter((r) => r.path === '/extract').map((r) => r.json)).toEqual([{ mode: 'text', text: 'Tarif Smart 10', consent: true }]);
    expect(await review.getByLabel('Anbieter').inputValue()).toBe('KI Mobilfunk');
    expect(await review.getByText('KI-Vorschlag · Textstelle').count()).toBe(5);

    // A failing service ends with its message; without consent the text is read on the device.
    await review.getByRole('button', { name: 'Zur Quelle' }).click();
    expect(await consent.isChecked()).toBe(false);
    service.next.extract = { status: 500, body: { error: 'kaputt' } };
    await consent.check();
    await page.getByRole('button', { name: 'Angaben auslesen' }).click();
    await page.getByRole('alert').filter({ hasText: 'Die KI-Auswertung ist fehlgeschlagen. Entferne die KI-Freigabe, um lokal fortzufahren.' }).waitFor();
    await consent.uncheck();
    const before = service.requests.length;
    await page.getByRole('button', { name: 'Angaben auslesen' }).click();
    await review.waitFor();
    expect(service.requests.length).toBe(before);
    expect(errors.filter((e) => !e.includes('500'))).toEqual([]);
    await context.close();
  });

  it('speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'scanner', createEmptyPlan(today), { lang: 'en' });
    await page.getByRole('heading', { name: 'Contract scanner', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Empty form' }).click();
    await page.getByRole('region', { name: 'Check details' }).getByText('No clear details applied. Add the known contract data.').waitFor();
    expect(await germanLeftInEnglish(page)).toEqual([]);
    expect(besidesNoService(errors)).toEqual([]);
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'scanner', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, shots);
    expect(besidesNoService(problems).join('\n')).toBe('');
  }, 240_000);
});
