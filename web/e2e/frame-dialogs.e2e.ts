// Every dialog of the frame by keyboard: focus moves in, axe finds nothing serious while it is open,
// and Escape or its own close action gives focus back to the control that opened it.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, withSiteAndBrowser } from './harness';

const env = withSiteAndBrowser();

const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844 };
const closeButton = (dialog: import('playwright-core').Locator) => dialog.getByRole('button', { name: 'Schließen' }).click();

async function open(url: string, viewport: { width: number; height: number }): Promise<{ page: Page; done: () => Promise<void> }> {
  const context = await env.browser.newContext({ viewport, reducedMotion: 'reduce' });
  await context.addInitScript(() => sessionStorage.setItem('vellanorda-launch-seen', '1'));
  const page = await context.newPage();
  await page.goto(env.site.baseUrl + url);
  await page.locator('main#main h1').first().waitFor();
  await page.locator('.launch').waitFor({ state: 'detached' });
  return { page, done: () => context.close() };
}

describe.concurrent('frame dialogs by keyboard', () => {
  it('shortcut help opened with "?" from a navigation link', async () => {
    const { page, done } = await open('/dashboard/', desktop);
    await checkDialog(page, {
      label: 'shortcut help',
      opener: page.locator('.sidebar a[href="/payments/"]'),
      key: '?',
      dialog: page.getByRole('dialog', { name: 'Tastenkürzel' }),
      close: closeButton,
    });
    await done();
  });

  it.each([
    { opener: 'Menü öffnen', place: '.topbar' },
    { opener: 'Mehr', place: '.bottom-nav' },
  ])('phone navigation sheet from "$opener"', async ({ opener, place }) => {
    const { page, done } = await open('/budgets/', phone);
    await checkDialog(page, {
      label: 'navigation sheet',
      opener: page.locator(place).getByRole('button', { name: opener }),
      dialog: page.getByRole('dialog', { name: 'Navigation' }),
      close: closeButton,
    });
    await done();
  });

  it('phone add sheet', async () => {
    const { page, done } = await open('/dashboard/', phone);
    await checkDialog(page, {
      label: 'add sheet',
      opener: page.locator('.bottom-nav').getByRole('button', { name: 'Hinzufügen' }),
      dialog: page.getByRole('dialog', { name: 'Hinzufügen' }),
      close: closeButton,
    });
    await done();
  });

  it.each([desktop, phone])('legal dialog from the sign-in page at $width px', async (viewport) => {
    const { page, done } = await open('/login/', viewport);
    await checkDialog(page, {
      label: 'legal dialog',
      opener: page.locator('.vn-auth-footer').getByRole('button', { name: 'Nutzungsbedingungen' }),
      dialog: page.getByRole('dialog', { name: 'Nutzungsbedingungen' }),
      close: closeButton,
    });
    await done();
  });

  it('record editor sheet opens on its first field', async () => {
    const { page, done } = await open('/budgets/', desktop);
    await checkDialog(page, {
      label: 'budget editor',
      opener: page.getByRole('button', { name: 'Budget anlegen' }),
      dialog: page.getByRole('dialog', { name: 'Budget anlegen' }),
      initialFocus: (dialog) => dialog.getByRole('combobox', { name: 'Kategorie' }),
      close: (dialog) => dialog.getByRole('button', { name: 'Abbrechen' }).click(),
    });
    await done();
  });
});
