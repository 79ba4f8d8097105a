import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { fnv1a32Hex } from '@/lib/hash';
import { createEmptyPlan } from '@/lib/store/demo';
import type { Plan } from '@/lib/plan';
import {
  analyseStatementFiles, applicableClosing, applyMultiFileImport, defaultTarget, ibanMatchesAccount, pairKey,
  previewMultiFileImport, rowKey, statementKey, suggestionKey, type MultiFileChoices, type StatementAnalysis,
  type StatementFileInput,
} from './multiFile';
import { utf8, windows1252 } from './__fixtures__/formats';

afterEach(() => setLanguage('de'));

const A = 'DE12120300001234567890';
const B = 'DE89370400440532013000';
const NOW = '2026-02-10T09:00:00.000Z';
const TODAY = '2026-02-10';

type Row = [date: string, name: string, purpose: string, amount: string, iban?: string];

/** A statement of one account as a generic bank writes it: own IBAN above the header. */
function statement(name: string, own: string | null, rows: Row[], extra: { above?: string[]; below?: string[] } = {}): StatementFileInput {
  const lines = [
    ...(own ? [`IBAN;${own}`] : []),
    ...(extra.above ?? []),
    '',
    'Buchungstag;Empfänger;Verwendungszweck;IBAN;Betrag',
    ...rows.map(([date, who, purpose, amount, iban]) => `${date};${who};${purpose};${iban ?? ''};"${amount}"`),
    ...(extra.below ?? []),
  ];
  return { name, bytes: windows1252(lines.join('\r\n') + '\r\n') };
}

function plan(): Plan {
  return { ...createEmptyPlan('2026-01-01'), isDemo: false };
}

function analyse(files: StatementFileInput[], p: Plan = plan(), input: Partial<Parameters<typeof analyseStatementFiles>[2]> = {}) {
  return analyseStatementFiles(files, p, { today: TODAY, ...input });
}

function choicesFor(analysis: StatementAnalysis, p: Plan, extra: Partial<MultiFileChoices> = {}): MultiFileChoices {
  const groups: MultiFileChoices['groups'] = Object.fromEntries(
    analysis.groups.map((g, i) => [g.key, { target: defaultTarget(g, p, i === 0), takeBalance: false }]),
  );
  return { groups, ...extra };
}

const january: Row[] = [
  ['02.01.2026', 'Bäckerei', 'Kartenzahlung', '-4,50'],
  ['05.01.2026', 'Stadtwerke', 'Abschlag', '-80,00'],
  ['15.01.2026', 'ACME GmbH', 'Gehalt Januar', '2.500,00'],
  ['25.01.2026', 'REWE', 'Einkauf', '-52,45'],
  ['28.01.2026', 'REWE', 'Einkauf', '-12,00'],
];
const february: Row[] = [
  ['25.01.2026', 'REWE', 'Einkauf', '-52,45'],
  ['28.01.2026', 'REWE', 'Einkauf', '-12,00'],
  ['02.02.2026', 'Bäckerei', 'Kartenzahlung', '-3,20'],
];

describe('reading several files', () => {
  it('counts the same file chosen twice once and lists unreadable files with their error', () => {
    const file = statement('jan.csv', A, january);
    const analysis = analyse([file, { ...file, name: 'kopie.csv' }, { name: 'leer.csv', bytes: utf8('Buchungstag;Empfänger;Betrag\n') }, { name: 'x.bin', bytes: Uint8Array.from([0, 1, 2, 34, 255]) }]);
    expect(analysis.files.map((f) => [f.name, f.sameAs, f.error])).toEqual([
      ['jan.csv', null, null],
      ['kopie.csv', 0, null],
      ['leer.csv', null, 'Keine Buchungen in der Datei'],
      ['x.bin', null, expect.stringMatching(/Anführungszeichen|Kopfzeile/)],
    ]);
    expect(analysis.groups.map((g) => [g.key, g.txs.length, g.overlapping])).toEqual([[A, 5, 0]]);
  });

  it('merges two files of one account that overlap by a week', () => {
    const analysis = analyse([statement('jan.csv', A, january), statement('feb.csv', A, february)]);
    const [group] = analysis.groups;
    expect([group.txs.length, group.overlapping, group.from, group.to, group.netCents]).toEqual([6, 2, '2026-01-02', '2026-02-02', 250000 - 450 - 8000 - 5245 - 1200 - 320]);
    expect(group.files).toEqual([0, 1]);
  });

  it('keeps two identical card payments of one file and offers one to be left out', () => {
    const twice: Row[] = [['03.01.2026', 'Kiosk', 'Karte', '-2,00'], ['03.01.2026', 'Kiosk', 'Karte', '-2,00']];
    const analysis = analyse([statement('a.csv', A, twice)]);
    const [group] = analysis.groups;
    expect(group.txs.map((t) => t.id)).toEqual(['fp:2026-01-03|-200|kiosk karte|1', 'fp:2026-01-03|-200|kiosk karte|2']);
    expect(group.repeats.map((t) => t.id)).toEqual(['fp:2026-01-03|-200|kiosk karte|2']);
    const left = analyse([statement('a.csv', A, twice)], plan(), { excluded: new Set([rowKey(A, group.repeats[0])]) });
    expect([left.groups[0].txs.length, left.groups[0].excluded.length]).toEqual([1, 1]);
  });

  it('groups files without an IBAN under the file and files of two accounts apart', () => {
    const analysis = analyse([statement('a.csv', A, january.slice(0, 2)), statement('b.csv', B, january.slice(2, 3)), statement('c.csv', null, january.slice(3))]);
    expect(analysis.groups.map((g) => [g.key, g.last4, g.txs.length])).toEqual([[A, '7890', 2], [B, '3000', 1], ['file-2', '?', 2]]);
  });
});

