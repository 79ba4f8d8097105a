// Time to interactive of the exported dashboard route in headless Chromium, and the size of the
// JavaScript its first load fetches (brotli and gzip, as served compressed).
import { describe, it } from 'vitest';
import { withSiteAndBrowser } from '../e2e/harness';
import { median, record } from './harness';
import { brotliKb, collectScripts, gzipKb, rawKb, splitByHtml } from './pageLoad';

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
  const scripts = collect ? collectScripts(page) : null;
  await page.goto(env.site.baseUrl + '/dashboard/');
  await page.waitForFunction(() => (window as unknown as { vnInteractive?: number }).vnInteractive !== undefined);
  // Proof of interactivity: a click opens the shortcut help.
  await page.keyboard.press('?');
  await page.getByRole('dialog').waitFor();
  const ms = await page.evaluate(() => (window as unknown as { vnInteractive: number }).vnInteractive);
  const html = collect ? await (await fetch(env.site.baseUrl + '/dashboard/')).text() : '';
  const all = scripts ? await scripts.stop() : [];
  await context.close();
  // The first load is what the page's HTML references; chunks loaded on demand afterwards are counted apart.
  const { initial, later } = splitByHtml(html, all);
  return { ms, bodies: initial, later };
}

describe('frame', () => {
  it('dashboard time to interactive and first-load JavaScript', async () => {
    const first = await loadOnce(true);
    const times: number[] = [];
    for (let i = 0; i < 9; i++) times.push((await loadOnce(false)).ms);
    record({
      name: 'frame: dashboard time to interactive',
      medianMs: median(times),
      runs: times.length,
      note: `aim < 1 s; first-load JS ${first.bodies.length} files, ${brotliKb(first.bodies)} kB brotli / ${gzipKb(first.bodies)} kB gzip / ${rawKb(first.bodies)} kB raw (aim < 300 kB compressed); then ${first.later.length} on-demand files, ${brotliKb(first.later)} kB brotli`,
    });
  });
});
