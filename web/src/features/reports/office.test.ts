// The written files opened by real readers: unzip, xmllint and LibreOffice (installed by scripts/test).
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fixturePlan } from '@/lib/fixtures/plan';
import type { BankTransaction, Plan } from '@/lib/plan';
import { reportFile } from './exports';
import type { ReportValue } from './model';
import { buildFinancialReport } from './report';
import { collectTaxRows, taxTable } from './tax';
import { worksheetXml, xlsxWorkbook } from './xlsx';

const run = promisify(execFile);
// LibreOffice is slow to start on a busy machine.
const officeTimeout = 240_000;

let dir = '';
let profile = '';
const now = new Date('2025-01-15T09:00:00Z');

function reportPlan(): Plan {
  const plan = fixturePlan();
  const odd = { ...plan.events[1]!, id: 'evt-odd', title: 'Miete & Nebenkosten <Haus> "A"\f\uFFFF', category: 'Wohnen' };
  return { ...plan, events: [...plan.events, odd], subscriptions: [] };
}

function booking(id: string, counterparty: string, purpose: string, cents: number, date: string): BankTransaction {
  return {
    id, date, amountCents: cents, currency: 'EUR', counterparty, purpose, bankReference: null, importedAt: '2025-01-01T00:00:00.000Z',
    sourceName: 'test.csv', accountId: null,
  };
}

async function office(args: string[], cwd: string): Promise<string> {
  const { stdout, stderr } = await run(
    'soffice',
    [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--nolockcheck', ...args],
    { cwd, timeout: officeTimeout, env: { ...process.env, LC_ALL: 'C.UTF-8', LANG: 'C.UTF-8', HOME: profile } },
  );
  return stdout + stderr;
}

const files = { xlsx: '', docx: '', tax: '' };

/** A value as LibreOffice writes it unformatted in a US locale. */
function raw(value: ReportValue): string {
  if (value === null) return '';
  if (typeof value === 'number') return String(value);
  if (typeof value === 'string') return /[",]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
  if ('cents' in value) return String(value.cents / 100);
  const [y, m, d] = value.date.split('-');
  return `${m}/${d}/${y}`;
}

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'vn-office-'));
  profile = mkdtempSync(join(tmpdir(), 'vn-office-profile-'));
  const plan = reportPlan();
  for (const format of ['xlsx', 'docx'] as const) {
    const file = reportFile(plan, format, now);
    files[format] = join(dir, file.name);
    writeFileSync(files[format], file.data);
  }
  const taxPlan = {
    ...plan,
    transactions: [
      booking('t1', 'Marienapotheke', 'Rezept', -1_250, '2024-03-02'),
      booking('t2', 'Caritas', 'Spende; Danke', -5_000, '2024-05-01'),
      booking('t3', 'Kita Spatz', 'Beitrag Mai', -21_000, '2024-05-03'),
    ],
  };
  const table = taxTable(2024, collectTaxRows(taxPlan, 2024, []));
  files.tax = join(dir, 'VELLANORDA-Steuer-2024.xlsx');
  writeFileSync(files.tax, xlsxWorkbook(table.title, now.toISOString(), 'EUR', [{ name: table.title, xml: worksheetXml(table) }]));
});

afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
});

describe('unzip and xmllint', () => {
  it.each(['xlsx', 'docx', 'tax'] as const)('the %s package tests clean and every XML part is well-formed', async (key) => {
    const { stdout } = await run('unzip', ['-t', files[key]], { timeout: 60_000 });
    expect(stdout).toContain('No errors detected');
    const out = join(dir, `${key}-parts`);
    mkdirSync(out);
    await run('unzip', ['-q', '-o', files[key], '-d', out], { timeout: 60_000 });
    const parts: string[] = [];
    const walk = (at: string) => {
      for (const item of readdirSync(at, { withFileTypes: true })) {
        if (item.isDirectory()) walk(join(at, item.name));
        else parts.push(join(at, item.name));
      }
    };
    walk(out);
    const xml = parts.filter((p) => p.endsWith('.xml') || p.endsWith('.rels'));
    expect(xml.length).toBe(parts.length);
    await run('xmllint', ['--noout', ...xml], { timeout: 60_000 });
  });
});

