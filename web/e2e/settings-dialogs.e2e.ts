// The settings page's dialogs by keyboard in both themes, both languages and both sizes: focus moves in,
// axe finds nothing serious while open, and Escape or the dialog's own action gives focus back.
import { describe, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { checkDialog, putActivePlan, withSiteAndBrowser } from './harness';
import { createDemoPlan } from '../src/lib/store';
import { todayBerlin } from '../src/lib/dates';

const env = withSiteAndBrowser();

const labels = {
  de: {
    account: 'Kontodaten ändern', basis: 'Ändern', basisTitle: 'Berechnungsgrundlagen ändern', demo: 'Demo zurücksetzen', demoTitle: 'Demoprofil laden?',
    clear: 'Finanzdaten löschen', clearTitle: 'Alle Finanzdaten löschen?', cancel: 'Abbrechen', savePoint: 'Jetzt sichern', restore: /ansehen und wiederherstellen/,
    restoreTitle: 'Diesen Stand wiederherstellen?', setup: 'Anmeldung & Verschlüsselung einrichten', setupTitle: 'Lokale Anmeldung & Verschlüsselung einrichten',
    exportFile: 'Sync-Datei exportieren (.vnsync)', exportTitle: 'Verschlüsselte Sync-Datei erstellen',
  },
  en: {
    account: 'Change account details', basis: 'Change', basisTitle: 'Change calculation basis', demo: 'Reset demo', demoTitle: 'Load the demo profile?',
    clear: 'Delete financial data', clearTitle: 'Delete all financial data?', cancel: 'Cancel', savePoint: 'Save now', restore: /View and restore state of/,
    restoreTitle: 'Restore this state?', setup: 'Set up sign-in & encryption', setupTitle: 'Set up local sign-in & encryption',
    exportFile: 'Export sync file (.vnsync)', exportTitle: 'Create an encrypted sync file',
  },
} as const;

const combinations = [
  { theme: 'obsidian', lang: 'de', viewport: { width: 1280, height: 800 } },
  { theme: 'obsidian', lang: 'en', viewport: { width: 390, height: 844 } },
  { theme: 'light', lang: 'de', viewport: { width: 390, height: 844 } },
  { theme: 'light', lang: 'en', viewport: { width: 1280, height: 800 } },
] as const;

describe.concurrent('settings dialogs by keyboard', () => {
  it.each(combinations)('$theme, $lang, $viewport.width px', async ({ theme, lang, viewport }) => {
    const context = await env.browser.newContext({ viewport, reducedMotion: 'reduce' });
    await context.addInitScript(({ theme, lang }) => {
      localStorage.setItem('vellanorda-theme', theme);
      localStorage.setItem('vellanorda-app-lang', lang);
      sessionStorage.setItem('vellanorda-launch-seen', '1');
    }, { theme, lang });
    const page: Page = await context.newPage();
    const t = labels[lang];
    await page.goto(env.site.baseUrl + '/settings/');
    await page.locator('#sicherheit').waitFor();
    await putActivePlan(page, createDemoPlan(todayBerlin()));
    await page.reload();
    await page.getByRole('button', { name: t.demo }).and(page.locator(':enabled')).waitFor();
    await page.getByRole('button', { name: t.savePoint }).click();
    await page.getByRole('button', { name: t.restore }).first().waitFor();

    const cancel = (dialog: Locator) => dialog.getByRole('button', { name: t.cancel }).click();
    const dialogs: { label: string; opener: Locator; title: string }[] = [
      { label: 'account editor', opener: page.getByRole('button', { name: t.account }), title: t.account },
      { label: 'calculation-basis editor', opener: page.getByRole('button', { name: t.basis, exact: true }), title: t.basisTitle },
      { label: 'demo sheet', opener: page.getByRole('button', { name: t.demo }), title: t.demoTitle },
      { label: 'clear sheet', opener: page.getByRole('button', { name: t.clear }), title: t.clearTitle },
      { label: 'restore sheet', opener: page.getByRole('button', { name: t.restore }).first(), title: t.restoreTitle },
      { label: 'security set-up', opener: page.getByRole('button', { name: t.setup }), title: t.setupTitle },
      { label: 'sync export', opener: page.getByRole('button', { name: t.exportFile }), title: t.exportTitle },
    ];
    for (const d of dialogs) {
      await checkDialog(page, { label: `${d.label} (${theme}, ${lang})`, opener: d.opener, dialog: page.getByRole('dialog', { name: d.title }), close: cancel });
    }
    await context.close();
  });
});
