// The settings button "Kontoauszüge (CSV) importieren" with real file choices: refused choices leave the
// plan as it was, one statement opens the single-file wizard, several open the multi-file import, and
// importing the same statement again adds nothing.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createEmptyPlan } from '../src/lib/store';
import type { Plan } from '../src/lib/plan';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { windows1252 } from '../src/features/import/__fixtures__/formats';
import { expectFocusOn, expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, shotFolder, slow, storedPlan, storedText, testNow } from './planPages';

const env = withSiteAndBrowser();
/** Each test walks whole wizards on a machine that may be busy. */
const long = 240_000;

type Row = [date: string, name: string, purpose: string, amount: string];

/** A statement as a generic bank writes it (Windows-1252, CRLF), optionally naming its own IBAN. */
function statement(rows: Row[], iban?: string): Buffer {
  const lines = [
    ...(iban ? [`IBAN;${iban};;;`] : []),
    'Buchungstag;Empfänger;Verwendungszweck;Betrag;Währung',
    ...rows.map(([date, name, purpose, amount]) => `${date};${name};${purpose};${amount};EUR`),
  ];
  return Buffer.from(windows1252(lines.join('\r\n') + '\r\n'));
}

const rows: Row[] = [
  ['03.02.2025', 'Bäckerei Schön', 'Kartenzahlung', '-4,50'],
  ['14.02.2025', 'ACME GmbH', 'Gehalt Februar', '2.500,00'],
  ['20.02.2025', 'Stadtwerke', 'Abschlag Strom', '-80,00'],
];

const csv = (name: string, buffer: Buffer) => ({ name, mimeType: 'text/csv', buffer });

function emptyPlan(): Plan {
  return { ...createEmptyPlan('2025-02-01'), isDemo: false };
}

async function openSettings(plan: Plan, lang: 'de' | 'en' = 'de', query = '') {
  const opened = await openPlanPage(env, 'settings', plan, { lang, query });
  await opened.page.locator('#vn-statement-import:enabled').waitFor(slow);
  return opened;
}

async function choose(page: Page, files: { name: string; mimeType: string; buffer: Buffer }[]) {
  await page.locator('[data-testid="statement-import-input"]').setInputFiles(files);
}

async function statusText(page: Page): Promise<string> {
  // The page message below the buttons of the data card.
  const status = page.locator('.settings-message-slot > .settings-status, .settings-card-actions > [role="alert"]').first();
  await status.waitFor(slow);
  return plain(await status.textContent());
}

