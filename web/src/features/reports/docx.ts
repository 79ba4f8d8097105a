// Word documents (WordprocessingML) written as text and packed as stored ZIP entries.
import { tr } from '@/lib/i18n';
import { isDateValue, isMoneyValue, type ReportTable, type ReportValue } from './model';
import { xmlDeclaration, xmlText } from './xml';
import { contentTypesXml, corePropertiesType, corePropertiesXml, packageRelsXml } from './xlsx';
import { zipStored, type ZipEntry } from './zip';

const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

/** Text width of the A4 page between the margins, in twips. */
export const docxTextWidth = 9000;

export interface RunOptions {
  b?: boolean;
  color?: string;
  /** Half-points. */
  size?: number;
}

export function docxRun(text: string, options: RunOptions = {}): string {
  let props = '';
  if (options.b) props += '<w:b/>';
  if (options.color) props += `<w:color w:val="${xmlText(options.color)}"/>`;
  if (options.size !== undefined) props += `<w:sz w:val="${options.size}"/><w:szCs w:val="${options.size}"/>`;
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${xmlText(text)}</w:t></w:r>`;
}

export interface ParagraphOptions {
  style?: string;
  /** Spacing after, in twips (default 80). */
  after?: number;
  right?: boolean;
}

export function docxParagraph(runs: string | readonly string[], options: ParagraphOptions = {}): string {
  const style = options.style ? `<w:pStyle w:val="${xmlText(options.style)}"/>` : '';
  const jc = options.right ? '<w:jc w:val="right"/>' : '';
  const content = typeof runs === 'string' ? runs : runs.join('');
  return `<w:p><w:pPr>${style}<w:spacing w:after="${options.after ?? 80}"/>${jc}</w:pPr>${content}</w:p>`;
}

export function docxCell(paragraph: string, width: number, shaded = false): string {
  const shd = shaded ? '<w:shd w:val="clear" w:color="auto" w:fill="E8EEEB"/>' : '';
  return `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>${shd}</w:tcPr>${paragraph}</w:tc>`;
}

const GERMAN_MONTHS = [
  'Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember',
];

/** Whole units with full stops between groups of three, a comma and two digits of cents. */
function germanAmount(cents: number): string {
  const abs = Math.abs(Math.trunc(cents));
  const units = Math.floor(abs / 100);
  const rest = abs - units * 100;
  const grouped = String(units).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${grouped},${String(rest).padStart(2, '0')}`;
}

/** A day as DD.MM.YYYY; text that is no "YYYY-MM-DD" stays as it is. */
export function germanDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? `${m[3]}.${m[2]}.${m[1]}` : date;
}

/** The text a value shows in a document. */
export function docxValueText(value: ReportValue, currency: string, monthMode = false): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  if (isMoneyValue(value)) {
    const sign = value.cents < 0 ? '\u2212' : '';
    return `${sign}${germanAmount(value.cents)} ${currency === 'EUR' ? '€' : currency}`;
  }
  if (isDateValue(value)) {
    if (monthMode) {
      const at = new Date(`${value.date}T00:00:00Z`);
      if (!Number.isNaN(at.getTime())) return `${GERMAN_MONTHS[at.getUTCMonth()]} ${at.getUTCFullYear()}`;
    }
    return germanDate(value.date);
  }
  return '';
}

/** Widths scaled to the text width, each rounded. */
export function scaledWidths(table: ReportTable): number[] {
  const raw = table.columns.map((_, i) => table.widths?.[i] ?? 1);
  const total = raw.reduce((sum, w) => sum + w, 0);
  return raw.map((w) => (total > 0 ? Math.round((w * docxTextWidth) / total) : 0));
}

/** Half-points of the table's text, and the cell margins left and right, in twips. */
const TABLE_TEXT_SIZE = 18;
const CELL_MARGINS = 160;

/**
 * Advance width of a character in ems, as wide as a reader's fallback sans font draws it (DejaVu Sans,
 * where Calibri is missing), so that a column sized by it fits in either.
 */
