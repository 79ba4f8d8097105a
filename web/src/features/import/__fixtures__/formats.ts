// Small hand-made exports of the twelve known bank formats, as the banks write them.
// `bytes` gives the file as the bank's encoding would store it.

const cp1252Specials: Record<string, number> = {
  '€': 0x80, '‚': 0x82, '„': 0x84, '…': 0x85, '‘': 0x91, '’': 0x92, '“': 0x93, '”': 0x94, '–': 0x96, '—': 0x97,
};

/** Encodes text as Windows-1252 (only the characters these fixtures use). */
export function windows1252(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    const code = ch.charCodeAt(0);
    if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) out[i] = code;
    else if (ch in cp1252Specials) out[i] = cp1252Specials[ch];
    else throw new Error(`not in windows-1252: ${ch}`);
  }
  return out;
}

export function utf8(text: string, bom = false): Uint8Array {
  const body = new TextEncoder().encode(text);
  if (!bom) return body;
  const out = new Uint8Array(body.length + 3);
  out.set([0xef, 0xbb, 0xbf]);
  out.set(body, 3);
  return out;
}

export interface FormatFixture {
  id: string;
  bytes: Uint8Array;
  encoding: 'utf-8' | 'windows-1252';
}

const lines = (...rows: string[]) => rows.join('\r\n') + '\r\n';

export const sparkasseCamt = lines(
  '"Auftragskonto";"Buchungstag";"Valutadatum";"Buchungstext";"Verwendungszweck";"Glaeubiger ID";"Mandatsreferenz";"Kundenreferenz (End-to-End)";"Sammlerreferenz";"Lastschrift Ursprungsbetrag";"Auslagenersatz Ruecklastschrift";"Beguenstigter/Zahlungspflichtiger";"Kontonummer/IBAN";"BIC (SWIFT-Code)";"Betrag";"Waehrung";"Info"',
  '"DE89370400440532013000";"15.01.26";"15.01.26";"FOLGELASTSCHRIFT";"Netflix Abo Januar";"LU12ZZZ0000000000000000058";"MANDAT-1";"";"";"";"";"NETFLIX INTERNATIONAL B.V.";"NL12ABNA0123456789";"ABNANL2A";"-12,99";"EUR";"Umsatz gebucht"',
  '"DE89370400440532013000";"31.01.26";"31.01.26";"GUTSCHR. UEBERWEISUNG";"Gehalt Januar";"";"";"";"";"";"";"ACME GmbH";"DE12500105170648489890";"INGDDEFF";"2.500,00";"EUR";"Umsatz gebucht"',
  '"DE89370400440532013000";"01.02.26";"01.02.26";"DAUERAUFTRAG";"Miete März";"";"";"";"";"";"";"Hausverwaltung Müller";"DE02120300000000202051";"BYLADEM1001";"-850,00";"EUR";"Umsatz vorgemerkt"',
);

export const sparkasseMt940 = lines(
  '"Auftragskonto";"Buchungstag";"Valutadatum";"Buchungstext";"Verwendungszweck";"Beguenstigter/Zahlungspflichtiger";"Kontonummer";"BLZ";"Betrag";"Waehrung";"Info"',
  '"0532013000";"15.01.2026";"15.01.2026";"LASTSCHRIFT";"Spotify P1234";"Spotify AB";"NL12ABNA0123456789";"ABNANL2A";"-10,99";"EUR";"Umsatz gebucht"',
  '"0532013000";"16.01.2026";"16.01.2026";"GUTSCHRIFT";"Rückzahlung";"Erika Muster";"1234567890";"370 400 44";"25,00";"EUR";"Umsatz gebucht"',
);

export const dbClassic = lines(
  'Umsätze Girokonto;Zeitraum: 01.01.2026 - 31.01.2026',
  'Alter Kontostand;;;;1.000,00;EUR',
  'Buchungstag;Wert;Umsatzart;Begünstigter / Auftraggeber;Verwendungszweck;IBAN;BIC;Kundenreferenz;Mandatsreferenz ;Gläubiger ID;Fremde Gebühren;Betrag;Abweichender Empfänger;Anzahl der Aufträge;Anzahl der Schecks;Soll;Haben;Währung',
  '05.01.2026;05.01.2026;Lastschrift;Stadtwerke;Abschlag Strom;DE02120300000000202051;BYLADEM1001;;M-77;;;;;;;-12,50;;EUR',
  '06.01.2026;06.01.2026;Gutschrift;Erika Muster;Essen;DE12500105170648489890;INGDDEFF;;;;;;;;;;20,00;EUR',
  '07.01.2026;07.01.2026;Umbuchung;Ich;Beides;;;;;;;;;;;-5,00;5,00;EUR',
  'Kontostand;31.01.2026;;;1.007,50;EUR',
);

