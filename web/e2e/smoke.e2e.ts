import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser, serveSite, type Site } from './harness';

let site: Site;
let browser: Browser;

beforeAll(async () => {
  site = await serveSite();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

describe('exported site', () => {
  it('serves the start page with the product name', async () => {
    const page = await browser.newPage();
    await page.goto(site.baseUrl + '/');
    await expect(page.title()).resolves.toContain('VELLANORDA');
    await page.close();
  });
});
