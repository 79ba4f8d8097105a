import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { checkDialog, expectNoSeriousAxe, withSiteAndBrowser } from './harness';
import type { ActivityEntry } from '../src/lib/activity';

const env = withSiteAndBrowser();
const shots = path.join(os.tmpdir(), 'vellanorda-activity-shots');
const hour = 3_600_000;

function entry(id: string, ageMs: number, fields: Partial<ActivityEntry>): ActivityEntry {
  return {
    v: 1, id, at: new Date(Date.now() - ageMs).toISOString(), kind: 'create', entity: 'payment', actor: 'user', outcome: 'confirmed',
    source: null, provider: null, entityId: 'evt-1', label: 'Miete', amountCents: 95_000, changes: [], counts: null, relatedId: null,
    ...fields,
  };
}

function seedEntries(): ActivityEntry[] {
  return [
    entry('entry-scan-0001', 1 * hour + 1000, { kind: 'scan', entity: 'document', actor: 'ai', outcome: 'suggested', provider: 'gemini', label: 'Café Rösterei', amountCents: 1_299 }),
    entry('entry-save-0002', 1 * hour, { source: 'receipt', relatedId: 'entry-scan-0001', label: 'Café Rösterei', amountCents: 1_299 }),
    entry('entry-subs-0003', 50 * hour, {
      kind: 'update', entity: 'subscription', label: 'Streamingdienst', amountCents: 1_499,
      changes: [{ field: 'amountCents', before: 1_299, after: 1_499 }, { field: 'nextBillingDate', before: '2026-01-20', after: '2026-02-20' }],
    }),
    entry('entry-old-00004', 40 * 24 * hour, { kind: 'import', entity: 'plan', source: 'csv', label: null, amountCents: null, counts: { transaction: { added: 40, changed: 0, removed: 0 } } }),
  ];
}