export const postbank = lines(
  'Konto;Filialnummer;Kontonummer;IBAN;Währung',
  'Girokonto;123;4567890;DE12 1001 0010 0123 4567 89;EUR',
  '',
  'Buchungstag;Wertstellung;Umsatzart;Begünstigter / Auftraggeber;Verwendungszweck;IBAN;BIC;Kundenreferenz;Mandatsreferenz ;Gläubiger ID;Fremde Gebühren;Betrag;Abweichender Empfänger;Anzahl der Aufträge;Anzahl der Schecks;Soll;Haben;Währung',
  '10.01.2026;10.01.2026;Kartenzahlung;REWE Markt;Einkauf;;;;;;;-45,10 €;;;;;;EUR',
  '11.01.2026;11.01.2026;Gutschrift;ACME GmbH;Gehalt;DE12500105170648489890;;;;;;2.500,00 €;;;;;;EUR',
);

export const dkb = lines(
  '"Girokonto";"DE12 1203 0000 1234 5678 90"',
  '"Zeitraum:";"01.01.2026 - 31.01.2026"',
  '"Kontostand vom 31.01.2026:";"1.234,56 €"',
  '""',
  '"Buchungsdatum";"Wertstellung";"Status";"Zahlungspflichtige*r";"Zahlungsempfänger*in";"Verwendungszweck";"Umsatztyp";"IBAN";"Betrag (€)";"Gläubiger-ID";"Mandatsreferenz";"Kundenreferenz"',
  '"15.01.26";"15.01.26";"Gebucht";"Max Mustermann";"Netflix International B.V.";"Netflix Abo";"Ausgang";"NL12ABNA0123456789";"-12,99";"LU12ZZZ0000000000000000058";"M-1";""',
  '"31.01.26";"31.01.26";"Gebucht";"ACME GmbH";"Max Mustermann";"Gehalt Januar";"Eingang";"DE12500105170648489890";"2.500";"";"";""',
  '"01.02.26";"01.02.26";"Vorgemerkt";"Max Mustermann";"Tankstelle";"Karte";"Ausgang";"";"-60,00";"";"";""',
);

export const ing = lines(
  'Umsatzanzeige;Datei erstellt am: 01.02.2026 10:00',
  ';',
  'IBAN;DE12 5001 0517 1234 5678 90',
  'Kontoname;Girokonto',
  'Bank;ING',
  'Kunde;Max Mustermann',
  'Zeitraum;01.01.2026 - 31.01.2026',
  'Saldo;1.234,56;EUR',
  '',
  'Sortierung;Datum absteigend',
  '',
  'In der CSV-Datei finden Sie alle bereits gebuchten Umsätze. Die vorgemerkten Umsätze werden nicht aufgenommen, auch wenn sie in Ihrem Internetbanking angezeigt werden.',
  '',
  'Buchung;Valuta;Auftraggeber/Empfänger;Buchungstext;Verwendungszweck;Saldo;Währung;Betrag;Währung',
  '31.01.2026;31.01.2026;Netflix International B.V.;Lastschrift;Netflix Abo;1.234,56;EUR;-12,99;EUR',
  '31.01.2026;31.01.2026;ACME GmbH;Gehalt/Rente;Gehalt Januar;1.247,55;EUR;2.500,00;EUR',
  '15.01.2026;15.01.2026;REWE;Lastschrift;Einkauf;-1.252,45;EUR;-52,45;EUR',
);

export const comdirect = lines(
  ';',
  '"Umsätze Girokonto";"Zeitraum: 30 Tage";',
  '"Neuer Kontostand";"1.234,56 EUR";',
  '',
  '"Buchungstag";"Wertstellung (Valuta)";"Vorgang";"Buchungstext";"Umsatz in EUR";',
  '"15.01.2026";"15.01.2026";"Lastschrift / Belastung";"Empfänger: NETFLIX INTERNATIONAL B.V.Kto/IBAN: NL12ABNA0123456789 BLZ/BIC: ABNANL2A Buchungstext: Netflix Abo Januar";"-12,99";',
  '"16.01.2026";"16.01.2026";"Übertrag / Überweisung";"Auftraggeber: Erika Muster Buchungstext: Essen";"20,00";',
  '"Alter Kontostand";"1.227,55 EUR";',
);

