// Excel workbooks (SpreadsheetML) written as text and packed as stored ZIP entries.
import { dayNumber } from '@/lib/dates';
import { isDateValue, isMoneyValue, type ReportTable, type ReportValue } from './model';
import { columnLetters, xmlDeclaration, xmlText } from './xml';
import { zipStored, type ZipEntry } from './zip';

const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PKG_REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';

/** Style indexes of the style sheet below. */
export const XlsxStyle = { header: 1, money: 2, date: 3, month: 4, title: 5 } as const;

// Days from 1899-12-30 (the spreadsheet epoch) to 1970-01-01.
const SERIAL_OFFSET = 25569;

/** Cents as a decimal with exactly two places, without a float step: -123450 gives "-1234.50". */
export function centsDecimal(cents: number): string {
  const whole = Math.trunc(cents);
  const abs = Math.abs(whole);
  const units = Math.floor(abs / 100);
  const rest = abs - units * 100;
  return `${whole < 0 ? '-' : ''}${units}.${String(rest).padStart(2, '0')}`;
}

// Reports repeat the same few hundred days many times over.
const serials = new Map<string, number>();

/** The spreadsheet day serial of a calendar day, or NaN for text that is no day. */
export function daySerial(date: string): number {
  let serial = serials.get(date);
  if (serial === undefined) {
    serial = dayNumber(date) + SERIAL_OFFSET;
    if (serials.size > 100_000) serials.clear();
    serials.set(date, serial);
  }
  return serial;
}

function inlineText(ref: string, text: string, style?: number): string {
  const s = style === undefined ? '' : ` s="${style}"`;
  return `<c r="${ref}"${s} t="inlineStr"><is><t xml:space="preserve">${xmlText(text)}</t></is></c>`;
}

/** One cell; an empty value (and a number or day that cannot be written) leaves the cell out. */
export function sheetCell(value: ReportValue, ref: string, monthStyle = false): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'number') return Number.isFinite(value) ? `<c r="${ref}"><v>${value}</v></c>` : '';
  if (typeof value === 'string') return inlineText(ref, value);
  if (isMoneyValue(value)) {
    return Number.isFinite(value.cents) ? `<c r="${ref}" s="${XlsxStyle.money}"><v>${centsDecimal(value.cents)}</v></c>` : '';
  }
  if (isDateValue(value)) {
    const serial = daySerial(value.date);
    if (!Number.isFinite(serial)) return '';
    return `<c r="${ref}" s="${monthStyle ? XlsxStyle.month : XlsxStyle.date}"><v>${serial}</v></c>`;
  }
  return '';
}

function colsXml(widths: readonly number[]): string {
  if (widths.length === 0) return '';
  const cols = widths.map((width, i) => `<col min="${i + 1}" max="${i + 1}" width="${width}" customWidth="1"/>`);
  return `<cols>${cols.join('')}</cols>`;
}

/** The worksheet of a table: a frozen header row, column widths, the rows and a filter over them. */
export function worksheetXml(table: ReportTable, firstColumnMonths = false): string {
  const letters = table.columns.map((_, i) => columnLetters(i));
  const widths = table.columns.map((_, i) => table.widths?.[i] ?? 16);
  const parts: string[] = [
    xmlDeclaration,
    `<worksheet xmlns="${MAIN_NS}">`,
    '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>',
    colsXml(widths),
    '<sheetData><row r="1">',
  ];
  table.columns.forEach((column, i) => {
    parts.push(`<c r="${letters[i]}1" s="${XlsxStyle.header}" t="inlineStr"><is><t>${xmlText(column)}</t></is></c>`);
  });
  parts.push('</row>');
  table.rows.forEach((row, r) => {
    const rowNumber = r + 2;
    let xml = `<row r="${rowNumber}">`;
    for (let c = 0; c < letters.length; c++) xml += sheetCell(row[c] ?? null, letters[c]! + rowNumber, firstColumnMonths && c === 0);
    parts.push(xml + '</row>');
  });
  parts.push('</sheetData>');
  if (table.rows.length > 0 && letters.length > 0) {
    parts.push(`<autoFilter ref="A1:${letters[letters.length - 1]}${table.rows.length + 1}"/>`);
  }
  parts.push('</worksheet>');
  return parts.join('');
}

/** A worksheet of label and value pairs under a title, without a frozen pane or filter. */
export function overviewSheetXml(
  title: string,
  createdLine: string,
  figures: readonly (readonly [string, ReportValue])[],
  note: string,
): string {
  const parts: string[] = [
    xmlDeclaration,
    `<worksheet xmlns="${MAIN_NS}">`,
    colsXml([34, 22]),
    '<sheetData>',
    `<row r="1">${inlineText('A1', title, XlsxStyle.title)}</row>`,
    `<row r="2">${inlineText('A2', createdLine)}</row>`,
  ];
  figures.forEach(([label, value], i) => {
    const r = i + 4;
    parts.push(`<row r="${r}">${inlineText(`A${r}`, label, XlsxStyle.header)}${sheetCell(value, `B${r}`)}</row>`);
  });
  const noteRow = figures.length + 5;
  parts.push(`<row r="${noteRow}">${inlineText(`A${noteRow}`, note)}</row>`);
  parts.push('</sheetData></worksheet>');
  return parts.join('');
}

