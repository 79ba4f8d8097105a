// CSV files of report tables for German spreadsheets: semicolons, decimal commas, CR LF lines.
import { germanDate } from './docx';
import { isDateValue, isMoneyValue, type ReportTable, type ReportValue } from './model';

function moneyText(cents: number): string {
  const abs = Math.abs(Math.trunc(cents));
  const units = Math.floor(abs / 100);
  return `${cents < 0 ? '-' : ''}${units},${String(abs - units * 100).padStart(2, '0')}`;
}

/** One cell: numbers with a decimal comma, formula-like text defused, quoting where needed. */
export function csvCell(value: ReportValue): string {
  let text: string;
  if (value === null || value === undefined) text = '';
  else if (typeof value === 'number') text = String(value).replace('.', ',');
  else if (isMoneyValue(value)) text = moneyText(value.cents);
  else if (isDateValue(value)) text = germanDate(value.date);
  else {
    text = String(value);
    // A spreadsheet would run these as formulas.
    if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  }
  return /[";\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The CSV file of a table: byte-order mark, header line, one line per row, each ending in CR LF. */
export function csvTable(table: ReportTable): string {
  const lines = [table.columns.map(csvCell).join(';')];
  for (const row of table.rows) lines.push(table.columns.map((_, i) => csvCell(row[i] ?? null)).join(';'));
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}
