import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import path from 'node:path';
import { checkDialog, expectFocusOn, expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { openPlanPage, screenshots, shotFolder, slow, testNow, type OpenedPage, type OpenOptions } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';

const env = withSiteAndBrowser();
const shots = shotFolder('cards');
const cardsKey = 'vellanorda-loyalty-cards-v1';
// A 1×1 PNG: the stand-in detector below never looks at the pixels.
const photo = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

async function openCards(plan: 'demo' | 'empty', cards?: unknown, options: OpenOptions & { detector?: boolean } = {}): Promise<OpenedPage> {
  const today = testNow.slice(0, 10);
  const opened = await openPlanPage(env, 'cards', plan === 'demo' ? createDemoPlan(today) : createEmptyPlan(today), options);
  if (options.detector) await installDetector(opened.page);
  await opened.page.evaluate(({ key, value }) => {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  }, { key: cardsKey, value: cards === undefined ? null : JSON.stringify(cards) });
  await opened.page.reload();
  await opened.page.locator('main#main .vn-route-stage h1').first().waitFor();
  return opened;
}

const stored = (page: Page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null'), cardsKey);

/** A stand-in for the browser's barcode detection: answers with the value the test leaves in `__scanValue`. */
async function installDetector(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const w = window as unknown as { __scanValue: string | null; __scanFails: boolean; BarcodeDetector: unknown };
    w.__scanValue = null;
    w.__scanFails = false;
    w.BarcodeDetector = class {
      async detect(source: unknown) {
        if (!source) throw new Error('no image');
        if (w.__scanFails) throw new Error('unreadable');
        return w.__scanValue === null ? [] : [{ rawValue: w.__scanValue, format: 'ean_13' }];
      }
    };
  });
}

