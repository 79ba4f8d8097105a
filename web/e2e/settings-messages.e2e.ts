// Page messages of the settings page stand where the user acted: inside the window, announced, and
// without moving the button that caused them.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { withSiteAndBrowser } from './harness';
import { openPlanPage, shotFolder, slow } from './planPages';
import { backupJson } from '../src/lib/backup';
import { createEmptyPlan } from '../src/lib/store';
import type { Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const long = 120_000;
const shots = shotFolder('settings-messages');

type FileSpec = { name: string; mimeType: string; buffer: Buffer };
const csv = (name: string, text: string): FileSpec => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });
const json = (name: string, text: string): FileSpec => ({ name, mimeType: 'application/json', buffer: Buffer.from(text) });
const statement = 'Buchungstag;Empfänger;Verwendungszweck;Betrag;Währung\r\n'
  + '03.02.2025;Bäckerei Schön;Kartenzahlung;-4,50;EUR\r\n14.02.2025;ACME GmbH;Gehalt;2.500,00;EUR\r\n';

function plan(): Plan {
  return { ...createEmptyPlan('2025-02-01'), isDemo: false, bufferCents: 10_000 };
}

async function settings(): Promise<Page> {
  const { page } = await openPlanPage(env, 'settings', plan(), { width: 1366, height: 900 });
  await page.locator('#vn-statement-import:enabled').waitFor(slow);
  return page;
}

/** The control's place in the window. */
const placeOf = async (control: Locator) => {
  const box = await control.boundingBox();
  if (!box) throw new Error('control not shown');
  return { x: Math.round(box.x), y: Math.round(box.y) };
};

/** Chooses files as a user does: the control opens the file chooser. */
async function chooseWith(page: Page, control: Locator, files: FileSpec[]): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser', slow), control.click()]);
  await chooser.setFiles(files);
}

/** The message is announced and wholly inside the window. */
async function expectSeen(page: Page, message: Locator): Promise<void> {
  await message.waitFor(slow);
  const box = await message.boundingBox();
  const height = await page.evaluate(() => window.innerHeight);
  expect(box).not.toBeNull();
  expect(box!.y).toBeGreaterThanOrEqual(0);
  expect(box!.y + box!.height).toBeLessThanOrEqual(height);
}

const byRole = (page: Page, role: 'status' | 'alert', text: string) => page.getByRole(role).filter({ hasText: text });

describe.concurrent('settings page messages', () => {
  it.each([
    {
      action: 'thirteen statement files', button: 'Kontoauszüge (CSV) importieren', role: 'alert' as const,
      files: Array.from({ length: 13 }, (_, i) => csv(`k${i}.csv`, statement)), text: 'Bitte höchstens 12 Dateien mit je bis zu 5 MB wählen.',
    },
    {
      action: 'an encrypted backup', button: 'Sicherung laden', role: 'alert' as const,
      files: [json('VELLANORDA-verschluesselt.vnsync.json', '{"format": "vellanorda-e2e-sync", "version": 1}')],
      text: 'Das ist eine verschlüsselte Sicherung. Importiere sie unter „Anmeldung & Sicherheit“ mit deinem Sicherungspasswort.',
    },
  ])('shows the answer to $action below its button', async ({ button, role, files, text }) => {
    const page = await settings();
    const control = page.getByRole('button', { name: button, exact: true });
    await control.scrollIntoViewIfNeeded();
    const before = await placeOf(control);
    await chooseWith(page, control, files);
    await expectSeen(page, byRole(page, role, text));
    expect(await placeOf(control)).toEqual(before);
    await page.context().close();
  }, long);

  it('shows the checksum error of a changed backup below "Sicherung laden"', async () => {
    const page = await settings();
    const text = (await backupJson(plan(), '1.0.11')).replace('"bufferCents": 10000', '"bufferCents": 99999');
    expect(text).toContain('99999');
    const control = page.getByRole('button', { name: 'Sicherung laden', exact: true });
    await control.scrollIntoViewIfNeeded();
    const before = await placeOf(control);
    await chooseWith(page, control, [json('VELLANORDA-2025-02-01.json', text)]);
    await expectSeen(page, byRole(page, 'alert', 'Die Prüfsumme stimmt nicht'));
    expect(await placeOf(control)).toEqual(before);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByRole('alert').filter({ hasText: 'Die Prüfsumme stimmt nicht' }).scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${shots}/checksum-phone.png` });
    await page.context().close();
  }, long);

  it('shows the result of a statement import below its button', async () => {
    const page = await settings();
    const control = page.getByRole('button', { name: 'Kontoauszüge (CSV) importieren', exact: true });
    await control.scrollIntoViewIfNeeded();
    const before = await placeOf(control);
    await chooseWith(page, control, [csv('februar.csv', statement)]);
    const dialog = page.getByRole('dialog', { name: 'Kontoauszug importieren' });
    await dialog.getByText('2 neu · 0 schon importiert').waitFor(slow);
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Import bestätigen' }).click();
    await expectSeen(page, byRole(page, 'status', '2 Buchungen importiert.'));
    expect(await placeOf(control)).toEqual(before);
    await page.screenshot({ path: `${shots}/import-result.png` });
    await page.context().close();
  }, long);

  it('opens the file choice from the welcome card and shows the hint next to the import button', async () => {
    const { page, context } = await openPlanPage(env, 'dashboard', createEmptyPlan('2025-02-01'), { width: 1366, height: 900 });
    const welcome = page.getByRole('region', { name: 'Willkommen bei VELLANORDA' });
    await welcome.getByRole('checkbox').check();
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser', slow),
      welcome.getByRole('link', { name: /Kontoauszug importieren/ }).click(),
    ]);
    expect(chooser.isMultiple()).toBe(true);
    await expectSeen(page, byRole(page, 'status', 'Wähle hier die CSV-Datei, die du im Online-Banking deiner Bank exportiert hast.'));
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('vn-statement-import');
    await chooser.setFiles([csv('februar.csv', statement)]);
    await page.getByRole('dialog', { name: 'Kontoauszug importieren' }).getByText('2 neu · 0 schon importiert').waitFor(slow);
    await context.close();
  }, long);
});
