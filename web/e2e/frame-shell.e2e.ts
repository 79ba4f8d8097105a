import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import os from 'node:os';
import path from 'node:path';
import fs from 'node:fs';
import { withSiteAndBrowser } from './harness';
import { navLabelsEn, navLabelsDe, routeOrder } from '../src/features/shell/routes';

const env = withSiteAndBrowser();
const shots = path.join(os.tmpdir(), 'vellanorda-frame-shots');

beforeAll(() => {
  fs.mkdirSync(shots, { recursive: true });
});

async function openPage(url = '/dashboard/', setup?: (page: Page) => Promise<void>) {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (setup) await setup(page);
  await page.goto(env.site.baseUrl + url);
  await page.locator('main#main .vn-route-stage').waitFor();
  return { page, context, errors };
}

describe('frame', () => {
  it('opens every route inside the frame with the right item selected', async () => {
    const { page, context, errors } = await openPage('/dashboard/');
    const meta = (name: string) => page.locator(`meta[name="${name}"]`);
    expect(await meta('apple-mobile-web-app-capable').getAttribute('content')).toBe('yes');
    expect(await meta('mobile-web-app-capable').getAttribute('content')).toBe('yes');
    expect(await meta('format-detection').getAttribute('content')).toBe('telephone=no');
    for (const key of routeOrder) {
      await page.goto(`${env.site.baseUrl}/${key}/`);
      await page.locator('main#main .vn-route-stage h1').waitFor();
      expect(await page.locator('aside.sidebar').count()).toBe(1);
      expect(await page.locator('aside.sidebar').isVisible()).toBe(true);
      const label = navLabelsDe[key];
      // Exactly one item is the current page: the route's own, in the sidebar and its end.
      expect(await page.locator('.sidebar [aria-current="page"]').evaluateAll((els) => els.map((e) => e.getAttribute('href'))))
        .toEqual([`/${key}/`]);
      expect(await page.locator('.breadcrumb [aria-current="page"]').textContent()).toBe(label);
      await expect.poll(() => page.title()).toBe(`${label} · VELLANORDA`);
    }
    // The sign-in page, the design lab and a path that matches nothing mark no item and name themselves.
    for (const [extra, title] of [['/login/', 'Anmeldung'], ['/design-lab/', 'Design Lab'], ['/does-not-exist/', 'Seite nicht gefunden']]) {
      await page.goto(env.site.baseUrl + extra);
      await page.locator('main#main .vn-route-stage').waitFor();
      expect(await page.locator('[aria-current="page"]:not(.breadcrumb li)').count()).toBe(0);
      expect(await page.locator('.breadcrumb [aria-current="page"]').textContent()).toBe(title);
      await expect.poll(() => page.title()).toBe(`${title} · VELLANORDA`);
    }
    await expect(page.locator('main#main').textContent()).resolves.toContain('404');
    await page.goto(env.site.baseUrl + '/');
    await page.locator('main#main .vn-route-stage').waitFor();
    expect(await page.locator('.sidebar .nav-item.selected').getAttribute('href')).toBe('/dashboard/');
    expect(errors).toEqual([]);
    await context.close();
  }, 180_000); // Seventeen full page loads.

  it('titles every page in English too, also after navigating inside the frame', async () => {
    const { page, context } = await openPage('/dashboard/', async (p) => {
      // All tools: the welcome card of the empty plan would otherwise choose the simple mode, which hides activity.
      await p.addInitScript(() => { localStorage.setItem('vellanorda-app-lang', 'en'); localStorage.setItem('vellanorda-app-mode-v1', 'full'); });
    });
    await expect.poll(() => page.title()).toBe('Overview · VELLANORDA');
    for (const key of ['goals', 'banks', 'activity', 'settings'] as const) {
      await page.locator(`.sidebar a[href="/${key}/"]`).click();
      await page.waitForURL(`**/${key}/`);
      await expect.poll(() => page.title()).toBe(`${navLabelsEn[key]} · VELLANORDA`);
      // Next's own head handling must not put the German default back a moment later.
      await page.waitForTimeout(300);
      expect(await page.title()).toBe(`${navLabelsEn[key]} · VELLANORDA`);
      expect(await page.locator('.breadcrumb [aria-current="page"]').textContent()).toBe(navLabelsEn[key]);
    }
    await page.locator('.sidebar a[href="/login/"]').click();
    await page.waitForURL('**/login/');
    await expect.poll(() => page.title()).toBe('Sign-in · VELLANORDA');
    await context.close();
  });

  it('adopts the exported frame when its streamed markup is revealed late, instead of drawing a second one', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => {
      const w = window as unknown as { $RV?: (queue: unknown[]) => void; frames?: number; firstFrame?: Element };
      // The export streams the frame in a hidden block that an inline script moves into place a moment
      // later; on a busy machine the framework can start before that. Hold the move until after load.
      let reveal: ((queue: unknown[]) => void) | undefined;
      Object.defineProperty(window, '$RV', {
        configurable: true,
        get: () => reveal && ((queue: unknown[]) => {
          const run = () => setTimeout(() => reveal!(queue), 1500);
          if (document.readyState === 'complete') run(); else window.addEventListener('load', run);
        }),
        set: (fn: (queue: unknown[]) => void) => { reveal = fn; },
      });
      w.frames = 0;
      new MutationObserver(() => {
        const all = document.querySelectorAll('.app-frame');
        w.frames = Math.max(w.frames ?? 0, all.length);
        w.firstFrame ??= all[0];
      }).observe(document, { childList: true, subtree: true });
    });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(env.site.baseUrl + '/scenarios/');
    await page.locator('main#main .vn-route-stage h1').waitFor();
    const seen = await page.evaluate(() => {
      const w = window as unknown as { frames: number; firstFrame?: Element };
      return { frames: w.frames, adopted: !!w.firstFrame?.isConnected && !w.firstFrame.closest('[hidden]'), crumbs: document.querySelectorAll('.breadcrumb').length };
    });
    expect(seen).toEqual({ frames: 1, adopted: true, crumbs: 1 });
    expect(await page.locator('.breadcrumb [aria-current="page"]').textContent()).toBe('Szenarien');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('navigates by keyboard and reacts to the hotkeys (hydrated)', async () => {
    const { page, context } = await openPage('/dashboard/');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.className)).toContain('skip-link');
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('main');

    await page.keyboard.press('?');
    await page.getByRole('dialog', { name: 'Tastenkürzel' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    // "?" typed in a text field stays text.
    await page.goto(env.site.baseUrl + '/login/');
    const name = page.locator('input[name="displayName"]');
    await name.fill('');
    await name.type('a?');
    expect(await name.inputValue()).toBe('a?');
    expect(await page.getByRole('dialog').count()).toBe(0);
    // Ctrl+K is taken inside the field too, but only when there is a palette to open.
    const ctrlK = await page.evaluate(() => {
      const event = new KeyboardEvent('keydown', { key: 'K', ctrlKey: true, cancelable: true, bubbles: true });
      document.querySelector('input[name="displayName"]')!.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(ctrlK).toBe((await page.locator('.search-trigger').count()) > 0);
    if (ctrlK) {
      // The palette loads on demand: it shows up a moment after the key.
      await page.getByRole('dialog').waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    }

    // Clicking a navigation link routes inside the frame.
    await page.locator('.sidebar a[href="/goals/"]').click();
    await page.waitForURL('**/goals/');
    expect(await page.locator('main h1').textContent()).toBe('Sparziele');
    await context.close();
  });

  it('offers no control that does nothing: every top-bar and add-sheet button opens something', async () => {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
      const context = await env.browser.newContext({ viewport });
      const page = await context.newPage();
      await page.goto(env.site.baseUrl + '/dashboard/');
      await page.locator('main#main .vn-route-stage').waitFor();
      const buttons = page.locator('header.topbar button:visible');
      for (let i = 0; i < await buttons.count(); i++) {
        await buttons.nth(i).click();
        await page.getByRole('dialog').waitFor({ timeout: 3_000 });
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached' });
      }
      if (viewport.width < 1100) {
        await page.getByRole('button', { name: 'Hinzufügen' }).click();
        const sheet = page.getByRole('dialog', { name: 'Hinzufügen' });
        await sheet.waitFor();
        // Each entry of the add sheet leads somewhere: a link, or a button that opens another dialog.
        expect(await sheet.locator('.dialog-body a[href*="?new=1"]').count()).toBe(4);
        const sheetButtons = await sheet.locator('.dialog-body button').allTextContents();
        expect(sheetButtons).toEqual(['Erfassen']);
        await sheet.getByRole('button', { name: 'Erfassen' }).click();
        await page.getByRole('dialog', { name: 'Erfassen' }).waitFor();
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached' });
      }
      // The shortcut help lists only shortcuts that do something in this build.
      await page.keyboard.press('?');
      const help = page.getByRole('dialog', { name: 'Tastenkürzel' });
      await help.waitFor();
      const rows = await help.locator('dt').allTextContents();
      expect(rows.some((r) => r.startsWith('Strg + K'))).toBe(await page.locator('.search-trigger').count() > 0);
      expect(rows).toContain('?');
      expect(rows).toContain('Esc');
      await context.close();
    }
  });

  it('shows hidden tools only while open in simple mode', async () => {
    const { page, context } = await openPage('/scanner/', async (p) => {
      await p.addInitScript(() => localStorage.setItem('vellanorda-app-mode-v1', 'simple'));
    });
    expect(await page.locator('.sidebar a[href="/scanner/"]').count()).toBe(1);
    expect(await page.locator('.sidebar a[href="/offers/"]').count()).toBe(0);
    await page.locator('.sidebar a[href="/payments/"]').click();
    await page.waitForURL('**/payments/');
    await page.locator('.sidebar a[href="/scanner/"]').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Alle Werkzeuge' }).click();
    await page.locator('.sidebar a[href="/offers/"]').waitFor();
    await context.close();
  });

  it('paints the stored theme before the first frame, without a flash', async () => {
    const { page, context } = await openPage('/dashboard/', async (p) => {
      await p.addInitScript(() => localStorage.setItem('vellanorda-theme', 'light'));
      // Record the theme seen when the body is first parsed, before any framework code runs.
      await p.addInitScript(() => {
        document.addEventListener('readystatechange', () => {
          (window as unknown as { firstTheme?: string }).firstTheme ??= document.documentElement.getAttribute('data-theme') ?? 'none';
        });
        new MutationObserver(() => {
          if (document.body) (window as unknown as { bodyTheme?: string }).bodyTheme ??= document.documentElement.getAttribute('data-theme') ?? 'none';
        }).observe(document, { childList: true, subtree: true });
      });
    });
    const seen = await page.evaluate(() => ({
      body: (window as unknown as { bodyTheme?: string }).bodyTheme,
      ready: (window as unknown as { firstTheme?: string }).firstTheme,
      bg: getComputedStyle(document.body).backgroundColor,
    }));
    expect(seen.body).toBe('light');
    expect(seen.ready).toBe('light');
    expect(seen.bg).toBe('rgb(244, 246, 248)');
    await context.close();
  });

  it('draws the launch overlay from the pre-paint attributes before any framework code runs', async () => {
    const cases = [
      { name: 'cold', storage: {}, session: {}, animation: 'launch-fade', duration: '0.32s' },
      { name: 'reload in the same tab', storage: {}, session: { 'vellanorda-launch-seen': '1' }, animation: 'none', duration: '0s' },
      { name: 'motion off, launch motion always', storage: { 'vellanorda-motion': 'off', 'vellanorda-launch-motion': 'always' }, session: {}, animation: 'launch-fade', duration: '0.32s' },
    ];
    for (const c of cases) {
      const context = await env.browser.newContext();
      await context.addInitScript(({ storage, session }) => {
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
        for (const [k, v] of Object.entries(session)) sessionStorage.setItem(k, v);
      }, { storage: c.storage as Record<string, string>, session: c.session as Record<string, string> });
      // No application script: what shows is the exported markup, the style sheet and the pre-paint script.
      await context.route('**/_next/static/chunks/*.js', (route) => route.abort());
      const page = await context.newPage();
      await page.goto(env.site.baseUrl + '/dashboard/');
      const style = await page.evaluate(() => {
        const s = getComputedStyle(document.querySelector('.launch-word')!);
        return { animation: s.animationName, duration: s.animationDuration };
      });
      expect({ case: c.name, ...style }).toEqual({ case: c.name, animation: c.animation, duration: c.duration });
      await context.close();
    }
  });

  it.each([
    { start: 'cold', storage: 'open', mode: 'cold', reason: 'ready' },
    { start: 'warm', storage: 'open', mode: 'warm', reason: 'ready' },
    { start: 'cold', storage: 'never answers', mode: 'cold', reason: 'timeout' },
    { start: 'cold', storage: 'fails', mode: 'cold', reason: 'error' },
  ])('launch overlay: $start start, storage $storage → exits for $reason', async ({ start, storage, mode, reason }) => {
    const context = await env.browser.newContext();
    await context.addInitScript(({ start, storage }) => {
      if (start === 'warm') sessionStorage.setItem('vellanorda-launch-seen', '1');
      const factory = indexedDB as unknown as { open: unknown };
      if (storage === 'never answers') factory.open = () => ({});
      if (storage === 'fails') factory.open = () => { throw new Error('blocked'); };
    }, { start, storage });
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.waitForFunction(() => (window as unknown as { __vellanordaLaunch?: { goneAt?: number } }).__vellanordaLaunch?.goneAt !== undefined, null, { timeout: 10_000 });
    const r = await page.evaluate(() => (window as unknown as { __vellanordaLaunch: Record<string, number | string> }).__vellanordaLaunch);
    const n = (key: string) => Number(r[key]);
    expect({ mode: r.mode, reason: r.reason }).toEqual({ mode, reason });
    expect(n('goneAt') - n('exitAt')).toBeGreaterThanOrEqual(440);
    if (reason === 'timeout') expect(n('exitAt')).toBeGreaterThanOrEqual(6000);
    if (reason === 'error') {
      // At once, not after the 6 s wait (a busy machine may take a moment to draw the frame).
      expect(n('exitAt') - n('mountedAt')).toBeLessThan(1500);
      // The frame shows the store's message with a reload button instead of a page.
      await page.locator('.error-banner').getByRole('button', { name: 'Erneut öffnen' }).waitFor();
      expect(await page.locator('.vn-route-stage, main .busy').count()).toBe(0);
    }
    if (mode === 'warm') expect(n('floorAt')).toBe(n('mountedAt'));
    if (reason === 'ready') {
      expect(n('exitAt')).toBeGreaterThanOrEqual(Math.max(n('floorAt'), n('readyAt')) - 1);
      // A cold start shows the whole lockup: the word's entry (0.22 s delay + 0.32 s) plus 200 ms, counted
      // from the page's start however late the overlay mounts on a busy machine.
      if (mode === 'cold') expect(n('floorAt')).toBeGreaterThanOrEqual(739);
    }
    await context.close();
  });

  it('runs the card glow and the sliding indicator only while motion is allowed, and stops them live', async () => {
    const { page, context } = await openPage('/dashboard/', async (p) => {
      // Motion is off under automation; pretend a person drives this browser.
      await p.addInitScript(() => Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false }));
    });
    // The chart's placeholder card is replaced once the chart has loaded; take the card that stays.
    const card = page.locator('.card:not(.chart-skeleton)').first();
    await card.waitFor();
    await page.locator('.launch').waitFor({ state: 'detached' });
    const box = (await card.boundingBox())!;
    await page.mouse.move(box.x + 40, box.y + 30);
    await page.mouse.move(box.x + 60, box.y + 40);
    await page.waitForTimeout(400);
    const glow = () => card.evaluate((el) => {
      const after = getComputedStyle(el, '::after');
      return { content: after.content, opacity: after.opacity, image: after.backgroundImage, mx: el.style.getPropertyValue('--mx') };
    });
    const on = await glow();
    expect(on.mx).toBe('60px');
    expect(on.image).toContain('radial-gradient');
    expect(on.opacity).toBe('1');
    expect(await page.locator('.nav-main').getAttribute('data-indicator')).toMatch(/jump|slide/);

    // The settings' motion switch: attribute, storage and event, no reload.
    await page.evaluate(() => {
      document.documentElement.setAttribute('data-motion', 'off');
      localStorage.setItem('vellanorda-motion', 'off');
      window.dispatchEvent(new Event('vellanorda-motion-change'));
    });
    await page.waitForFunction(() => !document.querySelector('.nav-main')?.hasAttribute('data-indicator'));
    expect((await glow()).content).toBe('none');
    await context.close();
  });

  it('lets nothing transition during a theme change when the system asks for reduced motion', async () => {
    const { page, context } = await openPage('/dashboard/');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const durations = await page.evaluate(() => {
      document.documentElement.classList.add('theme-switching');
      const backdrop = document.querySelector('.fluid-backdrop')!;
      return [
        getComputedStyle(document.documentElement).transitionDuration,
        getComputedStyle(document.querySelector('.sidebar')!).transitionDuration,
        getComputedStyle(backdrop, '::before').transitionDuration,
      ];
    });
    expect(durations).toEqual(['0s', '0s', '0s']);
    await context.close();
  });

  it('takes screenshots of the main pages in both themes', async () => {
    for (const theme of ['obsidian', 'light']) {
      const { page, context } = await openPage('/dashboard/', async (p) => {
        await p.addInitScript((t) => { localStorage.setItem('vellanorda-theme', t); sessionStorage.setItem('vellanorda-launch-seen', '1'); }, theme);
      });
      for (const route of ['dashboard', 'payments', 'login']) {
        await page.goto(`${env.site.baseUrl}/${route}/`);
        await page.locator('main#main .vn-route-stage').waitFor();
        await page.locator('.launch').waitFor({ state: 'detached' });
        await page.screenshot({ path: path.join(shots, `${route}-${theme}.png`) });
      }
      await context.close();
    }
    expect(fs.readdirSync(shots).filter((f) => f.endsWith('.png')).length).toBeGreaterThanOrEqual(6);
  });
});