describe('LibreOffice', () => {
  it('converts the workbook to CSV, sheet by sheet, with the figures and rows', { timeout: officeTimeout * 2 }, async () => {
    const out = join(dir, 'csv');
    // All sheets, raw values, UTF-8.
    await office(['--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1', '--outdir', out, files.xlsx, files.tax], dir);
    const sheet = (name: string) => readFileSync(join(out, name), 'utf8').split('\n').map((line) => line.replace(/\r$/, ''));
    const base = 'VELLANORDA-2025-01-15';
    const overview = sheet(`${base}-Übersicht.csv`);
    expect(overview.slice(0, 2)).toEqual(['VELLANORDA Finanzbericht,', 'Erstellt am 15.01.2025,']);
    expect(overview).toEqual(expect.arrayContaining([
      'Konto,Girokonto', 'Kontostand,2500', 'Stand vom,01/01/2025', 'Frei verfügbar bis,01/28/2025', 'Am,01/14/2026',
      'Einnahmen in 12 Monaten,38400', 'Reserve,500',
    ]));
    const forecast = sheet(`${base}-Prognose.csv`);
    expect(forecast[0]).toBe('Monat,Einnahmen,Ausgaben,Sparüberträge,Stand am Monatsende');
    // Every month as the report computed it: raw numbers and US dates in this locale.
    const report = buildFinancialReport(reportPlan(), now);
    expect(forecast.slice(1).filter(Boolean)).toEqual(report.tables.months.rows.map((row) => row.map(raw).join(',')));
    expect(overview).toEqual(expect.arrayContaining(report.figures.map(([label, value]) => `${label},${raw(value)}`)));
    const events = sheet(`${base}-Zahlungen.csv`);
    expect(events).toContain('"Miete & Nebenkosten <Haus> ""A""",Ausgabe,-950,Monatlich,11/03/2024,,Wohnen,Bestätigt');
    // The subscriptions sheet has only its header row.
    expect(sheet(`${base}-Abonnements.csv`).filter(Boolean)).toEqual(['Dienst,Betrag,Rhythmus,Nächste Zahlung,Monatlicher Gegenwert,Status,Kündbar ab']);
    expect(sheet('VELLANORDA-Steuer-2024-Steuer 2024.csv').filter(Boolean)).toEqual([
      'Bereich,Datum,Empfänger,Verwendungszweck,Betrag (€)',
      'Spenden und Mitgliedsbeiträge,05/01/2024,Caritas,Spende; Danke,50',
      'Krankheitskosten,03/02/2024,Marienapotheke,Rezept,12.5',
      'Kinderbetreuung,05/03/2024,Kita Spatz,Beitrag Mai,210',
    ]);
  });

  it('converts the workbook and the document to PDF whose text holds the figures', { timeout: officeTimeout * 2 }, async () => {
    const out = join(dir, 'pdf');
    await office(['--convert-to', 'pdf', '--outdir', out, files.xlsx, files.docx], dir);
    const text = async (name: string) => (await run('pdftotext', ['-layout', join(out, name), '-'], { timeout: 60_000 })).stdout;
    const workbook = await text('VELLANORDA-2025-01-15.pdf');
    expect(workbook).toMatch(/Kontostand\s+2,500\.00 €/);
    expect(workbook).toMatch(/Reserve\s+500\.00 €/);
    expect(workbook).toContain('January 2025');
    const document = await text('VELLANORDA-2025-01-15-Bericht.pdf');
    expect(document).toContain('Erstellt am 15.01.2025 · Planstand 01.01.2025');
    expect(document).toMatch(/Kontostand\s+2\.500,00 €/);
    expect(document).toMatch(/Einnahmen in 12 Monaten\s+38\.400,00 €/);
    expect(document).toMatch(/Januar 2025\s+3\.200,00 €/);
    expect(document).toMatch(/Abonnements\s+Keine Einträge\./);
    expect(document).toContain('<Haus>');
    // Columns are wide enough for their words and amounts: no header word or amount breaks over two lines.
    expect(document).toContain('Sparüberträge');
    expect(document).toContain('Monatsende');
    expect((document.match(/€/g) ?? []).length).toBe((document.match(/\d €/g) ?? []).length);
    // One page each renders to an image.
    await run('pdftoppm', ['-r', '40', '-f', '1', '-l', '1', '-png', join(out, 'VELLANORDA-2025-01-15-Bericht.pdf'), join(out, 'page')], { timeout: 60_000 });
    expect(readdirSync(out).some((name) => name.startsWith('page') && name.endsWith('.png'))).toBe(true);
  });
});