describe.concurrent('statement import from the settings page', () => {
  it('refuses thirteen files, a file over 5 MB, an empty file and binary garbage, and changes nothing', async () => {
    const { page, context, errors } = await openSettings(emptyPlan());
    const before = await storedText(page);
    const refusals: [string, { name: string; mimeType: string; buffer: Buffer }[], string | RegExp][] = [
      ['thirteen files', Array.from({ length: 13 }, (_, i) => csv(`k${i}.csv`, statement(rows))), 'Bitte höchstens 12 Dateien mit je bis zu 5 MB wählen.'],
      ['two files, one over the limit', [csv('a.csv', statement(rows)), csv('b.csv', Buffer.alloc(5_242_881, 0x41))], 'Bitte höchstens 12 Dateien mit je bis zu 5 MB wählen.'],
      ['one file over the limit', [csv('gross.csv', Buffer.alloc(5_242_881, 0x41))], 'Die Datei ist zu groß (maximal 5 MB).'],
      ['an empty file', [csv('leer.csv', Buffer.alloc(0))], 'Die Datei ist leer.'],
      ['binary garbage', [csv('muell.csv', Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 256)))],
        /Kopfzeile mit Datum und Betrag|Anführungszeichen/],
    ];
    for (const [label, files, message] of refusals) {
      await choose(page, files);
      await page.getByRole('alert').filter({ hasText: message }).waitFor(slow);
      expect(await page.getByRole('dialog').count(), label).toBe(0);
      expect(await storedText(page), label).toBe(before);
    }
    expect(errors).toEqual([]);
    await context.close();
  }, long);

  it('refuses a statement of 200,000 lines with the bookings limit while the page stays responsive', async () => {
    const { page, context, errors } = await openSettings(emptyPlan());
    const before = await storedText(page);
    const lines = Array.from({ length: 200_000 }, (_, i) =>
      `${String(1 + (i % 28)).padStart(2, '0')}.02.25;L${i % 9};x;-${1 + (i % 9)},${String(i % 100).padStart(2, '0')}`);
    const big = Buffer.from(windows1252(['Buchungstag;Empfänger;Verwendungszweck;Betrag', ...lines].join('\r\n') + '\r\n'));
    expect(big.length).toBeGreaterThan(4_000_000);
    expect(big.length).toBeLessThan(5_242_880);
    await page.evaluate(() => {
      const probe = window as unknown as { longTasks: number[] };
      probe.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) probe.longTasks.push(Math.round(entry.duration));
      }).observe({ type: 'longtask' });
    });
    // Handed over as a path: a file passed as bytes is decoded by the test driver inside the page.
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vellanorda-statement-')), 'gross.csv');
    fs.writeFileSync(file, big);
    const reader = page.waitForEvent('worker', slow);
    await page.locator('[data-testid="statement-import-input"]').setInputFiles(file);
    await reader;
    await page.getByRole('alert').filter({ hasText: 'Zu viele Buchungen: VELLANORDA speichert höchstens 20.000 Buchungen.' }).waitFor(slow);
    // The file is read off the page's thread; a read on it froze the page for half a minute. The bound is loose
    // on purpose: a loaded machine stretches every task.
    const longTasks = await page.evaluate(() => (window as unknown as { longTasks: number[] }).longTasks);
    expect(longTasks.filter((ms) => ms > 1500)).toEqual([]);
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(await storedText(page)).toBe(before);
    expect(errors).toEqual([]);
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
    await context.close();
  }, long);

  it('imports one statement through the single-file wizard and marks every row of a second import as already imported', async () => {
    const { page, context, errors } = await openSettings(emptyPlan());
    // Chosen as a user does: the button opens the file chooser.
    const [chooser] = await Promise.all([page.waitForEvent('filechooser', slow), page.locator('#vn-statement-import').click()]);
    expect(chooser.isMultiple()).toBe(true);
    await chooser.setFiles([csv('februar.csv', statement(rows))]);
    const dialog = page.getByRole('dialog', { name: 'Kontoauszug importieren' });
    await dialog.waitFor(slow);
    await dialog.getByText('februar.csv').first().waitFor();
    await dialog.getByText('3 neu · 0 schon importiert').waitFor();
    await expectNoSeriousAxe(page, 'single-file wizard, bookings');
    await page.screenshot({ path: `${shotFolder('statement-import')}/single-bookings.png` });
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByText('3 Buchungen werden als Verlauf gespeichert').waitFor();
    await dialog.getByRole('button', { name: 'Import bestätigen' }).click();
    await dialog.waitFor({ state: 'detached', ...slow });
    expect(await statusText(page)).toBe('3 Buchungen importiert.');
    const stored = await storedPlan(page);
    expect(stored.transactions.map((t) => [t.date, t.amountCents, t.sourceName])).toEqual([
      ['2025-02-03', -450, 'februar.csv'], ['2025-02-14', 250000, 'februar.csv'], ['2025-02-20', -8000, 'februar.csv'],
    ]);
    await page.waitForFunction(() => document.activeElement?.id === 'vn-statement-import', null, slow);

    const before = await storedText(page);
    await choose(page, [csv('februar.csv', statement(rows))]);
    await dialog.waitFor(slow);
    await dialog.getByText('0 neu · 3 schon importiert').waitFor();
    const boxes = dialog.getByRole('checkbox', { name: /Übernehmen:/ });
    expect(await boxes.count()).toBe(3);
    for (let i = 0; i < 3; i++) {
      expect(await boxes.nth(i).isDisabled()).toBe(true);
      expect(await boxes.nth(i).isChecked()).toBe(false);
    }
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    expect(await dialog.getByRole('button', { name: 'Import bestätigen' }).isDisabled()).toBe(true);
    await dialog.getByRole('button', { name: 'Zurück' }).click();
    await dialog.getByRole('button', { name: 'Zurück' }).click();
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
    await dialog.waitFor({ state: 'detached', ...slow });
    expect(await storedText(page)).toBe(before);
    expect(errors).toEqual([]);
    await context.close();
  }, long);

  it('shows a statement of 19,000 bookings a page at a time, with counts over all of them, in English', async () => {
    const { page, context, errors } = await openSettings(emptyPlan(), 'en');
    const many: Row[] = Array.from({ length: 19_000 }, (_, i) => {
      const day = new Date(Date.UTC(2024, 0, 1 + Math.floor(i / 60)));
      const date = `${String(day.getUTCDate()).padStart(2, '0')}.${String(day.getUTCMonth() + 1).padStart(2, '0')}.${day.getUTCFullYear()}`;
      return [date, `Shop ${i % 7}`, `Receipt ${i}`, `-${1 + (i % 90)},${String(i % 100).padStart(2, '0')}`];
    });
    // Handed over as a path: a file passed as bytes is decoded by the test driver inside the page.
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vellanorda-statement-')), 'year.csv');
    fs.writeFileSync(file, statement(many));
    await page.locator('[data-testid="statement-import-input"]').setInputFiles(file);
    const dialog = page.getByRole('dialog', { name: 'Import statement' });
    await dialog.getByText('19000 new · 0 already imported (not created twice) · 0 to check. Selected: 19000.').waitFor(slow);
    const bookings = dialog.locator('.import-table tbody tr');
    expect(await bookings.count()).toBe(50);
    const more = dialog.getByRole('button', { name: 'Show 50 more (50 of 19000)' });
    await more.click();
    expect(await bookings.count()).toBe(100);
    await expectFocusOn(bookings.nth(50), 'first row of the second page');
    await expect.poll(() => bookings.nth(50).textContent()).toContain('Receipt 50');
    await dialog.getByRole('button', { name: 'Show 50 more (100 of 19000)' }).waitFor();
    await expectNoSeriousAxe(page, 'single-file wizard, second page of bookings');
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Next', exact: true }).click();
    await dialog.getByRole('button', { name: 'Next', exact: true }).click();
    await dialog.getByText('19000 bookings are saved as history').waitFor(slow);
    expect(errors).toEqual([]);
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
    await context.close();
  }, long);

  it('keeps a row unticked on a later page and imports exactly the ticked rows, on a desktop and a phone window', async () => {
    const { page, context, errors } = await openSettings(emptyPlan());
    await page.setViewportSize({ width: 1366, height: 900 });
    const some: Row[] = Array.from({ length: 120 }, (_, i) => [`${String(1 + (i % 28)).padStart(2, '0')}.01.2025`, 'Laden', `Beleg ${i}`, `-${i + 1},00`]);
    await choose(page, [csv('januar.csv', statement(some))]);
    const dialog = page.getByRole('dialog', { name: 'Kontoauszug importieren' });
    await dialog.getByText('120 neu · 0 schon importiert').waitFor(slow);
    const bookings = dialog.locator('.import-table tbody tr');
    expect(await bookings.count()).toBe(50);
    await expectNoSeriousAxe(page, 'single-file wizard, first page of bookings');
    const folder = shotFolder('statement-import');
    await page.screenshot({ path: `${folder}/paged-desktop.png` });
    await page.setViewportSize({ width: 390, height: 844 });
    await expectNoSeriousAxe(page, 'single-file wizard on a phone');
    await page.screenshot({ path: `${folder}/paged-phone.png` });
    await page.setViewportSize({ width: 1366, height: 900 });

    await dialog.getByRole('button', { name: '50 weitere anzeigen (50 von 120)' }).click();
    await expectFocusOn(bookings.nth(50), 'first row of the second page');
    const unticked = dialog.getByRole('checkbox', { name: 'Übernehmen: Laden · Beleg 60', exact: true });
    await unticked.uncheck();
    await dialog.getByText('Ausgewählt: 119.').waitFor();
    // Back from the next step the bookings stand as they were left.
    await dialog.getByRole('button', { name: 'Weiter', exact: true }).click();
    await dialog.getByRole('button', { name: 'Zurück' }).click();
    expect(await bookings.count()).toBe(100);
    expect(await unticked.isChecked()).toBe(false);
    // The last page stays hidden: its rows are imported all the same.
    await dialog.getByRole('button', { name: '20 weitere anzeigen (100 von 120)' }).waitFor();
    await dialog.getByRole('button', { name: 'Weiter', exact: true }).click();
    await dialog.getByRole('button', { name: 'Weiter', exact: true }).click();
    await dialog.getByText('119 Buchungen werden als Verlauf gespeichert').waitFor();
    await dialog.getByText('1 Buchungen ausgelassen, 0 nicht lesbare Zeilen ausgelassen').waitFor();
    await dialog.getByRole('button', { name: 'Import bestätigen' }).click();
    await dialog.waitFor({ state: 'detached', ...slow });
    expect(await statusText(page)).toBe('119 Buchungen importiert.');
    const stored = (await storedPlan(page)).transactions.map((t) => t.purpose);
    expect(stored).toHaveLength(119);
    expect(new Set(stored)).toEqual(new Set(some.map((row) => row[2]).filter((purpose) => purpose !== 'Beleg 60')));
    expect(errors).toEqual([]);
    await context.close();
  }, long);

  it('keeps the wizard open with its choices when the stored plan changed before confirming', async () => {
    const { page, context } = await openSettings(emptyPlan());
    await choose(page, [csv('februar.csv', statement(rows))]);
    const dialog = page.getByRole('dialog', { name: 'Kontoauszug importieren' });
    await dialog.waitFor(slow);
    await dialog.getByRole('checkbox', { name: /Stadtwerke/ }).uncheck();
    // Something else changes the stored plan meanwhile, without telling this page.
    await page.evaluate(() => new Promise<void>((resolve, reject) => {
      const open = indexedDB.open('vellanorda-local-v1', 1);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction('plans', 'readwrite');
        const store = tx.objectStore('plans');
        const request = store.get('active');
        request.onsuccess = () => {
          const raw: unknown = request.result;
          const plan = (raw instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(raw)) : raw) as { bufferCents: number };
          plan.bufferCents += 100;
          store.put(raw instanceof Uint8Array ? new TextEncoder().encode(JSON.stringify(plan)) : plan, 'active');
        };
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }));
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Import bestätigen' }).click();
    await dialog.getByRole('alert').filter({ hasText: /inzwischen geändert/ }).waitFor(slow);
    expect(await dialog.isVisible()).toBe(true);
    await dialog.getByText('2 Buchungen werden als Verlauf gespeichert').waitFor();
    expect((await storedPlan(page)).transactions).toEqual([]);
    await context.close();
  }, long);

  it('reads twelve files of two accounts together, counts a file chosen twice once and imports into new accounts', async () => {
    const { page, context, errors } = await openSettings(emptyPlan());
    const a = 'DE12120300001234567890';
    const b = 'DE89370400440532013000';
    const files = Array.from({ length: 11 }, (_, i) => {
      const month = String((i % 11) + 1).padStart(2, '0');
      return csv(`auszug-${month}.csv`, statement([[`05.${month}.2024`, 'Miete GmbH', 'Miete', '-900,00'], [`15.${month}.2024`, 'ACME GmbH', 'Gehalt', '2.500,00']], i % 2 ? b : a));
    });
    files.push({ ...files[0], name: 'kopie.csv' });
    await choose(page, files);
    const dialog = page.getByRole('dialog', { name: 'Kontoauszüge prüfen und importieren' });
    await dialog.waitFor(slow);
    await dialog.getByText('1 Datei(en) doppelt ausgewählt – nur einmal berücksichtigt.').waitFor();
    await dialog.getByRole('heading', { name: 'Konto mit IBAN-Endung 7890' }).waitFor();
    await dialog.getByRole('heading', { name: 'Konto mit IBAN-Endung 3000' }).waitFor();
    await expectNoSeriousAxe(page, 'multi-file wizard, accounts');
    for (let i = 0; i < 3; i++) await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByText('22 Buchungen aus 2 Konten').waitFor();
    await dialog.getByRole('button', { name: 'Importieren' }).click();
    await dialog.waitFor({ state: 'detached', ...slow });
    expect(await statusText(page)).toBe('22 Buchungen aus 2 Konten importiert.');
    const stored = await storedPlan(page);
    expect(stored.transactions).toHaveLength(22);
    expect([stored.account.statementKeys?.length, stored.accounts.map((x) => x.name)]).toEqual([1, ['Konto …3000']]);

    // The same files again: every booking is known, so there is nothing to import.
    const before = await storedText(page);
    await choose(page, files);
    await dialog.waitFor(slow);
    await dialog.getByText('0 neu · 12 schon importiert').waitFor();
    await dialog.getByText('0 neu · 10 schon importiert').waitFor();
    for (let i = 0; i < 3; i++) await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByText(/^Nichts zu importieren/).waitFor();
    expect(await dialog.getByRole('button', { name: 'Importieren' }).isDisabled()).toBe(true);
    for (let i = 0; i < 3; i++) await dialog.getByRole('button', { name: 'Zurück' }).click();
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
    await dialog.waitFor({ state: 'detached', ...slow });
    expect(await storedText(page)).toBe(before);
    expect(errors).toEqual([]);
    await context.close();
  }, long);

  it('opens the multi-file import for one statement naming its IBAN, speaks English and looks finished', async () => {
    const folder = shotFolder('statement-import');
    for (const [theme, width, height] of [['obsidian', 1280, 800], ['light', 390, 844]] as const) {
      const opened = await openPlanPage(env, 'settings', emptyPlan(), { lang: 'en', theme, width, height, now: testNow });
      const { page, context } = opened;
      await page.locator('#vn-statement-import:enabled').waitFor(slow);
      await choose(page, [csv('february.csv', statement(rows, 'DE12120300001234567890'))]);
      const dialog = page.getByRole('dialog', { name: 'Check and import statements' });
      await dialog.waitFor(slow);
      await dialog.getByText(/Balance check:/).waitFor();
      expect(await germanLeftInEnglish(page)).toEqual([]);
      await expectNoSeriousAxe(page, `multi-file wizard in English, ${theme}`);
      await page.screenshot({ path: `${folder}/multi-${theme}-${width}.png`, fullPage: false });
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await dialog.waitFor({ state: 'detached', ...slow });
      await context.close();
    }
  }, long);

  it('lists repeated bookings of the multi-file import in pages and leaves out one chosen on the second page', async () => {
    const { page, context, errors } = await openSettings(emptyPlan());
    const same: Row[] = Array.from({ length: 70 }, () => ['05.02.2025', 'Parkhaus', 'Kartenzahlung', '-2,00']);
    await choose(page, [csv('parken.csv', statement(same, 'DE12120300001234567890'))]);
    const dialog = page.getByRole('dialog', { name: 'Kontoauszüge prüfen und importieren' });
    await dialog.getByText(/Kontostand-Prüfung:/).waitFor(slow);
    await dialog.getByRole('button', { name: 'Weiter', exact: true }).click();
    const heading = dialog.getByRole('heading', { name: /Gleiche Buchung mehrfach in einer Datei/ });
    const repeats = Number(/\((\d+)\)/.exec((await heading.textContent()) ?? '')?.[1]);
    expect(repeats).toBeGreaterThan(50);
    const rows = dialog.locator('ul.import-rows').last().locator('li');
    expect(await rows.count()).toBe(50);
    await dialog.getByRole('button', { name: `${repeats - 50} weitere anzeigen (50 von ${repeats})` }).click();
    expect(await rows.count()).toBe(repeats);
    await expectFocusOn(rows.nth(50), 'first repeated booking of the second page');
    await rows.nth(55).getByRole('checkbox').check();
    await expectNoSeriousAxe(page, 'multi-file wizard, second page of repeated bookings');
    for (let i = 0; i < 2; i++) await dialog.getByRole('button', { name: 'Weiter', exact: true }).click();
    await dialog.getByText('69 Buchungen aus 1 Konten').waitFor();
    expect(errors).toEqual([]);
    await context.close();
  }, long);

  it('opens the broker wizard for a broker export', async () => {
    const { page, context } = await openSettings(emptyPlan());
    const before = await storedText(page);
    const exportFile = fs.readFileSync(path.resolve(__dirname, '../src/features/broker/__fixtures__/export-spring.csv'));
    await choose(page, [csv('trade-republic.csv', exportFile)]);
    const dialog = page.getByRole('dialog', { name: 'Trade Republic prüfen und importieren' });
    await dialog.waitFor(slow);
    expect(await page.getByRole('dialog', { name: 'Kontoauszug importieren' }).count()).toBe(0);
    await dialog.getByRole('button', { name: 'Abbrechen' }).first().click();
    await dialog.waitFor({ state: 'detached', ...slow });
    expect(await storedText(page)).toBe(before);
    await context.close();
  }, long);

  it('focuses the import button for ?import=csv', async () => {
    const { page, context } = await openSettings(emptyPlan(), 'de', '?import=csv');
    await page.getByText('Wähle hier die CSV-Datei, die du im Online-Banking deiner Bank exportiert hast.').waitFor(slow);
    await page.waitForFunction(() => document.activeElement?.id === 'vn-statement-import', null, slow);
    await context.close();
  }, long);
});
