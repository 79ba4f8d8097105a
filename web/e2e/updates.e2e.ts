// The update bar and the settings card in the browser, with a stand-in for the desktop host's
// bridge: what it replies is set per test, and it records every call (and the restore points that
// existed when `update_install` arrived).
import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { expectNoSeriousAxe, withSiteAndBrowser } from './harness';

const env = withSiteAndBrowser();

interface FakeHost {
  /** The reply of `update_check`: an update, null, or {reject: text}. */
  check?: unknown;
  /** `update_install`: {reject: text}, or nothing (it never answers, as the host restarts). */
  install?: { reject: string };
  /** Blocks the plan store from opening, so the plan never becomes ready. */
  blockStorage?: boolean;
}

const signatureMessage = 'Das Update ist nicht korrekt signiert und wurde nicht installiert.';
const notes = 'Neu in 1.0.12:\n- <b>Schneller</b> Start\n- Weniger Speicher';
const offered = { version: '1.0.12', currentVersion: '1.0.11', notes };

async function openWithHost(host: FakeHost | null, path = '/dashboard/', options: { theme?: string; lang?: string; viewport?: { width: number; height: number } } = {}) {
  const context: BrowserContext = await env.browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  await context.addInitScript(({ host, theme, lang }) => {
    localStorage.setItem('vellanorda-theme', theme);
    localStorage.setItem('vellanorda-app-lang', lang);
    sessionStorage.setItem('vellanorda-launch-seen', '1');
    if (!host) return;
    const w = window as unknown as Record<string, unknown>;
    const calls: { name: string; args: unknown; restorePoints?: string[] }[] = [];
    w.__fakeCalls = calls;
    w.__fakeHost = host;
    if (host.blockStorage) {
      // Opening a database never finishes.
      Object.defineProperty(indexedDB, 'open', { value: () => ({}) });
    }
    const restorePoints = () => new Promise<string[]>((resolve) => {
      const open = indexedDB.open('vellanorda-snapshots-v1', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('snapshots', { keyPath: 'id', autoIncrement: true });
      open.onsuccess = () => {
        const all = open.result.transaction('snapshots').objectStore('snapshots').getAll();
        all.onsuccess = () => { open.result.close(); resolve((all.result as { reason: string }[]).map((r) => r.reason)); };
      };
    });
    const invoke = async (name: string, args: unknown) => {
      const call: { name: string; args: unknown; restorePoints?: string[] } = { name, args };
      calls.push(call);
      const now = w.__fakeHost as typeof host;
      if (name === 'update_check') {
        const reply = now.check as { reject?: string } | null | undefined;
        if (reply && typeof reply === 'object' && 'reject' in reply) throw reply.reject;
        return reply ?? null;
      }
      if (name === 'update_install') {
        call.restorePoints = await restorePoints();
        if (now.install) throw now.install.reject;
        return new Promise(() => {});
      }
      throw 'Diese Funktion ist in dieser Version noch nicht verfügbar.';
    };
    Object.defineProperty(window, '__VELLANORDA__', { value: Object.freeze({ invoke }) });
  }, { host, theme: options.theme ?? 'obsidian', lang: options.lang ?? 'de' });
  const page = await context.newPage();
  await page.clock.install();
  await page.goto(env.site.baseUrl + path);
  return { context, page };
}

const calls = (page: Page) => page.evaluate(() => (window as unknown as { __fakeCalls: { name: string; args: unknown; restorePoints?: string[] }[] }).__fakeCalls);
const setHost = (page: Page, host: FakeHost) => page.evaluate((h) => { (window as unknown as { __fakeHost: unknown }).__fakeHost = h; }, host);
const bar = (page: Page) => page.locator('.app-update-bar');

/** Waits for the loaded plan, then lets the bar's first check come due. */
async function firstCheck(page: Page) {
  await page.locator('main#main .vn-route-stage').waitFor();
  await page.clock.fastForward(8000);
}

describe('update bar', () => {
  it('shows a waiting update and installs it after a restore point of the plan', async () => {
    const { context, page } = await openWithHost({ check: offered });
    await firstCheck(page);
    await bar(page).waitFor();
    expect(await bar(page).getAttribute('role')).toBe('status');
    expect(await bar(page).innerText()).toContain('VELLANORDA 1.0.12 ist verfügbar. Vorher wird automatisch ein Wiederherstellungspunkt angelegt.');
    expect(await bar(page).innerText()).not.toContain('Schneller');
    await bar(page).getByRole('button', { name: 'Jetzt aktualisieren' }).click();
    await bar(page).getByText('VELLANORDA 1.0.12 wird geladen. Die App startet gleich neu.').waitFor();
    const loading = bar(page).getByRole('button', { name: 'Wird geladen …' });
    expect(await loading.isDisabled()).toBe(true);
    expect(await bar(page).getByRole('button', { name: 'Später erinnern' }).count()).toBe(0);
    const install = (await calls(page)).filter((c) => c.name === 'update_install');
    expect(install).toEqual([{ name: 'update_install', args: { version: '1.0.12' }, restorePoints: expect.arrayContaining(['Vor dem Update auf VELLANORDA 1.0.12']) }]);

    // The host's progress while the update downloads.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vellanorda:update-progress', { detail: { received: 300, total: 1200 } })));
    const progress = bar(page).locator('progress');
    await progress.waitFor();
    expect(await progress.getAttribute('value')).toBe('25');
    await expectNoSeriousAxe(page, 'bar while installing');
    await context.close();
  });

  it('shows the host\'s refusal after the version text and offers the update again', async () => {
    const { context, page } = await openWithHost({ check: offered, install: { reject: signatureMessage } });
    await firstCheck(page);
    await bar(page).getByRole('button', { name: 'Jetzt aktualisieren' }).click();
    await bar(page).locator('.app-update-error').filter({ hasText: signatureMessage }).waitFor();
    expect(await bar(page).innerText()).toMatch(/ist verfügbar\..*\s*Das Update ist nicht korrekt signiert/s);
    expect(await bar(page).getByRole('button', { name: 'Jetzt aktualisieren' }).isEnabled()).toBe(true);
    await context.close();
  });

  it('stays dismissed for the session while later checks go on', async () => {
    const { context, page } = await openWithHost({ check: offered });
    await firstCheck(page);
    await bar(page).getByRole('button', { name: 'Später erinnern' }).focus();
    await page.keyboard.press('Enter');
    await bar(page).waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('main');
    await setHost(page, { check: { ...offered, version: '1.0.13' } });
    await page.clock.fastForward(21_600_000);
    await page.waitForFunction(() => (window as unknown as { __fakeCalls: { name: string }[] }).__fakeCalls
      .filter((c) => c.name === 'update_check').length === 2);
    expect(await bar(page).count()).toBe(0);
    await context.close();
  });

  it('keeps quiet when the check fails', async () => {
    const { context, page } = await openWithHost({ check: { reject: 'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.' } });
    await firstCheck(page);
    await page.waitForFunction(() => (window as unknown as { __fakeCalls: { name: string }[] }).__fakeCalls.some((c) => c.name === 'update_check'));
    expect(await bar(page).count()).toBe(0);
    expect(await page.getByText('Der Update-Server').count()).toBe(0);
    await context.close();
  });

  it('offers no installation before the plan is loaded', async () => {
    const { context, page } = await openWithHost({ check: offered, blockStorage: true });
    await page.getByText('Finanzplan wird geöffnet …').waitFor();
    await page.clock.fastForward(8000);
    await bar(page).waitFor();
    const button = bar(page).getByRole('button', { name: 'Jetzt aktualisieren' });
    expect(await button.isDisabled()).toBe(true);
    await button.click({ force: true });
    expect((await calls(page)).some((c) => c.name === 'update_install')).toBe(false);
    await context.close();
  });

  it('does not exist in a browser without the desktop host', async () => {
    const { context, page } = await openWithHost(null, '/settings/');
    await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor();
    await page.clock.fastForward(8000);
    await page.getByRole('heading', { name: 'Datenschutz' }).waitFor();
    expect(await page.locator('#updates').count()).toBe(0);
    expect(await bar(page).count()).toBe(0);
    await context.close();
  });
});

describe('update card', () => {
  async function openCard(host: FakeHost, options = {}) {
    const opened = await openWithHost(host, '/settings/', options);
    await opened.page.locator('main#main .vn-route-stage').waitFor();
    await opened.page.locator('#updates').waitFor();
    return opened;
  }

  it('checks by hand, shows the notes as text on several lines and installs', async () => {
    const { context, page } = await openCard({ check: offered });
    const card = page.locator('section#updates');
    expect(await card.getAttribute('aria-labelledby')).toBe('updates-title');
    expect(await card.innerText()).toContain('Installierte Version: 1.0.11. Updates werden nur installiert, wenn sie mit dem VELLANORDA-Schlüssel signiert sind.');
    await card.getByRole('button', { name: 'Nach Updates suchen' }).click();
    await card.getByRole('status').filter({ hasText: 'Version 1.0.12 ist verfügbar.' }).waitFor();
    const shownNotes = card.locator('.app-update-notes');
    expect(await shownNotes.textContent()).toBe(notes);
    expect(await shownNotes.locator('b').count()).toBe(0);
    expect((await shownNotes.innerText()).split('\n')).toHaveLength(3);

    // The bar's first check: both now show 1.0.12, and they share one installation.
    await page.clock.fastForward(8000);
    await bar(page).waitFor();
    await card.getByRole('button', { name: 'Auf 1.0.12 aktualisieren' }).click();
    await card.getByText('Das Update wird geladen. VELLANORDA schließt sich kurz und startet danach neu.').waitFor();
    expect(await card.getByRole('button', { name: 'Wird geladen …' }).isDisabled()).toBe(true);
    expect(await card.getByRole('button', { name: 'Nach Updates suchen' }).isDisabled()).toBe(true);
    expect(await bar(page).getByRole('button', { name: 'Wird geladen …' }).isDisabled()).toBe(true);
    expect((await calls(page)).filter((c) => c.name === 'update_install')).toHaveLength(1);
    await context.close();
  });

  it('says when this is the newest version, and shows a failed check as an error', async () => {
    const { context, page } = await openCard({ check: null });
    const card = page.locator('section#updates');
    await card.getByRole('button', { name: 'Nach Updates suchen' }).click();
    await card.getByRole('status').filter({ hasText: 'Du hast die neueste Version.' }).waitFor();
    expect(await card.getByRole('button', { name: /aktualisieren/ }).count()).toBe(0);
    const server = 'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.';
    await setHost(page, { check: { reject: server } });
    await card.getByRole('button', { name: 'Nach Updates suchen' }).click();
    await card.getByRole('alert').filter({ hasText: server }).waitFor();
    expect(await card.getByText('Du hast die neueste Version.').count()).toBe(0);
    await context.close();
  });
});

const combinations = ['obsidian', 'light'].flatMap((theme) => ['de', 'en'].flatMap((lang) => [
  { theme, lang, size: 'desktop', viewport: { width: 1280, height: 800 } },
  { theme, lang, size: 'phone', viewport: { width: 390, height: 844 } },
]));

describe.concurrent('accessibility of the bar and the card', () => {
  it.each(combinations)('$theme, $lang, $size', async ({ theme, lang, viewport }) => {
    const { context, page } = await openWithHost({ check: offered, install: { reject: signatureMessage } }, '/settings/', { theme, lang, viewport });
    await page.locator('#updates').waitFor();
    await firstCheck(page);
    await bar(page).waitFor();
    await bar(page).locator('.app-update-action').click();
    await bar(page).locator('.app-update-error').waitFor();
    await page.locator('#updates .button').first().click();
    await page.locator('#updates .app-update-notes').waitFor();
    await page.waitForFunction((l) => document.documentElement.lang === l, lang);
    expect(await bar(page).innerText()).toContain(lang === 'en' ? 'is available' : 'ist verfügbar');
    await expectNoSeriousAxe(page, `updates ${theme} ${lang} ${viewport.width}`);
    const shots = process.env.VN_SCREENSHOTS;
    if (shots) {
      await page.locator('#updates').screenshot({ path: `${shots}/update-card-${theme}-${lang}-${viewport.width}.png` });
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: `${shots}/update-bar-${theme}-${lang}-${viewport.width}.png` });
    }
    await context.close();
  });
});
