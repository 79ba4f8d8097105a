import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CLOUD_OUT_DIR, failOnViolations, putActivePlan, seriousAxeViolations, serveSite, withSiteAndBrowser, type Site } from './harness';
import { startCloudFake, type CloudFake } from '../../testing/fakes/cloud/server.mjs';
import { createEmptyPlan } from '../src/lib/store';
import { todayBerlin } from '../src/lib/dates';
import { createEvent, type Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const files = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-sync-e2e-'));

/** A small plan that is easy to recognise on the page. */
function samplePlan(name: string, balanceCents: number): Plan {
  const today = todayBerlin();
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    account: { ...plan.account, name, openingBalanceCents: balanceCents },
    events: [createEvent({ title: 'Miete', amountCents: 95_000, startDate: today, recurrenceType: 'monthly' }), createEvent({ title: 'Strom', amountCents: 6_000, startDate: today })],
  };
}

async function openSettings(context: BrowserContext, base = env.site.baseUrl, hash = ''): Promise<Page> {
  const page = await context.newPage();
  await page.goto(base + '/settings/' + hash);
  await page.getByRole('button', { name: 'Kontodaten ändern' }).and(page.locator(':enabled')).waitFor({ timeout: 30_000 });
  return page;
}

async function withPlan(context: BrowserContext, plan: Plan, base = env.site.baseUrl): Promise<Page> {
  const page = await openSettings(context, base);
  await putActivePlan(page, plan);
  await page.reload();
  await page.getByText(plan.account.name, { exact: true }).first().waitFor();
  return page;
}

/** Every value of the plan, restore-point and activity databases, as stored (without the plan's revision, a random text). */
const storedValues = (page: Page) => page.evaluate(async () => {
  const dump = (name: string, store: string) => new Promise<unknown[]>((resolve, reject) => {
    const open = indexedDB.open(name);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains(store)) { db.close(); resolve([]); return; }
      const values: unknown[] = [];
      const request = db.transaction(store).objectStore(store).openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) { db.close(); resolve(values); return; }
        if (cursor.key !== 'revision') values.push(cursor.value);
        cursor.continue();
      };
      request.onerror = () => reject(request.error);
    };
    open.onerror = () => reject(open.error);
  });
  const text = (v: unknown) => (v instanceof Uint8Array ? new TextDecoder().decode(v) : JSON.stringify(v));
  const plans = (await dump('vellanorda-local-v1', 'plans')).map(text);
  const points = (await dump('vellanorda-snapshots-v1', 'snapshots')).map((p) => text((p as { plan: unknown }).plan));
  const activity = (await dump('vellanorda-activity-v1', 'events')).map(text);
  return { plans, points, activity };
});

const isEnvelope = (text: string) => /^\{"__vnEncrypted":1,"iv":"[^"]+","ciphertext":"[^"]+"\}$/.test(text)
  || /^\{"id":"[^"]+","at":"[^"]+","__vnEncrypted":1,"iv":"[^"]+","ciphertext":"[^"]+"\}$/.test(text);

async function download(page: Page, click: () => Promise<void>): Promise<string> {
  const waiting = page.waitForEvent('download');
  await click();
  const file = await waiting;
  const target = path.join(files, file.suggestedFilename());
  await file.saveAs(target);
  return target;
}

