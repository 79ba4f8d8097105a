// Layouts of real bank exports that differ from the twelve known formats: sign columns without a
// heading, signed amounts under "Soll/Haben", footnotes, card columns, and where they name the
// account's own IBAN. Each fixture is written as the bank writes it (encoding, quoting, line ends).
import { describe, expect, it } from 'vitest';
import { decodeStatementBytes, parseStatement, type ParsedStatement } from './index';
import { formatFixtures, utf8, windows1252 } from './__fixtures__/formats';

const crlf = (...rows: string[]) => rows.join('\r\n') + '\r\n';
const lf = (...rows: string[]) => rows.join('\n') + '\n';
const unknown = { allowUnknownFormat: true };

function read(bytes: Uint8Array): ParsedStatement {
  return parseStatement(decodeStatementBytes(bytes).text, null, unknown);
}

function summary(parsed: ParsedStatement) {
  const dates = parsed.txs.map((t) => t.date);
  return {
    rows: parsed.txs.length,
    sumCents: parsed.txs.reduce((sum, t) => sum + t.amountCents, 0),
    first: dates[0] ?? null,
    last: dates[dates.length - 1] ?? null,
    errors: parsed.errors.map((e) => [e.line, e.code ?? null, e.message]),
  };
}

// An older cooperative-bank layout: a blank heading after "Umsatz" holds S and H.
const cooperativeRow = (date: string, name: string, purpose: string, amount: string, marker: string) =>
  `"${date}";"${date}";"${name}";"Max Muster";"";"DE02120300000000202051";"";"BYLADEM1001";"${purpose}";"";"EUR";"${amount}";"${marker}"`;
const cooperative = (markerOfLast = 'S') => windows1252(crlf(
  '"Volksbank Musterstadt eG"',
  '"Umsatzanzeige"',
  '"BLZ:";"12345678";;"Datum:";"31.01.2026"',
  '"Konto:";"1234567";;"Uhrzeit:";"09:15:00"',
  '"Zeitraum:";"von:";"01.01.2026";"bis:";"31.01.2026"',
  '',
  '"Buchungstag";"Valuta";"Auftraggeber/Zahlungsempfänger";"Empfänger/Zahlungspflichtiger";"Konto-Nr.";"IBAN";"BLZ";"BIC";"Vorgang/Verwendungszweck";"Kundenreferenz";"Währung";"Umsatz";" "',
  cooperativeRow('02.01.2026', 'Stadtwerke Musterstadt', 'Lastschrift\r\nAbschlag Strom Januar', '45,10', 'S'),
  cooperativeRow('15.01.2026', 'ACME GmbH', 'Gutschrift\r\nGehalt Januar', '2.500,00', 'H'),
  cooperativeRow('20.01.2026', 'Bäckerei Schön', 'Kartenzahlung', '12', markerOfLast),
  '',
  '"31.01.2026";;;;;;;;;"Anfangssaldo";"EUR";"1.000,00";"H"',
  '"31.01.2026";;;;;;;;;"Endsaldo";"EUR";"3.442,90";"H"',
));

// A direct bank's export: signed amounts under "Soll/Haben", no amount heading (UTF-8 with BOM, LF).
const directBank = utf8(lf(
  '"Umsätze Girokonto";"Zeitraum: 01.01.2026 - 31.01.2026"',
  '"Neuer Kontostand";"1.234,56 EUR"',
  '',
  '"Buchungstag";"Wertstellung";"Buchungstext";"Auftraggeber / Empfänger";"Verwendungszweck";"IBAN";"BIC";"Soll/Haben";"Währung"',
  '"05.01.2026";"05.01.2026";"Lastschrift";"Netflix International B.V.";"Netflix Abo";"NL12ABNA0123456789";"ABNANL2A";"-19,99";"EUR"',
  '"10.01.2026";"10.01.2026";"Gutschrift";"ACME GmbH";"Gehalt Januar";"DE89370400440532013000";"COBADEFFXXX";"2.500,00";"EUR"',
  '"12.01.2026";"12.01.2026";"Kartenzahlung";"REWE Markt";"Einkauf";"";"";"-52,45";"EUR"',
), true);