export const vrAtruvia = lines(
  'Bezeichnung Auftragskonto;IBAN Auftragskonto;BIC Auftragskonto;Bankname Auftragskonto;Buchungstag;Valutadatum;Name Zahlungsbeteiligter;IBAN Zahlungsbeteiligter;BIC (SWIFT-Code) Zahlungsbeteiligter;Buchungstext;Verwendungszweck;Betrag;Waehrung;Saldo nach Buchung;Bemerkung;Kategorie;Steuerrelevant;Glaeubiger ID;Mandatsreferenz',
  'Girokonto;DE79 3456 7890 1234 5678 90;GENODEF1XXX;Volksbank Muster;15.01.2026;15.01.2026;Netflix International B.V.;NL12 ABNA 0123 4567 89;ABNANL2A;Basislastschrift;Netflix Abo;-12,99;EUR;1.234,56;;;;;',
);

export const commerzbank = lines(
  'Buchungstag;Wertstellung;Umsatzart;Buchungstext;Betrag;Währung;Auftraggeberkonto;Bankleitzahl Auftraggeberkonto;IBAN Auftraggeberkonto;Kategorie',
  '15.01.2026;15.01.2026;Lastschrift;NETFLIX INTERNATIONAL B.V. Netflix Abo;-12,99;EUR;0532013000;37040044;DE89370400440532013000;Freizeit',
  '16.01.2026;16.01.2026;Überweisung;Auftraggeber: Erika Muster Buchungstext: Essen;20;EUR;0532013000;37040044;DE89370400440532013000;',
);

export const n26 = lines(
  '"Booking Date","Value Date","Partner Name","Partner Iban","Type","Payment Reference","Account Name","Amount (EUR)","Original Amount","Original Currency","Exchange Rate"',
  '"2026-01-15","2026-01-15","Netflix","NL12ABNA0123456789","Direct Debit","NFLX-0001","Main Account","-12.99","","",""',
  '"2026-01-16","2026-01-16","Erika Muster","DE12500105170648489890","Credit Transfer","-","Main Account","20.00","","",""',
);

export const hvb = lines(
  'Kontonummer;Buchungsdatum;Valuta;Empfaenger 1;Empfaenger 2;Verwendungszweck;Betrag;Waehrung',
  'DE89 3704 0044 0532 0130 00;15.01.2026;15.01.2026;NETFLIX;INTERNATIONAL B.V.;Netflix Abo;-12,99;EUR',
);

export const c24 = lines(
  'Transaktionstyp;Buchungsdatum;Karteneinsatz;Betrag;Zahlungsempfänger;IBAN;BIC;Verwendungszweck;Beschreibung;Kategorie;Unterkategorie',
  'Lastschrift;15.01.2026;Nein;-12,99;Netflix;NL12ABNA0123456789;ABNANL2A;Netflix Abo;;Freizeit;Streaming',
  'Kartenzahlung;16.01.2026;Ja;-4,50;Bäckerei Schmidt;;;Kartenzahlung;;Lebensmittel;Bäcker',
);

export const formatFixtures: FormatFixture[] = [
  { id: 'sparkasse-camt', bytes: windows1252(sparkasseCamt), encoding: 'windows-1252' },
  { id: 'sparkasse-mt940', bytes: windows1252(sparkasseMt940), encoding: 'windows-1252' },
  { id: 'db-classic', bytes: utf8(dbClassic, true), encoding: 'utf-8' },
  { id: 'postbank', bytes: windows1252(postbank), encoding: 'windows-1252' },
  { id: 'dkb', bytes: utf8(dkb, true), encoding: 'utf-8' },
  { id: 'ing', bytes: windows1252(ing), encoding: 'windows-1252' },
  { id: 'comdirect', bytes: windows1252(comdirect), encoding: 'windows-1252' },
  { id: 'vr-atruvia', bytes: utf8(vrAtruvia), encoding: 'utf-8' },
  { id: 'commerzbank', bytes: windows1252(commerzbank), encoding: 'windows-1252' },
  { id: 'n26', bytes: utf8(n26), encoding: 'utf-8' },
  { id: 'hvb', bytes: utf8(hvb), encoding: 'utf-8' },
  { id: 'c24', bytes: windows1252(c24), encoding: 'windows-1252' },
];
