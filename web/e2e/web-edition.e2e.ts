// The web edition as a browser sees it: served with the static host's header rules and the service
// worker, from a copy of the export that a test can redeploy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, CDPSession, Page } from 'playwright-core';
import type { AddressInfo } from 'node:net';
import type { Server } from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, OUT_DIR, putActivePlan } from './harness';
import { plain, storedPlan } from './planPages';
// @ts-expect-error plain ES module without types
import { createStaticServer, parseHeaderRules } from '../../scripts/serve.mjs';
import { routeOrder } from '../src/features/shell/routes';
import { createDemoPlan } from '../src/lib/store/demo';
import { appVersion, appVersionKey } from '../src/lib/store';
import type { Plan } from '../src/lib/plan';

const slow = { timeout: 30_000 };
const accountName = 'Webtest-Girokonto';
const plan: Plan = { ...createDemoPlan('2026-12-01'), account: { ...createDemoPlan('2026-12-01').account, name: accountName } };
const readyLine = 'Eine neue VELLANORDA-Version ist bereit. Deine Daten bleiben erhalten.';

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let dir = '';

/** A server on the copy of the export; `stop` cuts every connection, as a lost network does. */
interface Host { baseUrl: string; stop(): Promise<void> }
async function startHost(port = 0): Promise<Host> {
  const server: Server = createStaticServer(dir, { headerRules: true, serviceWorker: true });
  await new Promise<void>((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    baseUrl: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    stop: () => new Promise<void>((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    }),
  };
}

beforeAll(async () => {
  if (!fs.existsSync(path.join(OUT_DIR, 'sw.js'))) throw new Error('The export has no service worker: build it first.');
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-web-edition-'));
  fs.cpSync(OUT_DIR, dir, { recursive: true });
  browser = await launchBrowser();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** A fresh context on the host with the plan stored; resolves once the service worker controls the page. */
async function installedPage(host: Host): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'de-DE' });
  await context.addInitScript(([key, version]) => {
    localStorage.setItem(key, version);
    localStorage.setItem('vellanorda-app-lang', 'de');
    sessionStorage.setItem('vellanorda-launch-seen', '1');
    sessionStorage.setItem('vn-test-loads', String(Number(sessionStorage.getItem('vn-test-loads') ?? '0') + 1));
  }, [appVersionKey, appVersion] as const);
  const page = await context.newPage();
  await page.goto(`${host.baseUrl}/dashboard/`);
  await page.locator('main#main .vn-route-stage').waitFor(slow);
  await putActivePlan(page, plan);
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, undefined, slow);
  return { context, page };
}

const workerVersion = (page: Page) => page.evaluate(() => new Promise<string>((resolve) => {
  const channel = (event: MessageEvent) => {
    const data = event.data as { type?: string; version?: string };
    if (data?.type === 'vellanorda-version') {
      navigator.serviceWorker.removeEventListener('message', channel);
      resolve(data.version ?? '');
    }
  };
  navigator.serviceWorker.addEventListener('message', channel);
  navigator.serviceWorker.controller?.postMessage('vellanorda-version');
}));