describe('own IBANs', () => {
  it.each([
    ['the same IBAN', A, A, undefined, true],
    ['another IBAN', A, B, undefined, false],
    ['the bare account number', A, '1234567890', undefined, true],
    ['the account number with its bank code', A, '1234567890', '12030000', true],
    ['the account number with another bank code', A, '1234567890', '37040044', false],
    ['a short number padded with zeros', 'DE12120300000000012345', '12345', undefined, true],
    ['too few digits', 'DE12120300000000001234', '1234', undefined, false],
    ['a foreign IBAN and a bare number', 'AT611904300234573201', '234573201', undefined, false],
  ])('%s', (_name, iban, text, blz, want) => {
    expect(ibanMatchesAccount(iban, text, blz)).toBe(want);
  });
});

describe('transfers between own accounts', () => {
  const files = (creditDate: string, creditIban = A) => [
    statement('a.csv', A, [['01.02.2026', 'Ich', 'Umbuchung', '-100,00', B], ['03.02.2026', 'Kiosk', 'Karte', '-2,00']]),
    statement('b.csv', B, [[creditDate, 'Ich', 'Umbuchung', '100,00', creditIban]]),
  ];

  it('pairs a debit naming the other account with its credit two days later', () => {
    const analysis = analyse(files('03.02.2026'));
    expect(analysis.pairs.map((p) => [p.out.account, p.in.account, p.amountCents, p.days, p.certain])).toEqual([[A, B, 10000, 2, true]]);
    expect(analysis.unpaired).toEqual([]);
  });

  it('pairs uncertainly when the credit names no account, and not at all six days later', () => {
    const uncertain = analyse(files('02.02.2026', ''));
    expect(uncertain.pairs.map((p) => [p.days, p.certain])).toEqual([[1, false]]);
    const late = analyse(files('07.02.2026'));
    expect(late.pairs).toEqual([]);
    expect(late.unpaired.map((u) => [u.account, u.to, u.reason, u.tx.amountCents])).toEqual([[A, B, 'no-counterpart', -10000], [B, A, 'no-counterpart', 10000]]);
  });

  it('records a debit with two equally near credits as ambiguous', () => {
    const analysis = analyse([
      statement('a.csv', A, [['02.02.2026', 'Ich', 'Umbuchung', '-100,00', B]]),
      statement('b.csv', B, [['01.02.2026', 'Ich', 'Umbuchung', '100,00'], ['03.02.2026', 'Ich', 'Umbuchung', '100,00']]),
    ]);
    expect(analysis.unpaired.map((u) => u.reason)).toEqual(['ambiguous']);
  });

  it('books a ticked pair as internal on both new accounts and never twice on a second import', () => {
    const p = plan();
    const analysis = analyse(files('03.02.2026'), p);
    const choices = choicesFor(analysis, p);
    const result = applyMultiFileImport(p, analysis, choices, NOW, TODAY, 'Kontoauszüge (2 Dateien)');
    expect([result.addedTransactions, result.rows, result.changesPlan]).toEqual([3, { [A]: { added: 2, imported: 0 }, [B]: { added: 1, imported: 0 } }, true]);
    const internal = result.plan.transactions.filter((t) => t.kind === 'internal').map((t) => [t.accountId, t.amountCents]);
    expect(internal).toEqual([[p.account.id, -10000], [`imp-${fnv1a32Hex(B)}`, 10000]]);
    // The first group goes to the empty main account, the second to a new account keyed by its IBAN.
    expect(result.plan.account.statementKeys).toEqual([statementKey(A)]);
    expect(result.plan.accounts.map((a) => [a.name, a.statementKeys])).toEqual([['Konto …3000', [statementKey(B)]]]);

    const again = analyse(files('03.02.2026'), result.plan);
    const second = choicesFor(again, result.plan);
    expect(Object.values(second.groups).map((c) => c.target)).toEqual([
      { kind: 'existing', accountId: p.account.id }, { kind: 'existing', accountId: result.plan.accounts[0].id },
    ]);
    const repeated = applyMultiFileImport(result.plan, again, second, NOW, TODAY);
    expect([repeated.addedTransactions, repeated.rows, repeated.changesPlan]).toEqual([0, { [A]: { added: 0, imported: 2 }, [B]: { added: 0, imported: 1 } }, false]);
    // A balance or a ticked suggestion is still something to import.
    const withBalance = analyse(files('03.02.2026'), result.plan, { entries: { [A]: { today: '1.000,00' } } });
    const { groups } = choicesFor(withBalance, result.plan);
    const balanceChoices = { groups: { ...groups, [A]: { ...groups[A], takeBalance: true } } };
    expect(applyMultiFileImport(result.plan, withBalance, balanceChoices, NOW, TODAY).changesPlan).toBe(true);
  });

  it('leaves an unticked pair as ordinary bookings', () => {
    const p = plan();
    const analysis = analyse(files('03.02.2026'), p);
    const choices = choicesFor(analysis, p, { transfers: { [pairKey(analysis.pairs[0])]: false } });
    const result = applyMultiFileImport(p, analysis, choices, NOW, TODAY);
    expect(result.plan.transactions.some((t) => t.kind === 'internal')).toBe(false);
  });
});

