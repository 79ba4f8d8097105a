import { describe, expect, it } from 'vitest';
import { projectHorizon } from '@/lib/balances';
import { fixtureIds, fixturePlan } from '@/lib/fixtures/plan';
import { setLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { reportFile } from './exports';
import { buildFinancialReport, reportStartDate } from './report';
import { readStoredZip } from './testZip';

const figure = (plan: Plan, now: Date, label: string) => buildFinancialReport(plan, now).figures.find(([l]) => l === label)?.[1];

function withBalanceDate(plan: Plan, date: string): Plan {
  return { ...plan, account: { ...plan.account, balanceAsOfDate: date } };
}

describe('report dates follow Berlin time', () => {
  it.each([
    // 00:30 in Berlin in winter is still the previous day in UTC
    ['2025-01-14T23:30:00Z', '2025-01-15', '15.01.2025', '2026-01-14'],
    // 00:30 in Berlin in summer
    ['2025-06-30T22:30:00Z', '2025-07-01', '01.07.2025', '2026-06-30'],
    // 23:30 in Berlin: the same day in both
    ['2025-03-10T22:30:00Z', '2025-03-10', '10.03.2025', '2026-03-09'],
  ])('at %s the start, file name and creation date are %s', (instant, day, german, lastDay) => {
    const now = new Date(instant);
    const plan = fixturePlan();
    expect(reportStartDate(plan, now)).toBe(day);
    const workbook = reportFile(plan, 'xlsx', now);
    expect(workbook.name).toBe(`VELLANORDA-${day}.xlsx`);
    expect(readStoredZip(workbook.data as Uint8Array).get('xl/worksheets/sheet1.xml')).toContain(
      `<c r="A2" t="inlineStr"><is><t xml:space="preserve">Erstellt am ${german}</t></is></c>`,
    );
    const document = reportFile(plan, 'docx', now);
    expect(document.name).toBe(`VELLANORDA-${day}-Bericht.docx`);
    expect(readStoredZip(document.data as Uint8Array).get('word/document.xml')).toContain(`Erstellt am ${german} · Planstand 01.01.2025`);
    expect(figure(plan, now, 'Am')).toEqual({ date: lastDay });
  });

  it('starts at a balance date in the future and projects twelve months from it', () => {
    const plan = withBalanceDate(fixturePlan(), '2025-03-01');
    const now = new Date('2025-01-15T10:00:00Z');
    expect(reportStartDate(plan, now)).toBe('2025-03-01');
    const horizon = projectHorizon(plan, 12);
    const report = buildFinancialReport(plan, now);
    expect(report.asOf).toBe('2025-03-01');
    expect(figure(plan, now, 'Am')).toEqual({ date: horizon.days[horizon.days.length - 1]!.date });
    expect(report.tables.months.rows.length).toBe(horizon.months.length);
  });
});

describe('buildFinancialReport', () => {
  const now = new Date('2025-01-15T09:00:00Z');

  it('lists the thirteen figures in order', () => {
    const report = buildFinancialReport(fixturePlan(), now);
    expect(report.figures.map(([label]) => label)).toEqual([
      'Konto', 'Kontostand', 'Stand vom', 'Frei verfügbar', 'Frei verfügbar bis', 'Erwarteter Stand in 12 Monaten', 'Am',
      'Tiefster Stand in 12 Monaten', 'Tiefster Stand am', 'Einnahmen in 12 Monaten', 'Ausgaben in 12 Monaten', 'Davon Abonnements', 'Reserve',
    ]);
    expect(report.figures.slice(0, 3)).toEqual([['Konto', 'Girokonto'], ['Kontostand', { cents: 250_000 }], ['Stand vom', { date: '2025-01-01' }]]);
    expect(report.figures[12]).toEqual(['Reserve', { cents: 50_000 }]);
    expect(report.title).toBe('VELLANORDA Finanzbericht');
    expect(report.currency).toBe('EUR');
  });

  it('counts sums and the lowest balance only from the start date on', () => {
    const plan = fixturePlan();
    // The loan of 500 € goes out on 5 January, before the start on the 15th: no expense of the report.
    const report = buildFinancialReport(plan, now);
    const income = report.figures.find(([l]) => l === 'Einnahmen in 12 Monaten')![1] as { cents: number };
    expect(income.cents).toBe(12 * 320_000);
    const lowestDate = (report.figures.find(([l]) => l === 'Tiefster Stand am')![1] as { date: string }).date;
    expect(lowestDate >= '2025-01-15').toBe(true);
  });

  it('says income is missing without confirmed income, and the earliest lowest day wins a tie', () => {
    const base = fixturePlan();
    const plan: Plan = { ...base, events: [], subscriptions: [], goals: [], loans: [], transfers: [], accounts: [] };
    expect(figure(plan, now, 'Frei verfügbar')).toBe('Einkommen fehlt');
    expect(figure(plan, now, 'Tiefster Stand in 12 Monaten')).toEqual({ cents: 250_000 });
    expect(figure(plan, now, 'Tiefster Stand am')).toEqual({ date: '2025-01-15' });
  });

  it('labels the dates by record kind: loans, transfers, goals and fees', () => {
    const rows = buildFinancialReport(fixturePlan(), now).tables.payments.rows;
    const byTitle = (title: string) => rows.find((row) => row[1] === title);
    expect(byTitle('Verliehen an Max')).toEqual([{ date: '2025-01-05' }, 'Verliehen an Max', 'Darlehen', 'Zahlung', { cents: -50_000 }, null]);
    expect(byTitle('Rückzahlung von Max')?.[4]).toEqual({ cents: 20_000 });
    expect(byTitle('Umbuchung an Tagesgeld')?.slice(2, 4)).toEqual(['Umbuchung', 'Zahlung']);
    expect(byTitle('Urlaub')?.slice(2, 4)).toEqual(['Sparübertrag', 'Sparziel']);
    expect(rows.some((row) => String(row[1]).endsWith(' (Gebühr)') && row[3] === 'Abonnement')).toBe(true);
    expect(rows.find((row) => String(row[1]).startsWith('Kfz'))?.[5]).toBe('ja');
  });

  it('writes planned payments, subscriptions and goals of the main account', () => {
    const plan = fixturePlan();
    const custom = {
      ...plan.events[0]!, id: 'evt-custom', title: 'Wasser', direction: 'expense' as const, recurrenceType: 'custom' as const,
      customRecurrenceConfiguration: { unit: 'weeks' as const, interval: 3 },
    };
    const elsewhere = { ...plan.events[0]!, id: 'evt-other', title: 'Zinsen', accountId: fixtureIds.savings };
    const reached = { ...plan.goals[0]!, id: 'goal-done', title: 'Fertig', alreadySavedCents: 200_000 };
    const report = buildFinancialReport({ ...plan, events: [...plan.events, custom, elsewhere], goals: [...plan.goals, reached] }, now);
    const events = report.tables.events.rows;
    expect(events.map((row) => row[0])).toEqual(['Gehalt', 'Miete', 'Kfz-Versicherung', 'Wasser']);
    expect(events[2]).toEqual(['Kfz-Versicherung', 'Ausgabe', { cents: -48_000 }, 'Jährlich', { date: '2025-04-01' }, { date: '2029-04-01' }, 'Versicherungen', 'Geschätzt']);
    expect(events[3]?.[3]).toBe('Alle 3 Wochen');
    // The promotion price is due next; the monthly equivalent is the start date's price.
    expect(report.tables.subscriptions.rows).toEqual([
      ['Streamingdienst', { cents: -499 }, 'Monatlich', { date: '2025-01-20' }, { cents: -1299 }, 'Aktiv', null],
    ]);
    expect(report.tables.goals.rows.map((row) => row[6])).toEqual(['Nicht ohne Anpassung', 'Erreicht']);
  });

  it('writes every label in English on an English screen', () => {
    try {
      setLanguage('en');
      const plan = { ...fixturePlan(), isDemo: true };
      const report = buildFinancialReport(plan, now);
      expect(report.title).toBe('VELLANORDA financial report (demo plan)');
      expect(report.figures.map(([label]) => label).slice(0, 4)).toEqual(['Account', 'Balance', 'As of', 'Safe to spend']);
      expect(report.tables.months.columns).toEqual(['Month', 'Income', 'Spending', 'Savings transfers', 'Balance at month end']);
      expect(report.tables.payments.rows[0]?.slice(2, 4)).toEqual(['Darlehen', 'Payment']);
      expect(report.tables.events.rows[0]?.[7]).toBe('Confirmed');
      expect(report.note.startsWith('Forecast from your own details')).toBe(true);
      const sheets = readStoredZip(reportFile(plan, 'xlsx', now).data as Uint8Array).get('xl/workbook.xml')!;
      expect(sheets).toContain('<sheet name="Overview" sheetId="1" r:id="rId1"/><sheet name="Forecast" sheetId="2" r:id="rId2"/><sheet name="Dates"');
      expect(readStoredZip(reportFile(plan, 'docx', now).data as Uint8Array).get('word/document.xml')).toContain('>At a glance<');
    } finally {
      setLanguage('de');
    }
  });
});

describe('report files', () => {
  const now = new Date('2025-01-15T09:00:00Z');

  it.each([
    ['xlsx', 'VELLANORDA-Demo-2025-01-15.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
    ['docx', 'VELLANORDA-Demo-2025-01-15-Bericht.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['csv', 'VELLANORDA-Demo-2025-01-15-Termine.csv', 'text/csv;charset=utf-8'],
  ] as const)('the demo plan saves its %s as %s', (format, name, type) => {
    const file = reportFile({ ...fixturePlan(), isDemo: true }, format, now);
    expect([file.name, file.mimeType]).toEqual([name, type]);
  });

  it('lays out the overview sheet and the six sheets of the workbook', () => {
    const parts = readStoredZip(reportFile(fixturePlan(), 'xlsx', now).data as Uint8Array);
    expect([...parts.keys()].filter((name) => name.startsWith('xl/worksheets/'))).toHaveLength(6);
    const overview = parts.get('xl/worksheets/sheet1.xml')!;
    expect(overview).toContain('<cols><col min="1" max="1" width="34" customWidth="1"/><col min="2" max="2" width="22" customWidth="1"/></cols>');
    expect(overview).toContain('<c r="A1" s="5" t="inlineStr"><is><t xml:space="preserve">VELLANORDA Finanzbericht</t></is></c>');
    expect(overview).toContain('<row r="4"><c r="A4" s="1" t="inlineStr"><is><t xml:space="preserve">Konto</t></is></c><c r="B4" t="inlineStr"><is><t xml:space="preserve">Girokonto</t></is></c></row>');
    expect(overview).toContain('<row r="16"><c r="A16" s="1" t="inlineStr"><is><t xml:space="preserve">Reserve</t></is></c><c r="B16" s="2"><v>500.00</v></c></row>');
    expect(overview).toContain('<row r="18"><c r="A18" t="inlineStr"><is><t xml:space="preserve">Prognose aus deinen eigenen Angaben');
    expect(overview).not.toContain('pane');
    expect(overview).not.toContain('autoFilter');
    expect(parts.get('xl/worksheets/sheet2.xml')).toContain('<c r="A2" s="4"><v>45658</v></c>');
  });

  it('shows "Keine Einträge." under the subscriptions without any, and a header-only sheet', () => {
    const plan = { ...fixturePlan(), subscriptions: [] };
    const document = readStoredZip(reportFile(plan, 'docx', now).data as Uint8Array).get('word/document.xml')!;
    const heading = document.indexOf('>Abonnements</w:t>');
    expect(heading).toBeGreaterThan(0);
    expect(document.indexOf('>Keine Einträge.</w:t>', heading)).toBeGreaterThan(heading);
    expect(document.indexOf('>Keine Einträge.</w:t>', heading)).toBeLessThan(document.indexOf('>Sparziele</w:t>'));
    // The dates table is not part of the document.
    expect(document).not.toContain('Termine (nächste 12 Monate)');
    const sheet = readStoredZip(reportFile(plan, 'xlsx', now).data as Uint8Array).get('xl/worksheets/sheet5.xml')!;
    expect(sheet).not.toContain('autoFilter');
    expect(sheet).not.toContain('<row r="2"');
  });

  it('writes the dates as CSV with a byte-order mark and German numbers', () => {
    const text = reportFile(fixturePlan(), 'csv', now).data as string;
    const lines = text.split('\r\n');
    expect(lines[0]).toBe('\uFEFFDatum;Bezeichnung;Art;Typ;Betrag;Geschätzt');
    expect(lines[1]).toBe('05.01.2025;Verliehen an Max;Darlehen;Zahlung;-500,00;');
    expect(text.endsWith('\r\n')).toBe(true);
  });
});
