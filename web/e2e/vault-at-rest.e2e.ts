// What stays on disk once local sign-in is on: every file of a real Chromium profile, searched byte
// by byte (LevelDB blocks unpacked) after the browser has been closed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumPath, putActivePlan, serveSite, type Site } from './harness';
import { searchProfile } from './profileSearch';
import { slow } from './planPages';
import { appVersionKey, createEmptyPlan } from '../src/lib/store';
import type { Plan } from '../src/lib/plan';

const today = '2025-03-10';
const at = `${today}T08:00:00.000Z`;
const password = 'Tresor-Passwort-2025';
/** Texts that occur nowhere but in this plan; a hyphen never occurs in Base64 ciphertext. */
const titles = ['Zyklotron-Wartung-Q7X', 'Orangerie-Pacht-K2W', 'Bernstein-Rente-V9Z'];
const typedTitle = 'Tiefsee-Kabel-J4M';
const amountText = '"amountCents":98765432101';

/** 100 characters that hardly compress, different for every seed. */
function noise(seed: number): string {
  let state = seed + 1;
  let text = '';
  while (text.length < 100) {
    state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
    text += (state >>> 8).toString(36);
  }
  return text.slice(0, 100);
}

/**
 * The distinctive records and enough others that the browser keeps the plan and its restore point
 * in files of their own, beside the small log entries in its database files.
 */
function planWithTitles(): Plan {
  const plan = createEmptyPlan(today);
  const event = (id: string, title: string, amountCents: number) => ({
    id, title, category: 'Wohnen', direction: 'expense', amountCents,
    recurrenceType: 'monthly', startDate: today, nextOccurrenceDate: today, accountId: 'primary', createdAt: at, updatedAt: at,
  });
  return {
    ...plan,
    events: [
      ...titles.map((title, i) => event(`event-${i}`, title, i === 0 ? 98_765_432_101 : 1000 + i)),
      ...Array.from({ length: 1000 }, (_, i) => event(`other-${i}`, noise(i), 500 + i)),
    ],
  } as Plan;
}

let site: Site;
let profile: string;

async function launch(): Promise<{ context: BrowserContext; page: Page }> {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    viewport: { width: 1280, height: 800 },
    locale: 'de-DE',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] ?? await context.newPage();
  await page.addInitScript(() => sessionStorage.setItem('vellanorda-launch-seen', '1'));
  return { context, page };
}

const editor = (page: Page) => page.getByRole('dialog', { name: /Zahlung (hinzufügen|bearbeiten)/ });

async function addPayment(page: Page, title: string): Promise<void> {
  await page.goto(`${site.baseUrl}/payments/`);
  await page.getByRole('heading', { name: 'Zahlungskalender', level: 1 }).waitFor(slow);
  await page.getByRole('button', { name: 'Zahlung hinzufügen' }).first().click();
  await editor(page).getByLabel('Bezeichnung', { exact: true }).fill(title);
  await editor(page).getByLabel('Betrag', { exact: true }).fill('12,34');
  await editor(page).getByRole('button', { name: 'Speichern' }).click();
  await editor(page).waitFor({ state: 'detached', ...slow });
}

function found(texts: readonly string[]): string[] {
  return searchProfile(profile, texts).map((hit) => `${hit.text} in ${hit.file} (${hit.where})`);
}

beforeAll(async () => {
  site = await serveSite();
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vellanorda-profile-'));
});

afterAll(async () => {
  await site?.close();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

describe('plan at rest with local sign-in', () => {
  it('leaves no clear copy of the plan, its restore points or its log in any file of the profile', async () => {
    // A plan with its titles in the plan, a restore point (first start of a version) and the log.
    let { context, page } = await launch();
    await page.goto(`${site.baseUrl}/dashboard/`);
    await page.locator('main#main .vn-route-stage').waitFor(slow);
    await putActivePlan(page, planWithTitles());
    await page.evaluate((key) => localStorage.removeItem(key), appVersionKey);
    await page.reload();
    await page.locator('main#main .vn-route-stage').waitFor(slow);
    await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), appVersionKey), slow).not.toBeNull();
    await addPayment(page, typedTitle);
    await context.close();

    // The search finds them all while sign-in is off.
    const markers = [...titles, typedTitle, amountText];
    const before = searchProfile(profile, markers);
    expect(new Set(before.map((hit) => hit.text))).toEqual(new Set(markers));

    ({ context, page } = await launch());
    await page.goto(`${site.baseUrl}/login/`);
    await page.locator('main h1', { hasText: 'Lokale Anmeldung einrichten' }).waitFor(slow);
    await page.locator('input[name="password"]').fill(password);
    await page.locator('input[name="confirm"]').fill(password);
    await page.getByRole('button', { name: 'Mit Passwort schützen' }).click();
    await page.getByTestId('setup-recovery-code').waitFor({ timeout: 60_000 });
    await context.close();
    expect(found(markers)).toEqual([]);

    // After the next unlock and a change, the plan is all there and still nothing is in clear.
    ({ context, page } = await launch());
    await page.goto(`${site.baseUrl}/payments/`);
    await page.locator('input[name="password"]').fill(password);
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.getByRole('heading', { name: 'Zahlungskalender', level: 1 }).waitFor(slow);
    const laterTitle = 'Nachtfalter-Abo-P3R';
    await page.getByRole('button', { name: 'Zahlung hinzufügen' }).first().click();
    await editor(page).getByLabel('Bezeichnung', { exact: true }).fill(laterTitle);
    await editor(page).getByLabel('Betrag', { exact: true }).fill('5');
    await editor(page).getByRole('button', { name: 'Speichern' }).click();
    await editor(page).waitFor({ state: 'detached', ...slow });
    await page.getByRole('button', { name: /Alle eingetragenen Zahlungen/ }).click();
    const list = page.locator('#payments-saved-list');
    for (const title of [...titles, typedTitle, laterTitle]) await list.getByText(title).first().waitFor(slow);
    await context.close();
    expect(found([...markers, laterTitle])).toEqual([]);
  });
});