describe('balance check', () => {
  const rows: Row[] = [['05.01.2026', 'A', 'x', '-100,00'], ['20.01.2026', 'B', 'y', '600,00']];
  const check = (above: string[], below: string[] = [], entries = {}) =>
    analyse([statement('a.csv', A, rows, { above, below })], plan(), { entries: { [A]: entries } }).groups[0];

  it.each([
    ['printed opening and closing that fit', ['Anfangssaldo;1.000,00;;;', 'Endsaldo;1.500,00;;;'], [], {}, 'ok', 'Gedruckte Kontostände'],
    ['a printed closing alone', ['Endsaldo;1.500,00;;;'], [], {}, 'closing-only', 'Nur ein Kontostand bekannt – der Rest ist berechnet, nicht geprüft'],
    ['printed balances that do not fit', ['Anfangssaldo;1.000,00;;;', 'Endsaldo;1.400,00;;;'], [], {}, 'mismatch', 'Die Kontostände passen nicht zu den Buchungen dazwischen'],
    ['no balance at all', [], [], {}, 'unknown', 'Die Datei enthält keinen Kontostand'],
    ['a balance before the last booking', ['Kontostand vom 10.01.2026;900,00;;;'], [], {}, 'open-end', 'Buchungen nach dem letzten bekannten Kontostand (20.01.2026) – Endstand nur berechenbar, nicht übernommen'],
    ['an entered opening and closing', [], [], { opening: '1.000,00', closing: '1.500,00' }, 'ok', 'Eingegebene Kontostände'],
    ['an unreadable line', [], ['07.01.2026;C;z;;"abc"'], {}, 'incomplete', '1 Zeile(n) nicht lesbar – Buchungen fehlen, Kontostände nicht geprüft'],
  ])('%s', (_name, above, below, entries, status, how) => {
    const group = check(above, below, entries);
    expect([group.reconciliation.status, group.reconciliation.how]).toEqual([status, how]);
  });

  it('gives the difference of a mismatch and never applies a printed closing alone', () => {
    const mismatch = check(['Anfangssaldo;1.000,00;;;', 'Endsaldo;1.400,00;;;']);
    expect(mismatch.reconciliation.diffCents).toBe(-10000);
    const printed = check(['Anfangssaldo;1.000,00;;;', 'Endsaldo;1.500,00;;;']);
    expect(printed.reconciliation.closing).toMatchObject({ date: '2026-01-20', cents: 150000, asOf: '2026-01-21', source: 'file' });
    expect(applicableClosing(printed)).toBeNull();
    const entered = check([], [], { closing: '1.500,00' });
    expect(applicableClosing(entered)).toEqual({ date: '2026-01-20', cents: 150000, asOf: '2026-01-21', source: 'user' });
  });

  it('applies today’s balance from tomorrow and warns about the gap after the file', () => {
    const group = check(['Anfangssaldo;1.000,00;;;', 'Endsaldo;1.500,00;;;'], [], { today: '1.480,00' });
    expect(group.today).toMatchObject({ date: TODAY, cents: 148000, openingComputed: 100000, fileEnd: '2026-01-20', gap: true, sinceFileCents: -2000, conflict: false });
    const p = plan();
    const analysis = analyse([statement('a.csv', A, rows, { above: ['Anfangssaldo;1.000,00;;;', 'Endsaldo;1.500,00;;;'] })], p, { entries: { [A]: { today: '1.480,00' } } });
    const choices = choicesFor(analysis, p);
    const result = applyMultiFileImport(p, analysis, { groups: { [A]: { ...choices.groups[A], takeBalance: true } } }, NOW, TODAY);
    expect([result.plan.account.openingBalanceCents, result.plan.account.balanceAsOfDate]).toEqual([148000, '2026-02-11']);
  });

  it('marks a typed balance that is no amount', () => {
    const analysis = analyse([statement('a.csv', A, rows)], plan(), { entries: { [A]: { today: '12 Euro 50' } } });
    expect(analysis.unreadableEntries).toEqual([A]);
  });
});

