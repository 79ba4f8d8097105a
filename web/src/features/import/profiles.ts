// The twelve known bank exports, recognised by the first cells of their header row.
import { emptyMapping, type ColumnMapping, type StatementProfile } from './types';

/** Lower case, umlauts spelled out, everything but a-z and 0-9 removed. */
export function normalizeHeaderCell(cell: string): string {
  return cell
    .toLowerCase()
    .replace(/ä/g, 'ae')
    .replace(/ö/g, 'oe')
    .replace(/ü/g, 'ue')
    .replace(/ß/g, 'ss')
    .replace(/[^a-z0-9]/g, '');
}

const start = (...cells: string[]) => cells.map(normalizeHeaderCell);

export const statementProfiles: readonly StatementProfile[] = [
  {
    id: 'sparkasse-camt', name: 'Sparkasse (CSV-CAMT)',
    start: start('Auftragskonto', 'Buchungstag', 'Valutadatum', 'Buchungstext', 'Verwendungszweck', 'Glaeubiger ID', 'Mandatsreferenz'),
    date: 'buchungstag', amount: ['betrag', 'betrageur'], ownIban: ['auftragskonto'],
    counterparty: 'beguenstigterzahlungspflichtiger', counterpartyIban: ['kontonummeriban'],
    purpose: ['verwendungszweck', 'buchungstext'], status: 'info', currencyCols: ['waehrung'], preambleOwnIban: false,
  },
  {
    id: 'sparkasse-mt940', name: 'Sparkasse (CSV-MT940)',
    start: start('Auftragskonto', 'Buchungstag', 'Valutadatum', 'Buchungstext', 'Verwendungszweck', 'Beguenstigter/Zahlungspflichtiger', 'Kontonummer', 'BLZ', 'Betrag'),
    date: 'buchungstag', amount: ['betrag', 'betrageur'], ownIban: ['auftragskonto'],
    counterparty: 'beguenstigterzahlungspflichtiger', counterpartyIban: ['kontonummer'], counterpartyBlz: 'blz',
    purpose: ['verwendungszweck', 'buchungstext'], status: 'info', currencyCols: ['waehrung'], preambleOwnIban: false,
  },
  {
    id: 'db-classic', name: 'Deutsche Bank / Postbank (Soll/Haben)',
    start: start('Buchungstag', 'Wert', 'Umsatzart', 'Begünstigter / Auftraggeber', 'Verwendungszweck'),
    date: 'buchungstag', amount: ['betrag'], debit: 'soll', credit: 'haben', requireSplit: true,
    counterparty: 'beguenstigterauftraggeber', counterpartyIban: ['ibankontonummer', 'iban'],
    purpose: ['verwendungszweck'], currencyCols: ['waehrung'], preambleOwnIban: true,
  },
  {
    id: 'postbank', name: 'Postbank',
    start: start('Buchungstag', 'Wertstellung', 'Umsatzart', 'Begünstigter / Auftraggeber', 'Verwendungszweck', 'IBAN', 'BIC'),
    date: 'buchungstag', amount: ['betrag', 'betrageur'], debit: 'soll', credit: 'haben',
    counterparty: 'beguenstigterauftraggeber', counterpartyIban: ['iban'],
    purpose: ['verwendungszweck'], currencyCols: ['waehrung'], preambleOwnIban: true,
  },
  {
    id: 'dkb', name: 'DKB',
    start: start('Buchungsdatum', 'Wertstellung', 'Status', 'Zahlungspflichtige*r', 'Zahlungsempfänger*in', 'Verwendungszweck', 'Umsatztyp', 'IBAN', 'Betrag (€)'),
    date: 'buchungsdatum', amount: ['betrag', 'betrageur'], status: 'status', payer: 'zahlungspflichtiger',
    counterparty: 'zahlungsempfaengerin', purpose: ['verwendungszweck'], counterpartyIban: ['iban'],
    currencyCols: ['waehrung'], preambleOwnIban: true,
  },
  {
    id: 'ing', name: 'ING',
    start: start('Buchung', 'Valuta', 'Auftraggeber/Empfänger', 'Buchungstext', 'Verwendungszweck'),
    date: 'buchung', amount: ['betrag', 'betrageur'], counterparty: 'auftraggeberempfaenger',
    purpose: ['verwendungszweck', 'buchungstext'], balance: 'saldo', currencyCols: ['waehrung', 'betragswaehrung'],
    preambleOwnIban: true,
  },
  {
    id: 'comdirect', name: 'comdirect',
    start: start('Buchungstag', 'Wertstellung (Valuta)', 'Vorgang', 'Buchungstext', 'Umsatz in EUR'),
    date: 'buchungstag', amount: ['umsatzineur'], purpose: ['buchungstext'], currencyCols: ['waehrung'],
    preambleOwnIban: true,
  },
  {
    id: 'vr-atruvia', name: 'Volksbank / Raiffeisen (Atruvia)',
    start: start('Bezeichnung Auftragskonto', 'IBAN Auftragskonto', 'BIC Auftragskonto', 'Bankname Auftragskonto', 'Buchungstag', 'Valutadatum'),
    date: 'buchungstag', amount: ['betrag', 'betrageur'], ownIban: ['ibanauftragskonto'],
    counterparty: 'namezahlungsbeteiligter', counterpartyIban: ['ibanzahlungsbeteiligter'],
    purpose: ['verwendungszweck', 'buchungstext'], currencyCols: ['waehrung'], preambleOwnIban: false,
  },
  {
    id: 'commerzbank', name: 'Commerzbank',
    start: start('Buchungstag', 'Wertstellung', 'Umsatzart', 'Buchungstext', 'Betrag', 'Währung'),
    date: 'buchungstag', amount: ['betrag', 'betrageur'], ownIban: ['ibankontoinhaber'], purpose: ['buchungstext'],
    currencyCols: ['waehrung'], preambleOwnIban: true,
  },
  {
    id: 'n26', name: 'N26',
    start: start('Booking Date', 'Value Date', 'Partner Name', 'Partner Iban', 'Type', 'Payment Reference', 'Account Name', 'Amount (EUR)'),
    date: 'bookingdate', amount: ['amounteur'], ownIban: ['accountname'], counterparty: 'partnername',
    counterpartyIban: ['partneriban'], purpose: ['paymentreference'], reference: 'paymentreference',
    currencyCols: [], preambleOwnIban: false,
  },
  {
    id: 'hvb', name: 'HypoVereinsbank (UniCredit)',
    start: start('Kontonummer', 'Buchungsdatum', 'Valuta', 'Empfaenger 1', 'Empfaenger 2', 'Verwendungszweck', 'Betrag', 'Waehrung'),
    date: 'buchungsdatum', amount: ['betrag', 'betrageur'], ownIban: ['kontonummer'], counterparty: 'empfaenger1',
    purpose: ['verwendungszweck'], currencyCols: ['waehrung'], preambleOwnIban: false,
  },
  {
    id: 'c24', name: 'C24 Bank',
    start: start('Transaktionstyp', 'Buchungsdatum', 'Karteneinsatz', 'Betrag', 'Zahlungsempfänger', 'IBAN', 'BIC', 'Verwendungszweck'),
    date: 'buchungsdatum', amount: ['betrag', 'betrageur'], ownIban: ['kontonummer', 'kontoname'],
    counterparty: 'zahlungsempfaenger', counterpartyIban: ['iban'], purpose: ['verwendungszweck'],
    currencyCols: ['waehrung'], preambleOwnIban: true,
  },
];

