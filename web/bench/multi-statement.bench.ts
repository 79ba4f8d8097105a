// The multi-file statement import of twelve monthly exports of 5,000 rows each from three accounts,
// overlapping by a few days and with transfers between the accounts: analysis and the preview of the
// import, as the wizard computes them when it opens.
import { expect, it } from 'vitest';
import { createEmptyPlan } from '@/lib/store';
import { analyseStatementFiles, defaultTarget, previewMultiFileImport, type StatementFileInput } from '@/features/import';
import { measure, record } from './harness';

const rowsPerFile = 5_000;
const ibans = ['DE12120300001234567890', 'DE89370400440532013000', 'DE02120300000000202051'];
const names = ['REWE Markt GmbH', 'Stadtwerke München', 'NETFLIX INTERNATIONAL B.V.', 'ACME GmbH', 'Bäckerei Müller', 'Tankstelle Nord'];

function statementFile(index: number): StatementFileInput {
  const own = ibans[index % ibans.length];
  const other = ibans[(index + 1) % ibans.length];
  const lines = [`IBAN;${own};;;;`, 'Buchungstag;Empfänger;Verwendungszweck;IBAN;Betrag;Währung'];
  let seed = 17 + index;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0);
  // Each account's files cover consecutive stretches of days that overlap by three days.
  const start = Math.floor(index / ibans.length) * (rowsPerFile / 20 - 3);
  for (let i = 0; i < rowsPerFile; i++) {
    const day = start + Math.floor(i / 20);
    const date = new Date(Date.UTC(2024, 0, 1 + day));
    const text = `${String(date.getUTCDate()).padStart(2, '0')}.${String(date.getUTCMonth() + 1).padStart(2, '0')}.${date.getUTCFullYear()}`;
    const transfer = i % 97 === 0;
    const cents = transfer ? -25_000 : (next() % 30_000) - 25_000;
    const amount = (cents < 0 ? '-' : '') + Math.floor(Math.abs(cents) / 100) + ',' + String(Math.abs(cents) % 100).padStart(2, '0');
    const name = transfer ? 'Umbuchung' : names[next() % names.length];
    lines.push(`${text};${name};Beleg ${i} Datei ${index % 3};${transfer ? other : ''};${amount};EUR`);
  }
  return { name: `auszug-${index + 1}.csv`, bytes: new TextEncoder().encode(lines.join('\r\n') + '\r\n') };
}

it('multi-file statement import: twelve files of 5,000 rows, analysis to preview', async () => {
  const files = Array.from({ length: 12 }, (_, i) => statementFile(i));
  const plan = { ...createEmptyPlan('2024-01-01'), isDemo: false };
  let rows = 0;
  let refused = '';
  const result = await measure(() => {
    const analysis = analyseStatementFiles(files, plan, { today: '2026-01-10' });
    const groups = Object.fromEntries(analysis.groups.map((g, i) => [g.key, { target: defaultTarget(g, plan, i === 0), takeBalance: false }]));
    const preview = previewMultiFileImport(plan, analysis, { groups }, '2026-01-10T09:00:00.000Z', '2026-01-10');
    rows = analysis.groups.reduce((n, g) => n + g.txs.length, 0);
    refused = preview.ok ? '' : preview.error;
  }, 5, 1);
  expect(rows).toBeGreaterThan(50_000);
  // A plan holds at most 20,000 bookings: the preview says so instead of building the plan.
  expect(refused).toMatch(/höchstens 20\.000 Buchungen/);
  record({
    name: 'multi-file statement import 12 × 5k rows (analysis to preview)',
    medianMs: result.medianMs,
    runs: result.runs,
    note: `${rows.toLocaleString('en-US')} rows after merging overlaps`,
  });
});

it('multi-file statement import: three files of 5,000 rows of three accounts, analysis to a built plan', async () => {
  const files = Array.from({ length: 3 }, (_, i) => statementFile(i));
  const plan = { ...createEmptyPlan('2024-01-01'), isDemo: false };
  let added = 0;
  const result = await measure(() => {
    const analysis = analyseStatementFiles(files, plan, { today: '2026-01-10' });
    const groups = Object.fromEntries(analysis.groups.map((g, i) => [g.key, { target: defaultTarget(g, plan, i === 0), takeBalance: false }]));
    const preview = previewMultiFileImport(plan, analysis, { groups }, '2026-01-10T09:00:00.000Z', '2026-01-10');
    added = preview.ok ? preview.result.addedTransactions : -1;
  }, 5, 1);
  expect(added).toBe(15_000);
  record({
    name: 'multi-file statement import 3 × 5k rows (analysis to built plan)',
    medianMs: result.medianMs,
    runs: result.runs,
    note: `${added.toLocaleString('en-US')} bookings into three new accounts`,
  });
});
