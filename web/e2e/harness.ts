// Shared set-up for browser tests: the exported site on 127.0.0.1 and Debian's Chromium.
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import type { AddressInfo } from 'node:net';
import type { Server } from 'node:http';
import path from 'node:path';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
// @ts-expect-error plain ES module without types
import { createStaticServer } from '../../scripts/serve.mjs';

export const OUT_DIR = path.resolve(__dirname, '..', 'out');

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

export async function serveSite(): Promise<Site> {
  if (!fs.existsSync(path.join(OUT_DIR, 'index.html'))) throw new Error('web/out is missing: build the export first.');
  const server: Server = createStaticServer(OUT_DIR);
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
export function withSiteAndBrowser(): SiteAndBrowser {
  let site: Site | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    site = await serveSite();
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

/** Stores `plan` as the active plan in the page's IndexedDB; the page shows it after a reload. */
export async function putActivePlan(page: Page, plan: unknown): Promise<void> {
  const json: unknown = JSON.parse(JSON.stringify(plan));
  await page.evaluate(async (stored: unknown) => {
    await new Promise<void>((resolve, reject) => {
      const open = indexedDB.open('vellanorda-local-v1', 1);
      open.onsuccess = () => {
        const tx = open.result.transaction('plans', 'readwrite');
        tx.objectStore('plans').put(stored, 'active');
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      open.onerror = () => reject(open.error);
    });
  }, json);
}
