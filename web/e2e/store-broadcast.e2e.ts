// Two windows of one origin share the plan: a change in one reloads the other through the broadcast channel.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, serveSite, type Site } from './harness';
import { buildPageScript } from './probe';

const webDir = path.resolve(__dirname, '..');
const probePath = '/__store-probe.html';

// A tiny client that mounts the real plan provider and lets the test read and change the plan.
const probeSource = `
import { createElement, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { Provider, usePlan } from '@/features/store';
import { createEvent } from '@/lib/plan';

function Probe() {
  const ctx = usePlan();
  useEffect(() => {
    window.__probe = {
      add: (title) => ctx.update((plan) => ({ ...plan, events: [...plan.events, createEvent({ title, amountCents: 1234, startDate: plan.account.balanceAsOfDate })] })),
    };
  }, [ctx]);
  return createElement('pre', { id: 'probe', 'data-ready': String(ctx.ready) }, JSON.stringify({ error: ctx.error, titles: ctx.plan.events.map((e) => e.title) }));
}

const host = document.createElement('div');
document.body.appendChild(host);
createRoot(host).render(createElement(Provider, { desktop: false }, createElement(Probe)));
`;

let site: Site;
let browser: Browser;
let bundle = '';

beforeAll(async () => {
  // Inside the web folder, so the entry resolves react and the other packages from node_modules.
  const cacheDir = path.join(webDir, 'node_modules', '.cache');
  fs.mkdirSync(cacheDir, { recursive: true });
  const dir = fs.mkdtempSync(path.join(cacheDir, 'vn-store-probe-'));
  const entry = path.join(dir, 'probe.tsx');
  fs.writeFileSync(entry, probeSource);
  bundle = await buildPageScript(entry, 'StoreProbe');
  fs.rmSync(dir, { recursive: true, force: true });
  site = await serveSite();
  browser = await launchBrowser();
}, 120000);

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

async function openProbe(context: Awaited<ReturnType<Browser['newContext']>>): Promise<Page> {
  const page = await context.newPage();
  await page.route(site.baseUrl + probePath, (route) => route.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: '<!doctype html><html lang="de"><head><meta charset="utf-8"><title>probe</title></head><body></body></html>',
  }));
  await page.goto(site.baseUrl + probePath);
  await page.addScriptTag({ content: bundle });
  await page.waitForSelector('#probe[data-ready="true"]');
  return page;
}

async function titles(page: Page): Promise<string[]> {
  return JSON.parse((await page.textContent('#probe')) ?? '{}').titles;
}

describe('plan store in Chromium', () => {
  it('serves the exported site on the probe origin', async () => {
    const page = await browser.newPage();
    const response = await page.goto(site.baseUrl + '/');
    expect(response?.status()).toBe(200);
    await page.close();
  });

  it('reloads the plan in a second window after a change in the first', async () => {
    const context = await browser.newContext();
    const first = await openProbe(context);
    const second = await openProbe(context);
    expect(await titles(first)).toEqual([]);
    expect(await titles(second)).toEqual([]);

    expect(await first.evaluate(() => (window as unknown as { __probe: { add(t: string): Promise<boolean> } }).__probe.add('Miete'))).toBe(true);
    await second.waitForFunction(() => document.getElementById('probe')?.textContent?.includes('Miete'));
    expect(await titles(second)).toEqual(['Miete']);

    expect(await second.evaluate(() => (window as unknown as { __probe: { add(t: string): Promise<boolean> } }).__probe.add('Strom'))).toBe(true);
    await first.waitForFunction(() => document.getElementById('probe')?.textContent?.includes('Strom'));
    expect(await titles(first)).toEqual(['Miete', 'Strom']);

    // The stored plan survives a reload of the page.
    await first.reload();
    await first.addScriptTag({ content: bundle });
    await first.waitForSelector('#probe[data-ready="true"]');
    expect(await titles(first)).toEqual(['Miete', 'Strom']);
    await context.close();
  });
});
