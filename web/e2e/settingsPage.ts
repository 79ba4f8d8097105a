// Helpers of the settings-page tests: the page ready for input, and the stored plan read back.
import type { Page } from 'playwright-core';
import { storedPlan } from './planPages';

/** Waits for the settings heading and the first card's button to take input, in either language. */
export async function settingsReady(page: Page): Promise<void> {
  await page.getByRole('heading', { name: /^(Einstellungen|Settings)$/, level: 1 }).waitFor();
  await page.getByRole('button', { name: /^(Kontodaten ändern|Change account details)$/ }).and(page.locator(':enabled')).waitFor({ timeout: 20_000 });
}

/** The plan as stored in the page's database (vault off), as plain fields. */
export async function storedSettingsPlan(page: Page): Promise<Record<string, unknown>> {
  return (await storedPlan(page)) as unknown as Record<string, unknown>;
}
