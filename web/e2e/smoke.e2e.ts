import { describe, expect, it } from 'vitest';
import { withSiteAndBrowser } from './harness';

const env = withSiteAndBrowser();

describe('exported site', () => {
  it('serves the start page with the product name', async () => {
    const page = await env.browser.newPage();
    await page.goto(env.site.baseUrl + '/');
    await expect(page.title()).resolves.toContain('VELLANORDA');
    await page.close();
  });
});
