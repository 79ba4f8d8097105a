import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createEmptyPlan } from '@/lib/store/demo';
import type { Plan } from '@/lib/plan';
import { routeStatementFiles, type ChosenFile } from './routing';
import { utf8 } from './__fixtures__/formats';

afterEach(() => setLanguage('de'));

const file = (name: string, bytes: Uint8Array, size = bytes.length): ChosenFile => ({
  name, size, arrayBuffer: async () => bytes.slice().buffer,
});
const plain = utf8('Buchungstag;Empfänger;Betrag\n05.01.2026;REWE;-1,00\n');
const withIban = utf8('IBAN;DE12120300001234567890\nBuchungstag;Empfänger;Betrag\n05.01.2026;REWE;-1,00\n');
const empty = (): Plan => ({ ...createEmptyPlan('2026-01-01'), isDemo: false });
const withSavings = (): Plan => {
  const p = empty();
  return { ...p, accounts: [{ ...p.account, id: 'spar', name: 'Tagesgeld', kind: 'savings' }] };
};
const withCash = (): Plan => {
  const p = empty();
  return { ...p, accounts: [{ ...p.account, id: 'kasse', name: 'Kasse', kind: 'cash' }] };
};
const cashMain = (): Plan => {
  const p = empty();
  return { ...p, account: { ...p.account, kind: 'cash' } };
};

describe('routing chosen files', () => {
  it.each([
    ['no file', [], empty(), 'none'],
    ['thirteen files', Array.from({ length: 13 }, (_, i) => file(`${i}.csv`, plain)), empty(), 'Bitte höchstens 12 Dateien mit je bis zu 5 MB wählen.'],
    ['two files, one of 5,242,881 bytes', [file('a.csv', plain), file('b.csv', plain, 5_242_881)], empty(), 'Bitte höchstens 12 Dateien mit je bis zu 5 MB wählen.'],
    ['twelve files', Array.from({ length: 12 }, (_, i) => file(`${i}.csv`, plain)), empty(), 'multi'],
    ['one file over the limit', [file('a.csv', plain, 5_242_881)], empty(), 'Die Datei ist zu groß (maximal 5 MB).'],
    ['an empty file', [file('a.csv', new Uint8Array(0))], empty(), 'Die Datei ist leer.'],
    ['a file without a header', [file('a.csv', utf8('Name;Wert\na;1\n'))], empty(), 'Keine Kopfzeile mit Datum und Betrag gefunden. Ist das ein Kontoauszug im CSV-Format?'],
    ['one statement of the main account', [file('a.csv', plain)], empty(), 'single'],
    ['one statement naming its IBAN', [file('a.csv', withIban)], empty(), 'multi'],
    ['one statement and a further savings account', [file('a.csv', plain)], withSavings(), 'multi'],
    ['one statement and only a further cash account', [file('a.csv', plain)], withCash(), 'single'],
    ['one statement and a cash main account', [file('a.csv', plain)], cashMain(), 'multi'],
  ])('%s', async (_name, files, plan, want) => {
    const route = await routeStatementFiles(files, plan);
    expect(route.kind === 'message' ? route.message : route.kind).toBe(want);
  });

  it('reports a read failure with its message, else a general one', async () => {
    const broken = (message: string): ChosenFile => ({ name: 'a.csv', size: 10, arrayBuffer: () => Promise.reject(new Error(message)) });
    expect(await routeStatementFiles([broken('Zugriff verweigert')], empty())).toEqual({ kind: 'message', message: 'Zugriff verweigert' });
    expect(await routeStatementFiles([broken(''), broken('')], empty())).toEqual({ kind: 'message', message: 'Die Dateien konnten nicht gelesen werden.' });
    setLanguage('en');
    expect(await routeStatementFiles([broken('')], empty())).toEqual({ kind: 'message', message: 'The file could not be read.' });
  });

  it('hands a broker export to the broker wizard before reading it as a statement', async () => {
    const broker = { isBrokerExport: (text: string) => text.startsWith('datetime'), parseBrokerExport: () => ({ rows: 1 }) };
    const route = await routeStatementFiles([file('tr.csv', utf8('datetime,date\n'))], empty(), { broker });
    expect(route).toEqual({ kind: 'broker', name: 'tr.csv', result: { rows: 1 } });
    expect((await routeStatementFiles([file('a.csv', plain)], empty(), { broker })).kind).toBe('single');
  });

  it('passes the bytes of every file to the multi-file import and reports progress', async () => {
    const seen: [number, number][] = [];
    const route = await routeStatementFiles([file('a.csv', plain), file('b.csv', withIban)], empty(), { progress: (done, total) => seen.push([done, total]) });
    expect(route.kind === 'multi' ? route.files.map((f) => [f.name, f.bytes.length]) : route).toEqual([['a.csv', plain.length], ['b.csv', withIban.length]]);
    expect(seen.at(-1)).toEqual([2, 2]);
  });
});
