// Shared set-up for browser tests: the exported site on 127.0.0.1 and Debian's Chromium.
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser, type Locator, type Page } from 'playwright-core';
import type { AddressInfo } from 'node:net';
import type { Server } from 'node:http';
import path from 'node:path';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
// @ts-expect-error plain ES module without types
import { createStaticServer } from '../../scripts/serve.mjs';

export const OUT_DIR = path.resolve(__dirname, '..', 'out');
/** The second export, built with the test cloud-sync settings (scripts/lib.sh build_web_cloud). */
export const CLOUD_OUT_DIR = path.resolve(__dirname, '..', 'out-cloud');

export function chromiumPath(): string {
  const fromEnv = process.env.VN_CHROMIUM;
  if (fromEnv) return fromEnv;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch { /* try the next name */ }
  }
  throw new Error('No Chromium found on PATH (set VN_CHROMIUM).');
}

export interface Site { baseUrl: string; close(): Promise<void> }

export interface ServeOptions {
  /** Send the export's header rules (content-security policy and the rest), as the static host does. */
  headerRules?: boolean;
  /** Serve the export's service worker. Off by default: a pass-through worker stands in, so that page tests see every request on the network. */
  serviceWorker?: boolean;
}

export async function serveSite(dir: string = OUT_DIR, options: ServeOptions = {}): Promise<Site> {
  if (!fs.existsSync(path.join(dir, 'index.html'))) throw new Error(`${dir} is missing: build the export first.`);
  const server: Server = createStaticServer(dir, { headerRules: options.headerRules ?? false, serviceWorker: options.serviceWorker ?? false });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

export interface SiteAndBrowser { readonly site: Site; readonly browser: Browser }

/** Serves the site and starts Chromium before the file's tests, closes both after them. */
export function withSiteAndBrowser(options: ServeOptions = {}): SiteAndBrowser {
  let site: Site | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    site = await serveSite(OUT_DIR, options);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
  });
  return {
    get site() {
      if (!site) throw new Error('The site is served from beforeAll on.');
      return site;
    },
    get browser() {
      if (!browser) throw new Error('The browser is started from beforeAll on.');
      return browser;
    },
  };
}

/**
 * Stores `plan` as the active plan in the page's IndexedDB, as a writer outside the store: without the
 * store's revision, so an open page reads it afresh at its next change; the page shows it after a reload.
 */
export async function putActivePlan(page: Page, plan: unknown): Promise<void> {
  const json: unknown = JSON.parse(JSON.stringify(plan));
  await page.evaluate(async (stored: unknown) => {
    await new Promise<void>((resolve, reject) => {
      const open = indexedDB.open('vellanorda-local-v1', 1);
      open.onsuccess = () => {
        const tx = open.result.transaction('plans', 'readwrite');
        tx.objectStore('plans').put(stored, 'active');
        tx.objectStore('plans').delete('revision');
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      open.onerror = () => reject(open.error);
    });
  }, json);
}

// ---- Accessibility and dialog checks every page test can call ----
//
// Every route and page state is held to one standard: no critical or serious axe-core violation, and
// focus back on the opener when a dialog closes. Page tests call:
//
//   await expectNoSeriousAxe(page, 'budgets with two rows');        // the page as it is now
//   await checkDialog(page, {
//     opener: page.getByRole('button', { name: 'Budget anlegen' }),
//     dialog: page.getByRole('dialog', { name: 'Budget anlegen' }),
//     close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click(),
//   });
//
// In English, `germanLeftInEnglish(page)` lists visible texts and labels that still look German; text
// that is German by design (category names, legal texts, examples) sits in an element with lang="de".
//
// `checkDialog` opens the dialog by keyboard (focus on the opener, Enter), checks that focus moved into
// it, runs axe while it is open, closes it by Escape and then by its own action, and checks both times
// that focus is back on the opener. `e2e/a11y.e2e.ts` runs axe on every route in both themes, both
// languages and both sizes; a new route is covered there as soon as it is in `routeOrder`.

const axeScript = path.resolve(__dirname, '..', 'node_modules', 'axe-core', 'axe.min.js');

/** Impacts that fail the check. */
const failingImpacts = new Set(['critical', 'serious']);

export interface AxeScope {
  /** CSS selector of the part to check (default: the whole document). */
  include?: string;
  /** CSS selectors left out, e.g. a third-party widget checked elsewhere. */
  exclude?: string[];
}

/**
 * Runs axe-core (loaded from node_modules into the page, never from the network) on the page as it is
 * now and returns one line per critical or serious violation and element.
 */
export async function seriousAxeViolations(page: Page, scope: AxeScope = {}): Promise<string[]> {
  const loaded = await page.evaluate(() => typeof (window as unknown as { axe?: unknown }).axe === 'object');
  // Evaluated rather than added as a script tag, so the site's content-security policy does not block it.
  if (!loaded) await page.evaluate(fs.readFileSync(axeScript, 'utf8'));
  const violations = await page.evaluate(async ({ include, exclude }) => {
    type Result = { id: string; impact?: string | null; help: string; nodes: { target: unknown[]; failureSummary?: string }[] };
    const axe = (window as unknown as { axe: { run(ctx: unknown, opts: unknown): Promise<{ violations: Result[] }> } }).axe;
    const context = include || exclude.length ? { include: include ? [include] : undefined, exclude: exclude.map((e) => [e]) } : document;
    const result = await axe.run(context, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact ?? '', help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: (n.failureSummary ?? '').replace(/\s+/g, ' ').trim() })),
    }));
  }, { include: scope.include ?? '', exclude: scope.exclude ?? [] });
  return violations
    .filter((v) => failingImpacts.has(v.impact))
    .flatMap((v) => v.nodes.map((n) => `${v.impact} ${v.id} (${v.help}) at ${n.target}: ${n.summary}`));
}