/** The core properties part shared by workbooks and documents. */
export function corePropertiesXml(title: string, createdIso: string): string {
  return (
    xmlDeclaration +
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"' +
    ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"' +
    ' xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    `<dc:title>${xmlText(title)}</dc:title><dc:creator>VELLANORDA</dc:creator>` +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${xmlText(createdIso.slice(0, 19))}Z</dcterms:created>` +
    '</cp:coreProperties>'
  );
}

/** The package relationships of a workbook or document. */
export function packageRelsXml(mainPart: string): string {
  return (
    xmlDeclaration +
    `<Relationships xmlns="${PKG_REL_NS}">` +
    `<Relationship Id="rId1" Type="${REL_NS}/officeDocument" Target="${mainPart}"/>` +
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>' +
    '</Relationships>'
  );
}

/** The content-types part: the two defaults and the given overrides (part name, content type). */
export function contentTypesXml(overrides: readonly (readonly [string, string])[]): string {
  return (
    xmlDeclaration +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    overrides.map(([part, type]) => `<Override PartName="${part}" ContentType="${type}"/>`).join('') +
    '</Types>'
  );
}

export const corePropertiesType = 'application/vnd.openxmlformats-package.core-properties+xml';

/** The style sheet: money (negatives red), date, month, header and title styles. */
export function stylesXml(currency: string): string {
  const symbol = currency === 'EUR' ? '€' : currency;
  const money = xmlText(`#,##0.00\\ "${symbol}";[Red]\\-#,##0.00\\ "${symbol}"`);
  const xf = (numFmt: number, font: number, fill: number, extra = '') =>
    `<xf numFmtId="${numFmt}" fontId="${font}" fillId="${fill}" borderId="0" xfId="0"${extra}/>`;
  return (
    xmlDeclaration +
    `<styleSheet xmlns="${MAIN_NS}">` +
    `<numFmts count="3"><numFmt numFmtId="164" formatCode="${money}"/><numFmt numFmtId="165" formatCode="dd/mm/yyyy"/>` +
    '<numFmt numFmtId="166" formatCode="mmmm\\ yyyy"/></numFmts>' +
    '<fonts count="3"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font>' +
    '<font><b/><sz val="16"/><name val="Calibri"/></font></fonts>' +
    '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>' +
    '<fill><patternFill patternType="solid"><fgColor rgb="FFE8EEEB"/><bgColor indexed="64"/></patternFill></fill></fills>' +
    '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
    '<cellXfs count="6">' +
    xf(0, 0, 0) +
    xf(0, 1, 2, ' applyFont="1" applyFill="1"') +
    xf(164, 0, 0, ' applyNumberFormat="1"') +
    xf(165, 0, 0, ' applyNumberFormat="1"') +
    xf(166, 0, 0, ' applyNumberFormat="1"') +
    xf(0, 2, 0, ' applyFont="1"') +
    '</cellXfs>' +
    '<cellStyles count="1"><cellStyle name="Standard" xfId="0" builtinId="0"/></cellStyles>' +
    '</styleSheet>'
  );
}

export interface XlsxSheet {
  name: string;
  xml: string;
}

/** The ZIP entries of a workbook. */
export function xlsxEntries(title: string, createdIso: string, currency: string, sheets: readonly XlsxSheet[]): ZipEntry[] {
  const sheetType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml';
  const overrides: [string, string][] = [
    ['/xl/workbook.xml', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml'],
    ['/xl/styles.xml', 'application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml'],
    ...sheets.map((_, i): [string, string] => [`/xl/worksheets/sheet${i + 1}.xml`, sheetType]),
    ['/docProps/core.xml', corePropertiesType],
  ];
  const workbook =
    xmlDeclaration +
    `<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><sheets>` +
    sheets.map((sheet, i) => `<sheet name="${xmlText(sheet.name)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('') +
    '</sheets></workbook>';
  const workbookRels =
    xmlDeclaration +
    `<Relationships xmlns="${PKG_REL_NS}">` +
    sheets.map((_, i) => `<Relationship Id="rId${i + 1}" Type="${REL_NS}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`).join('') +
    `<Relationship Id="rId${sheets.length + 1}" Type="${REL_NS}/styles" Target="styles.xml"/>` +
    '</Relationships>';
  return [
    { name: '[Content_Types].xml', data: contentTypesXml(overrides) },
    { name: '_rels/.rels', data: packageRelsXml('xl/workbook.xml') },
    { name: 'docProps/core.xml', data: corePropertiesXml(title, createdIso) },
    { name: 'xl/workbook.xml', data: workbook },
    { name: 'xl/_rels/workbook.xml.rels', data: workbookRels },
    { name: 'xl/styles.xml', data: stylesXml(currency) },
    ...sheets.map((sheet, i) => ({ name: `xl/worksheets/sheet${i + 1}.xml`, data: sheet.xml })),
  ];
}

/** A workbook file of the given sheets. */
export function xlsxWorkbook(title: string, createdIso: string, currency: string, sheets: readonly XlsxSheet[]): Uint8Array {
  return zipStored(xlsxEntries(title, createdIso, currency, sheets));
}
