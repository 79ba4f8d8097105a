import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import {
  decodeStatementBytes, fingerprintId, guessColumnMapping, hash64, parseStatement, reconstructClosingBalances,
  scopedTransactionId, supportedFormatNames,
} from './index';

afterEach(() => setLanguage('de'));

const csv = (...rows: string[]) => rows.join('\n') + '\n';
const camtHeader =
  'Auftragskonto;Buchungstag;Valutadatum;Buchungstext;Verwendungszweck;Glaeubiger ID;Mandatsreferenz;Beguenstigter/Zahlungspflichtiger;Kontonummer/IBAN;Betrag;Waehrung;Info';
const camtRow = (date: string, amount: string, name: string, purpose: string, extra: { currency?: string; info?: string; iban?: string } = {}) =>
  `DE89370400440532013000;${date};${date};LASTSCHRIFT;${purpose};;;${name};${extra.iban ?? ''};${amount};${extra.currency ?? 'EUR'};${extra.info ?? 'Umsatz gebucht'}`;
const genericHeader = 'Buchungstag;Empfänger;Verwendungszweck;Betrag;Transaktions-ID';
const unknown = { allowUnknownFormat: true };

/** A text saved as UTF-16, read back as the engine reads every file. */
function asUtf16(text: string, order: 'le' | 'be', bom: boolean): string {
  const units = Array.from(bom ? '\ufeff' + text : text, (c) => c.charCodeAt(0));
  const bytes = Uint8Array.from(units.flatMap((u) => (order === 'le' ? [u & 0xff, u >> 8] : [u >> 8, u & 0xff])));
  return decodeStatementBytes(bytes).text;
}