/** The first profile whose start cells equal the first cells of the (normalised) header row. */
export function matchProfile(normalisedHeader: readonly string[]): StatementProfile | null {
  for (const profile of statementProfiles) {
    if (profile.start.length > normalisedHeader.length) continue;
    if (profile.start.every((cell, i) => normalisedHeader[i] === cell)) return profile;
  }
  return null;
}

/** The column mapping of a profile on a header, or null when the profile cannot be used there. */
export function profileMapping(profile: StatementProfile, normalisedHeader: readonly string[]): ColumnMapping | null {
  const find = (name: string | undefined): number | null => {
    if (!name) return null;
    const index = normalisedHeader.indexOf(name);
    return index < 0 ? null : index;
  };
  const findFirst = (names: readonly string[] | undefined): number | null => {
    for (const name of names ?? []) {
      const index = find(name);
      if (index !== null) return index;
    }
    return null;
  };
  const mapping = emptyMapping();
  mapping.date = find(profile.date);
  mapping.amount = findFirst(profile.amount);
  const debit = find(profile.debit);
  const credit = find(profile.credit);
  const split = debit !== null && credit !== null;
  if (split) {
    mapping.debit = debit;
    mapping.credit = credit;
  }
  if (mapping.date === null) return null;
  if (profile.requireSplit && !split) return null;
  if (!split && mapping.amount === null) return null;
  mapping.counterparty = find(profile.counterparty);
  mapping.payer = find(profile.payer);
  mapping.purpose = findFirst(profile.purpose);
  mapping.ownIban = findFirst(profile.ownIban);
  mapping.counterpartyIban = findFirst(profile.counterpartyIban);
  mapping.counterpartyBlz = find(profile.counterpartyBlz);
  mapping.status = find(profile.status);
  mapping.balance = find(profile.balance);
  mapping.reference = find(profile.reference);
  return mapping;
}

/** The columns a profile names as currency columns, in the profile's order. */
export function profileCurrencyColumns(profile: StatementProfile, normalisedHeader: readonly string[]): number[] {
  const columns: number[] = [];
  for (const name of profile.currencyCols) {
    normalisedHeader.forEach((cell, i) => {
      if (cell === name && !columns.includes(i)) columns.push(i);
    });
  }
  return columns;
}

export function supportedFormatNames(): string {
  return statementProfiles.map((profile) => profile.name).join(', ');
}