/** Replaces the stored log by the entries (in the page's own database). */
async function storeEntries(page: Page, entries: ActivityEntry[], clear = true): Promise<void> {
  await page.evaluate(async ({ entries, clear }) => {
    await new Promise<void>((resolve, reject) => {
      const open = indexedDB.open('vellanorda-activity-v1', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('events', { keyPath: 'id' }).createIndex('at', 'at');
      open.onsuccess = () => {
        const tx = open.result.transaction('events', 'readwrite');
        const store = tx.objectStore('events');
        if (clear) store.clear();
        for (const e of entries) store.put(e);
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      open.onerror = () => reject(open.error);
    });
  }, { entries, clear });
}

async function openActivity(page: Page, entries: ActivityEntry[]): Promise<void> {
  await page.goto(env.site.baseUrl + '/activity/');
  await page.getByRole('heading', { name: 'Aktivitätsprotokoll', level: 1 }).waitFor();
  await storeEntries(page, entries);
  await page.reload();
  await page.getByRole('heading', { name: 'Aktivitätsprotokoll', level: 1 }).waitFor();
  await page.locator('.act-timeline[aria-busy="false"]').waitFor();
}

const heads = (page: Page) => page.locator('.act-entry .act-title').allInnerTexts();

describe('activity page', () => {
  it('shows the log by day, filters it by area, origin, period and search, and follows changes', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    try {
      const page = await context.newPage();
      await openActivity(page, seedEntries());
      expect(await page.title()).toBe('Aktivitätsprotokoll · VELLANORDA');
      const all = ['Zahlung angelegt: Café Rösterei', 'Dokument gelesen: Café Rösterei', 'Abonnement geändert: Streamingdienst', 'Import'];
      await expect.poll(() => heads(page)).toEqual(all);
      expect(await page.locator('.act-day').count()).toBeGreaterThanOrEqual(3);
      const update = page.locator('.act-entry[data-kind="update"]');
      expect(await update.locator('.act-amount').count()).toBe(0);
      expect(await update.getByRole('list', { name: 'Änderungen' }).innerText()).toContain('12,99');
      expect(await page.locator('.act-entry[data-kind="import"]').getByRole('list', { name: 'Umfang' }).innerText()).toContain('Kontobuchung 40 neu');
      expect(await page.locator('.act-entry').nth(0).locator('.act-badge').innerText()).toBe('von dir bestätigt · aus Vorschlag');
      await expectNoSeriousAxe(page, 'activity page with entries');
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, 'activity.png'), fullPage: true });

      const areas = page.getByRole('group', { name: 'Bereich' });
      await areas.getByRole('button', { name: 'Abos & Verträge' }).click();
      await expect.poll(() => heads(page)).toEqual([all[2]]);
      expect(await areas.getByRole('button', { name: 'Abos & Verträge' }).getAttribute('aria-pressed')).toBe('true');
      await areas.getByRole('button', { name: 'Importe & Sicherungen' }).click();
      await expect.poll(() => heads(page)).toEqual([all[3]]);
      await areas.getByRole('button', { name: 'Alle' }).click();

      await page.getByLabel('Herkunft').selectOption('ai');
      await expect.poll(() => heads(page)).toEqual(all.slice(0, 2));
      await page.getByLabel('Herkunft').selectOption('all');
      await page.getByLabel('Zeitraum').selectOption('7');
      await expect.poll(() => heads(page)).toEqual(all.slice(0, 3));
      await page.getByLabel('Zeitraum').selectOption('0');
      await page.getByLabel('Suchen').fill('12,99');
      await expect.poll(() => heads(page)).toEqual(all.slice(0, 2));
      await page.getByLabel('Suchen').fill('keine solche Sache');
      await page.getByText('Keine Einträge für diese Auswahl.').waitFor();
      await page.getByLabel('Suchen').fill('');

      // An entry written elsewhere appears after the change notice.
      await storeEntries(page, [entry('entry-new-00005', 0, { entity: 'goal', label: 'Urlaub', amountCents: 50_000 })], false);
      await page.evaluate(() => window.dispatchEvent(new Event('vellanorda-activity')));
      await expect.poll(() => heads(page)).toEqual(['Sparziel angelegt: Urlaub', ...all]);
    } finally {
      await context.close();
    }
  }, 180_000);

  it('exports the log as JSON, deletes it after confirmation and says when logging is off', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    try {
      const page = await context.newPage();
      await openActivity(page, seedEntries());
      await expect.poll(() => page.locator('.act-entry').count()).toBe(4);

      const waiting = page.waitForEvent('download', { timeout: 60_000 });
      await page.getByRole('button', { name: 'Protokoll exportieren' }).click();
      const file = await waiting;
      expect(file.suggestedFilename()).toBe(`VELLANORDA-Aktivitaet-${new Date().toISOString().slice(0, 10)}.json`);
      const exported = JSON.parse(fs.readFileSync((await file.path())!, 'utf8')) as { format: string; formatVersion: number; events: ActivityEntry[] };
      expect([exported.format, exported.formatVersion]).toEqual(['vellanorda-activity', 1]);
      expect(exported.events.map((e) => e.id)).toEqual(['entry-save-0002', 'entry-scan-0001', 'entry-subs-0003', 'entry-old-00004']);
      await page.getByRole('status').filter({ hasText: 'Protokoll wurde heruntergeladen.' }).waitFor();

      const opener = page.getByRole('button', { name: 'Protokoll löschen' });
      const dialog = page.getByRole('dialog', { name: 'Protokoll löschen?' });
      await checkDialog(page, { label: 'delete log', opener, dialog, close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click() });
      expect(await page.locator('.act-entry').count()).toBe(4);
      await opener.click();
      expect(await dialog.innerText()).toContain('Alle 4 Einträge werden von diesem Gerät gelöscht.');
      await dialog.getByRole('button', { name: 'Endgültig löschen' }).click();
      await page.getByRole('status').filter({ hasText: 'Protokoll gelöscht.' }).waitFor();
      await page.getByText('Noch keine Aktivitäten. Änderungen an deinem Plan erscheinen hier.').waitFor();
      expect(await opener.isDisabled()).toBe(true);

      await page.getByLabel('Protokoll führen').uncheck();
      await page.getByText('Das Protokoll ist ausgeschaltet.').waitFor();
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vellanorda-activity-settings') ?? 'null') as unknown);
      expect(stored).toEqual({ enabled: false, retentionDays: 365, labels: true });
      await page.getByLabel('Aufbewahren').selectOption('30');
      await expect.poll(() => page.evaluate(() => localStorage.getItem('vellanorda-activity-settings'))).toBe('{"enabled":false,"retentionDays":30,"labels":true}');
      await page.reload();
      await page.getByText('Das Protokoll ist ausgeschaltet.').waitFor();
    } finally {
      await context.close();
    }
  }, 180_000);
});
