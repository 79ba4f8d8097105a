import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, expectFocusOn, expectNoSeriousAxe, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, storedPlan, storedText, slow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';
import type { BankTransaction, Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('subscriptions');
const at = `${today}T08:00:00.000Z`;

const editor = (page: Page) => page.getByRole('dialog', { name: /Abonnement (hinzufügen|bearbeiten)/ });

/** An empty plan with three months of gym and newspaper bookings. */
function withBookings(): Plan {
  const plan = createEmptyPlan(today);
  const booking = (id: string, date: string, amountCents: number, counterparty: string): BankTransaction => ({
    id, date, amountCents, currency: 'EUR', counterparty, purpose: '', bankReference: null, importedAt: at, sourceName: 'test', accountId: null,
  });
  return {
    ...plan,
    transactions: ['2024-12-05', '2025-01-05', '2025-02-05', '2025-03-05'].flatMap((d, i) => [
      booking(`gym${i}`, d, -2_990, 'Fitness Muster GmbH'),
      booking(`paper${i}`, d, -1_900, 'Tageszeitung Verlag'),
    ]),
  };
}

async function fill(page: Page, fields: Record<string, string>): Promise<void> {
  const dialog = editor(page);
  for (const [label, value] of Object.entries(fields)) {
    const control = dialog.getByLabel(label, { exact: true });
    if ((await control.evaluate((el) => el.tagName)) === 'SELECT') await control.selectOption(value);
    else await control.fill(value);
  }
}

describe('subscriptions page', () => {
  it('creates, edits and deletes a subscription, refusing bad input with storage unchanged', async () => {
    const { context, page, errors } = await openPlanPage(env, 'subscriptions', createEmptyPlan(today));
    await page.getByText('Mit deinem ersten Abonnement siehst du hier alle fälligen Beiträge.').waitFor();
    const add = page.getByRole('button', { name: 'Abo hinzufügen' });
    await checkDialog(page, { opener: add, dialog: editor(page), close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click() });
    await add.click();
    const dialog = editor(page);
    expect(await dialog.getByLabel('Nächster Abrechnungstermin').inputValue()).toBe(today);
    const before = await storedText(page);

    // Typing a catalogue name shows the hint; a mixed entry keeps the typed name.
    await fill(page, { Anbieter: 'Apple Music' });
    await dialog.getByText('Erkannt: Apple (App Store, iCloud+, Apple One) · Cloud-Speicher').waitFor();
    await dialog.getByText('Bei Apple (App Store, iCloud+, Apple One) sind viele Zahlungen Einmalkäufe.', { exact: false }).waitFor();
    await dialog.getByRole('button', { name: 'Übernehmen' }).click();
    expect(await dialog.getByLabel('Anbieter', { exact: true }).inputValue()).toBe('Apple Music');

    const cases: [Record<string, string>, string, string][] = [
      [{ Anbieter: ' ' }, 'Anbieter', 'Bitte gib den Namen des Anbieters ein.'],
      [{ Anbieter: 'Musik', Status: 'cancelled' }, 'Bestätigtes Ende (ab diesem Tag)', 'Bitte gib das bestätigte Vertragsende ein. Bis dahin werden fällige Beiträge berücksichtigt.'],
      [{ Status: 'active', 'Regulärer Beitrag': '10,999' }, 'Regulärer Beitrag', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
    ];
    for (const [fields, field, message] of cases) {
      await fill(page, fields);
      await dialog.getByRole('button', { name: 'Speichern' }).click();
      await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe(message);
      expect(await dialog.getByLabel(field, { exact: true }).getAttribute('aria-invalid')).toBe('true');
      expect(await storedText(page)).toBe(before);
    }
    // The contract terms and management sections open on their own for a failed field inside.
    await fill(page, { 'Regulärer Beitrag': '10,99' });
    await dialog.getByText('Vertragsbedingungen').click();
    await fill(page, { 'Mindestvertragsende': '2025-06-30', 'Bestätigtes Ende (ab diesem Tag)': '2025-06-30' });
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe('Der erste zahlungsfreie Tag muss nach dem eingetragenen Mindestvertragsende liegen. Bitte prüfe die Angaben.');
    await fill(page, { 'Bestätigtes Ende (ab diesem Tag)': '', 'Mindestvertragsende': '' });
    await dialog.getByText('Einordnung und Verwaltung').click();
    for (const [url, message] of [
      ['http://music.example/abo', 'Der Verwaltungslink muss mit https:// beginnen.'],
      ['https://ich:geheim@music.example/abo', 'Bitte prüfe die Vertragsdaten und Zeiträume.'],
    ]) {
      await fill(page, { 'Verwaltungsseite (https)': url });
      await dialog.getByRole('button', { name: 'Speichern' }).click();
      await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe(message);
      expect(await storedText(page)).toBe(before);
    }
    await fill(page, { 'Verwaltungsseite (https)': 'https://music.example/abo', 'Wie oft nutzt du es?': 'rarely' });
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expectFocusOn(add, 'focus back on "Abo hinzufügen"');
    const [saved] = (await storedPlan(page)).subscriptions;
    expect(saved).toMatchObject({ serviceName: 'Musik', amountCents: 1_099, merchantKey: 'apple', manageUrl: 'https://music.example/abo', accountId: null, category: 'Abonnements' });
    expect(plain(await page.locator('.sub-metrics').textContent())).toContain('Monatlicher Gegenwert10,99 €');
    // Rarely used: the advice card offers to simulate the cancellation.
    const advice = page.getByRole('region', { name: 'Hinweise zu deinen Abos' });
    await advice.getByText('Musik nutzt du nach deiner Angabe selten').waitFor();
    expect(plain(await advice.textContent())).toContain('10,99 € pro Monat, 131,88 € im Jahr (Monatsgegenwert).');
    await advice.getByRole('button', { name: 'Kündigung ab 10. März 2025 simulieren' }).waitFor();

    // The item: its manage link opens apart, without opener.
    const item = page.locator('.sub-item', { hasText: 'Musik' });
    await item.getByRole('button', { name: /Musik/ }).click();
    const link = item.getByRole('link', { name: 'Verwaltungslink öffnen' });
    expect([await link.getAttribute('target'), await link.getAttribute('rel')]).toEqual(['_blank', 'noopener noreferrer']);
    expect(await link.getAttribute('title')).toBe('Selbst eingetragener Link – Adresse vor dem Öffnen prüfen');
    await expectNoSeriousAxe(page, 'subscriptions with an open item');

    const edit = item.getByRole('button', { name: 'Abonnement bearbeiten' });
    await edit.click();
    await fill(page, { 'Regulärer Beitrag': '12,99' });
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expectFocusOn(edit, 'focus back on the edit button');
    expect((await storedPlan(page)).subscriptions[0]).toMatchObject({ id: saved.id, amountCents: 1_299 });

    await edit.click();
    page.once('dialog', (d) => { expect(d.message()).toBe('Dieses Abonnement aus deiner Planung löschen?'); void d.accept(); });
    await dialog.getByRole('button', { name: 'Löschen' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect((await storedPlan(page)).subscriptions).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('suggests the recurring bookings, plans one and hides the other for good', async () => {
    const { context, page, errors } = await openPlanPage(env, 'subscriptions', withBookings());
    const card = page.getByRole('region', { name: 'In deinen Buchungen gefunden (2)' });
    const rows = card.locator('li');
    expect((await rows.allTextContents()).map(plain)).toEqual([
      expect.stringContaining('Fitness Muster Gmbh29,90 € monatlich · 4 Buchungen, zuletzt am 05.03.2025'),
      expect.stringContaining('Tageszeitung Verlag19,00 € monatlich · 4 Buchungen, zuletzt am 05.03.2025'),
    ]);
    await rows.nth(1).getByRole('button', { name: 'Ausblenden' }).click();
    await page.getByRole('region', { name: 'In deinen Buchungen gefunden (1)' }).getByRole('button', { name: 'Einplanen' }).click();
    await page.getByRole('status').filter({ hasText: '„Fitness Muster Gmbh“ ist jetzt eingeplant.' }).waitFor();
    const planned = (await storedPlan(page)).events;
    expect(planned).toEqual([expect.objectContaining({ title: 'Fitness Muster Gmbh', amountCents: 2_990, recurrenceType: 'monthly', nextOccurrenceDate: '2025-04-05' })]);
    // The hidden one stays hidden after a reload.
    await page.reload();
    await page.getByRole('heading', { name: 'Abonnements', level: 1 }).waitFor();
    expect(await page.getByRole('region', { name: /In deinen Buchungen gefunden/ }).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('hides suggestions on the page when the hidden list cannot be stored', async () => {
    const { context, page, errors } = await openPlanPage(env, 'subscriptions', withBookings(), {
      init: () => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key: string, value: string) {
          if (key === 'vellanorda-recurring-dismissed') throw new DOMException('Quota exceeded', 'QuotaExceededError');
          setItem.call(this, key, value);
        };
      },
    });
    await page.getByRole('region', { name: 'In deinen Buchungen gefunden (2)' }).locator('li').nth(1).getByRole('button', { name: 'Ausblenden' }).click();
    await page.getByRole('region', { name: 'In deinen Buchungen gefunden (1)' }).getByRole('button', { name: 'Ausblenden' }).click();
    await expect.poll(() => page.getByRole('region', { name: /In deinen Buchungen gefunden/ }).count(), slow).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('walks the demo plan: metrics, calendar, detail sheet and the cancellation hand-over', async () => {
    const { context, page, errors } = await openPlanPage(env, 'subscriptions', createDemoPlan(today));
    expect(plain(await page.locator('.sub-metrics').textContent())).toBe(
      'Monatlicher Gegenwert97,37 €Zahlungen in 3 Monaten314,60 €Zahlungen in 12 Monaten1.184,43 €',
    );
    const video = page.locator('.sub-item', { hasText: 'Videostreaming' });
    expect(plain(await video.textContent())).toContain('Preisänderung ab 10. Juli 2025');
    await expectNoSeriousAxe(page, 'subscriptions on the demo plan');

    const calendar = page.getByRole('region', { name: 'Abrechnungskalender' });
    await calendar.getByLabel('Abrechnungsmonat').selectOption({ label: 'April 2025' });
    const day = calendar.getByRole('button', { name: '7. April 2025, 1 Zahlungen' });
    await day.click();
    await page.getByRole('dialog', { name: '7. April 2025' }).getByRole('button', { name: /Videostreaming/ }).click();
    const detail = page.getByRole('dialog', { name: 'Videostreaming' });
    expect(plain(await detail.textContent())).toContain('Abweichender Beitrag · 15,99 € ab 10. Juli 2025');
    await detail.getByRole('button', { name: 'Schließen' }).click();
    await page.getByRole('dialog', { name: '7. April 2025' }).getByRole('button', { name: 'Schließen' }).click();
    await expectFocusOn(day, 'focus back on the calendar day');

    const gym = page.locator('.sub-item', { hasText: 'Fitnessstudio' });
    await gym.getByRole('button', { name: /Fitnessstudio/ }).click();
    expect(plain(await gym.textContent())).toContain('Frühestes Ende nach erfassten Angaben: 25. Juni 2025');
    await gym.getByRole('button', { name: 'Kündigung simulieren' }).click();
    await page.waitForURL('**/future/');
    const sim = page.locator('#simulation');
    await expect.poll(() => sim.getByLabel('Änderung', { exact: true }).inputValue(), slow).toBe('cancel');
    expect(await sim.getByLabel('Bestätigtes Vertragsende').inputValue()).toBe('2025-06-25');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'subscriptions', createDemoPlan(today), { lang: 'en' });
    await page.getByRole('heading', { name: 'Subscriptions', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Add subscription' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add subscription' });
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe('Please enter the provider\u2019s name.');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    const text = (await page.locator('main').textContent()) ?? '';
    for (const german of ['Monatlicher', 'Zahlungen', 'Abrechnung', 'Aktiv', 'Meine']) expect(text).not.toContain(german);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'subscriptions', { demo: createDemoPlan(today), bookings: withBookings() }, shots);
    expect(problems.join('\n')).toBe('');
  }, 240_000);
});
