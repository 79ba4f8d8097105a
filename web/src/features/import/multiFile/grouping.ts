// Grouping the bookings of several files by the account they belong to: rows found in more than one
// file merged, printed balances and unreadable lines assigned, and each group's balance check.
import type { PlanDate } from '@/lib/dates';
import { hash64 } from '@/lib/hash';
import { maxAmountCents } from '@/lib/money';
import { parseAmountText } from '@/lib/amountText';
import { reconstructClosingBalances } from '../balances';
import { compactIban } from '../text';
import type { ParsedStatement, RowError, StatementRow } from '../types';
import { balanceAt, reconcileStatementBalances } from './balanceCheck';
import {
  germanDate, rowKey, type AccountGroup, type AnalysisInput, type GroupBalance, type Reconciliation, type StatementFileEntry, type TodayCheck,
} from './model';
import { sameBooking } from './sameBooking';

interface GroupWork {
  key: string;
  files: number[];
  rows: StatementRow[];
  sources: Map<StatementRow, Set<number>>;
  byDayAmount: Map<string, StatementRow[]>;
  ids: Set<string>;
  rejected: number;
  contradictions: PlanDate[];
  overlapping: Set<StatementRow>;
  balances: { balance: GroupBalance; file: number }[];
  formats: Set<string>;
  repeats: StatementRow[];
}

function newGroup(key: string): GroupWork {
  return {
    key, files: [], rows: [], sources: new Map(), byDayAmount: new Map(), ids: new Set(), rejected: 0, contradictions: [],
    overlapping: new Set(), balances: [], formats: new Set(), repeats: [],
  };
}

function uniqueId(group: GroupWork, row: StatementRow): string {
  if (!group.ids.has(row.id)) return row.id;
  const first = `${row.id}#${hash64(`${row.counterparty}|${row.purpose}|${row.counterpartyIban}`).slice(0, 8)}`;
  if (!group.ids.has(first)) return first;
  for (let n = 2; ; n++) {
    const id = `${row.id}#${n}`;
    if (!group.ids.has(id)) return id;
  }
}

function parseEntry(text: string | undefined): number | null | 'bad' {
  const value = (text ?? '').trim();
  if (value === '') return null;
  const cents = parseAmountText(value);
  return cents === null || Math.abs(cents) > maxAmountCents ? 'bad' : cents;
}

/** The groups being filled file by file, and the unreadable lines still to be assigned to them. */
export interface Grouping {
  groups: Map<string, GroupWork>;
  /** Unreadable lines that may belong to any group. */
  everyGroupRejected: number;
  /** Unreadable lines of files without bookings, for the groups they name once those have bookings. */
  laterBooked: { ibans: string[]; count: number }[];
  namedUnreadable: { file: number; line: number; iban: string }[];
}

export function newGrouping(): Grouping {
  return { groups: new Map(), everyGroupRejected: 0, laterBooked: [], namedUnreadable: [] };
}

function groupOf(grouping: Grouping, key: string): GroupWork {
  let g = grouping.groups.get(key);
  if (!g) {
    g = newGroup(key);
    grouping.groups.set(key, g);
  }
  return g;
}

/** A file without bookings: its unreadable lines count on the accounts it names, else on every account. */
export function noteFileWithoutBookings(grouping: Grouping, entry: StatementFileEntry, statement: ParsedStatement | null, unreadable: readonly RowError[]): void {
  const rowIbans = (statement?.errors ?? []).map((e) => compactIban(e.raw.ownIban ?? '')).filter((v) => v !== '');
  if (!statement || unreadable.length > 0) {
    const named = [...new Set([statement?.headerIban ?? '', ...entry.brokenIban, ...rowIbans].filter((v) => v !== ''))];
    const lacking = statement !== null && statement.mapping.ownIban !== null && unreadable.some((e) => !e.raw.ownIban);
    if (named.length === 0 || lacking) grouping.everyGroupRejected += unreadable.length;
    else grouping.laterBooked.push({ ibans: named, count: Math.max(1, unreadable.length) });
  } else {
    const named = [...new Set([statement.headerIban, ...rowIbans].filter((v) => v !== ''))];
    if (named.length) grouping.laterBooked.push({ ibans: named, count: 1 });
  }
}