describe('apply and preview', () => {
  it('refuses a cash account and more bookings than the plan holds', () => {
    const p = plan();
    const cash = { ...p, accounts: [{ ...p.account, id: 'kasse', name: 'Kasse', kind: 'cash' as const }] };
    const analysis = analyse([statement('a.csv', A, january)], cash);
    const choices: MultiFileChoices = { groups: { [A]: { target: { kind: 'existing', accountId: 'kasse' }, takeBalance: false } } };
    expect(previewMultiFileImport(cash, analysis, choices, NOW, TODAY)).toEqual({ ok: false, error: 'Bargeld-Konten können keinen Bank-Kontoauszug importieren.' });
    setLanguage('en');
    expect(previewMultiFileImport(cash, analysis, { groups: { [A]: { target: { kind: 'existing', accountId: 'nope' }, takeBalance: false } } }, NOW, TODAY))
      .toEqual({ ok: false, error: 'Unknown account.' });
    setLanguage('de');
    const full = { ...p, transactions: Array.from({ length: 19_998 }, (_, i) => ({
      id: `t${i}`, date: '2025-01-01', amountCents: -1, currency: 'EUR', counterparty: '', purpose: '', bankReference: null,
      importedAt: NOW, sourceName: '', accountId: null,
    })) };
    expect(previewMultiFileImport(full, analyse([statement('a.csv', A, january)], full), choices, NOW, TODAY))
      .toEqual({ ok: false, error: 'Zu viele Buchungen: VELLANORDA speichert höchstens 20.000 Buchungen.' });
  });

  it('plans a ticked salary with its category on the target account', () => {
    const salary: Row[] = ['15.10.2025', '14.11.2025', '15.12.2025', '15.01.2026'].map((d) => [d, 'ACME GmbH', 'Gehalt', '2.500,00']);
    const p = plan();
    const analysis = analyse([statement('a.csv', A, salary)], p);
    expect(analysis.suggestions.map((s) => [s.title, s.salary, s.reason])).toEqual([['Acme Gmbh', true, 'Regelmäßiger Geldeingang mit Lohn-/Gehaltsvermerk']]);
    const choices = choicesFor(analysis, p, { suggestions: new Set([suggestionKey(analysis.suggestions[0])]) });
    const result = applyMultiFileImport(p, analysis, choices, NOW, TODAY);
    expect(result.addedRecurring).toBe(1);
    const [event] = result.plan.events.slice(-1);
    expect([event.category, event.direction, event.amountCents, event.recurrenceType, event.accountId]).toEqual(['Einkommen', 'income', 250000, 'monthly', p.account.id]);
    expect(event.description).toBe('Aus Kontoauszug erkannt: 4 Buchungen, monatlich, zuletzt am 15.01.2026.');
  });
});
