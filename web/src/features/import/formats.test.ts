import { describe, expect, it } from 'vitest';
import { decodeStatementBytes, parseStatement, statementProfiles } from './index';
import { formatFixtures } from './__fixtures__/formats';

type Expected = {
  encoding: string;
  rows: [line: number, date: string, cents: number, counterparty: string, purpose: string][];
  errors?: [line: number, code: string | undefined][];
  accountIban?: string;
  headerIban?: string;
  balances?: [label: string, date: string | null, cents: number][];
  extra?: (parsed: ReturnType<typeof parseStatement>) => void;
};

const expected: Record<string, Expected> = {
  'sparkasse-camt': {
    encoding: 'windows-1252',
    rows: [
      [2, '2026-01-15', -1299, 'NETFLIX INTERNATIONAL B.V.', 'Netflix Abo Januar'],
      [3, '2026-01-31', 250000, 'ACME GmbH', 'Gehalt Januar'],
    ],
    errors: [[4, 'pending']],
    accountIban: 'DE89370400440532013000',
    extra: (p) => expect(p.txs[0].counterpartyIban).toBe('NL12ABNA0123456789'),
  },
  'sparkasse-mt940': {
    encoding: 'windows-1252',
    rows: [
      [2, '2026-01-15', -1099, 'Spotify AB', 'Spotify P1234'],
      [3, '2026-01-16', 2500, 'Erika Muster', 'Rückzahlung'],
    ],
    extra: (p) => {
      expect(p.txs[1].counterpartyIban).toBe('1234567890');
      expect(p.txs[1].counterpartyBlz).toBe('37040044');
    },
  },
  'db-classic': {
    encoding: 'utf-8',
    rows: [
      [4, '2026-01-05', -1250, 'Stadtwerke', 'Abschlag Strom'],
      [5, '2026-01-06', 2000, 'Erika Muster', 'Essen'],
    ],
    errors: [[6, 'sign-conflict']],
    balances: [['Alter Kontostand', null, 100000], ['Kontostand', '2026-01-31', 100750]],
    extra: (p) => expect(p.errors[0].message).toBe('Soll und Haben sind gleichzeitig gefüllt – Vorzeichen widersprüchlich'),
  },
  postbank: {
    encoding: 'windows-1252',
    // Blank lines do not count: line numbers are positions among non-blank records.
    rows: [
      [4, '2026-01-10', -4510, 'REWE Markt', 'Einkauf'],
      [5, '2026-01-11', 250000, 'ACME GmbH', 'Gehalt'],
    ],
    accountIban: 'DE12100100100123456789',
    headerIban: 'DE12100100100123456789',
  },
  dkb: {
    encoding: 'utf-8',
    rows: [
      [6, '2026-01-15', -1299, 'Netflix International B.V.', 'Netflix Abo'],
      // Incoming money: the payer is the counterparty.
      [7, '2026-01-31', 250000, 'ACME GmbH', 'Gehalt Januar'],
    ],
    errors: [[8, 'pending']],
    accountIban: 'DE12120300001234567890',
    headerIban: 'DE12120300001234567890',
    balances: [['Kontostand vom 31.01.2026:', '2026-01-31', 123456]],
  },
  ing: {
    encoding: 'windows-1252',
    rows: [
      [12, '2026-01-31', -1299, 'Netflix International B.V.', 'Netflix Abo'],
      [13, '2026-01-31', 250000, 'ACME GmbH', 'Gehalt Januar'],
      [14, '2026-01-15', -5245, 'REWE', 'Einkauf'],
    ],
    accountIban: 'DE12500105171234567890',
    headerIban: 'DE12500105171234567890',
    balances: [['Saldo', null, 123456]],
    extra: (p) => expect(p.txs.map((t) => t.balanceCents)).toEqual([123456, 124755, -125245]),
  },
  comdirect: {
    encoding: 'windows-1252',
    rows: [
      [5, '2026-01-15', -1299, 'NETFLIX INTERNATIONAL B.V.', 'Netflix Abo Januar'],
      [6, '2026-01-16', 2000, 'Erika Muster', 'Essen'],
    ],
    balances: [['Neuer Kontostand', null, 123456], ['Alter Kontostand', null, 122755]],
    extra: (p) => expect(p.txs[0].counterpartyIban).toBe('NL12ABNA0123456789'),
  },
  'vr-atruvia': {
    encoding: 'utf-8',
    rows: [[2, '2026-01-15', -1299, 'Netflix International B.V.', 'Netflix Abo']],
    accountIban: 'DE79345678901234567890',
    extra: (p) => expect(p.txs[0].counterpartyIban).toBe('NL12ABNA0123456789'),
  },
  commerzbank: {
    encoding: 'windows-1252',
    rows: [
      [2, '2026-01-15', -1299, '', 'NETFLIX INTERNATIONAL B.V. Netflix Abo'],
      [3, '2026-01-16', 2000, 'Erika Muster', 'Essen'],
    ],
  },
  n26: {
    encoding: 'utf-8',
    rows: [
      [2, '2026-01-15', -1299, 'Netflix', 'NFLX-0001'],
      [3, '2026-01-16', 2000, 'Erika Muster', '-'],
    ],
    extra: (p) => {
      expect(p.delimiter).toBe(',');
      expect(p.txs[0].reference).toBe('NFLX-0001');
      expect(p.txs[0].id).toBe('ref:NFLX-0001|2026-01-15|-1299');
      expect(p.txs[1].reference).toBeNull();
    },
  },
  hvb: {
    encoding: 'utf-8',
    rows: [[2, '2026-01-15', -1299, 'NETFLIX', 'Netflix Abo']],
    accountIban: 'DE89370400440532013000',
  },
  c24: {
    encoding: 'windows-1252',
    rows: [
      [2, '2026-01-15', -1299, 'Netflix', 'Netflix Abo'],
      [3, '2026-01-16', -450, 'Bäckerei Schmidt', 'Kartenzahlung'],
    ],
  },
};

describe('the twelve known exports', () => {
  it('covers every profile once', () => {
    expect(formatFixtures.map((f) => f.id)).toEqual(statementProfiles.map((p) => p.id));
  });

  it.each(formatFixtures.map((f) => [f.id, f] as const))('%s', (id, fixture) => {
    const want = expected[id];
    const { text, encoding } = decodeStatementBytes(fixture.bytes);
    expect(encoding).toBe(want.encoding);
    const parsed = parseStatement(text);
    expect(parsed.format).toEqual({ id, name: statementProfiles.find((p) => p.id === id)!.name });
    expect(parsed.txs.map((t) => [t.line, t.date, t.amountCents, t.counterparty, t.purpose])).toEqual(want.rows);
    expect(parsed.errors.map((e) => [e.line, e.code])).toEqual(want.errors ?? []);
    if (want.accountIban !== undefined) expect(parsed.accountIban).toBe(want.accountIban);
    expect(parsed.headerIban).toBe(want.headerIban ?? '');
    expect(parsed.balances.map((b) => [b.label, b.date, b.cents])).toEqual(want.balances ?? []);
    for (const row of parsed.txs) {
      expect(row.duplicateOf).toBeNull();
      if (row.reference === null) expect(row.id).toMatch(/^fp:\d{4}-\d{2}-\d{2}\|-?\d+\|.*\|1$/);
    }
    want.extra?.(parsed);
  });
});
