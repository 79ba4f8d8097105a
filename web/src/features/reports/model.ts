// The cell and table model shared by the workbook, document and CSV writers.

/** One cell: empty, a plain number, a text, an amount in cents or a calendar day. */
export type ReportValue = null | number | string | { cents: number } | { date: string };

export interface ReportTable {
  title: string;
  /** The header row. */
  columns: string[];
  /** One value per column. */
  rows: ReportValue[][];
  /** Column widths, one per column. */
  widths?: number[];
}

export function isMoneyValue(value: ReportValue): value is { cents: number } {
  return typeof value === 'object' && value !== null && 'cents' in value;
}

export function isDateValue(value: ReportValue): value is { date: string } {
  return typeof value === 'object' && value !== null && 'date' in value;
}