describe('local encryption from the security card', () => {
  it('encrypts every stored value, changes the password, unlocks with it and the recovery code, and switches off again', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await withPlan(context, samplePlan('Alltagskonto', 150_000));
    // A restore point and an activity entry made while the vault is off.
    await page.getByRole('button', { name: 'Jetzt sichern' }).click();
    await page.getByText('Wiederherstellungspunkt angelegt.').waitFor();
    await page.getByRole('button', { name: 'Kontodaten ändern' }).click();
    await page.getByRole('dialog').getByLabel('Kontoname').fill('Alltagskonto 2');
    await page.getByRole('dialog').getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'übernommen' }).waitFor();

    const card = page.locator('#sicherheit');
    await card.getByRole('button', { name: 'Anmeldung & Verschlüsselung einrichten' }).click();
    let dialog = page.getByRole('dialog', { name: 'Lokale Anmeldung & Verschlüsselung einrichten' });
    await dialog.locator('#vn-setup-name').fill('Kim');
    await dialog.locator('#vn-setup-pass').fill('123456789');
    await dialog.locator('#vn-setup-confirm').fill('123456789');
    await dialog.getByRole('button', { name: 'Verschlüsselung aktivieren' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'mindestens 10 Zeichen' }).waitFor();
    await dialog.locator('#vn-setup-pass').fill('Erstes-Passwort-1');
    await dialog.locator('#vn-setup-confirm').fill('Erstes-Passwort-1');
    await dialog.getByRole('button', { name: 'Verschlüsselung aktivieren' }).click();

    dialog = page.getByRole('dialog', { name: 'Wiederherstellungscode sicher speichern' });
    const code = (await dialog.getByTestId('security-recovery-code').textContent({ timeout: 30_000 }))!.trim();
    expect(code).toMatch(/^([A-HJ-NP-Z2-9]{4}-){7}[A-HJ-NP-Z2-9]{4}$/);
    await page.keyboard.press('Escape');
    expect(await dialog.isVisible()).toBe(true);
    await dialog.getByRole('checkbox').check();
    await dialog.getByRole('button', { name: 'Fertigstellen' }).click();
    await card.getByText('Geschützt', { exact: true }).waitFor();
    await card.getByRole('status').filter({ hasText: 'Passwortschutz ist an.' }).waitFor();

    const sealed = await storedValues(page);
    expect(sealed.plans.length).toBeGreaterThan(0);
    expect(sealed.points.length).toBeGreaterThan(0);
    expect(sealed.activity.length).toBeGreaterThan(0);
    for (const value of [...sealed.plans, ...sealed.points, ...sealed.activity]) {
      expect(isEnvelope(value), value.slice(0, 80)).toBe(true);
      expect(value).not.toContain('Alltagskonto');
    }

    // Change the password: the wrong current one is refused.
    await card.getByRole('button', { name: 'Passwort ändern' }).click();
    dialog = page.getByRole('dialog', { name: 'Passwort ändern' });
    await dialog.locator('#vn-change-current').fill('Falsches-Passwort');
    await dialog.locator('#vn-change-new').fill('Zweites-Passwort-2');
    await dialog.locator('#vn-change-confirm').fill('Zweites-Passwort-2');
    await dialog.getByRole('button', { name: 'Passwort aktualisieren' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Das aktuelle Passwort ist nicht korrekt.' }).waitFor({ timeout: 30_000 });
    await dialog.locator('#vn-change-current').fill('Erstes-Passwort-1');
    await dialog.getByRole('button', { name: 'Passwort aktualisieren' }).click();
    await card.getByRole('status').filter({ hasText: 'Dein lokales Passwort wurde aktualisiert.' }).waitFor({ timeout: 30_000 });
    await page.waitForFunction(() => document.activeElement?.textContent === 'Passwort ändern');

    // Lock and unlock with the new password.
    await card.getByRole('button', { name: 'Jetzt sperren' }).click();
    await page.getByRole('heading', { name: 'Willkommen zurück, Kim' }).waitFor();
    await page.locator('input[name="password"]').fill('Erstes-Passwort-1');
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.getByRole('alert').filter({ hasText: 'Das Passwort ist nicht korrekt.' }).waitFor({ timeout: 30_000 });
    await page.locator('input[name="password"]').fill('Zweites-Passwort-2');
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.getByText('Alltagskonto 2', { exact: true }).waitFor({ timeout: 30_000 });

    // Lock again and come back with the recovery code.
    await page.locator('#sicherheit').getByRole('button', { name: 'Jetzt sperren' }).click();
    await page.getByRole('button', { name: 'Passwort vergessen / Wiederherstellungscode verwenden' }).click();
    await page.locator('input[name="recovery"]').fill(code);
    await page.locator('input[name="new-password"]').fill('Drittes-Passwort-3');
    await page.locator('input[name="confirm-password"]').fill('Drittes-Passwort-3');
    await page.getByRole('button', { name: 'Passwort zurücksetzen' }).click();
    await page.getByTestId('recovery-code').waitFor({ timeout: 30_000 });
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Zu VELLANORDA fortfahren' }).click();
    await page.getByText('Alltagskonto 2', { exact: true }).waitFor({ timeout: 30_000 });

    // Switch off: a wrong password counts as a failed attempt, the right one makes everything readable.
    await page.locator('#sicherheit').getByRole('button', { name: 'Schutz deaktivieren' }).click();
    dialog = page.getByRole('dialog', { name: 'Lokale Anmeldung deaktivieren' });
    await dialog.locator('#vn-disable-pass').fill('Zweites-Passwort-2');
    await dialog.getByRole('button', { name: 'Schutz deaktivieren' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Das eingegebene Passwort ist nicht korrekt.' }).waitFor({ timeout: 30_000 });
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('vellanorda-auth-v1')!).failedAttempts)).toBe(1);
    await dialog.locator('#vn-disable-pass').fill('Drittes-Passwort-3');
    await dialog.getByRole('button', { name: 'Schutz deaktivieren' }).click();
    await page.locator('#sicherheit').getByRole('status').filter({ hasText: 'wurden deaktiviert' }).waitFor({ timeout: 30_000 });
    const plain = await storedValues(page);
    expect([...plain.plans, ...plain.points, ...plain.activity].some(isEnvelope)).toBe(false);
    expect(plain.plans.some((v) => v.includes('Alltagskonto 2'))).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-auth-v1'))).toBeNull();
    await context.close();
  });
});