// An online export whose booking rows end with one empty cell more than the header, and a footnote.
const withFootnote = windows1252(crlf(
  '"Kontonummer";"DE12 5001 0517 1234 5678 90"',
  '',
  '"Buchungsdatum";"Valuta";"Empfänger/Auftraggeber";"Verwendungszweck";"Betrag (EUR)"',
  '"02.01.2026";"02.01.2026";"Bäckerei Schön";"Kartenzahlung";"-4,50";',
  '"15.01.2026";"15.01.2026";"ACME GmbH";"Gehalt Januar";"2.500,00";',
  '"28.01.2026";"28.01.2026";"Stadtwerke";"Abschlag Strom";"-89,90";',
  '',
  '"* noch nicht ausgeführte Umsätze"',
));

// A credit-card export: the first column names the card, the booked amount is "Buchungsbetrag".
const cardHeader =
  'Umsatz getätigt von;Belegdatum;Buchungsdatum;Originalbetrag;Originalwährung;Umrechnungskurs;Buchungsbetrag;Buchungswährung;' +
  'Transaktionsbeschreibung;Transaktionsbeschreibung Zusatz;Buchungsreferenz;Gebührenschlüssel;Länderkennzeichen;' +
  'BAR-Entgelt+Buchungsreferenz;AEE+Buchungsreferenz;Abrechnungskennzeichen';
const creditCard = windows1252(crlf(
  cardHeader,
  '4871 XXXX XXXX 1234;03.01.2026;05.01.2026;-25,00;USD;1,0850;-23,04;EUR;AMAZON WEB SERVICES;AWS.AMAZON.COM;2026010500001;;US;;;1',
  '4871 XXXX XXXX 1234;11.01.2026;12.01.2026;-15,99;EUR;;-15,99;EUR;SPOTIFY;SPOTIFY.COM;2026011200002;;SE;;;1',
  '4871 XXXX XXXX 1234;19.01.2026;20.01.2026;5,00;EUR;;5,00;EUR;GUTSCHRIFT HÄNDLER;;2026012000003;;DE;;;1',
));

// An N26 export: decimal points, the account's name in "Account Name", and a whole amount whose
// original amount follows it.
const n26Header =
  '"Booking Date","Value Date","Partner Name","Partner Iban","Type","Payment Reference","Account Name","Amount (EUR)","Original Amount","Original Currency","Exchange Rate"';
const n26 = utf8(lf(
  n26Header,
  '"2026-01-03","2026-01-03","Bäckerei Schön","","Presentment","","Main Account","-5.95","-5.95","EUR","1.0"',
  '"2026-01-15","2026-01-15","ACME GmbH","DE89370400440532013000","Credit Transfer","Gehalt Januar","Main Account","1234.54","","",""',
  '2026-01-20,2026-01-20,REWE Markt,,Presentment,,Main Account,-14,14,EUR,1',
));

// A savings-bank export whose "Auftragskonto" holds the bare account number.
const sparkasseAccountNumber = windows1252(crlf(
  '"Auftragskonto";"Buchungstag";"Valutadatum";"Buchungstext";"Verwendungszweck";"Glaeubiger ID";"Mandatsreferenz";"Beguenstigter/Zahlungspflichtiger";"Kontonummer/IBAN";"Betrag";"Waehrung";"Info"',
  '"1234567890";"02.01.2026";"02.01.2026";"LASTSCHRIFT";"Abschlag Strom";"";"";"Stadtwerke";"DE02120300000000202051";"-45,10";"EUR";"Umsatz gebucht"',
  '"1234567890";"15.01.2026";"15.01.2026";"GUTSCHRIFT";"Gehalt Januar";"";"";"ACME GmbH";"DE89370400440532013000";"2.500,00";"EUR";"Umsatz gebucht"',
));

