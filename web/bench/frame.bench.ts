// Time to interactive of the exported dashboard route in headless Chromium, and the size of the
// JavaScript its first load fetches (brotli and gzip, as served compressed).
import { describe, it } from 'vitest';
import zlib from 'node:zlib';
import { withSiteAndBrowser } from '../e2e/harness';
import { median, record } from './harness';

const env = withSiteAndBrowser();

async function loadOnce(collect: boolean) {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  // The route stage appears once the page is hydrated and the plan is open.
  await page.addInitScript(() => {
    new MutationObserver((_m, observer) => {
      if (document.querySelector('main#main .vn-route-stage')) {
        (window as unknown as { vnInteractive?: number }).vnInteractive = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const scripts: Promise<{ url: string; body: Buffer }>[] = [];
  if (collect) {
    page.on('response', (response) => {
      if (response.request().resourceType() === 'script') scripts.push(response.body().then((body) => ({ url: new URL(response.url()).pathname, body })));
    });
  }
  await page.goto(env.site.baseUrl + '/dashboard/');
  await page.waitForFunction(() => (window as unknown as { vnInteractive?: number }).vnInteractive !== undefined);
  // Proof of interactivity: a click opens the shortcut help.
  await page.keyboard.press('?');
  await page.getByRole('dialog').waitFor();
  const ms = await page.evaluate(() => (window as unknown as { vnInteractive: number }).vnInteractive);
  const html = collect ? await (await fetch(env.site.baseUrl + '/dashboard/')).text() : '';
  const all = await Promise.all(scripts);
  await context.close();
  // The first load is what the page's HTML references; chunks loaded on demand afterwards are counted apart.
  const initial = all.filter((s) => html.includes(`src="${s.url}"`)).map((s) => s.body);
  const later = all.filter((s) => !html.includes(`src="${s.url}"`)).map((s) => s.body);
  return { ms, bodies: initial, later };
}

describe('frame', () => {
  it('dashboard time to interactive and first-load JavaScript', async () => {
    const first = await loadOnce(true);
    const times: number[] = [];
    for (let i = 0; i < 9; i++) times.push((await loadOnce(false)).ms);
    const raw = first.bodies.reduce((n, b) => n + b.length, 0);
    const brotli = first.bodies.reduce((n, b) => n + zlib.brotliCompressSync(b).length, 0);
    const gzip = first.bodies.reduce((n, b) => n + zlib.gzipSync(b, { level: 9 }).length, 0);
    const kb = (n: number) => (n / 1024).toFixed(1);
    const laterBrotli = first.later.reduce((n, b) => n + zlib.brotliCompressSync(b).length, 0);
    record({
      name: 'frame: dashboard time to interactive',
      medianMs: median(times),
      runs: times.length,
      note: `aim < 1 s; first-load JS ${first.bodies.length} files, ${kb(brotli)} kB brotli / ${kb(gzip)} kB gzip / ${kb(raw)} kB raw (aim < 300 kB compressed); then ${first.later.length} on-demand files, ${kb(laterBrotli)} kB brotli`,
    });
  });
});