describe('moving a plan between two browser profiles', () => {
  it('by the encrypted sync file', async () => {
    const first = await env.browser.newContext();
    const a = await withPlan(first, samplePlan('Konto von Gerät A', 321_000));
    await a.locator('#sicherheit').getByRole('button', { name: 'Sync-Datei exportieren (.vnsync)' }).click();
    const dialog = a.getByRole('dialog', { name: 'Verschlüsselte Sync-Datei erstellen' });
    await dialog.locator('#vn-sync-pass').fill('Sync-Passwort-AB');
    await dialog.locator('#vn-sync-confirm').fill('Sync-Passwort-AX');
    await dialog.getByRole('button', { name: 'Als .vnsync exportieren' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Die Sync-Passwörter stimmen nicht überein.' }).waitFor();
    await dialog.locator('#vn-sync-confirm').fill('Sync-Passwort-AB');
    const file = await download(a, () => dialog.getByRole('button', { name: 'Als .vnsync exportieren' }).click());
    expect(path.basename(file)).toBe(`VELLANORDA-Sync-${todayBerlin()}.vnsync`);
    await a.locator('#sicherheit').getByRole('status').filter({ hasText: 'Verschlüsselte .vnsync-Datei wurde lokal erstellt' }).waitFor();
    expect(fs.readFileSync(file, 'utf8')).not.toContain('Konto von Gerät A');
    await first.close();

    const second = await env.browser.newContext();
    const b = await withPlan(second, samplePlan('Konto von Gerät B', 100));
    await b.locator('#sicherheit input[type=file]').setInputFiles(file);
    const importer = b.getByRole('dialog', { name: 'Verschlüsselte Sync-Datei importieren' });
    await importer.getByText(`Datei: ${path.basename(file)}.`, { exact: false }).waitFor();
    await importer.locator('#vn-sync-import-pass').fill('Falsches-Sync-Passwort');
    await importer.getByRole('button', { name: 'Datei prüfen & entschlüsseln' }).click();
    await importer.getByRole('alert').filter({ hasText: 'Entschlüsselung fehlgeschlagen. Bitte prüfe das Sync-Passwort.' }).waitFor({ timeout: 30_000 });
    await importer.locator('#vn-sync-import-pass').fill('Sync-Passwort-AB');
    await importer.getByRole('button', { name: 'Datei prüfen & entschlüsseln' }).click();
    await importer.getByText(/Datei ist vollständig und unbeschädigt\. Gespeichert am .+ · 1 Konten · 2 Zahlungen\./).waitFor({ timeout: 30_000 });
    await importer.getByRole('button', { name: 'Finanzplan übernehmen' }).click();
    await b.locator('#sicherheit').getByRole('status').filter({ hasText: 'Verschlüsselter Geräte-Sync wurde übernommen' }).waitFor();
    await b.getByText('Konto von Gerät A', { exact: true }).first().waitFor();
    await b.locator('#restore-title').waitFor();
    await b.locator('.restore-list').getByText('Vor E2E-Geräte-Sync (.vnsync)', { exact: false }).first().waitFor();
    await second.close();
  });

  it('restores a backup after showing its differences, and a restore point after showing its own', async () => {
    const context = await env.browser.newContext();
    const page = await withPlan(context, samplePlan('Sicherungskonto', 50_000));
    const file = await download(page, () => page.getByRole('button', { name: 'Sicherung speichern' }).click());
    expect(path.basename(file)).toBe(`VELLANORDA-${todayBerlin()}.json`);
    await page.getByRole('status').filter({ hasText: 'Sicherung wurde heruntergeladen.' }).waitFor();

    // Change the plan, then load the backup back.
    await page.getByRole('button', { name: 'Kontodaten ändern' }).click();
    await page.getByRole('dialog').getByLabel('Kontostand zu Tagesbeginn').fill('999,00');
    await page.getByRole('dialog').getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'übernommen' }).waitFor();
    await page.locator('.settings-card input[type=file][accept=".json,application/json"]').setInputFiles(file);
    const dialog = page.getByRole('dialog', { name: 'Finanzplan importieren?' });
    await dialog.getByText('Geprüfte Sicherung (Prüfsumme stimmt)', { exact: false }).waitFor();
    const payments = dialog.getByRole('row', { name: /Zahlungen/ });
    expect((await payments.locator('td').allTextContents())).toEqual(['2', '2', '0', '0', '0']);
    expect((await dialog.locator('.backup-diff-balance').textContent())!.replace(/\u00a0/g, ' ')).toMatch(/^Kontostand: 999,00 € → 500,00 € {2}\(Stand /);
    await dialog.getByRole('button', { name: 'Import bestätigen' }).click();
    await page.getByRole('status').filter({ hasText: 'Der importierte Finanzplan wurde übernommen.' }).waitFor();
    expect((await page.locator('.settings-grid').textContent())!.replace(/\u00a0/g, ' ')).toContain('500,00 €');

    // The restore point made before the import brings back 999,00 €.
    const list = page.locator('.restore-list');
    await list.getByText('Vor dem Import einer Sicherung', { exact: false }).first().waitFor();
    await list.locator('li', { hasText: 'Vor dem Import einer Sicherung' }).first().getByRole('button', { name: /ansehen und wiederherstellen/ }).click();
    const sheet = page.getByRole('dialog', { name: 'Diesen Stand wiederherstellen?' });
    expect((await sheet.locator('.backup-diff-balance').textContent())!.replace(/\u00a0/g, ' ')).toContain('500,00 € → 999,00 €');
    await sheet.getByRole('button', { name: 'Wiederherstellen' }).click();
    await page.getByText(/Der Stand vom .+ wurde wiederhergestellt\./).waitFor();
    expect((await page.locator('.settings-grid').textContent())!.replace(/\u00a0/g, ' ')).toContain('999,00 €');
    await list.getByText('Vor dem Wiederherstellen vom', { exact: false }).first().waitFor();

    // An encrypted file chosen under "Sicherung laden" is pointed to the security card.
    await page.locator('#sicherheit').getByRole('button', { name: 'Sync-Datei exportieren (.vnsync)' }).click();
    const exporter = page.getByRole('dialog', { name: 'Verschlüsselte Sync-Datei erstellen' });
    await exporter.locator('#vn-sync-pass').fill('Sync-Passwort-CD');
    await exporter.locator('#vn-sync-confirm').fill('Sync-Passwort-CD');
    const encrypted = await download(page, () => exporter.getByRole('button', { name: 'Als .vnsync exportieren' }).click());
    const renamed = encrypted + '.json';
    fs.renameSync(encrypted, renamed);
    await page.locator('.settings-card input[type=file][accept=".json,application/json"]').setInputFiles(renamed);
    await page.getByRole('alert').filter({ hasText: 'Das ist eine verschlüsselte Sicherung.' }).waitFor();
    await context.close();
  });
});

describe('cloud synchronisation against the fake service', () => {
  let fake: CloudFake;
  let site: Site;
  const project = process.env.VN_E2E_CLOUD_URL ?? 'https://vn-e2e-test.supabase.co';

  beforeAll(async () => {
    fake = await startCloudFake({ key: process.env.VN_E2E_CLOUD_KEY ?? 'sb_publishable_vne2etestvne2etestvne2etestvne2' });
    // With the site's header rules: its content-security policy must let the page reach the project.
    site = await serveSite(CLOUD_OUT_DIR, { headerRules: true });
  });
  afterAll(async () => {
    await site?.close();
    await fake?.close();
  });

  /** A browser profile whose requests to the test project reach the fake. */
  async function profile(): Promise<BrowserContext> {
    const context = await env.browser.newContext();
    await context.route(`${project}/**`, async (route) => {
      const url = new URL(route.request().url());
      const response = await route.fetch({ url: fake.url + url.pathname + url.search });
      await route.fulfill({ response });
    });
    return context;
  }

  it('uploads from one profile and downloads into another', async () => {
    const first = await profile();
    const a = await withPlan(first, samplePlan('Cloud-Konto A', 777_700), site.baseUrl);
    const card = a.locator('#cloud-sync');
    await card.getByRole('button', { name: 'Neues Konto anlegen' }).click();
    await card.locator('#vn-cloud-name').fill('Alex');
    await card.locator('#vn-cloud-email').fill('alex@example.org');
    await card.locator('#vn-cloud-pass').fill('Alex-Konto-Passwort');
    await card.getByRole('button', { name: 'Sync-Konto erstellen' }).click();
    await card.getByRole('status').filter({ hasText: 'Konto erstellt und angemeldet (Alex).' }).waitFor();
    await card.getByText('Noch nicht synchronisiert').waitFor();
    failOnViolations(await seriousAxeViolations(a));
    await card.locator('#vn-cloud-sync-pass').fill('Alex-Konto-Passwort');
    await card.getByRole('button', { name: 'Verschlüsselt hochladen' }).click();
    await card.getByRole('alert').filter({ hasText: 'Das Sync-Passwort darf nicht dein Login-Passwort sein.' }).waitFor();
    await card.locator('#vn-cloud-sync-pass').fill('Alex-Sync-Passwort');
    await card.getByRole('button', { name: 'Verschlüsselt hochladen' }).click();
    await card.getByRole('status').filter({ hasText: 'Finanzplan lokal mit AES-256-GCM verschlüsselt und synchronisiert.' }).waitFor({ timeout: 30_000 });
    expect(await card.getByText('Noch nicht synchronisiert').count()).toBe(0);
    const row = (await fake.pool.query('select ciphertext_bundle, device_label from public.encrypted_vaults')).rows[0];
    expect(row.device_label).toBe('Web / iPad');
    expect(String(row.ciphertext_bundle)).toContain('"format": "vellanorda-e2e-sync"');
    expect(String(row.ciphertext_bundle)).not.toContain('Cloud-Konto A');
    await first.close();

    const second = await profile();
    const b = await withPlan(second, samplePlan('Cloud-Konto B', 100), site.baseUrl);
    const other = b.locator('#cloud-sync');
    await other.locator('#vn-cloud-email').fill('alex@example.org');
    await other.locator('#vn-cloud-pass').fill('Alex-Konto-Passwort');
    await other.getByRole('button', { name: 'Anmelden' }).click();
    await other.getByRole('status').filter({ hasText: 'Angemeldet als Alex.' }).waitFor();
    await other.locator('#vn-cloud-sync-pass').fill('Alex-Sync-Passwort');
    await other.getByRole('button', { name: 'Stand abrufen & prüfen' }).click();
    await other.getByText(/Gerät: Web \/ iPad · Stand: .+ · 1 Konten · 2 Zahlungen\./).waitFor({ timeout: 30_000 });
    failOnViolations(await seriousAxeViolations(b));
    await other.getByRole('button', { name: 'Finanzplan übernehmen' }).click();
    await other.getByRole('status').filter({ hasText: 'Synchronisierter Finanzplan übernommen' }).waitFor();
    await b.getByText('Cloud-Konto A', { exact: true }).first().waitFor();
    await other.getByRole('button', { name: 'Abmelden' }).click();
    await other.getByRole('status').filter({ hasText: 'Vom Cloud-Sync abgemeldet.' }).waitFor();
    await other.getByRole('button', { name: 'Anmelden' }).waitFor();
    await second.close();
  });

  it('says in a build without a cloud project that there is no cloud account', async () => {
    const context = await env.browser.newContext();
    const card = (await openSettings(context)).locator('#cloud-sync');
    await card.getByText('Diese Ausgabe von VELLANORDA hat kein Cloud-Konto; dein Plan bleibt auf diesem Gerät.').waitFor();
    expect(await card.textContent()).not.toMatch(/NEXT_PUBLIC|\.env|schema\.sql/);
    expect(await card.getByRole('button').count()).toBe(0);
    await context.close();
  });

  it('opens the reset request with an alert for an expired link and removes the fragment', async () => {
    const context = await profile();
    const page = await openSettings(context, site.baseUrl, '#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired');
    const card = page.locator('#cloud-sync');
    await card.getByRole('alert').filter({ hasText: 'Der Link ist abgelaufen oder wurde schon benutzt.' }).waitFor();
    await card.getByRole('button', { name: 'Link zum Zurücksetzen senden' }).waitFor();
    expect(new URL(page.url()).hash).toBe('');
    await context.close();
  });
});
