// The report's three files: workbook, Word document and CSV of its dates.
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { csvTable } from './csv';
import { docxCell, docxDocument, docxParagraph, docxRun, docxSection, docxValueText, germanDate } from './docx';
import type { ReportTable } from './model';
import { buildFinancialReport, type FinancialReport } from './report';
import { overviewSheetXml, worksheetXml, xlsxWorkbook } from './xlsx';

export const xlsxMimeType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
export const docxMimeType = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
export const csvMimeType = 'text/csv;charset=utf-8';

export interface ExportFile {
  name: string;
  data: string | Uint8Array;
  mimeType: string;
}

export type ReportFormat = 'xlsx' | 'docx' | 'csv';

/** "VELLANORDA-" (plus "Demo-" for the demo plan) and the Berlin date of `now`. */
export function reportBaseName(plan: Plan, now: Date): string {
  return `VELLANORDA-${plan.isDemo ? 'Demo-' : ''}${todayBerlin(now)}`;
}

/** The day the report was made, in Berlin: the same day its file name and start date use. */
function createdDate(report: FinancialReport): string {
  return germanDate(todayBerlin(new Date(report.generatedAt)));
}

export function reportWorkbook(report: FinancialReport): Uint8Array {
  const t = report.tables;
  const overview = overviewSheetXml(report.title, `${tr('Erstellt am ', 'Created on ')}${createdDate(report)}`, report.figures, report.note);
  return xlsxWorkbook(report.title, report.generatedAt, report.currency, [
    { name: tr('Übersicht', 'Overview'), xml: overview },
    { name: tr('Prognose', 'Forecast'), xml: worksheetXml(t.months, true) },
    { name: tr('Termine', 'Dates'), xml: worksheetXml(t.payments) },
    { name: tr('Zahlungen', 'Payments'), xml: worksheetXml(t.events) },
    { name: tr('Abonnements', 'Subscriptions'), xml: worksheetXml(t.subscriptions) },
    { name: tr('Sparziele', 'Savings goals'), xml: worksheetXml(t.goals) },
  ]);
}

function figuresTable(report: FinancialReport): string {
  const rows = report.figures.map(([label, value]) =>
    '<w:tr>' +
    docxCell(docxParagraph(docxRun(label, { size: 20 }), { after: 0 }), 5000) +
    docxCell(docxParagraph(docxRun(docxValueText(value, report.currency), { b: true, size: 20 }), { after: 0, right: true }), 4000) +
    '</w:tr>',
  );
  return (
    '<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders>' +
    '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="DDE4E0"/></w:tblBorders></w:tblPr>' +
    '<w:tblGrid><w:gridCol w:w="5000"/><w:gridCol w:w="4000"/></w:tblGrid>' +
    rows.join('') +
    '</w:tbl>'
  );
}

export function reportDocument(report: FinancialReport): Uint8Array {
  const t = report.tables;
  const section = (table: ReportTable, months = false) => docxSection(table, report.currency, months);
  const body = [
    docxParagraph(docxRun(report.title, { b: true, size: 40 }), { style: 'Title', after: 60 }),
    docxParagraph(
      docxRun(
        tr(
          `Erstellt am ${createdDate(report)} · Planstand ${germanDate(report.asOf)}`,
          `Created on ${createdDate(report)} · Plan as of ${germanDate(report.asOf)}`,
        ),
        { color: '5C6B67', size: 18 },
      ),
      { after: 240 },
    ),
    docxParagraph(docxRun(tr('Auf einen Blick', 'At a glance'), { b: true, size: 26 }), { style: 'Heading2', after: 120 }),
    figuresTable(report),
    docxParagraph('', { after: 200 }),
    section(t.months, true),
    section(t.subscriptions),
    section(t.goals),
    section(t.events),
    docxParagraph(docxRun(report.note, { color: '5C6B67', size: 16 }), { after: 0 }),
  ].join('');
  return docxDocument(report.title, report.generatedAt, body);
}

/** The file of one format, built from the plan as of `now`. */
export function reportFile(plan: Plan, format: ReportFormat, now: Date): ExportFile {
  const report = buildFinancialReport(plan, now);
  const base = reportBaseName(plan, now);
  if (format === 'xlsx') return { name: `${base}.xlsx`, data: reportWorkbook(report), mimeType: xlsxMimeType };
  if (format === 'docx') return { name: `${base}-Bericht.docx`, data: reportDocument(report), mimeType: docxMimeType };
  return { name: `${base}-Termine.csv`, data: csvTable(report.tables.payments), mimeType: csvMimeType };
}
