import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { decodeStatementBytes, splitStatementCsv } from './index';
import { utf8, windows1252 } from './__fixtures__/formats';

afterEach(() => setLanguage('de'));

describe('decodeStatementBytes', () => {
  it('reads UTF-8 and drops one byte-order mark', () => {
    expect(decodeStatementBytes(utf8('Währung;€', true))).toEqual({ text: 'Währung;€', encoding: 'utf-8' });
    expect(decodeStatementBytes(utf8('\ufeffx', true)).text).toBe('\ufeffx');
  });

  it('falls back to Windows-1252 for bytes that are not UTF-8', () => {
    const bytes = windows1252('Währung;€ 5;„Zitat“ – Überweisung');
    expect(decodeStatementBytes(bytes)).toEqual({ text: 'Währung;€ 5;„Zitat“ – Überweisung', encoding: 'windows-1252' });
    // Every byte value decodes to something; the five unassigned ones keep their C1 value.
    const all = decodeStatementBytes(Uint8Array.from({ length: 256 }, (_, i) => i)).text;
    expect(all).toHaveLength(256);
    expect(all.charCodeAt(0x80)).toBe(0x20ac);
    expect(all.charCodeAt(0x81)).toBe(0x81);
    expect(all.charCodeAt(0x9f)).toBe(0x178);
    expect(all.charCodeAt(0xe4)).toBe(0xe4);
  });

  it('decodes from an ArrayBuffer too', () => {
    expect(decodeStatementBytes(utf8('a;b').buffer as ArrayBuffer).text).toBe('a;b');
  });
});

describe('splitStatementCsv', () => {
  it.each([
    ['semicolon', 'a;b;c\n1;2;3\n', ';'],
    ['comma', 'a,b,c\n1,2,3\n', ','],
    ['tab', 'a\tb\tc\n1\t2\t3\n', '\t'],
    ['pipe', 'a|b|c\n1|2|3\n', '|'],
    ['semicolon beats decimal commas', 'Datum;Betrag\n01.01.2026;1,50\n02.01.2026;2,50\n', ';'],
    ['comma with quoted decimal commas', 'Datum,Betrag,Text\n01.01.2026,"1,50",x\n02.01.2026,"2,50",y\n', ','],
    ['nothing to split: semicolon', 'just text\nmore text\n', ';'],
  ])('detects the %s delimiter', (_name, text, delimiter) => {
    expect(splitStatementCsv(text).delimiter).toBe(delimiter);
  });

  it('keeps quoted delimiters, line breaks and doubled quotes; trims cells; drops blank records', () => {
    const text = '\ufeff"Name";"Text"\r\n\r\n  "A;B" ; "line one\r\nline two"\n"say ""hi""";x "y" z\r  \n"closed"after;end\n';
    expect(splitStatementCsv(text).rows).toEqual([
      ['Name', 'Text'],
      ['A;B', 'line one\r\nline two'],
      ['say "hi"', 'x "y" z'],
      ['closedafter', 'end'],
    ]);
  });

  it.each([
    ['a line of blanks and tabs in a tab file is blank', 'a\tb\n\t \t\n1\t2\n', [['a', 'b'], ['1', '2']]],
    ['empty cells and an empty quoted cell are records', 'a;b\n;\n  \n""\n', [['a', 'b'], ['', ''], ['']]],
    // The record ends at the line break: the second quote does not open a field for the record reader.
    ['a quote after an empty quoted part', 'a;b\n""  "x;y\nz";1\n2;3\n', [['a', 'b'], ['x;y'], ['z"', '1'], ['2', '3']]],
  ])('reads %s', (_name, text, rows) => {
    expect(splitStatementCsv(text).rows).toEqual(rows);
  });

  it('fails on an unclosed quote, in the current language', () => {
    const text = 'a;b\n"open;2\n3;4\n';
    expect(() => splitStatementCsv(text)).toThrow(
      'Ein Anführungszeichen in der Datei wird nicht geschlossen – sie kann nicht sicher gelesen werden.',
    );
    setLanguage('en');
    expect(() => splitStatementCsv(text)).toThrow('A quotation mark in the file is not closed – it cannot be read safely.');
  });

  it('takes a quote inside a field literally', () => {
    expect(splitStatementCsv('a;b\n5" Zoll;x\n').rows[1]).toEqual(['5" Zoll', 'x']);
  });
});