describe('loyalty cards page', () => {
  it('adds, shows, edits and deletes cards on an empty plan, with their barcodes', async () => {
    const { context, page, errors } = await openCards('empty');
    await page.getByRole('heading', { name: 'Kundenkarten', level: 1 }).waitFor();
    await page.getByText('Noch keine Kundenkarte.', { exact: false }).waitFor();
    // Without the detection interface there is no photo button.
    const add = page.getByRole('button', { name: 'Karte hinzufügen' });
    await add.click();
    const form = page.getByRole('dialog', { name: 'Karte hinzufügen' });
    await form.waitFor();
    expect(await form.getByRole('button', { name: 'Strichcode fotografieren' }).count()).toBe(0);
    await expectFocusOn(form.getByRole('textbox', { name: 'Name' }), 'focus on the name field');

    // A number that cannot be drawn is refused at its field and nothing is stored.
    await form.getByRole('textbox', { name: 'Name' }).fill('Bäckerei');
    await form.getByRole('textbox', { name: 'Kartennummer' }).fill('Müller 7');
    await form.getByRole('button', { name: 'Speichern' }).click();
    await form.getByText('Diese Nummer kann nicht als Strichcode angezeigt werden.', { exact: false }).waitFor();
    await expectFocusOn(form.getByRole('textbox', { name: 'Kartennummer' }), 'focus on the refused number');
    expect(await stored(page)).toBeNull();
    await form.getByRole('combobox', { name: 'Strichcode' }).selectOption('text');
    await form.getByRole('button', { name: 'Speichern' }).click();
    await form.waitFor({ state: 'detached', ...slow });
    await expectFocusOn(add, 'focus back on "Karte hinzufügen"');

    await add.click();
    await form.getByRole('textbox', { name: 'Name' }).fill('Payback');
    await form.getByRole('textbox', { name: 'Kartennummer' }).fill('4006 3813 3393 1');
    await form.getByRole('button', { name: 'Speichern' }).click();
    await form.waitFor({ state: 'detached', ...slow });
    expect((await stored(page)).map((c: { name: string; number: string; format: string }) => [c.name, c.number, c.format])).toEqual([
      ['Bäckerei', 'Müller7', 'text'],
      ['Payback', '4006381333931', 'auto'],
    ]);

    const tile = page.getByRole('button', { name: /Payback/ });
    expect(await tile.textContent()).toContain('•••• 3931');
    await checkDialog(page, {
      label: 'card view', opener: tile, dialog: page.getByRole('dialog', { name: 'Payback' }),
      close: (d) => d.getByRole('button', { name: 'Fertig' }).click(),
    });
    await tile.click();
    const view = page.getByRole('dialog', { name: 'Payback' });
    const barcode = view.getByRole('img', { name: 'Strichcode für Payback' });
    expect(await barcode.getAttribute('viewBox')).toBe('0 0 115 60');
    expect(await barcode.getAttribute('preserveAspectRatio')).toBe('none');
    await view.getByText('4006381333931', { exact: true }).waitFor();
    await page.screenshot({ path: path.join(shots, 'cards-view-obsidian.png') });
    await view.getByRole('button', { name: 'Bearbeiten' }).click();
    const edit = page.getByRole('dialog', { name: 'Karte bearbeiten' });
    await edit.getByRole('combobox', { name: 'Strichcode' }).selectOption('code128');
    await edit.getByRole('button', { name: 'Speichern' }).click();
    await edit.waitFor({ state: 'detached', ...slow });
    await expectFocusOn(tile, 'focus back on the tile after editing');
    expect((await stored(page))[1].format).toBe('code128');

    await page.getByRole('button', { name: /Bäckerei/ }).click();
    await page.getByRole('dialog', { name: 'Bäckerei' }).getByText('Diese Karte wird nur als Nummer angezeigt.').waitFor();
    await page.getByRole('dialog', { name: 'Bäckerei' }).getByRole('button', { name: 'Bearbeiten' }).click();
    await page.getByRole('dialog', { name: 'Karte bearbeiten' }).getByRole('button', { name: 'Löschen' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached', ...slow });
    expect((await stored(page)).map((c: { name: string }) => c.name)).toEqual(['Payback']);
    expect(errors).toEqual([]);
    await context.close();
  }, 180_000);

  it('takes the number from a photo where the browser detects barcodes', async () => {
    const { context, page, errors } = await openCards('demo', undefined, { width: 390, height: 844, detector: true });
    await page.getByRole('button', { name: 'Karte hinzufügen' }).click();
    const form = page.getByRole('dialog', { name: 'Karte hinzufügen' });
    const chooser = form.locator('input[type="file"]');
    expect(await chooser.getAttribute('capture')).toBe('environment');
    expect(await chooser.getAttribute('accept')).toBe('image/*');
    const number = form.getByRole('textbox', { name: 'Kartennummer' });
    const cases: [string | null, boolean, string, string][] = [
      [' 96385074 ', false, '96385074', 'Nummer erkannt – bitte kurz prüfen.'],
      [null, false, '96385074', 'Auf dem Foto wurde kein Strichcode gefunden. Tipp die Nummer ab.'],
      ['1', true, '96385074', 'Das Foto konnte nicht gelesen werden. Tipp die Nummer ab.'],
    ];
    for (const [value, fails, expected, note] of cases) {
      await page.evaluate(({ value, fails }) => {
        const w = window as unknown as { __scanValue: string | null; __scanFails: boolean };
        w.__scanValue = value;
        w.__scanFails = fails;
      }, { value, fails });
      await chooser.setInputFiles({ name: 'karte.png', mimeType: 'image/png', buffer: photo });
      await form.getByText(note).waitFor();
      expect(await number.inputValue()).toBe(expected);
      // The choice is reset, so the same photo can be chosen again.
      expect(await chooser.evaluate((el) => (el as HTMLInputElement).value)).toBe('');
    }
    await expectNoSeriousAxe(page, 'card form with the photo button');
    await page.screenshot({ path: path.join(shots, 'cards-form-phone.png') });
    expect(errors).toEqual([]);
    await context.close();
  }, 180_000);

  it('speaks English and keeps a finished look in the light theme', async () => {
    const { context, page, errors } = await openCards('demo', [
      { id: 'a', name: 'Payback', number: '4006381333931', format: 'auto' },
      { id: 'b', name: 'Organic Shop', number: '96385074', format: 'auto' },
      { id: 'c', name: 'Club', number: 'ABCD', format: 'code128' },
    ], { lang: 'en', theme: 'light' });
    await page.getByRole('heading', { name: 'Loyalty cards', level: 1 }).waitFor();
    await page.getByRole('button', { name: /Club/ }).getByText('ABCD', { exact: true }).waitFor();
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await page.screenshot({ path: path.join(shots, 'cards-grid-light.png') });
    await page.getByRole('button', { name: /Organic Shop/ }).click();
    const view = page.getByRole('dialog', { name: 'Organic Shop' });
    // Eight digits are no EAN-13: Code 128 in set C (start, four pairs, check, stop) and the quiet zones.
    expect(await view.getByRole('img', { name: 'Barcode for Organic Shop' }).getAttribute('viewBox')).toBe('0 0 99 60');
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await expectNoSeriousAxe(page, 'card view in English');
    await page.screenshot({ path: path.join(shots, 'cards-view-light.png') });
    expect(errors).toEqual([]);
    await context.close();
  }, 180_000);

  it('looks finished on the demo and an empty plan in both themes and window sizes', async () => {
    const today = testNow.slice(0, 10);
    expect(await screenshots(env, 'cards', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, shots)).toEqual([]);
  }, 300_000);
});
