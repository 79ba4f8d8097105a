import { describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { csvCell, csvTable } from './csv';
import { docxColumnWidths, docxParagraph, docxRun, docxSection, docxValueText, scaledWidths } from './docx';
import type { ReportTable, ReportValue } from './model';
import { columnLetters, xmlText } from './xml';
import { centsDecimal, sheetCell, stylesXml, worksheetXml, xlsxEntries } from './xlsx';
import { crc32, zipStored } from './zip';

const u16 = (bytes: Uint8Array, at: number) => bytes[at]! | (bytes[at + 1]! << 8);
const u32 = (bytes: Uint8Array, at: number) => (u16(bytes, at) | (u16(bytes, at + 2) << 16)) >>> 0;

describe('zipStored', () => {
  it('writes one stored entry with its CRC, sizes, fixed time and the directory offset', () => {
    const zip = zipStored([{ name: 'a.txt', data: new Uint8Array([0x61, 0x62, 0x63]) }]);
    // local header 30 + name 5 + data 3 = 38, central record 46 + name 5, end record 22
    expect(zip.length).toBe(38 + 51 + 22);
    expect(u32(zip, 0)).toBe(0x04034b50);
    expect([u16(zip, 4), u16(zip, 6), u16(zip, 8), u16(zip, 10), u16(zip, 12)]).toEqual([20, 0x0800, 0, 0, 23585]);
    expect(u32(zip, 14)).toBe(0x352441c2);
    expect([u32(zip, 18), u32(zip, 22), u16(zip, 26), u16(zip, 28)]).toEqual([3, 3, 5, 0]);
    expect(new TextDecoder().decode(zip.subarray(30, 38))).toBe('a.txtabc');
    const central = 38;
    expect(u32(zip, central)).toBe(0x02014b50);
    expect([u16(zip, central + 4), u16(zip, central + 6), u16(zip, central + 8), u16(zip, central + 10)]).toEqual([20, 20, 0x0800, 0]);
    expect([u16(zip, central + 12), u16(zip, central + 14)]).toEqual([0, 23585]);
    expect([u32(zip, central + 16), u32(zip, central + 20), u32(zip, central + 24)]).toEqual([0x352441c2, 3, 3]);
    expect([u16(zip, central + 28), u16(zip, central + 30), u16(zip, central + 32), u16(zip, central + 34), u16(zip, central + 36)]).toEqual([5, 0, 0, 0, 0]);
    expect([u32(zip, central + 38), u32(zip, central + 42)]).toEqual([0, 0]);
    const end = central + 51;
    expect(u32(zip, end)).toBe(0x06054b50);
    expect([u16(zip, end + 4), u16(zip, end + 6), u16(zip, end + 8), u16(zip, end + 10)]).toEqual([0, 0, 1, 1]);
    expect([u32(zip, end + 12), u32(zip, end + 16), u16(zip, end + 20)]).toEqual([51, 38, 0]);
  });

  it('encodes text and names as UTF-8, keeps the order and points each record at its local header', () => {
    const zip = zipStored([
      { name: 'Übersicht.xml', data: 'Grüße' },
      { name: 'b', data: new Uint8Array(0) },
    ]);
    const nameLength = new TextEncoder().encode('Übersicht.xml').length;
    expect(nameLength).toBe(14);
    expect(u16(zip, 26)).toBe(14);
    expect(u32(zip, 18)).toBe(7);
    expect(u32(zip, 14)).toBe(crc32(new TextEncoder().encode('Grüße')));
    const second = 30 + 14 + 7;
    expect(u32(zip, second)).toBe(0x04034b50);
    expect(u32(zip, second + 14)).toBe(0); // CRC-32 of no bytes
    const centralStart = second + 31;
    expect(u32(zip, centralStart + 42)).toBe(0);
    expect(u32(zip, centralStart + 46 + 14 + 42)).toBe(second);
    const end = zip.length - 22;
    expect([u16(zip, end + 8), u32(zip, end + 12), u32(zip, end + 16)]).toEqual([2, 46 * 2 + 14 + 1, centralStart]);
  });

  it('computes the standard CRC-32', () => {
    expect(crc32(new TextEncoder().encode('123456789'))).toBe(0xcbf43926);
  });

  // The table form folds in eight bytes per step; every length around a step must agree with the bit-wise definition.
  it.each([0, 1, 7, 8, 9, 15, 16, 17, 1031])('agrees with the bit-wise CRC-32 for %i bytes', (length) => {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 151 + 7) & 0xff);
    let crc = 0xffffffff;
    for (const byte of bytes) {
      crc ^= byte;
      for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
    expect(crc32(bytes)).toBe((crc ^ 0xffffffff) >>> 0);
  });
});