describe('whole-file failures', () => {
  const names =
    'Sparkasse (CSV-CAMT), Sparkasse (CSV-MT940), Deutsche Bank / Postbank (Soll/Haben), Postbank, DKB, ING, comdirect, ' +
    'Volksbank / Raiffeisen (Atruvia), Commerzbank, N26, HypoVereinsbank (UniCredit), C24 Bank';

  it('lists the twelve formats in order', () => {
    expect(supportedFormatNames()).toBe(names);
  });

  it.each<[name: string, text: string, options: typeof unknown | undefined, german: string, english: string]>([
    ['empty', '  \r\n\t\n', undefined, 'Die Datei ist leer.', 'The file is empty.'],
    ['only a byte-order mark', '\ufeff', undefined, 'Die Datei ist leer.', 'The file is empty.'],
    ['unknown header', csv('Datum;Text;Betrag', '01.01.2026;x;1,00'), undefined,
      `Dieses Kontoauszugsformat wird noch nicht unterstützt. Unterstützt: ${names}.`,
      `This statement format is not supported yet. Supported: ${names}.`],
    ['no date and amount heading', csv('Name;Wert', 'a;1'), unknown,
      'Keine Kopfzeile mit Datum und Betrag gefunden. Ist das ein Kontoauszug im CSV-Format?',
      'No header row with date and amount found. Is this a bank statement in CSV format?'],
    ['account currency above the header', csv('Kontowährung: USD', camtHeader, camtRow('01.01.2026', '-1,00', 'x', 'y')), undefined,
      'Das Konto der Datei führt USD – nur Euro kann übernommen werden.', "The file's account is in USD – only euro can be applied."],
    ['a currency cell above the header', csv('Konto;Währung', 'Girokonto;CHF', camtHeader), undefined,
      'Das Konto der Datei führt CHF – nur Euro kann übernommen werden.', "The file's account is in CHF – only euro can be applied."],
    ['amount header in USD', csv('Datum;Empfänger;Betrag (USD)', '01.01.2026;x;1,00'), unknown,
      'Die Beträge der Datei sind in USD – nur Euro kann übernommen werden.', "The file's amounts are in USD – only euro can be applied."],
    ['amount header in dollars, by symbol', csv('Datum;Empfänger;Amount $', '01.01.2026;x;1,00'), unknown,
      'Die Beträge der Datei sind in $ – nur Euro kann übernommen werden.', "The file's amounts are in $ – only euro can be applied."],
    ['amount header in cents', csv('Datum;Empfänger;Betrag in Cent', '01.01.2026;x;100'), unknown,
      'Die Beträge der Datei verwenden eine andere Einheit (z. B. Cent) – nur Euro-Beträge können übernommen werden.',
      "The file's amounts use another unit (e.g. cents) – only euro amounts can be applied."],
    ['amount header in thousands', csv('Datum;Empfänger;Betrag (T€)', '01.01.2026;x;1'), unknown,
      'Die Beträge der Datei verwenden eine andere Einheit (z. B. Cent) – nur Euro-Beträge können übernommen werden.',
      "The file's amounts use another unit (e.g. cents) – only euro amounts can be applied."],
    ['foreign-currency amounts', csv('Datum;Empfänger;Betrag Fremdwährung', '01.01.2026;x;1,00'), unknown,
      'Die Beträge der Datei sind in Fremdwährung – nur Euro kann übernommen werden.',
      "The file's amounts are in a foreign currency – only euro can be applied."],
    ['a known profile whose amount column is in USD', csv('Buchungstag;Wert;Umsatzart;Begünstigter / Auftraggeber;Verwendungszweck;Soll (USD);Haben (USD)'), undefined,
      'Die Beträge der Datei sind in USD – nur Euro kann übernommen werden.', "The file's amounts are in USD – only euro can be applied."],
    ['a known export whose amounts are in cents', csv(camtHeader.replace(';Betrag;', ';Betrag (Cent);'), camtRow('01.01.2026', '-100', 'x', 'y')), undefined,
      'Die Beträge der Datei verwenden eine andere Einheit (z. B. Cent) – nur Euro-Beträge können übernommen werden.',
      "The file's amounts use another unit (e.g. cents) – only euro amounts can be applied."],
    ['a quote opened in one row and never closed', csv(camtHeader, camtRow('01.01.2026', '-1,00', 'x', '"Rate 1'), camtRow('02.01.2026', '-1,00', 'x', 'y')), undefined,
      'Ein Anführungszeichen in der Datei wird nicht geschlossen – sie kann nicht sicher gelesen werden.',
      'A quotation mark in the file is not closed – it cannot be read safely.'],
    ['an unclosed quote', csv(camtHeader, '"DE89;01.01.2026'), undefined,
      'Ein Anführungszeichen in der Datei wird nicht geschlossen – sie kann nicht sicher gelesen werden.',
      'A quotation mark in the file is not closed – it cannot be read safely.'],
    ...([['le', true], ['be', true], ['le', false]] as const).map(([order, bom]): [string, string, typeof unknown, string, string] => [
      `a UTF-16 ${order.toUpperCase()} file ${bom ? 'with' : 'without'} byte-order mark`,
      asUtf16(csv(camtHeader, camtRow('01.01.2026', '-1,00', 'x', 'y')), order, bom), unknown,
      'Die Datei ist in UTF-16 gespeichert. Gelesen werden nur Dateien in UTF-8 oder Windows-1252',
      'The file is saved in UTF-16. Only UTF-8 and Windows-1252 files are read',
    ]),
  ])('%s', (_name, text, options, german, english) => {
    expect(() => parseStatement(text, null, options)).toThrow(german);
    setLanguage('en');
    expect(() => parseStatement(text, null, options)).toThrow(english);
  });

  it('refuses binary garbage and a 5 MB file without a header with a message', () => {
    let seed = 7;
    const random = Uint8Array.from({ length: 200_000 }, () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
    const garbage = decodeStatementBytes(random).text;
    expect(() => parseStatement(garbage)).toThrow(/Anführungszeichen|Kontoauszugsformat/);
    const noQuotes = decodeStatementBytes(random.map((b) => (b === 34 ? 32 : b))).text;
    expect(() => parseStatement(noQuotes)).toThrow(/Kontoauszugsformat wird noch nicht unterstützt/);
    const big = 'Text;mehr Text;noch mehr\n'.repeat(210_000);
    expect(big.length).toBeGreaterThan(5_000_000);
    expect(() => parseStatement(big, null, unknown)).toThrow('Keine Kopfzeile mit Datum und Betrag gefunden.');
  });
});

describe('hostile files', () => {
  it('reads a header-only export as an empty statement', () => {
    const parsed = parseStatement(csv(camtHeader));
    expect([parsed.format?.id, parsed.txs, parsed.errors, parsed.balances]).toEqual(['sparkasse-camt', [], [], []]);
  });

  it('books nothing from a known export re-saved with unquoted commas', () => {
    const parsed = parseStatement(csv(camtHeader.replace(/;/g, ','), camtRow('01.01.2026', '-12,50', 'x', 'y').replace(/;/g, ',')));
    expect(parsed.delimiter).toBe(',');
    expect(parsed.txs).toEqual([]);
    expect(parsed.errors.map((e) => [e.code, e.message])).toEqual([['columns', 'Komma im Betrag vermutlich als Spaltentrenner gelesen – Werte unsicher']]);
  });

  it('reads the same export re-saved with tabs', () => {
    const parsed = parseStatement(csv(camtHeader.replace(/;/g, '\t'), camtRow('01.01.2026', '-12,50', 'x', 'y').replace(/;/g, '\t')));
    expect([parsed.delimiter, parsed.format?.id, parsed.txs.map((t) => t.amountCents)]).toEqual(['\t', 'sparkasse-camt', [-1250]]);
  });

  it('keeps formula-like cells as plain text and never reads them as amounts', () => {
    const parsed = parseStatement(csv(
      camtHeader,
      camtRow('01.01.2026', '=1+2', 'x', 'y'),
      camtRow('02.01.2026', '-1,00', '=HYPERLINK("http://127.0.0.1/x","a")', '@SUM(A1)'),
      camtRow('03.01.2026', '+5,00|cmd', 'x', 'y'),
    ));
    expect(parsed.errors.map((e) => [e.line, e.message])).toEqual([[2, 'Betrag nicht lesbar'], [4, 'Betrag nicht lesbar']]);
    expect(parsed.txs.map((t) => [t.amountCents, t.counterparty, t.purpose])).toEqual([[-100, '=HYPERLINK("http://127.0.0.1/x","a")', '@SUM(A1)']]);
  });
});

describe('row errors', () => {
  it('rejects pending, cancelled, foreign-currency, unreadable and too large rows and keeps the others', () => {
    const parsed = parseStatement(csv(
      camtHeader,
      camtRow('01.01.2026', '-1,00', 'A', 'ok'),
      camtRow('02.01.2026', '-2,00', 'B', 'p', { info: 'Umsatz vorgemerkt' }),
      camtRow('03.01.2026', '-3,00', 'C', 'c', { info: 'Storniert' }),
      camtRow('04.01.2026', '-4,00', 'D', 'usd', { currency: 'usd' }),
      camtRow('31.02.2026', '-5,00', 'E', 'date'),
      camtRow('06.01.2026', '1,234', 'F', 'amount'),
      camtRow('07.01.2026', '1.000.000.000,01', 'G', 'large'),
      camtRow('08.01.2026', '-1.000.000.000,00', 'H', 'max ok'),
    ));
    expect(parsed.txs.map((t) => [t.line, t.amountCents])).toEqual([[2, -100], [9, -100_000_000_000]]);
    expect(parsed.errors.map((e) => [e.line, e.code, e.message])).toEqual([
      [3, 'pending', 'Vorgemerkt – noch nicht gebucht'],
      [4, 'cancelled', 'Storniert/Abgelehnt – nicht gebucht'],
      [5, 'currency', 'Fremdwährung USD – nur Euro wird übernommen'],
      [6, undefined, 'Datum nicht lesbar'],
      [7, undefined, 'Betrag nicht lesbar'],
      [8, undefined, 'Betrag zu groß'],
    ]);
    expect(parsed.errors[2].raw).toEqual({
      date: '04.01.2026', amount: '-4,00', counterparty: 'D', purpose: 'usd', currency: 'USD', ownIban: 'DE89370400440532013000',
    });
  });

  const marker = 'Datum;Empfänger;Verwendungszweck;Betrag;Soll/Haben';
  const split = 'Buchungstag;Wert;Umsatzart;Begünstigter / Auftraggeber;Verwendungszweck;Soll;Haben;Währung';
  it.each([
    ['columns', csv(genericHeader, '01.01.2026;a;b;-1,00;;x'), 'columns',
      'Zeile hat mehr Spalten als die Kopfzeile – Werte unsicher', 'Row has more columns than the header – values uncertain'],
    ['comma', csv('Buchungstag,Empfänger,Betrag,Verwendungszweck', '01.01.2026,a,-1,50,b'), 'columns',
      'Komma im Betrag vermutlich als Spaltentrenner gelesen – Werte unsicher', 'Comma in the amount probably read as a column separator – values uncertain'],
    ['pending', csv(camtHeader, camtRow('01.01.2026', '-1,00', 'a', 'b', { info: 'pending' })), 'pending',
      'Vorgemerkt – noch nicht gebucht', 'Pending – not booked yet'],
    ['cancelled', csv(camtHeader, camtRow('01.01.2026', '-1,00', 'a', 'b', { info: 'declined' })), 'cancelled',
      'Storniert/Abgelehnt – nicht gebucht', 'Cancelled/declined – not booked'],
    ['currency', csv(camtHeader, camtRow('01.01.2026', '-1,00', 'a', 'b', { currency: 'GBP' })), 'currency',
      'Fremdwährung GBP – nur Euro wird übernommen', 'Foreign currency GBP – only euro is applied'],
    ['both filled', csv(split, '01.01.2026;01.01.2026;x;a;b;1,00;2,00;EUR'), 'sign-conflict',
      'Soll und Haben sind gleichzeitig gefüllt – Vorzeichen widersprüchlich', 'Debit and credit are both filled – sign contradictory'],
    ['plus with debit', csv(marker, '01.01.2026;a;b;+1,00;S'), 'sign-conflict',
      'Plus-Betrag mit Soll-Kennzeichen – Vorzeichen widersprüchlich', 'Plus amount with debit marker – sign contradictory'],
    ['minus with credit', csv(marker, '01.01.2026;a;b;1,00-;H'), 'sign-conflict',
      'Minus-Betrag mit Haben-Kennzeichen – Vorzeichen widersprüchlich', 'Minus amount with credit marker – sign contradictory'],
    ['marker missing', csv(marker, '01.01.2026;a;b;1,00;'), 'sign-missing',
      'Soll/Haben-Kennzeichen fehlt oder ist unbekannt', 'Debit/credit marker missing or unknown'],
    ['sign unclear', csv('Datum;Betrag;Text;S/H;Saldo', '01.01.2026;1,00;x;S;5,00'), 'sign-missing',
      'Vorzeichen unklar – die Soll/Haben-Spalte gehört nicht eindeutig zum Betrag', 'Sign unclear – the debit/credit column does not clearly belong to the amount'],
    ['date', csv(genericHeader, '2026-02-30;a;b;-1,00;'), undefined, 'Datum nicht lesbar', 'Date not readable'],
    ['amount', csv(genericHeader, '01.01.2026;a;b;1,2,3;'), undefined, 'Betrag nicht lesbar', 'Amount not readable'],
    ['too large', csv(genericHeader, '01.01.2026;a;b;-1.000.000.000,01;'), undefined, 'Betrag zu groß', 'Amount too large'],
  ])('row error %s in both languages, nothing booked', (_name, text, code, german, english) => {
    for (const [language, message] of [['de', german], ['en', english]] as const) {
      setLanguage(language);
      const parsed = parseStatement(text, null, unknown);
      expect(parsed.txs).toEqual([]);
      expect(parsed.errors.map((e) => [e.line, e.code, e.message])).toEqual([[2, code, message]]);
    }
  });

  it('names the foreign currency in English too', () => {
    setLanguage('en');
    const parsed = parseStatement(csv(camtHeader, camtRow('04.01.2026', '-4,00', 'D', 'x', { currency: 'CHFXYZ' })));
    expect(parsed.errors[0].message).toBe('Foreign currency CHFXY – only euro is applied');
  });

  it('reads Soll and Haben columns: a minus in Soll, a conflict when both are filled', () => {
    const header = 'Buchungstag;Wert;Umsatzart;Begünstigter / Auftraggeber;Verwendungszweck;Soll;Haben;Währung';
    const parsed = parseStatement(csv(header, '01.01.2026;01.01.2026;x;Shop;a;-12,50;;EUR', '02.01.2026;02.01.2026;x;Shop;b;12,50;3,00;EUR', '03.01.2026;03.01.2026;x;Shop;c;;3,00;EUR', '04.01.2026;04.01.2026;x;Shop;d;;;EUR'));
    expect(parsed.format?.id).toBe('db-classic');
    expect(parsed.txs.map((t) => [t.line, t.amountCents])).toEqual([[2, -1250], [4, 300]]);
    expect(parsed.errors.map((e) => [e.line, e.code, e.message, e.raw.amount])).toEqual([
      [3, 'sign-conflict', 'Soll und Haben sind gleichzeitig gefüllt – Vorzeichen widersprüchlich', '12,50 / 3,00'],
      [5, undefined, 'Betrag nicht lesbar', ' / '],
    ]);
  });

  it('reads a debit/credit marker column and reports contradictions', () => {
    const parsed = parseStatement(
      csv(
        'Datum;Empfänger;Verwendungszweck;Betrag;Soll/Haben;Saldo;Saldo S/H',
        '01.02.2026;Rewe;Einkauf;23,45;S;976,55;H',
        '02.02.2026;ACME;Lohn;100,00;H;1.076,55;H',
        '03.02.2026;x;a;+5,00;S;;',
        '04.02.2026;x;b;-3,00;H;;',
        '05.02.2026;x;c;4,00;;;',
        '06.02.2026;x;d;-4,00;;12,00;S',
        '07.02.2026;x;e;4,00;X;;',
      ),
      null,
      unknown,
    );
    expect(parsed.format).toBeNull();
    expect(parsed.mapping).toMatchObject({ date: 0, amount: 3, sign: 4, balance: 5, balanceSign: 6, signUnclear: false });
    expect(parsed.txs.map((t) => [t.line, t.amountCents, t.balanceCents])).toEqual([[2, -2345, 97655], [3, 10000, 107655], [7, -400, -1200]]);
    expect(parsed.errors.map((e) => [e.line, e.code, e.message])).toEqual([
      [4, 'sign-conflict', 'Plus-Betrag mit Soll-Kennzeichen – Vorzeichen widersprüchlich'],
      [5, 'sign-conflict', 'Minus-Betrag mit Haben-Kennzeichen – Vorzeichen widersprüchlich'],
      [6, 'sign-missing', 'Soll/Haben-Kennzeichen fehlt oder ist unbekannt'],
      [8, 'sign-missing', 'Soll/Haben-Kennzeichen fehlt oder ist unbekannt'],
    ]);
  });

  it('stops with the bookings limit once one booking too many is read, and reports its progress', () => {
    const rows = Array.from({ length: 9000 }, (_, i) => `0${1 + (i % 9)}.02.2026;Shop ${i};x;-1,00;`);
    const text = csv(genericHeader, ...rows);
    const shares: number[] = [];
    expect(parseStatement(text, null, { ...unknown, maxRows: 9000, onProgress: (share) => shares.push(share) }).txs).toHaveLength(9000);
    expect(shares.map((s) => Math.round(s * 100))).toEqual([46, 91]);
    expect(() => parseStatement(text, null, { ...unknown, maxRows: 8999 })).toThrow('Zu viele Buchungen: VELLANORDA speichert höchstens 20.000 Buchungen.');
  });

  it('refuses unsigned amounts when the marker column belongs to neither amount nor balance', () => {
    const parsed = parseStatement(csv('Datum;Betrag;Text;S/H;Saldo', '01.02.2026;23,45;x;S;100,00', '02.02.2026;-5,00;y;;95,00'), null, unknown);
    expect(parsed.mapping).toMatchObject({ sign: null, balanceSign: null, signUnclear: true });
    expect(parsed.errors.map((e) => [e.line, e.code, e.message, e.raw.signUnclear])).toEqual([
      [2, 'sign-missing', 'Vorzeichen unklar – die Soll/Haben-Spalte gehört nicht eindeutig zum Betrag', true],
    ]);
    // Running balances are ignored with an unclear marker.
    expect(parsed.txs.map((t) => [t.amountCents, t.balanceCents])).toEqual([[-500, null]]);
  });

  it('flags decimal commas read as column breaks in comma files', () => {
    const parsed = parseStatement(
      csv('Buchungstag,Empfänger,Betrag,Verwendungszweck', '01.02.2026,Rewe,-12,50,Einkauf', '02.02.2026,Shop,1,234.50,x', '03.02.2026,Ok,"-7,25",fine', '04.02.2026,Ok,-3.10,fine'),
      null,
      unknown,
    );
    expect(parsed.txs.map((t) => [t.line, t.amountCents])).toEqual([[4, -725], [5, -310]]);
    expect(parsed.errors.map((e) => [e.line, e.code, e.message])).toEqual([
      [2, 'columns', 'Komma im Betrag vermutlich als Spaltentrenner gelesen – Werte unsicher'],
      [3, 'columns', 'Komma im Betrag vermutlich als Spaltentrenner gelesen – Werte unsicher'],
    ]);
  });

  it('refuses rows with values beyond the header, but allows a uniform empty trailing column', () => {
    const trailing = parseStatement(csv(genericHeader, '01.02.2026;A;x;-1,00;;', '02.02.2026;B;y;-2,00;;'), null, unknown);
    expect(trailing.txs.map((t) => t.line)).toEqual([2, 3]);
    expect(trailing.errors).toEqual([]);
    const extra = parseStatement(csv(genericHeader, '01.02.2026;A;x;-1,00;', '02.02.2026;B;y;-2,00;;', '03.02.2026;C;z;-3,00;;extra'), null, unknown);
    expect(extra.txs.map((t) => t.line)).toEqual([2]);
    expect(extra.errors.map((e) => [e.line, e.code, e.message])).toEqual([
      [3, 'columns', 'Zeile hat mehr Spalten als die Kopfzeile – Werte unsicher'],
      [4, 'columns', 'Zeile hat mehr Spalten als die Kopfzeile – Werte unsicher'],
    ]);
  });
});

describe('row ids', () => {
  // Stored ids: these exact texts are what later imports and the bank merge compare against.
  it('pins the fingerprint and reference ids', () => {
    const parsed = parseStatement(csv(
      genericHeader,
      '15.01.2026;Müller & Söhne GmbH;Miete Januar – Wohnung 3;-850,00;',
      '15.01.2026;Müller & Söhne GmbH;Miete Januar – Wohnung 3;-850,00;',
      '16.01.2026;NETFLIX.COM;Abo;-12,99;TX-1',
      '17.01.2026;Ｃａｆé 😀;Kaffee;-3,20;000',
    ), null, unknown);
    expect(parsed.txs.map((t) => [t.id, t.duplicateOf])).toEqual([
      ['fp:2026-01-15|-85000|müller söhne gmbh miete januar wohnung 3|1', null],
      ['fp:2026-01-15|-85000|müller söhne gmbh miete januar wohnung 3|2', 2],
      ['ref:TX-1|2026-01-16|-1299', null],
      ['fp:2026-01-17|-320|café kaffee|1', null],
    ]);
    expect(parsed.txs[3].reference).toBeNull();
  });

  it('shortens long fingerprint keys with their hash', () => {
    const key = '2026-01-15|-100|' + 'ä'.repeat(140);
    expect(fingerprintId(key, 1)).toBe('fp:' + key.slice(0, 100) + '#' + hash64(key) + '|1');
    expect(hash64(key)).toBe('a5b3d43060138f8e');
    expect(fingerprintId('2026-01-15|-100|x', 3)).toBe('fp:2026-01-15|-100|x|3');
    const parsed = parseStatement(csv(genericHeader, `15.01.2026;${'Ä'.repeat(70)};${'ä'.repeat(69)};-1,00;`), null, unknown);
    expect(parsed.txs[0].id).toBe('fp:2026-01-15|-100|' + 'ä'.repeat(70) + ' ' + 'ä'.repeat(13) + '#6698f1c4cd4043ab|1');
    expect(parsed.txs[0].id.length).toBeLessThanOrEqual(150);
    // An id of 150 characters stays whole; the tenth row's "|10" makes it 151, which is shortened.
    const row = `15.01.2026;${'x'.repeat(64)};${'y'.repeat(64)};-1,00;`;
    const tenfold = parseStatement(csv(genericHeader, ...Array.from({ length: 10 }, () => row)), null, unknown);
    const longKey = '2026-01-15|-100|' + 'x'.repeat(64) + ' ' + 'y'.repeat(64);
    expect(tenfold.txs[8].id).toBe('fp:' + longKey + '|9');
    expect(tenfold.txs[8].id).toHaveLength(150);
    expect(tenfold.txs[9].id).toBe('fp:' + longKey.slice(0, 100) + '#' + hash64(longKey) + '|10');
  });

  it('scopes ids by account, hashing long ones', () => {
    expect(scopedTransactionId('primary', { id: 'ref:TX-1|2026-01-16|-1299' })).toBe('primary|ref:TX-1|2026-01-16|-1299');
    const long = 'fp:' + 'x'.repeat(190);
    expect(scopedTransactionId('primary', { id: long })).toBe('primary|h' + hash64(long));
    expect(hash64(long)).toBe('c7b3b08b8ba388c8');
  });

  it('tells duplicates apart by counterparty IBAN', () => {
    const header = 'Buchungstag;Empfänger;Verwendungszweck;Betrag;IBAN';
    const parsed = parseStatement(csv(header, '01.01.2026;A;x;-1,00;DE01', '01.01.2026;A;x;-1,00;DE02', '01.01.2026;A;x;-1,00;de 01'), null, unknown);
    expect(parsed.txs.map((t) => [t.id.slice(-2), t.duplicateOf, t.counterpartyIban])).toEqual([
      ['|1', null, 'DE01'], ['|2', null, 'DE02'], ['|3', 2, 'DE01'],
    ]);
  });

  it('drops a reference shared by different bookings; numbers repeats of one booking', () => {
    const parsed = parseStatement(csv(
      genericHeader,
      '01.01.2026;A;x;-1,00;R1',
      '01.01.2026;A;x;-2,00;R1',
      '02.01.2026;B;y;-5,00;R2',
      '02.01.2026;b;Y;-5,00;R2',
      '03.01.2026;C;z;-7,00;n/a',
    ), null, unknown);
    expect(parsed.txs.map((t) => [t.reference, t.id])).toEqual([
      [null, 'fp:2026-01-01|-100|a x|1'],
      [null, 'fp:2026-01-01|-200|a x|1'],
      ['R2', 'ref:R2|2026-01-02|-500'],
      ['R2', 'ref:R2|2026-01-02|-500|2'],
      [null, 'fp:2026-01-03|-700|c z|1'],
    ]);
    expect(parsed.txs[3].duplicateOf).toBe(4);
  });
});

describe('counterparty, IBAN and balance lines', () => {
  it('takes the name and IBAN out of a purpose that starts with the payer', () => {
    const header = 'Buchungstag;Wertstellung (Valuta);Vorgang;Buchungstext;Umsatz in EUR';
    const parsed = parseStatement(csv(header, '01.01.2026;01.01.2026;x;Auftraggeber: Erika Muster KTO/IBAN: DE89 3704 0044 0532 0130 00 BUCHUNGSTEXT: Essen;5,00'));
    expect(parsed.txs[0]).toMatchObject({ counterparty: 'Erika Muster', counterpartyIban: 'DE89370400440532013000', purpose: 'Essen' });
  });

  it('reads the own IBAN above the header unless the line is about a counterparty', () => {
    const header = 'Buchungstag;Empfänger;Verwendungszweck;Betrag';
    const one = parseStatement(csv('Konto IBAN: DE89 3704 0044 0532 0130 00', header, '01.01.2026;a;b;1,00'), null, unknown);
    expect([one.headerIban, one.accountIban]).toEqual(['DE89370400440532013000', 'DE89370400440532013000']);
    const filter = parseStatement(csv('Filter Empfänger IBAN;DE89370400440532013000', header, '01.01.2026;a;b;1,00'), null, unknown);
    expect(filter.headerIban).toBe('');
    const two = parseStatement(csv('IBAN;DE89370400440532013000', 'Konto;DE12500105170648489890', header), null, unknown);
    expect(two.headerIban).toBe('');
  });

  it('finds balance lines above, between and below the rows and counts unusable ones', () => {
    const parsed = parseStatement(csv(
      'Anfangssaldo 01.01.2026;1.000,00 H',
      'Buchungstag;Empfänger;Verwendungszweck;Betrag;Saldo',
      '02.01.2026;A;x;-10,00;990,00',
      '03.01.2026;B;y;-10,00;980,00',
      '04.01.2026;C;z;10,00;990,00',
      ';;Endsaldo;31.01.2026;990,00;EUR',
      'Kontostand am 31.01.2026:;;;990,00 $;',
      'Schlusssaldo;-990,00',
    ), null, unknown);
    expect(parsed.balances).toEqual([
      { label: 'Anfangssaldo 01.01.2026', date: '2026-01-01', cents: 100000, line: 1 },
      { label: 'Endsaldo', date: '2026-01-31', cents: 99000, line: 6 },
      { label: 'Schlusssaldo', date: null, cents: -99000, line: 8 },
    ]);
    expect(parsed.balancesUnsigned).toBe(1);
    expect(parsed.txs.map((t) => [t.line, t.balanceCents])).toEqual([[3, 99000], [4, 98000], [5, 99000]]);
  });

  it('keeps a booking whose text begins with a balance word', () => {
    const parsed = parseStatement(csv(
      'Buchungstag;Verwendungszweck;Betrag;Währung',
      '30.12.2025;Saldo der Abschlussposten;-5,00;EUR',
      '31.12.2025;Kontostand: Gebühr;-1,00;EUR',
      '31.12.2025;Endsaldo;1.234,56;EUR',
    ), null, unknown);
    expect(parsed.txs.map((t) => [t.line, t.purpose, t.amountCents])).toEqual([
      [2, 'Saldo der Abschlussposten', -500], [3, 'Kontostand: Gebühr', -100],
    ]);
    expect(parsed.balances).toEqual([{ label: 'Endsaldo', date: '2025-12-31', cents: 123456, line: 4 }]);
  });
});

describe('reconstructClosingBalances', () => {
  const row = (line: number, date: string, amountCents: number, balanceCents: number | null) => ({ line, date, amountCents, balanceCents });

  it('follows a file sorted oldest first', () => {
    const result = reconstructClosingBalances([
      row(1, '2026-01-01', -100, 900), row(2, '2026-01-01', -50, 850),
      row(3, '2026-01-02', 200, 1050),
      row(4, '2026-01-03', -10, null), row(5, '2026-01-03', -20, 1020),
    ]);
    expect(result).toEqual({
      closings: [{ date: '2026-01-01', balanceCents: 850 }, { date: '2026-01-02', balanceCents: 1050 }, { date: '2026-01-03', balanceCents: 1020 }],
      contradictions: [],
    });
  });

  it('follows a file sorted newest first', () => {
    const result = reconstructClosingBalances([
      row(1, '2026-01-02', -30, 1020), row(2, '2026-01-02', 50, 1050),
      row(3, '2026-01-01', -50, 850), row(4, '2026-01-01', -100, 900),
    ]);
    expect(result.closings).toEqual([{ date: '2026-01-01', balanceCents: 850 }, { date: '2026-01-02', balanceCents: 1020 }]);
  });

  it('reports contradictions and gives nothing when the order is undecided', () => {
    const contradiction = reconstructClosingBalances([row(1, '2026-01-01', -100, 900), row(2, '2026-01-01', -50, 700)]);
    expect(contradiction).toEqual({ closings: [], contradictions: ['2026-01-01'] });
    // One balance among two rows of a day and no day that shows the order.
    const undecided = reconstructClosingBalances([row(1, '2026-01-01', -100, 900), row(2, '2026-01-01', -50, null), row(3, '2026-01-02', 5, 905)]);
    expect(undecided).toEqual({ closings: [{ date: '2026-01-02', balanceCents: 905 }], contradictions: [] });
  });
});

describe('guessColumnMapping', () => {
  it('maps a typical unknown export', () => {
    expect(guessColumnMapping(['Valuta', 'Buchungsdatum', 'Zahlungsempfänger', 'Zahlungspflichtiger', 'Verwendungszweck', 'Betrag (EUR)', 'Betrag (Fremdwährung)', 'Währung', 'IBAN', 'Status', 'Transaktions-ID', 'BIC / BLZ']))
      .toMatchObject({ date: 1, counterparty: 2, payer: 3, purpose: 4, amount: 5, currency: 7, counterpartyIban: 8, status: 9, reference: 10, counterpartyBlz: 11 });
  });

  it.each([
    ['the euro column, named in any spelling', ['Datum', 'Betrag', 'Betrag (Euro)'], 2],
    ['not an original amount, even beside "EUR"', ['Buchungstag', 'Betrag Originalwährung EUR', 'Betrag (EUR)'], 2],
    ['not a column in another currency', ['Datum', 'Betrag (USD)', 'Betrag EUR'], 2],
    ['a plain amount before a foreign one', ['Datum', 'Betrag Fremdwährung', 'Umsatz'], 2],
    ['the first when all are foreign', ['Datum', 'Amount (original)', 'Betrag in Cent'], 1],
  ])('picks the amount column: %s', (_name, header, amount) => {
    expect(guessColumnMapping(header).amount).toBe(amount);
  });

  it('uses split columns only when both exist or there is no amount', () => {
    expect(guessColumnMapping(['Datum', 'Betrag', 'Soll'])).toMatchObject({ amount: 1, debit: null, credit: null });
    expect(guessColumnMapping(['Datum', 'Soll (EUR)', 'Haben (EUR)', 'Kontostand'])).toMatchObject({ amount: null, debit: 1, credit: 2, balance: 3 });
    expect(guessColumnMapping(['Datum', 'Ausgang', 'Eingang', 'Kreditkarte Soll'])).toMatchObject({ debit: 1, credit: 2 });
  });
});