/** Merges a file's bookings into the groups of their accounts and assigns its printed balances. */
export function addFileRows(grouping: Grouping, entry: StatementFileEntry, statement: ParsedStatement, unreadable: readonly RowError[]): void {
  const index = entry.index;
  const carries = statement.txs.some((t) => t.ownIban !== '');
  if ((carries || statement.mapping.ownIban !== null) && unreadable.some((e) => !e.raw.ownIban)) grouping.everyGroupRejected += 1;
  const keyOf = (row: StatementRow) => row.ownIban || statement.headerIban || `file-${index}`;
  const touched: string[] = [];
  const matchedHere = new Set<StatementRow>();
  for (const original of statement.txs) {
    const key = keyOf(original);
    const g = groupOf(grouping, key);
    if (!touched.includes(key)) {
      touched.push(key);
      g.files.push(index);
      if (statement.format) g.formats.add(statement.format.name);
    }
    const dayKey = `${original.date}|${original.amountCents}`;
    const same = (g.byDayAmount.get(dayKey) ?? []).filter((r) => !matchedHere.has(r) && !(g.sources.get(r)?.has(index)));
    const absorbing =
      same.find((r) => (r.id === original.id || (original.reference !== null && r.reference === original.reference)) && sameBooking(r, original)) ??
      same.find((r) => sameBooking(r, original));
    if (absorbing) {
      matchedHere.add(absorbing);
      g.sources.get(absorbing)!.add(index);
      g.overlapping.add(absorbing);
      if (absorbing.reference === null && original.reference !== null) absorbing.reference = original.reference;
      if (absorbing.counterpartyIban === '' && original.counterpartyIban !== '') absorbing.counterpartyIban = original.counterpartyIban;
      continue;
    }
    const row: StatementRow = { ...original };
    row.id = uniqueId(g, row);
    g.ids.add(row.id);
    g.rows.push(row);
    g.sources.set(row, new Set([index]));
    matchedHere.add(row);
    const list = g.byDayAmount.get(dayKey);
    if (list) list.push(row);
    else g.byDayAmount.set(dayKey, [row]);
    if (original.duplicateOf !== null) g.repeats.push(row);
  }
  // Unreadable lines of a file that names no own IBAN in its rows may belong to any account it feeds.
  if (!carries && statement.mapping.ownIban === null) {
    const lacking = unreadable.filter((e) => !e.raw.ownIban).length;
    for (const key of touched) groupOf(grouping, key).rejected += lacking;
  }
  entry.accounts = touched;
  entry.account = touched.length === 1 ? touched[0] : null;
  entry.balancesUnclear = statement.balancesUnsigned;

  const owner =
    statement.headerIban !== '' && touched.includes(statement.headerIban)
      ? statement.headerIban
      : statement.headerIban === '' && touched.length === 1 && statement.errors.length === 0
        ? touched[0]
        : null;
  const dates = statement.txs.map((t) => t.date).sort();
  const span = { from: dates[0], to: dates[dates.length - 1] };
  if (owner === null) {
    entry.balancesIgnored = statement.balances.length > 0;
  } else {
    const g = groupOf(grouping, owner);
    for (const b of statement.balances) {
      g.balances.push({ file: index, balance: { date: b.date, span: b.date === null ? span : null, cents: b.cents, source: index, label: b.label, at: balanceAt(b.label) } });
    }
    const reconstructed = reconstructClosingBalances(statement.txs.filter((t) => keyOf(t) === owner));
    for (const c of reconstructed.closings) {
      g.balances.push({ file: index, balance: { date: c.date, span: null, cents: c.balanceCents, source: index, label: 'Saldo-Spalte', at: 'end' } });
    }
    g.contradictions.push(...reconstructed.contradictions);
  }
  for (const e of unreadable) {
    const iban = compactIban(e.raw.ownIban ?? '');
    if (iban !== '') grouping.namedUnreadable.push({ file: index, line: e.line, iban });
  }
}

