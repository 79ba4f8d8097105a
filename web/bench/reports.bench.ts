// The financial report of the large plan as a workbook: the twelve-month report and its six sheets
// packed into a stored ZIP, the Word document of the same report, and the tax rows of a year of bookings.
import { expect, it } from 'vitest';
import { addDays } from '@/lib/dates';
import type { Plan } from '@/lib/plan';
import { collectTaxRows, reportFile } from '@/features/reports';
import { readStoredZip } from '@/features/reports/testZip';
import { balanceDate, largePlan } from './largePlan';
import { measure, record } from './harness';

const now = new Date(`${balanceDate}T09:00:00.000Z`);
const counterparties = ['Marienapotheke', 'Caritas', 'Supermarkt', 'Stadtwerke', 'Kita Spatz', 'Tankstelle', 'Elektro Müller', 'Buchladen'];

function withBookings(plan: Plan): Plan {
  return {
    ...plan,
    transactions: Array.from({ length: 20_000 }, (_, i) => ({
      id: `tx-${i}`, date: addDays('2024-01-01', i % 366), amountCents: -(500 + (i % 300) * 10), currency: 'EUR',
      counterparty: `${counterparties[i % counterparties.length]} ${i % 97}`, purpose: `Rechnung ${i}`, bankReference: null,
      importedAt: '2025-01-01T00:00:00.000Z', sourceName: 'bench', accountId: null,
    })),
  };
}

it('writes the report of the large plan as a workbook and a document', async () => {
  const plan = largePlan();
  const file = reportFile(plan, 'xlsx', now);
  const parts = readStoredZip(file.data as Uint8Array);
  expect(parts.get('xl/worksheets/sheet3.xml')?.length).toBeGreaterThan(100_000);
  const bytes = (file.data as Uint8Array).length;

  const workbook = await measure(() => reportFile(plan, 'xlsx', now), 7, 1);
  record({ name: 'report workbook of the large plan', ...workbook, note: `projection, report and six sheets; ${Math.round(bytes / 1024)} KiB` });
  const document = await measure(() => reportFile(plan, 'docx', now), 7, 1);
  record({ name: 'report document of the large plan', ...document, note: 'projection, report and the Word document' });

  const booked = withBookings(plan);
  const rows = collectTaxRows(booked, 2024, []);
  expect(rows.length).toBeGreaterThan(0);
  const tax = await measure(() => collectTaxRows(booked, 2024, []), 7, 1);
  record({ name: 'tax rows of 20,000 bookings', ...tax, note: `${rows.length} rows in tax groups` });
});
