import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { putActivePlan, withSiteAndBrowser } from './harness';
import { createEmptyPlan } from '../src/lib/store';
import { createEvent } from '../src/lib/plan';
import { todayBerlin } from '../src/lib/dates';
import type { BankTransaction, Plan } from '../src/lib/plan';
import { readStoredZip } from '../src/features/reports/testZip';

const env = withSiteAndBrowser();
const shots = path.join(os.tmpdir(), 'vellanorda-reports-shots');

function booking(id: string, counterparty: string, cents: number, date: string): BankTransaction {
  return {
    id, date, amountCents: cents, currency: 'EUR', counterparty, purpose: 'Rechnung', bankReference: null,
    importedAt: `${date}T08:00:00.000Z`, sourceName: 'test', accountId: null,
  };
}

function reportPlan(): Plan {
  const today = todayBerlin();
  const year = Number(today.slice(0, 4));
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    account: { ...plan.account, name: 'Haushaltskonto', openingBalanceCents: 123_456 },
    events: [
      createEvent({ title: 'Gehalt', category: 'Einkommen', direction: 'income', amountCents: 300_000, recurrenceType: 'monthly', startDate: today, nextOccurrenceDate: today, accountId: plan.account.id }),
    ],
    transactions: [
      booking('t1', 'Marienapotheke', -1_250, `${year - 1}-03-02`),
      booking('t2', 'Zahnarztpraxis Dr. Weiß', -8_000, `${year - 1}-06-10`),
      booking('t3', 'Kita Spatz', -21_000, `${year}-01-01`),
    ],
  };
}

async function openSettings(context: BrowserContext, plan: Plan): Promise<Page> {
  const page = await context.newPage();
  await page.goto(env.site.baseUrl + '/settings/');
  await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor();
  await putActivePlan(page, plan);
  await page.reload();
  await page.getByRole('heading', { name: 'Bericht exportieren' }).waitFor();
  return page;
}

async function download(page: Page, click: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const waiting = page.waitForEvent('download', { timeout: 60_000 });
  await click();
  const file = await waiting;
  return { name: file.suggestedFilename(), bytes: fs.readFileSync((await file.path())!) };
}

describe('report and tax export cards', () => {
  it('saves the workbook, the document and the dates as CSV, each dated in Berlin', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    try {
      const page = await openSettings(context, reportPlan());
      const card = page.locator('section[aria-labelledby="export-title"]');
      const today = todayBerlin();
      const german = `${today.slice(8, 10)}.${today.slice(5, 7)}.${today.slice(0, 4)}`;

      const workbook = await download(page, () => card.getByRole('button', { name: 'Excel (.xlsx)' }).click());
      expect(workbook.name).toBe(`VELLANORDA-${today}.xlsx`);
      const sheets = readStoredZip(workbook.bytes);
      expect(sheets.get('xl/worksheets/sheet1.xml')).toContain(`Erstellt am ${german}`);
      expect(sheets.get('xl/worksheets/sheet1.xml')).toContain('<c r="B5" s="2"><v>1234.56</v></c>');
      await card.getByRole('status').filter({ hasText: 'Excel-Arbeitsmappe wurde heruntergeladen.' }).waitFor();

      const document = await download(page, () => card.getByRole('button', { name: 'Word-Bericht (.docx)' }).click());
      expect(document.name).toBe(`VELLANORDA-${today}-Bericht.docx`);
      expect(readStoredZip(document.bytes).get('word/document.xml')).toContain('Haushaltskonto');
      await card.getByRole('status').filter({ hasText: 'Word-Bericht wurde heruntergeladen.' }).waitFor();

      const csv = await download(page, () => card.getByRole('button', { name: 'Termine als CSV' }).click());
      expect(csv.name).toBe(`VELLANORDA-${today}-Termine.csv`);
      const text = csv.bytes.toString('utf8');
      expect(text.startsWith('\uFEFFDatum;Bezeichnung;Art;Typ;Betrag;Geschätzt\r\n')).toBe(true);
      expect(text).toContain(`;Gehalt;Einnahme;Zahlung;3000,00;\r\n`);
      await card.getByRole('status').filter({ hasText: 'CSV-Datei wurde heruntergeladen.' }).waitFor();

      fs.mkdirSync(shots, { recursive: true });
      await card.screenshot({ path: path.join(shots, 'report-card.png') });
    } finally {
      await context.close();
    }
  }, 180_000);

  it('offers the previous year first and exports its tax-relevant bookings', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    try {
      const page = await openSettings(context, reportPlan());
      const card = page.locator('section[aria-labelledby="tax-export-title"]');
      const year = Number(todayBerlin().slice(0, 4));
      const years = card.getByRole('group', { name: 'Steuerjahr' });
      expect(await years.getByRole('button', { name: String(year - 1) }).getAttribute('aria-pressed')).toBe('true');
      const summary = card.locator('.tax-summary li');
      await summary.first().waitFor();
      expect(await summary.count()).toBe(1);
      await expect.poll(() => summary.first().innerText()).toMatch(/Krankheitskosten[\s\S]*92,50\s€[\s\S]*2 Zahlungen/);

      const csv = await download(page, () => card.getByRole('button', { name: 'CSV', exact: true }).click());
      expect(csv.name).toBe(`VELLANORDA-Steuer-${year - 1}.csv`);
      expect(csv.bytes.toString('utf8')).toBe(
        '\uFEFFBereich;Datum;Empfänger;Verwendungszweck;Betrag (€)\r\n'
          + `Krankheitskosten;02.03.${year - 1};Marienapotheke;Rechnung;12,50\r\n`
          + `Krankheitskosten;10.06.${year - 1};Zahnarztpraxis Dr. Weiß;Rechnung;80,00\r\n`,
      );
      await card.getByRole('status').filter({ hasText: 'CSV-Datei wurde heruntergeladen.' }).waitFor();
      const workbook = await download(page, () => card.getByRole('button', { name: 'Excel (.xlsx)' }).click());
      expect(workbook.name).toBe(`VELLANORDA-Steuer-${year - 1}.xlsx`);
      expect(readStoredZip(workbook.bytes).get('xl/workbook.xml')).toContain(`<sheet name="Steuer ${year - 1}" sheetId="1" r:id="rId1"/>`);
      fs.mkdirSync(shots, { recursive: true });
      await card.screenshot({ path: path.join(shots, 'tax-card.png') });

      await years.getByRole('button', { name: String(year) }).click();
      await expect.poll(() => summary.first().innerText()).toMatch(/Kinderbetreuung[\s\S]*1 Zahlung/);
    } finally {
      await context.close();
    }
  }, 180_000);

  it('says there is nothing to export without bookings in the year, with both buttons disabled', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    try {
      const plan = reportPlan();
      const page = await openSettings(context, { ...plan, transactions: plan.transactions.filter((t) => t.id === 't3') });
      const card = page.locator('section[aria-labelledby="tax-export-title"]');
      const year = Number(todayBerlin().slice(0, 4)) - 1;
      await card.getByText(`Für ${year} wurden keine passenden gebuchten Zahlungen gefunden.`, { exact: false }).waitFor();
      expect(await card.getByRole('button', { name: 'Excel (.xlsx)' }).isDisabled()).toBe(true);
      expect(await card.getByRole('button', { name: 'CSV', exact: true }).isDisabled()).toBe(true);
    } finally {
      await context.close();
    }
  }, 120_000);
});