/** The groups with rows, sorted, their balances kept or dropped and checked against the user's entries. */
export function finishGroups(grouping: Grouping, input: AnalysisInput): { groups: AccountGroup[]; unreadableEntries: string[] } {
  const entries = input.entries ?? {};
  const excludedKeys = input.excluded ?? new Set<string>();
  // Unreadable lines of files without bookings, booked to the groups they name.
  const withRows = [...grouping.groups.values()].filter((g) => g.rows.length > 0);
  for (const item of grouping.laterBooked) {
    const named = withRows.filter((g) => item.ibans.includes(g.key));
    for (const g of named.length ? named : withRows) g.rejected += item.count;
  }
  const counted = new Set<string>();
  for (const item of grouping.namedUnreadable) {
    const id = `${item.file}|${item.line}`;
    const g = grouping.groups.get(item.iban);
    if (!g || counted.has(id)) continue;
    counted.add(id);
    g.rejected += 1;
  }

  const unreadableEntries: string[] = [];
  const result: AccountGroup[] = [];
  for (const g of grouping.groups.values()) {
    const txs: StatementRow[] = [];
    const excluded: StatementRow[] = [];
    for (const row of g.rows) (excludedKeys.has(rowKey(g.key, row)) ? excluded : txs).push(row);
    if (txs.length === 0 && excluded.length === 0) continue;
    txs.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    // A printed balance stays when it opens the file or every row of its day came from its file.
    const balances: GroupBalance[] = [];
    for (const { balance, file } of g.balances) {
      if (balance.at === 'start') {
        balances.push(balance);
        continue;
      }
      const day = balance.date ?? balance.span?.to ?? '';
      if (txs.filter((r) => r.date === day).every((r) => g.sources.get(r)?.has(file))) balances.push(balance);
    }
    const from = txs[0]?.date ?? excluded[0]?.date ?? '';
    const to = txs[txs.length - 1]?.date ?? from;
    const end = balances.reduce((latest, b) => (b.date !== null && b.date > latest ? b.date : latest), to);
    const netCents = txs.reduce((sum, r) => sum + r.amountCents, 0);
    const entry = entries[g.key] ?? {};
    const opening = parseEntry(entry.opening);
    const closing = parseEntry(entry.closing);
    const today = parseEntry(entry.today);
    if (opening === 'bad' || closing === 'bad' || today === 'bad') unreadableEntries.push(g.key);
    const rejected = g.rejected + grouping.everyGroupRejected;
    const contradictions = [...new Set(g.contradictions)].sort();
    const reconciliation: Reconciliation = contradictions.length
      ? { status: 'mismatch', how: `Saldo-Spalte passt am ${germanDate(contradictions[0])} nicht zu den Beträgen` }
      : reconcileStatementBalances(txs, balances, { opening: opening === 'bad' ? null : opening, closing: closing === 'bad' ? null : closing }, rejected);
    let todayCheck: TodayCheck | null = null;
    if (typeof today === 'number') {
      const openingComputed = reconciliation.opening?.cents ?? reconciliation.openingComputed ?? today - netCents;
      const sinceFileCents = reconciliation.closing ? today - reconciliation.closing.cents : null;
      const gap = input.today > end;
      todayCheck = {
        date: input.today, cents: today, openingComputed, fileEnd: end, gap, sinceFileCents,
        fromFile: reconciliation.opening !== undefined || reconciliation.openingComputed !== undefined,
        conflict: !gap && sinceFileCents !== null && sinceFileCents !== 0,
      };
    }
    result.push({
      key: g.key,
      last4: g.key.startsWith('file-') ? '?' : g.key.slice(-4),
      files: g.files,
      txs,
      excluded,
      rejected,
      contradictions,
      from,
      to,
      end,
      netCents,
      overlapping: g.overlapping.size,
      balances,
      reconciliation,
      today: todayCheck,
      formatKnown: false,
      formats: [...g.formats],
      repeats: g.repeats,
    });
  }
  return { groups: result, unreadableEntries };
}