describe('web edition', () => {
  it('is installable: Chromium accepts the manifest and the service worker', async () => {
    const host = await startHost();
    const { context, page } = await installedPage(host);
    try {
      const cdp: CDPSession = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest') as { url: string; errors: { message: string; critical: number }[]; data?: string };
      expect(manifest.url).toBe(`${host.baseUrl}/manifest.webmanifest`);
      expect(manifest.errors).toEqual([]);
      const parsed = JSON.parse(manifest.data ?? '{}') as { start_url: string; display: string; icons: { src: string; purpose: string }[] };
      expect(parsed.display).toBe('standalone');
      expect(parsed.icons.map((icon) => icon.purpose)).toEqual(['any', 'any', 'maskable']);
      for (const icon of parsed.icons) {
        const answer = await page.request.get(host.baseUrl + icon.src);
        expect(answer.headers()['content-type'], icon.src).toBe('image/png');
      }
      const installability = await cdp.send('Page.getInstallabilityErrors') as { installabilityErrors: { errorId: string }[] };
      // A test context is a throw-away profile, which Chromium never installs to; every other reason counts.
      expect(installability.installabilityErrors.filter((error) => error.errorId !== 'in-incognito')).toEqual([]);
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.webapp), slow).toBe('browser');
      expect(await workerVersion(page)).toMatch(/^[0-9a-f]{16}$/);
    } finally {
      await context.close();
      await host.stop();
    }
  }, 180_000);

  it('opens every route with the plan while offline', async () => {
    const host = await startHost();
    const { context, page } = await installedPage(host);
    try {
      const errors: string[] = [];
      page.on('pageerror', (error) => errors.push(`${page.url()}: ${error.message}`));
      // Offline, the prefetches of linked pages fail on the network; they are not errors of the page.
      page.on('console', (message) => {
        if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(`${page.url()}: ${message.text()}`);
      });
      // Online: a page the host answers with 404 shows the stored not-found page; the text-recognition
      // model is stored on its first use.
      const missing = await page.goto(`${host.baseUrl}/gone-page/`);
      expect(missing?.status()).toBe(200);
      await page.getByRole('heading', { level: 1, name: 'Seite nicht gefunden' }).waitFor(slow);
      const modelBytes = () => page.evaluate(() => fetch('/ocr/deu.traineddata.gz').then((r) => (r.ok ? r.arrayBuffer().then((b) => b.byteLength) : -r.status)));
      const online = await modelBytes();
      expect(online).toBeGreaterThan(1_000_000);
      // The worker stores the model after answering; wait for the stored copy before going offline.
      await expect.poll(() => page.evaluate(async () => !!(await caches.match('/ocr/deu.traineddata.gz'))), slow).toBe(true);

      await context.setOffline(true);
      await host.stop();
      expect(await modelBytes()).toBe(online);
      await expect.poll(() => page.getByRole('status').filter({ hasText: 'Offline – deine Daten' }).count(), slow).toBe(1);
      for (const route of [...routeOrder, 'login', 'design-lab']) {
        await page.goto(`${host.baseUrl}/${route}/`);
        await page.locator('main#main h1').first().waitFor(slow);
        expect(await page.locator('body').innerText(), route).not.toContain('noch nicht gespeichert');
      }
      // The query is ignored when looking up the stored page; the plan is read from this browser.
      await page.goto(`${host.baseUrl}/settings/?import=csv`);
      await expect.poll(async () => plain(await page.locator('main#main').innerText()), slow).toContain(accountName);
      expect((await storedPlan(page)).account.name).toBe(accountName);
      // An address that is no page gets the stored not-found page, which hydrates without an error.
      errors.length = 0;
      const unknown = await page.goto(`${host.baseUrl}/no-such-page/`);
      expect(unknown?.status()).toBe(200);
      await page.getByRole('heading', { level: 1, name: 'Seite nicht gefunden' }).waitFor(slow);
      await page.getByRole('link', { name: 'Zur Übersicht' }).click();
      await page.waitForURL(`${host.baseUrl}/dashboard/`, slow);
      await page.locator('main#main .vn-route-stage h1').waitFor(slow);
      if (errors.length > 0) throw new Error(errors.join("\n"));
    } finally {
      await context.close();
    }
  }, 300_000);

  it('offline on a phone, the status line leaves every place of the bottom navigation usable', async () => {
    const host = await startHost();
    const { context, page } = await installedPage(host);
    try {
      await page.setViewportSize({ width: 390, height: 844 });
      await context.setOffline(true);
      const status = page.getByRole('status').filter({ hasText: 'Offline – deine Daten' });
      await status.waitFor(slow);
      const places = page.locator('.bottom-nav > a, .bottom-nav > button');
      expect(await places.count()).toBe(5);
      // The control itself is what a tap on its centre reaches.
      const covered = await places.evaluateAll((elements) => elements.filter((el) => {
        const box = el.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return !hit || !el.contains(hit);
      }).map((el) => el.getAttribute('aria-label') ?? el.textContent));
      expect(covered).toEqual([]);
      const statusBox = await status.boundingBox();
      const navBox = await page.locator('.bottom-nav').boundingBox();
      expect(statusBox && navBox && statusBox.y + statusBox.height).toBeLessThanOrEqual((navBox?.y ?? 0) - 20);
      await places.last().click();
      await page.getByRole('dialog', { name: 'Navigation' }).waitFor(slow);
    } finally {
      await context.close();
      await host.stop();
    }
  }, 180_000);

  it('serves the header rules; an inline script without its hash does not run', async () => {
    const probe = '<script>document.documentElement.dataset.probe="ran"</script>';
    const page0 = fs.readFileSync(path.join(dir, 'goals', 'index.html'), 'utf8');
    fs.mkdirSync(path.join(dir, 'csp-probe'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'csp-probe', 'index.html'), page0.replace('</body>', `${probe}</body>`));
    const host = await startHost();
    const context = await browser.newContext();
    try {
      await context.addInitScript(() => {
        const seen: string[] = [];
        (window as unknown as { vnViolations: string[] }).vnViolations = seen;
        document.addEventListener('securitypolicyviolation', (event) => seen.push(`${event.effectiveDirective} ${event.sample}`));
        sessionStorage.setItem('vellanorda-launch-seen', '1');
      });
      const page = await context.newPage();
      const rules = parseHeaderRules(fs.readFileSync(path.join(dir, '_headers'), 'utf8')) as { pattern: string; headers: [string, string][] }[];
      const policy = new Map(rules[0].headers).get('Content-Security-Policy') ?? '';
      expect(policy).toMatch(/^default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-/);

      const answer = await page.goto(`${host.baseUrl}/goals/`);
      const headers = answer?.headers() ?? {};
      expect(headers['content-security-policy']).toBe(policy);
      expect(headers['x-content-type-options']).toBe('nosniff');
      expect(headers['x-frame-options']).toBe('DENY');
      expect(headers['referrer-policy']).toBe('no-referrer');
      // The page's own inline scripts are allowed: it comes alive (its effects mark the document) without a violation.
      await page.locator('main#main .vn-route-stage h1').first().waitFor(slow);
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.webapp), slow).toBe('browser');
      expect(await page.evaluate(() => (window as unknown as { vnViolations: string[] }).vnViolations)).toEqual([]);

      await page.goto(`${host.baseUrl}/csp-probe/`);
      await expect.poll(() => page.evaluate(() => (window as unknown as { vnViolations: string[] }).vnViolations.length), slow)
        .toBe(1);
      expect((await page.evaluate(() => (window as unknown as { vnViolations: string[] }).vnViolations))[0]).toMatch(/^script-src/);
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.webapp), slow).toBe('browser');
      expect(await page.evaluate(() => document.documentElement.dataset.probe ?? null)).toBeNull();
      expect((await page.request.get(`${host.baseUrl}/sw.js`)).headers()['cache-control']).toBe('no-cache');
    } finally {
      await context.close();
      await host.stop();
      fs.rmSync(path.join(dir, 'csp-probe'), { recursive: true, force: true });
    }
  }, 180_000);

  it('takes over with a new deployment after "Aktualisieren", keeping the open plan', async () => {
    const host = await startHost();
    const { context, page } = await installedPage(host);
    const workerFile = path.join(dir, 'sw.js');
    const original = fs.readFileSync(workerFile, 'utf8');
    try {
      const planBefore = JSON.stringify(await storedPlan(page));
      const oldVersion = await workerVersion(page);
      const loadsBefore = await page.evaluate(() => sessionStorage.getItem('vn-test-loads'));
      await page.evaluate(() => { (window as unknown as { vnSamePage: boolean }).vnSamePage = true; });

      // A new build: another version, so another cache.
      const newVersion = oldVersion.split('').reverse().join('') === oldVersion ? 'f'.repeat(16) : oldVersion.split('').reverse().join('');
      fs.writeFileSync(workerFile, original.replace(`const VERSION = "${oldVersion}";`, `const VERSION = "${newVersion}";`));
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => registration?.update()));

      const status = page.getByRole('status').filter({ hasText: readyLine });
      await status.waitFor(slow);
      // Nothing reloads on its own; the page still runs on the old worker.
      expect(await page.evaluate(() => (window as unknown as { vnSamePage?: boolean }).vnSamePage)).toBe(true);
      expect(await workerVersion(page)).toBe(oldVersion);

      await status.getByRole('button', { name: 'Aktualisieren' }).click();
      await page.waitForFunction(() => (window as unknown as { vnSamePage?: boolean }).vnSamePage !== true, undefined, slow);
      await page.locator('main#main .vn-route-stage h1').first().waitFor(slow);
      await expect.poll(() => workerVersion(page), slow).toBe(newVersion);
      expect(Number(await page.evaluate(() => sessionStorage.getItem('vn-test-loads')))).toBe(Number(loadsBefore) + 1);
      await expect.poll(() => page.evaluate(() => caches.keys()), slow).toEqual([`vellanorda-${newVersion}`]);
      expect(await page.getByRole('status').filter({ hasText: readyLine }).count()).toBe(0);

      await page.goto(`${host.baseUrl}/settings/`);
      await expect.poll(async () => plain(await page.locator('main#main').innerText()), slow).toContain(accountName);
      expect(JSON.stringify(await storedPlan(page))).toBe(planBefore);
    } finally {
      fs.writeFileSync(workerFile, original);
      await context.close();
      await host.stop();
    }
  }, 180_000);
});