function charEm(c: string): number {
  if (/[fijlrtI.,:;'!|()[\] ]/.test(c)) return 0.34;
  if (/[mwMW\u2212]/.test(c)) return 0.95;
  if (/[A-ZÄÖÜ]/.test(c)) return 0.72;
  return 0.63;
}

/** Width of a text that must stay on one line, in twips. */
function textTwips(text: string, bold: boolean): number {
  let em = 0;
  for (const c of text) em += charEm(c);
  return Math.ceil(em * (TABLE_TEXT_SIZE * 10) * (bold ? 1.2 : 1.05));
}

/** The narrowest a column can get without breaking a word, an amount or a date, margins included. */
function columnNeeds(table: ReportTable, currency: string, firstColumnMonths: boolean): number[] {
  return table.columns.map((column, i) => {
    let widest = Math.max(0, ...column.split(/\s+/).map((word) => textTwips(word, true)));
    for (const row of table.rows) {
      const value = row[i] ?? null;
      const text = docxValueText(value, currency, firstColumnMonths && i === 0);
      const pieces = typeof value === 'string' ? text.split(/\s+/) : [text];
      for (const piece of pieces) widest = Math.max(widest, textTwips(piece, false));
    }
    return widest + CELL_MARGINS;
  });
}

const sum = (values: readonly number[]) => values.reduce((total, v) => total + v, 0);

/**
 * Column widths of the document's table: the table's widths scaled to the text width, then each
 * column widened to what its longest word, amount or date needs, taking the room from columns that
 * have more than they need. When the needs exceed the text width, amounts and dates keep theirs and
 * the other columns share the rest in proportion to their needs (all are scaled when even that fails).
 */
export function docxColumnWidths(table: ReportTable, currency: string, firstColumnMonths = false): number[] {
  const base = scaledWidths(table);
  const needs = columnNeeds(table, currency, firstColumnMonths);
  if (sum(needs) <= docxTextWidth) {
    const missing = sum(base.map((w, i) => Math.max(0, needs[i]! - w)));
    const spare = sum(base.map((w, i) => Math.max(0, w - needs[i]!)));
    return base.map((w, i) => (w <= needs[i]! ? needs[i]! : Math.floor(w - ((w - needs[i]!) * missing) / spare)));
  }
  const rigid = table.columns.map((_, i) => table.rows.some((row) => isMoneyValue(row[i] ?? null) || isDateValue(row[i] ?? null)));
  const rigidNeeds = sum(needs.filter((_, i) => rigid[i]));
  const flexibleNeeds = sum(needs.filter((_, i) => !rigid[i]));
  const scale = (share: number, total: number) => (w: number) => Math.floor((w * share) / total);
  if (flexibleNeeds > 0 && rigidNeeds < docxTextWidth * 0.7) {
    const flexible = scale(docxTextWidth - rigidNeeds, flexibleNeeds);
    return needs.map((w, i) => (rigid[i] ? w : flexible(w)));
  }
  return needs.map(scale(docxTextWidth, sum(needs)));
}

/** A heading and the table of a report table, or a "no entries" line. */
export function docxSection(table: ReportTable, currency: string, firstColumnMonths = false): string {
  const parts: string[] = [docxParagraph(docxRun(table.title, { b: true, size: 26 }), { style: 'Heading2', after: 120 })];
  if (table.rows.length === 0) {
    parts.push(docxParagraph(docxRun(tr('Keine Einträge.', 'No entries.'), { color: '5C6B67', size: 18 }), { after: 200 }));
    return parts.join('');
  }
  const widths = docxColumnWidths(table, currency, firstColumnMonths);
  parts.push(
    `<w:tbl><w:tblPr><w:tblW w:w="${docxTextWidth}" w:type="dxa"/><w:tblBorders>` +
      '<w:top w:val="single" w:sz="4" w:space="0" w:color="C9D3CE"/>' +
      '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="C9D3CE"/>' +
      '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="DDE4E0"/>' +
      '</w:tblBorders><w:tblCellMar><w:left w:w="80" w:type="dxa"/><w:right w:w="80" w:type="dxa"/></w:tblCellMar></w:tblPr>',
    `<w:tblGrid>${widths.map((w) => `<w:gridCol w:w="${w}"/>`).join('')}</w:tblGrid>`,
    '<w:tr><w:trPr><w:tblHeader/></w:trPr>',
  );
  table.columns.forEach((column, i) => {
    parts.push(docxCell(docxParagraph(docxRun(column, { b: true, size: TABLE_TEXT_SIZE }), { after: 0 }), widths[i]!, true));
  });
  parts.push('</w:tr>');
  for (const row of table.rows) {
    parts.push('<w:tr>');
    table.columns.forEach((_, i) => {
      const value = row[i] ?? null;
      const text = docxValueText(value, currency, firstColumnMonths && i === 0);
      parts.push(docxCell(docxParagraph(docxRun(text, { size: TABLE_TEXT_SIZE }), { after: 0, right: isMoneyValue(value) }), widths[i]!));
    });
    parts.push('</w:tr>');
  }
  parts.push('</w:tbl>', docxParagraph('', { after: 200 }));
  return parts.join('');
}

const SECTION_PROPERTIES =
  '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>' +
  '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>';

const STYLES =
  xmlDeclaration +
  `<w:styles xmlns:w="${W_NS}"><w:docDefaults><w:rPrDefault><w:rPr>` +
  '<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/><w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="de-DE"/>' +
  '</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>' +
  '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
  '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:qFormat/></w:style>' +
  '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:qFormat/>' +
  '<w:pPr><w:keepNext/><w:outlineLvl w:val="1"/></w:pPr></w:style>' +
  '</w:styles>';

/** The ZIP entries of a document whose body holds `body` (paragraphs and tables). */
export function docxEntries(title: string, createdIso: string, body: string): ZipEntry[] {
  const document =
    xmlDeclaration + `<w:document xmlns:w="${W_NS}"><w:body>${body}${SECTION_PROPERTIES}</w:body></w:document>`;
  const documentRels =
    xmlDeclaration +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    `<Relationship Id="rId1" Type="${REL_NS}/styles" Target="styles.xml"/></Relationships>`;
  return [
    {
      name: '[Content_Types].xml',
      data: contentTypesXml([
        ['/word/document.xml', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml'],
        ['/word/styles.xml', 'application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml'],
        ['/docProps/core.xml', corePropertiesType],
      ]),
    },
    { name: '_rels/.rels', data: packageRelsXml('word/document.xml') },
    { name: 'docProps/core.xml', data: corePropertiesXml(title, createdIso) },
    { name: 'word/document.xml', data: document },
    { name: 'word/_rels/document.xml.rels', data: documentRels },
    { name: 'word/styles.xml', data: STYLES },
  ];
}

export function docxDocument(title: string, createdIso: string, body: string): Uint8Array {
  return zipStored(docxEntries(title, createdIso, body));
}