describe('real exports outside the known formats', () => {
  it.each([
    ['a sign column without a heading after the amount', cooperative(),
      { rows: 3, sumCents: -4510 + 250000 - 1200, first: '2026-01-02', last: '2026-01-20', errors: [] }],
    ['signed amounts under "Soll/Haben"', directBank,
      { rows: 3, sumCents: -1999 + 250000 - 5245, first: '2026-01-05', last: '2026-01-12', errors: [] }],
    ['a footnote after the bookings', withFootnote,
      { rows: 3, sumCents: -450 + 250000 - 8990, first: '2026-01-02', last: '2026-01-28', errors: [] }],
    ['a card column before the booked amount', creditCard,
      { rows: 3, sumCents: -2304 - 1599 + 500, first: '2026-01-05', last: '2026-01-20', errors: [] }],
    ['a whole amount beside its original amount in a file of decimal points', n26,
      { rows: 3, sumCents: -595 + 123454 - 1400, first: '2026-01-03', last: '2026-01-20', errors: [] }],
  ])('reads %s', (_name, bytes, want) => {
    expect(summary(read(bytes))).toEqual(want);
  });

  it('keeps the marker signs, texts and printed balances of the cooperative layout', () => {
    const parsed = read(cooperative());
    expect(decodeStatementBytes(cooperative()).encoding).toBe('windows-1252');
    expect(parsed.txs.map((t) => [t.amountCents, t.counterparty])).toEqual([
      [-4510, 'Stadtwerke Musterstadt'], [250000, 'ACME GmbH'], [-1200, 'Bäckerei Schön'],
    ]);
    expect(parsed.balances.map((b) => [b.label, b.date, b.cents])).toEqual([
      ['Anfangssaldo', '2026-01-31', 100000], ['Endsaldo', '2026-01-31', 344290],
    ]);
  });

  it('never reads an unsigned amount beside an empty marker as a credit', () => {
    const parsed = read(cooperative(''));
    expect(parsed.txs.map((t) => t.amountCents)).toEqual([-4510, 250000]);
    expect(parsed.errors.map((e) => [e.line, e.code, e.message])).toEqual([
      [9, 'sign-missing', 'Soll/Haben-Kennzeichen fehlt oder ist unbekannt'],
    ]);
  });

  it('takes the printed balance and counterparty IBAN of the direct bank', () => {
    const parsed = read(directBank);
    expect(parsed.balances.map((b) => [b.label, b.cents])).toEqual([['Neuer Kontostand', 123456]]);
    expect(parsed.txs[0].counterpartyIban).toBe('NL12ABNA0123456789');
  });

  it('still reads a "Soll/Haben" column of markers as the amount sign', () => {
    const parsed = read(utf8(lf('Buchungstag;Empfänger;Betrag;Soll/Haben', '05.01.2026;A;19,99;S', '06.01.2026;B;5,00;H')));
    expect(parsed.txs.map((t) => t.amountCents)).toEqual([-1999, 500]);
  });

  it('still refuses a file whose "Soll/Haben" column holds markers and that has no amount', () => {
    expect(() => read(utf8(lf('Buchungstag;Empfänger;Soll/Haben', '05.01.2026;A;S')))).toThrow('Keine Kopfzeile mit Datum und Betrag gefunden.');
  });

  it('reads the footnoted file with its own IBAN and treats only trailing single cells as footnotes', () => {
    expect(read(withFootnote).accountIban).toBe('DE12500105171234567890');
    // A single-cell line between bookings is still a rejected line.
    const parsed = read(utf8(lf('Buchungsdatum;Empfänger;Betrag', '02.01.2026;A;-1,00', 'Zwischentext', '03.01.2026;B;-2,00', 'Fußnote')));
    expect(summary(parsed)).toMatchObject({ rows: 2, errors: [[3, null, 'Datum nicht lesbar']] });
  });

  it('keeps the card references and rejects nothing for a foreign original amount', () => {
    const parsed = read(creditCard);
    expect(parsed.header[parsed.mapping.amount!]).toBe('Buchungsbetrag');
    expect(parsed.txs.map((t) => [t.reference, t.purpose])).toEqual([
      ['2026010500001', 'AMAZON WEB SERVICES'], ['2026011200002', 'SPOTIFY'], ['2026012000003', 'GUTSCHRIFT HÄNDLER'],
    ]);
  });

  it('prefers any other amount heading to "Buchungsbetrag" and keeps "Umsatz in EUR" an amount', () => {
    const both = read(utf8(lf('Buchungstag;Buchungsbetrag;Betrag;Empfänger', '05.01.2026;-1,00;-2,00;A')));
    expect(both.txs.map((t) => t.amountCents)).toEqual([-200]);
    const inEur = read(utf8(lf('Buchungstag;Umsatz getätigt von;Umsatz in EUR', '05.01.2026;4871;-3,00')));
    expect(inEur.txs.map((t) => t.amountCents)).toEqual([-300]);
  });

  it('reads the twelve known exports exactly as their own tests expect', () => {
    // The known formats are read by their profiles; with unknown formats allowed nothing changes.
    for (const fixture of formatFixtures) {
      const text = decodeStatementBytes(fixture.bytes).text;
      expect(parseStatement(text, null, unknown)).toEqual(parseStatement(text));
    }
  });
});