describe('xmlText and columnLetters', () => {
  it.each([
    ['a <b> & "c" \'d\'', 'a &lt;b&gt; &amp; &quot;c&quot; \'d\''],
    ['form\ffeed\uFFFF and \u0000nul\u0008 \u000B\u001F\uFFFE', 'formfeed and nul '],
    ['tab\tline\nreturn\r', 'tab\tline\nreturn\r'],
    ['Grüße €', 'Grüße €'],
  ])('escapes %j', (text, expected) => {
    expect(xmlText(text)).toBe(expected);
  });

  it.each([
    [0, 'A'], [25, 'Z'], [26, 'AA'], [27, 'AB'], [51, 'AZ'], [52, 'BA'], [701, 'ZZ'], [702, 'AAA'],
  ])('column %i is %s', (index, letters) => {
    expect(columnLetters(index)).toBe(letters);
  });
});

describe('sheetCell', () => {
  it.each<[ReportValue, boolean, string]>([
    [null, false, ''],
    ['', false, ''],
    [42.5, false, '<c r="C7"><v>42.5</v></c>'],
    [Number.NaN, false, ''],
    ['a<b', false, '<c r="C7" t="inlineStr"><is><t xml:space="preserve">a&lt;b</t></is></c>'],
    [{ cents: -5 }, false, '<c r="C7" s="2"><v>-0.05</v></c>'],
    [{ cents: -123450 }, false, '<c r="C7" s="2"><v>-1234.50</v></c>'],
    [{ cents: 0 }, false, '<c r="C7" s="2"><v>0.00</v></c>'],
    [{ date: '2026-01-01' }, false, '<c r="C7" s="3"><v>46023</v></c>'],
    [{ date: '2026-01-01' }, true, '<c r="C7" s="4"><v>46023</v></c>'],
    [{ date: '1970-01-01' }, false, '<c r="C7" s="3"><v>25569</v></c>'],
    [{ date: 'kein Datum' }, false, ''],
  ])('%j (month style %s)', (value, month, xml) => {
    expect(sheetCell(value, 'C7', month)).toBe(xml);
  });

  it.each([[1, '0.01'], [100, '1.00'], [-100000000, '-1000000.00'], [987654321, '9876543.21']])('cents %i as %s', (cents, text) => {
    expect(centsDecimal(cents)).toBe(text);
  });
});

const sixColumns = (rows: number): ReportTable => ({
  title: 'T',
  columns: ['A', 'B', 'C', 'D', 'E', 'F'],
  widths: [10, 20],
  rows: Array.from({ length: rows }, (_, i) => [{ date: '2026-01-01' }, `r${i}`, { cents: i }, null, i, '']),
});

describe('worksheetXml', () => {
  it('freezes the header, sets widths and filters over every row', () => {
    const xml = worksheetXml(sixColumns(10));
    expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')).toBe(true);
    expect(xml).toContain(
      '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews><cols>',
    );
    expect(xml).toContain('<col min="1" max="1" width="10" customWidth="1"/><col min="2" max="2" width="20" customWidth="1"/><col min="3" max="3" width="16" customWidth="1"/>');
    expect(xml).toContain('<sheetData><row r="1"><c r="A1" s="1" t="inlineStr"><is><t>A</t></is></c>');
    expect(xml).toContain('<row r="11"><c r="A11" s="3"><v>46023</v></c><c r="B11" t="inlineStr"><is><t xml:space="preserve">r9</t></is></c><c r="C11" s="2"><v>0.09</v></c><c r="E11"><v>9</v></c></row>');
    expect(xml.endsWith('</sheetData><autoFilter ref="A1:F11"/></worksheet>')).toBe(true);
  });

  it('gives a table without rows only its header and no filter', () => {
    const xml = worksheetXml(sixColumns(0));
    expect(xml).not.toContain('autoFilter');
    expect(xml).toContain('</row></sheetData></worksheet>');
  });

  it('writes the first column as month and year only when asked', () => {
    expect(worksheetXml(sixColumns(1), true)).toContain('<c r="A2" s="4"><v>46023</v></c>');
    expect(worksheetXml(sixColumns(1), false)).toContain('<c r="A2" s="3"><v>46023</v></c>');
  });
});