/** Fails when axe-core finds a critical or serious violation on the page as it is now. */
export async function expectNoSeriousAxe(page: Page, label: string, scope?: AxeScope): Promise<void> {
  failOnViolations((await seriousAxeViolations(page, scope)).map((line) => `${label}: ${line}`));
}

/** Fails with every line in full (an equality diff would cut them short). */
export function failOnViolations(lines: readonly string[]): void {
  // A plain error, so the helpers also work in concurrent tests (which have no global expect).
  if (lines.length > 0) throw new Error(`${lines.length} accessibility violation(s):\n${lines.join('\n')}`);
}

async function hasFocus(target: Locator): Promise<boolean> {
  return target.evaluate((el) => el === document.activeElement || el.contains(document.activeElement));
}

/** Waits until focus is on `target` (or inside it); fails naming the element that has it instead. */
export async function expectFocusOn(target: Locator, label: string, timeoutMs = 3_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await hasFocus(target)) return;
    if (Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const focused = await target.page().evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'the document body';
    const name = el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 40) ?? '';
    return `<${el.tagName.toLowerCase()}${el.id ? ' id=' + el.id : ''}${el.className ? ' class="' + String(el.className) + '"' : ''}> ${name}`;
  });
  throw new Error(`${label}: focus is on ${focused}`);
}

export interface DialogCheck {
  /** Names the dialog in failure messages. */
  label?: string;
  /** The control that opens the dialog. */
  opener: Locator;
  /** The dialog once open, e.g. `page.getByRole('dialog', { name: 'Budget anlegen' })`. */
  dialog: Locator;
  /** Closes the dialog by its own action (a button inside it). Without it only Escape is checked. */
  close?: (dialog: Locator) => Promise<void>;
  /** Where focus must be once the dialog is open (default: anywhere inside it). */
  initialFocus?: (dialog: Locator) => Locator;
  /** Runs axe-core while the dialog is open (default true). */
  axe?: boolean;
  /** The key that activates the opener (default Enter). */
  key?: string;
}

/**
 * Opens the dialog by keyboard, checks focus inside it (and axe while open), closes it by Escape and by
 * its own action, and checks each time that focus is back on the opener.
 */
export async function checkDialog(page: Page, check: DialogCheck): Promise<void> {
  const name = check.label ?? String(check.dialog);
  const openByKeyboard = async () => {
    await check.opener.focus();
    await page.keyboard.press(check.key ?? 'Enter');
    await check.dialog.waitFor({ state: 'visible' });
    await expectFocusOn(check.initialFocus ? check.initialFocus(check.dialog) : check.dialog, `focus inside ${name} once open`);
  };
  await openByKeyboard();
  if (check.axe ?? true) await expectNoSeriousAxe(page, `${name} open`);
  await page.keyboard.press('Escape');
  await check.dialog.waitFor({ state: 'hidden' });
  await expectFocusOn(check.opener, `focus back on the opener after Escape closed ${name}`);
  if (check.close) {
    await openByKeyboard();
    await check.close(check.dialog);
    await check.dialog.waitFor({ state: 'hidden' });
    await expectFocusOn(check.opener, `focus back on the opener after its action closed ${name}`);
  }
}

/**
 * Visible texts, names, tooltips and placeholders of an English page that look German (umlauts, ß,
 * common German words or German-formatted amounts), outside elements marked lang="de". Empty when the page speaks English.
 */
export async function germanLeftInEnglish(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    // German words, or an amount written the German way ("1.234,56 €").
    const looksGerman = /[äöüÄÖÜß]|\b(und|der|die|das|nicht|mit|oder|ist|ein|eine|noch|zum|zur|im|bitte|dein|deine|wird|werden)\b|\d,\d{2}\s?€/i;
    const german = (el: Element | null) => el?.closest('[lang]')?.getAttribute('lang')?.startsWith('de') ?? false;
    const found = new Set<string>();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim() ?? '';
      const parent = node.parentElement;
      if (!text || !parent || !parent.checkVisibility() || parent.closest('script, style') || german(parent)) continue;
      if (looksGerman.test(text)) found.add(text);
    }
    for (const el of document.querySelectorAll('[aria-label], [title], [placeholder]')) {
      if (german(el) || !(el as HTMLElement).checkVisibility?.()) continue;
      for (const attribute of ['aria-label', 'title', 'placeholder']) {
        const value = el.getAttribute(attribute);
        if (value && looksGerman.test(value)) found.add(`${attribute}="${value}"`);
      }
    }
    return [...found];
  });
}