const accountTable = (labels: string, values: string, extra: string[] = []) => utf8(lf(
  ...extra,
  labels,
  values,
  '',
  'Buchungsdatum;Wertstellung;Zahlungsempfänger;Verwendungszweck;Betrag (€)',
  '02.01.2026;02.01.2026;Bäckerei Schön;Kartenzahlung;-4,50',
  '15.01.2026;15.01.2026;ACME GmbH;Gehalt Januar;2.500,00',
));

const holderColumn = (ibans: [string, string]) => windows1252(crlf(
  '"Buchungstag";"Valuta";"Auftraggeber/Zahlungsempfänger";"IBAN Auftraggeberkonto";"Verwendungszweck";"IBAN";"BIC";"Betrag";"Währung"',
  `"02.01.2026";"02.01.2026";"Stadtwerke";"${ibans[0]}";"Abschlag Strom";"DE02120300000000202051";"BYLADEM1001";"-45,10";"EUR"`,
  `"15.01.2026";"15.01.2026";"ACME GmbH";"${ibans[1]}";"Gehalt Januar";"DE89370400440532013000";"COBADEFFXXX";"2.500,00";"EUR"`,
));

describe('own IBAN where the own-IBAN lines name none', () => {
  const own = 'DE12120300001234567890';
  it.each([
    // [fixture, header IBAN, account IBAN, own IBAN of the rows]
    ['a two-line account table', accountTable('Kontoinhaber;Kontoname;IBAN;Bank', 'Max Muster;Girokonto Plus;DE12 1203 0000 1234 5678 90;DKB'), own, own, ''],
    ['two tables naming different accounts', accountTable('Inhaber;IBAN', 'Max Muster;DE12120300001234567890', ['Inhaber;IBAN', 'Erika Muster;DE89370400440532013000']), '', '', ''],
    ['a table whose labels name the counterparty', accountTable('Empfänger;IBAN', 'Stadtwerke;DE12120300001234567890'), '', '', ''],
    ['an own-IBAN line beside a table of another IBAN',
      accountTable('Inhaber;IBAN', 'Max Muster;DE89370400440532013000', ['IBAN;DE12 1203 0000 1234 5678 90']), own, own, ''],
    ['a row column "IBAN Auftraggeberkonto"', holderColumn([own, 'DE12 1203 0000 1234 5678 90']), '', own, own],
    ['a row column of two different IBANs', holderColumn([own, 'DE89370400440532013000']), '', '', ''],
  ])('%s', (_name, bytes, headerIban, accountIban, rowIban) => {
    const parsed = read(bytes);
    expect(parsed.txs).toHaveLength(2);
    expect([parsed.headerIban, parsed.accountIban]).toEqual([headerIban, accountIban]);
    expect(parsed.txs.map((t) => t.ownIban)).toEqual([rowIban, rowIban]);
  });

  it.each([
    ['an account name', n26, 'n26'],
    ['an account number', sparkasseAccountNumber, 'sparkasse-camt'],
  ])('takes no own IBAN from an own-account column holding %s', (_name, bytes, format) => {
    const parsed = read(bytes);
    expect(parsed.format?.id).toBe(format);
    expect([parsed.mapping.ownIban, parsed.accountIban]).toEqual([null, '']);
    expect(parsed.txs.map((t) => t.ownIban).filter((iban) => iban !== '')).toEqual([]);
  });

  it('never replaces the own IBAN a known export names in its rows', () => {
    const camt = formatFixtures.find((f) => f.id === 'sparkasse-camt')!;
    expect(read(camt.bytes).accountIban).toBe('DE89370400440532013000');
  });
});