describe('xlsx package', () => {
  it('lists its parts in order and relates every sheet', () => {
    const entries = xlsxEntries('Bericht <1>', '2026-03-01T22:30:00.123Z', 'EUR', [
      { name: 'Übersicht', xml: '<a/>' },
      { name: 'A&B', xml: '<b/>' },
    ]);
    expect(entries.map((e) => e.name)).toEqual([
      '[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/styles.xml',
      'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml',
    ]);
    const text = (name: string) => String(entries.find((e) => e.name === name)!.data);
    expect(text('docProps/core.xml')).toContain('<dc:title>Bericht &lt;1&gt;</dc:title><dc:creator>VELLANORDA</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">2026-03-01T22:30:00Z</dcterms:created>');
    expect(text('xl/workbook.xml')).toContain('<sheet name="Übersicht" sheetId="1" r:id="rId1"/><sheet name="A&amp;B" sheetId="2" r:id="rId2"/>');
    expect(text('xl/_rels/workbook.xml.rels')).toContain('Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"');
    expect(text('[Content_Types].xml')).toContain('<Override PartName="/xl/worksheets/sheet2.xml"');
    for (const entry of entries.slice(0, 6)) expect(String(entry.data).startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n')).toBe(true);
  });

  it.each([
    ['EUR', 'formatCode="#,##0.00\\ &quot;€&quot;;[Red]\\-#,##0.00\\ &quot;€&quot;"'],
    ['CHF', 'formatCode="#,##0.00\\ &quot;CHF&quot;;[Red]\\-#,##0.00\\ &quot;CHF&quot;"'],
  ])('money format in %s', (currency, format) => {
    const styles = stylesXml(currency);
    expect(styles).toContain(`<numFmt numFmtId="164" ${format}/>`);
    expect(styles).toContain('<numFmt numFmtId="165" formatCode="dd/mm/yyyy"/><numFmt numFmtId="166" formatCode="mmmm\\ yyyy"/>');
    expect(styles).toContain('<cellXfs count="6">');
    expect(styles).toContain('<cellStyle name="Standard" xfId="0" builtinId="0"/>');
  });
});

describe('docx building blocks', () => {
  it('writes runs and paragraphs with only the given properties', () => {
    expect(docxRun('a&b')).toBe('<w:r><w:t xml:space="preserve">a&amp;b</w:t></w:r>');
    expect(docxRun('x', { b: true, color: '5C6B67', size: 18 })).toBe(
      '<w:r><w:rPr><w:b/><w:color w:val="5C6B67"/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:t xml:space="preserve">x</w:t></w:r>',
    );
    expect(docxParagraph('R')).toBe('<w:p><w:pPr><w:spacing w:after="80"/></w:pPr>R</w:p>');
    expect(docxParagraph(['R', 'S'], { style: 'Title', after: 0, right: true })).toBe(
      '<w:p><w:pPr><w:pStyle w:val="Title"/><w:spacing w:after="0"/><w:jc w:val="right"/></w:pPr>RS</w:p>',
    );
  });

  it.each<[ReportValue, boolean, string, string]>([
    [null, false, 'EUR', ''],
    ['Text', false, 'EUR', 'Text'],
    [12.5, false, 'EUR', '12.5'],
    [{ cents: -5 }, false, 'EUR', '\u22120,05 €'],
    [{ cents: -123450 }, false, 'EUR', '\u22121.234,50 €'],
    [{ cents: 123456789 }, false, 'USD', '1.234.567,89 USD'],
    [{ date: '2027-01-15' }, false, 'EUR', '15.01.2027'],
    [{ date: '2027-01-01' }, true, 'EUR', 'Januar 2027'],
    [{ date: '2027-03-31' }, true, 'EUR', 'März 2027'],
  ])('value %j (month mode %s) in %s', (value, month, currency, text) => {
    expect(docxValueText(value, currency, month)).toBe(text);
  });

  it('scales widths to 9000 twips, one each when none are given', () => {
    expect(scaledWidths({ title: '', columns: ['a', 'b', 'c'], rows: [], widths: [20, 16, 9] })).toEqual([4000, 3200, 1800]);
    expect(scaledWidths({ title: '', columns: ['a', 'b', 'c'], rows: [] })).toEqual([3000, 3000, 3000]);
  });

  describe('document column widths fit their words, amounts and dates', () => {
    const total = (widths: number[]) => widths.reduce((sum, w) => sum + w, 0);
    const money = { cents: -123450 };
    // At 9 pt, the 11 characters of "−1.234,50 €" with the cell margins take at least 1,250 twips.
    it.each([
      ['a narrow amount column', { title: '', columns: ['Dienst', 'Betrag'], widths: [95, 5], rows: [['Netflix', money]] }, 1, 1_250],
      ['a narrow header word', { title: '', columns: ['Monat', 'Sparüberträge'], widths: [30, 1], rows: [[{ date: '2027-01-01' }, { cents: 0 }]] }, 1, 1_400],
      ['a narrow date column', { title: '', columns: ['Bezeichnung', 'Ab'], widths: [60, 1], rows: [['Miete', { date: '2027-01-01' }]] }, 1, 1_150],
    ])('%s is widened, the room taken from the others', (_, table, column, least) => {
      const widths = docxColumnWidths(table as ReportTable, 'EUR', true);
      expect(widths[column]).toBeGreaterThanOrEqual(least);
      expect(total(widths)).toBeLessThanOrEqual(9000);
      expect(total(widths)).toBeGreaterThan(8990);
    });

    it('keeps the given proportions where every column has room', () => {
      const table: ReportTable = { title: '', columns: ['Monat', 'Betrag'], widths: [1, 2], rows: [[{ date: '2027-01-01' }, money]] };
      expect(docxColumnWidths(table, 'EUR', true)).toEqual([3000, 6000]);
    });

    it('keeps amounts and dates whole when the words cannot all fit', () => {
      const word = 'Haftpflichtversicherung';
      const crowded: ReportTable = { title: '', columns: ['A', 'B', 'C', 'D', 'E', 'F', 'Betrag', 'Ab'], rows: [[word, word, word, word, word, word, money, { date: '2027-01-01' }]] };
      const widths = docxColumnWidths(crowded, 'EUR');
      expect(widths[6]).toBeGreaterThanOrEqual(1_250);
      expect(widths[7]).toBeGreaterThanOrEqual(1_150);
      expect(total(widths)).toBeLessThanOrEqual(9000);
    });
  });

  it('writes a section with a repeated shaded header row and right-aligned money', () => {
    const xml = docxSection({ title: 'Monate', columns: ['Monat', 'Betrag'], widths: [1, 2], rows: [[{ date: '2027-01-01' }, { cents: -100 }]] }, 'EUR', true);
    expect(xml.startsWith('<w:p><w:pPr><w:pStyle w:val="Heading2"/><w:spacing w:after="120"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="26"/>')).toBe(true);
    expect(xml).toContain('<w:tblW w:w="9000" w:type="dxa"/>');
    expect(xml).toContain('<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="6000"/></w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>');
    expect(xml).toContain('<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/><w:shd w:val="clear" w:color="auto" w:fill="E8EEEB"/></w:tcPr>');
    expect(xml).toContain('<w:t xml:space="preserve">Januar 2027</w:t>');
    expect(xml).toContain('<w:spacing w:after="0"/><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:t xml:space="preserve">\u22121,00 €</w:t>');
    expect(xml.endsWith('</w:tbl><w:p><w:pPr><w:spacing w:after="200"/></w:pPr></w:p>')).toBe(true);
  });

  it('writes "no entries" for a table without rows, in the language of the screen', () => {
    const table: ReportTable = { title: 'Abonnements', columns: ['Dienst'], rows: [] };
    try {
      expect(docxSection(table, 'EUR')).toContain('<w:color w:val="5C6B67"/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:t xml:space="preserve">Keine Einträge.</w:t>');
      setLanguage('en');
      expect(docxSection(table, 'EUR')).toContain('>No entries.</w:t>');
      expect(docxSection(table, 'EUR')).not.toContain('w:tbl');
    } finally {
      setLanguage('de');
    }
  });
});

describe('csv', () => {
  it.each<[ReportValue, string]>([
    [null, ''],
    [3.25, '3,25'],
    [{ cents: -123450 }, '-1234,50'],
    [{ cents: 5 }, '0,05'],
    [{ date: '2026-02-03' }, '03.02.2026'],
    ['=SUM(A1)', "'=SUM(A1)"],
    ['+49 30', "'+49 30"],
    ['-x', "'-x"],
    ['@a', "'@a"],
    ['\tx', "'\tx"],
    ['Miete; Nebenkosten', '"Miete; Nebenkosten"'],
    ['Sag "hallo"', '"Sag ""hallo"""'],
    ['zwei\nZeilen', '"zwei\nZeilen"'],
    ['\r=x', `"'\r=x"`],
  ])('cell %j', (value, text) => {
    expect(csvCell(value)).toBe(text);
  });

  it('starts with a byte-order mark and ends every line with CR LF', () => {
    const text = csvTable({ title: 'x', columns: ['Datum', 'Betrag'], rows: [[{ date: '2026-01-01' }, { cents: -1 }], [null, 'a;b']] });
    expect(text).toBe('\uFEFFDatum;Betrag\r\n01.01.2026;-0,01\r\n;"a;b"\r\n');
  });
});
