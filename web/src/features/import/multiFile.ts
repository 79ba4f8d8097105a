// Several statement files of possibly several accounts read together: grouping by the account's
// own IBAN, overlaps merged, printed and entered balances checked against the bookings, transfers
// between own accounts paired, recurring payments suggested, and the whole applied to chosen or
// new accounts.
import { addDays, dayNumber, type PlanDate } from '@/lib/dates';
import { fnv1a32Hex, fnv1a32HexBytes, hash64 } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import { maxAmountCents } from '@/lib/money';
import {
  createEvent, createSubscription, planListLimits, type Account, type AccountKind, type BankTransaction, type Plan,
  type PlanEvent, type Subscription,
} from '@/lib/plan';
import { validatePlan } from '@/lib/store/validate';
import { normalizeMerchantText } from '@/features/merchants';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import { decodeStatementBytes, type StatementEncoding } from './csv';
import { parseStatement } from './parse';
import { statementMessages } from './messages';
import { reconstructClosingBalances } from './balances';
import { scopedTransactionId } from './ids';
import { compactIban, parseAmountText } from './text';
import { sameCounterpartyName } from './duplicates';
import { alignToDayOfMonth, detectRecurring, nextExpectedDate, type RecurringSeries, type Rhythm } from './recurring';
import type { ParsedStatement, RowError, StatementRow } from './types';

export interface StatementFileInput {
  name: string;
  bytes: Uint8Array;
}

export interface StatementFileEntry {
  index: number;
  name: string;
  /** FNV-1a over the bytes, "-", and the byte length. */
  hash: string;
  encoding: StatementEncoding | null;
  /** Index of an earlier file with the same bytes. */
  sameAs: number | null;
  statement: ParsedStatement | null;
  error: string | null;
  /** The one group the file feeds, or null. */
  account: string | null;
  accounts: string[];
  balancesIgnored: boolean;
  balancesUnclear: number;
  brokenIban: string[];
}

export type BalanceAt = 'start' | 'end' | 'either';

export interface GroupBalance {
  /** Null: a printed balance without date, spanning the file's first to last booking date. */
  date: PlanDate | null;
  span: { from: PlanDate; to: PlanDate } | null;
  cents: number;
  source: number | 'user';
  label: string;
  at: BalanceAt;
}

export type ReconciliationStatus = 'ok' | 'closing-only' | 'mismatch' | 'ambiguous' | 'incomplete' | 'open-end' | 'unknown';

export interface Reconciliation {
  status: ReconciliationStatus;
  how: string;
  opening?: { date: PlanDate; cents: number };
  closing?: { date: PlanDate; cents: number; asOf: PlanDate; source: 'file' | 'user' };
  openingComputed?: number;
  diffCents?: number;
}

export interface TodayCheck {
  date: PlanDate;
  cents: number;
  openingComputed: number;
  fileEnd: PlanDate;
  gap: boolean;
  sinceFileCents: number | null;
  fromFile: boolean;
  conflict: boolean;
}

export interface AccountGroup {
  key: string;
  last4: string;
  files: number[];
  txs: StatementRow[];
  excluded: StatementRow[];
  rejected: number;
  contradictions: PlanDate[];
  from: PlanDate;
  to: PlanDate;
  end: PlanDate;
  netCents: number;
  overlapping: number;
  balances: GroupBalance[];
  reconciliation: Reconciliation;
  today: TodayCheck | null;
  formatKnown: boolean;
  /** Names of the recognised formats of its files. */
  formats: string[];
  /** Rows the engine marked as repeated within their file. */
  repeats: StatementRow[];
}

export interface TransferSide {
  account: string;
  tx: StatementRow;
}

export interface TransferPair {
  out: TransferSide;
  in: TransferSide;
  amountCents: number;
  days: number;
  certain: boolean;
}

export interface UnpairedTransfer {
  account: string;
  tx: StatementRow;
  to: string;
  reason: 'ambiguous' | 'no-counterpart';
}

export interface GroupSuggestion extends RecurringSeries {
  account: string;
  salary: boolean;
  reason: string;
}

export interface BalanceEntry {
  today?: string;
  opening?: string;
  closing?: string;
}

export interface AnalysisInput {
  /** Per group key, the balance texts the user typed. */
  entries?: Readonly<Record<string, BalanceEntry>>;
  /** Row keys (account key + "|" + row id) the user left out. */
  excluded?: ReadonlySet<string>;
  today: PlanDate;
}

export interface StatementAnalysis {
  files: StatementFileEntry[];
  groups: AccountGroup[];
  pairs: TransferPair[];
  unpaired: UnpairedTransfer[];
  suggestions: GroupSuggestion[];
  /** Group keys whose typed balance is no amount. */
  unreadableEntries: string[];
}

const ibanLikeAll = /(?<![A-Za-z0-9])[A-Za-z]{2}\d{2}(?: ?[A-Za-z0-9]){11,30}(?![A-Za-z0-9])/g;

export const rowKey = (account: string, row: StatementRow) => `${account}|${row.id}`;
export const pairKey = (pair: TransferPair) => `${rowKey(pair.out.account, pair.out.tx)}>${rowKey(pair.in.account, pair.in.tx)}`;
export const suggestionKey = (s: GroupSuggestion) => `${s.account}|${s.id}`;

function germanDate(date: string): string {
  return `${date.slice(8, 10)}.${date.slice(5, 7)}.${date.slice(0, 4)}`;
}

function isUnreadable(error: RowError): boolean {
  return error.code !== 'pending' && error.code !== 'cancelled';
}

function counterpartyKey(row: { counterparty: string; counterpartyIban: string }): string {
  return normalizeMerchantText(row.counterparty ?? '') || (row.counterpartyIban ?? '');
}

/** Two rows (or a row and a stored booking) that are one booking. */
export function sameBooking(
  a: Pick<StatementRow, 'date' | 'amountCents' | 'counterparty' | 'purpose' | 'counterpartyIban' | 'reference'>,
  b: Pick<StatementRow, 'date' | 'amountCents' | 'counterparty' | 'purpose' | 'counterpartyIban' | 'reference'>,
): boolean {
  if (a.date !== b.date || a.amountCents !== b.amountCents) return false;
  const ibanA = a.counterpartyIban ?? '';
  const ibanB = b.counterpartyIban ?? '';
  if (ibanA !== '' && ibanB !== '' && ibanA !== ibanB) return false;
  const samePurpose = () => normalizeMerchantText(a.purpose ?? '') === normalizeMerchantText(b.purpose ?? '');
  const keyA = counterpartyKey(a);
  const keyB = counterpartyKey(b);
  if (a.reference && b.reference) {
    if (a.reference !== b.reference) return false;
    if (!sameCounterpartyName(normalizeMerchantText(a.counterparty ?? ''), normalizeMerchantText(b.counterparty ?? ''))) return false;
    return keyA !== '' || keyB !== '' || samePurpose();
  }
  if (keyA !== '' || keyB !== '') return sameCounterpartyName(keyA, keyB);
  return samePurpose();
}

/** Whether an IBAN or bare account number (with an optional bank code) names the group's IBAN. */
export function ibanMatchesAccount(groupIban: string, text: string, blz?: string): boolean {
  const other = compactIban(text ?? '');
  if (other === '') return false;
  if (other === groupIban) return true;
  if (!/^DE\d{20}$/.test(groupIban) || /^[A-Z]{2}/.test(other)) return false;
  const digits = other.replace(/\D/g, '');
  if (digits.length < 5 || digits.length > 10) return false;
  if (groupIban.slice(-10) !== digits.padStart(10, '0')) return false;
  if (blz !== undefined && blz !== '') {
    const code = blz.replace(/\s+/g, '');
    if (!/^\d{8}$/.test(code) || code !== groupIban.slice(4, 12)) return false;
  }
  return true;
}

function balanceAt(label: string): BalanceAt {
  const lower = label.trim().toLowerCase();
  if (/^(?:anfangssaldo|anfangsbestand|alter kontostand)/.test(lower)) return 'start';
  if (/^(?:endsaldo|endbestand|schlusssaldo|neuer kontostand)/.test(lower)) return 'end';
  return 'either';
}

const salaryWords = /(?<![\p{L}\d])(?:lohn|gehalt|bezüge|bezuege|besoldung|vergütung|verguetung|salary|payroll|rente|pension)(?![\p{L}\d])/iu;

interface Candidate {
  date: PlanDate | null;
  span: { from: PlanDate; to: PlanDate } | null;
  cents: number;
  at: BalanceAt;
  user: boolean;
}

interface Option {
  opening: number;
  position: number;
}

/**
 * Checks the printed and entered balances against the bookings between them (rows sorted by
 * date): the openings that all balances agree on decide the result.
 */
export function reconcileStatementBalances(
  rows: readonly StatementRow[],
  balances: readonly GroupBalance[],
  entered: { opening: number | null; closing: number | null },
  rejected: number,
): Reconciliation {
  if (rejected > 0) {
    return { status: 'incomplete', how: `${rejected} Zeile(n) nicht lesbar – Buchungen fehlen, Kontostände nicht geprüft` };
  }
  const first = rows[0]?.date ?? null;
  const last = rows[rows.length - 1]?.date ?? null;
  const candidates: Candidate[] = balances.map((b) => ({ date: b.date, span: b.span, cents: b.cents, at: b.at, user: b.source === 'user' }));
  if (first !== null && last !== null) {
    if (entered.opening !== null) candidates.push({ date: first, span: null, cents: entered.opening, at: 'start', user: true });
    if (entered.closing !== null) candidates.push({ date: last, span: null, cents: entered.closing, at: 'end', user: true });
  }
  if (candidates.length === 0) return { status: 'unknown', how: 'Die Datei enthält keinen Kontostand' };

  const total = rows.reduce((sum, r) => sum + r.amountCents, 0);
  // Sum and count of the rows before a day and up to and including it.
  const before = (day: PlanDate) => {
    let sum = 0;
    let count = 0;
    for (const r of rows) {
      if (r.date >= day) break;
      sum += r.amountCents;
      count++;
    }
    return { sum, count };
  };
  const through = (day: PlanDate) => {
    let sum = 0;
    let count = 0;
    for (const r of rows) {
      if (r.date > day) break;
      sum += r.amountCents;
      count++;
    }
    return { sum, count };
  };
  const options: Option[][] = candidates.map((c) => {
    const list: Option[] = [];
    if (c.at !== 'start') {
      const day = c.date ?? c.span?.to ?? last ?? '';
      const t = through(day);
      list.push({ opening: c.cents - t.sum, position: t.count });
    }
    if (c.at !== 'end') {
      const day = c.date ?? c.span?.from ?? first ?? '';
      const b = before(day);
      list.push({ opening: c.cents - b.sum, position: b.count });
    }
    return list;
  });

  let common = new Set(options[0].map((o) => o.opening));
  for (const list of options.slice(1)) common = new Set(list.map((o) => o.opening).filter((v) => common.has(v)));
  if (common.size === 0) {
    let latest = 0;
    const maxPosition = (list: Option[]) => Math.max(...list.map((o) => o.position));
    options.forEach((list, i) => { if (maxPosition(list) > maxPosition(options[latest])) latest = i; });
    const value = options[latest][0].opening;
    let nearest: number | null = null;
    options.forEach((list, i) => {
      if (i === latest || list.some((o) => o.opening === value)) return;
      for (const o of list) if (nearest === null || Math.abs(value - o.opening) < Math.abs(value - nearest)) nearest = o.opening;
    });
    return {
      status: 'mismatch',
      how: 'Die Kontostände passen nicht zu den Buchungen dazwischen',
      diffCents: nearest === null ? 0 : value - nearest,
    };
  }
  if (common.size > 1) {
    return { status: 'ambiguous', how: 'Die Kontostände sagen nicht, ob sie vor oder nach den Buchungen des Tages gelten – nicht eindeutig' };
  }
  const h = [...common][0];
  const n = rows.length;
  const nonStartDates = candidates.filter((c) => c.at !== 'start').map((c) => c.date ?? c.span?.to ?? '').filter((d) => d !== '');
  const closingDate = [last ?? '', ...nonStartDates].reduce((a, b) => (b > a ? b : a), '');
  const laterStart = candidates
    .filter((c) => c.at === 'start' && c.date !== null && c.date > closingDate)
    .map((c) => c.date as string)
    .sort();
  const asOf = laterStart.length ? laterStart[laterStart.length - 1] : addDays(closingDate, 1);
  const anchoredAtEnd = options.map((list) => list.some((o) => o.opening === h && o.position === n));
  const userAtEnd = candidates.some((c, i) => c.user && anchoredAtEnd[i]);
  const closing = { date: closingDate, cents: h + total, asOf, source: userAtEnd ? 'user' as const : 'file' as const };
  if (!anchoredAtEnd.some(Boolean)) {
    return {
      status: 'open-end',
      how: `Buchungen nach dem letzten bekannten Kontostand (${germanDate(closingDate)}) – Endstand nur berechenbar, nicht übernommen`,
      openingComputed: h,
    };
  }
  const positions = options.map((list) => new Set(list.filter((o) => o.opening === h).map((o) => o.position)));
  let disjoint = false;
  for (let i = 0; i < positions.length; i++) {
    for (let j = i + 1; j < positions.length; j++) {
      if ([...positions[i]].every((p) => !positions[j].has(p))) disjoint = true;
    }
  }
  if (disjoint) {
    const how = (candidates.some((c) => c.user) ? 'Eingegebene' : 'Gedruckte') + ' Kontostände';
    return { status: 'ok', how, opening: { date: first ?? closingDate, cents: h }, closing };
  }
  return { status: 'closing-only', how: 'Nur ein Kontostand bekannt – der Rest ist berechnet, nicht geprüft', closing, openingComputed: h };
}

/** The status line of a group's balance check. */
export function reconciliationText(r: Reconciliation, formatCents: (cents: number) => string, userOnly: boolean): string {
  switch (r.status) {
    case 'ok': return tr(`Stimmt auf den Cent (${r.how})`, `Correct to the cent (${r.how === 'Eingegebene Kontostände' ? 'entered balances' : 'printed balances'})`);
    case 'closing-only':
      return userOnly
        ? tr('Nur ein eingegebener Kontostand – der Rest ist berechnet, nicht geprüft', 'Only one entered balance – the rest is computed, not checked')
        : tr('Nur ein Kontostand aus der Datei – der Rest ist berechnet, nicht geprüft', 'Only one balance from the file – the rest is computed, not checked');
    case 'mismatch':
      return r.diffCents !== undefined && !r.how.startsWith('Saldo-Spalte')
        ? tr(`Passt nicht: Differenz ${formatCents(r.diffCents)} (${r.how})`, `Does not fit: difference ${formatCents(r.diffCents)} (${englishHow(r.how)})`)
        : tr(r.how, englishHow(r.how));
    case 'unknown':
      return tr('Kein Kontostand in der Datei – trag unten den heutigen Kontostand ein', 'No balance in the file – enter today’s balance below');
    default:
      return tr(r.how, englishHow(r.how));
  }
}

function englishHow(how: string): string {
  const m = /^(\d+) Zeile\(n\) nicht lesbar/.exec(how);
  if (m) return `${m[1]} line(s) unreadable – bookings missing, balances not checked`;
  const column = /^Saldo-Spalte passt am (.+) nicht zu den Beträgen$/.exec(how);
  if (column) return `Balance column does not fit the amounts on ${column[1]}`;
  const open = /^Buchungen nach dem letzten bekannten Kontostand \((.+)\)/.exec(how);
  if (open) return `Bookings after the last known balance (${open[1]}) – closing balance only computed, not applied`;
  if (how.startsWith('Die Kontostände passen nicht')) return 'The balances do not fit the bookings between them';
  if (how.startsWith('Die Kontostände sagen nicht')) return 'The balances do not say whether they hold before or after the day’s bookings – ambiguous';
  return how;
}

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

/** Reads, groups, merges and checks the chosen statement files. */
export function analyseStatementFiles(inputs: readonly StatementFileInput[], plan: Plan, input: AnalysisInput): StatementAnalysis {
  const entries = input.entries ?? {};
  const excludedKeys = input.excluded ?? new Set<string>();
  const files: StatementFileEntry[] = [];
  const groups = new Map<string, GroupWork>();
  const group = (key: string) => {
    let g = groups.get(key);
    if (!g) {
      g = newGroup(key);
      groups.set(key, g);
    }
    return g;
  };
  let everyGroupRejected = 0;
  const laterBooked: { ibans: string[]; count: number }[] = [];
  const namedUnreadable: { file: number; line: number; iban: string }[] = [];

  inputs.forEach((file, index) => {
    const hash = `${fnv1a32HexBytes(file.bytes)}-${file.bytes.length}`;
    const earlier = files.find((f) => f.hash === hash);
    const entry: StatementFileEntry = {
      index, name: file.name, hash, encoding: null, sameAs: earlier ? earlier.index : null, statement: null, error: null,
      account: null, accounts: [], balancesIgnored: false, balancesUnclear: 0, brokenIban: [],
    };
    files.push(entry);
    if (earlier) return;
    let text = '';
    try {
      const decoded = decodeStatementBytes(file.bytes);
      text = decoded.text;
      entry.encoding = decoded.encoding;
      entry.statement = parseStatement(text, null, { allowUnknownFormat: true, maxRows: planListLimits.transactions });
    } catch (error) {
      entry.error = error instanceof Error && error.message ? error.message : tr('Datei nicht lesbar', 'File not readable');
      entry.brokenIban = [...new Set([...text.matchAll(ibanLikeAll)].map((m) => compactIban(m[0])))];
    }
    const statement = entry.statement;
    const unreadable = statement ? statement.errors.filter(isUnreadable) : [];
    if (!statement || statement.txs.length === 0) {
      if (statement) {
        entry.error = unreadable.length || statement.errors.length
          ? tr(`Keine lesbare Buchung (${statement.errors.length} Zeilen abgelehnt) – Datei übersprungen`,
            `No readable booking (${statement.errors.length} lines rejected) – file skipped`)
          : tr('Keine Buchungen in der Datei', 'No bookings in the file');
      }
      const rowIbans = (statement?.errors ?? []).map((e) => compactIban(e.raw.ownIban ?? '')).filter((v) => v !== '');
      if (!statement || unreadable.length > 0) {
        const named = [...new Set([statement?.headerIban ?? '', ...entry.brokenIban, ...rowIbans].filter((v) => v !== ''))];
        const lacking = statement !== null && statement.mapping.ownIban !== null && unreadable.some((e) => !e.raw.ownIban);
        if (named.length === 0 || lacking) everyGroupRejected += unreadable.length;
        else laterBooked.push({ ibans: named, count: Math.max(1, unreadable.length) });
      } else {
        const named = [...new Set([statement.headerIban, ...rowIbans].filter((v) => v !== ''))];
        if (named.length) laterBooked.push({ ibans: named, count: 1 });
      }
      return;
    }

    const carries = statement.txs.some((t) => t.ownIban !== '');
    if ((carries || statement.mapping.ownIban !== null) && unreadable.some((e) => !e.raw.ownIban)) everyGroupRejected += 1;
    const keyOf = (row: StatementRow) => row.ownIban || statement.headerIban || `file-${index}`;
    const touched: string[] = [];
    const matchedHere = new Set<StatementRow>();
    const rows: StatementRow[] = [];
    for (const original of statement.txs) {
      const key = keyOf(original);
      const g = group(key);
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
        rows.push(absorbing);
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
      rows.push(row);
    }
    // Unreadable lines of a file that names no own IBAN in its rows may belong to any account it feeds.
    if (!carries && statement.mapping.ownIban === null) {
      const lacking = unreadable.filter((e) => !e.raw.ownIban).length;
      for (const key of touched) group(key).rejected += lacking;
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
      const g = group(owner);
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
      if (iban !== '') namedUnreadable.push({ file: index, line: e.line, iban });
    }
  });

  // Unreadable lines of files without bookings, booked to the groups they name.
  const withRows = [...groups.values()].filter((g) => g.rows.length > 0);
  for (const item of laterBooked) {
    const named = withRows.filter((g) => item.ibans.includes(g.key));
    for (const g of named.length ? named : withRows) g.rejected += item.count;
  }
  const counted = new Set<string>();
  for (const item of namedUnreadable) {
    const id = `${item.file}|${item.line}`;
    const g = groups.get(item.iban);
    if (!g || counted.has(id)) continue;
    counted.add(id);
    g.rejected += 1;
  }

  const unreadableEntries: string[] = [];
  const result: AccountGroup[] = [];
  for (const g of groups.values()) {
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
    const rejected = g.rejected + everyGroupRejected;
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

  const { pairs, unpaired } = pairOwnTransfers(result);
  const inTransfer = new Set<StatementRow>();
  for (const p of pairs) {
    inTransfer.add(p.out.tx);
    inTransfer.add(p.in.tx);
  }
  for (const u of unpaired) inTransfer.add(u.tx);
  const suggestions: GroupSuggestion[] = [];
  for (const g of result) {
    const rows = g.txs.filter((r) => !inTransfer.has(r));
    for (const series of detectRecurring(rows, plan, g.end)) {
      const members = new Set(series.memberIds);
      const memberRows = rows.filter((r) => members.has(r.id));
      const salary =
        series.direction === 'income' && (series.recurrence === 'monthly' || series.recurrence === 'biweekly') &&
        memberRows.filter((r) => salaryWords.test(`${r.purpose} ${r.counterparty}`)).length * 2 > memberRows.length;
      const reason = salary
        ? 'Regelmäßiger Geldeingang mit Lohn-/Gehaltsvermerk'
        : series.direction === 'income'
          ? 'Regelmäßiger Geldeingang'
          : series.asSubscription
            ? 'Bekannter Abo-Anbieter, gleicher Rhythmus'
            : 'Gleicher Empfänger, gleicher Rhythmus';
      suggestions.push({ ...series, account: g.key, salary, reason });
    }
  }
  return { files, groups: result, pairs, unpaired, suggestions, unreadableEntries };
}

/** English twin of a suggestion's reason. */
export function suggestionReasonText(reason: string): string {
  const english: Record<string, string> = {
    'Regelmäßiger Geldeingang mit Lohn-/Gehaltsvermerk': 'Regular income marked as wages or salary',
    'Regelmäßiger Geldeingang': 'Regular income',
    'Bekannter Abo-Anbieter, gleicher Rhythmus': 'Known subscription provider, same rhythm',
    'Gleicher Empfänger, gleicher Rhythmus': 'Same payee, same rhythm',
  };
  return tr(reason, english[reason] ?? reason);
}

function pairOwnTransfers(groups: readonly AccountGroup[]): { pairs: TransferPair[]; unpaired: UnpairedTransfer[] } {
  const ibanGroups = groups.filter((g) => !g.key.startsWith('file-'));
  const pairs: TransferPair[] = [];
  const unpaired: UnpairedTransfer[] = [];
  const paired = new Set<StatementRow>();
  const recorded = new Set<StatementRow>();
  const byAmount = new Map<string, Map<number, StatementRow[]>>();
  for (const g of ibanGroups) {
    const map = new Map<number, StatementRow[]>();
    for (const r of g.txs) {
      const list = map.get(r.amountCents);
      if (list) list.push(r);
      else map.set(r.amountCents, [r]);
    }
    byAmount.set(g.key, map);
  }
  const named = (row: StatementRow, own: string) =>
    row.counterpartyIban !== '' ? ibanGroups.find((g) => g.key !== own && ibanMatchesAccount(g.key, row.counterpartyIban, row.counterpartyBlz)) ?? null : null;
  const days = (debit: StatementRow, credit: StatementRow) => dayNumber(credit.date) - dayNumber(debit.date);
  const inWindow = (d: number) => d >= -1 && d <= 5;

  for (const a of ibanGroups) {
    for (const debit of a.txs) {
      if (debit.amountCents >= 0) continue;
      const b = named(debit, a.key);
      if (!b) continue;
      const candidates = (byAmount.get(b.key)!.get(-debit.amountCents) ?? []).filter((c) =>
        !paired.has(c) && inWindow(days(debit, c)) &&
        (c.counterpartyIban === '' || ibanMatchesAccount(a.key, c.counterpartyIban, c.counterpartyBlz)));
      const rank = (c: StatementRow) => (c.counterpartyIban !== '' ? 0 : 1000) + Math.abs(days(debit, c));
      const sorted = [...candidates].sort((x, y) => rank(x) - rank(y));
      if (sorted.length === 0 || (sorted.length > 1 && rank(sorted[0]) === rank(sorted[1]))) {
        unpaired.push({ account: a.key, tx: debit, to: b.key, reason: sorted.length === 0 ? 'no-counterpart' : 'ambiguous' });
        recorded.add(debit);
        continue;
      }
      const credit = sorted[0];
      paired.add(debit);
      paired.add(credit);
      pairs.push({ out: { account: a.key, tx: debit }, in: { account: b.key, tx: credit }, amountCents: -debit.amountCents, days: days(debit, credit), certain: credit.counterpartyIban !== '' });
    }
  }
  for (const b of ibanGroups) {
    for (const credit of b.txs) {
      if (credit.amountCents <= 0 || paired.has(credit) || recorded.has(credit)) continue;
      const a = named(credit, b.key);
      if (!a) continue;
      const candidates = (byAmount.get(a.key)!.get(-credit.amountCents) ?? []).filter((d) =>
        !paired.has(d) && !recorded.has(d) && d.counterpartyIban === '' && inWindow(days(d, credit)));
      const sorted = [...candidates].sort((x, y) => Math.abs(days(x, credit)) - Math.abs(days(y, credit)));
      if (sorted.length === 0 || (sorted.length > 1 && Math.abs(days(sorted[0], credit)) === Math.abs(days(sorted[1], credit)))) continue;
      const debit = sorted[0];
      paired.add(debit);
      paired.add(credit);
      pairs.push({ out: { account: a.key, tx: debit }, in: { account: b.key, tx: credit }, amountCents: credit.amountCents, days: days(debit, credit), certain: false });
    }
  }
  for (const b of ibanGroups) {
    for (const credit of b.txs) {
      if (credit.amountCents <= 0 || paired.has(credit) || recorded.has(credit)) continue;
      const a = named(credit, b.key);
      if (a) unpaired.push({ account: b.key, tx: credit, to: a.key, reason: 'no-counterpart' });
    }
  }
  return { pairs, unpaired };
}

export const statementKey = (iban: string) => `s:${hash64(`iban:${iban}`)}`;

/** The closing a group could apply: today's balance, else a balance the user entered and the check confirmed. */
export function applicableClosing(group: AccountGroup): { date: PlanDate; cents: number; asOf: PlanDate; source: 'today' | 'user' } | null {
  if (group.today) return { date: group.today.date, cents: group.today.cents, asOf: addDays(group.today.date, 1), source: 'today' };
  const r = group.reconciliation;
  if ((r.status === 'ok' || r.status === 'closing-only') && r.closing && (r.closing.source === 'user' || group.formatKnown)) {
    return { date: r.closing.date, cents: r.closing.cents, asOf: r.closing.asOf, source: 'user' };
  }
  return null;
}

function isImportable(account: Account): boolean {
  return account.kind !== 'cash' && account.currency === 'EUR';
}

function allAccounts(plan: Plan): Account[] {
  return [plan.account, ...(plan.accounts ?? [])];
}

function bookingsOf(plan: Plan, accountId: string): BankTransaction[] {
  return (plan.transactions ?? []).filter((t) => (t.accountId ?? plan.account.id) === accountId);
}

function asRow(t: BankTransaction): Pick<StatementRow, 'date' | 'amountCents' | 'counterparty' | 'purpose' | 'counterpartyIban' | 'reference'> {
  return {
    date: t.date, amountCents: t.amountCents, counterparty: t.counterparty ?? '', purpose: t.purpose ?? '',
    counterpartyIban: compactIban(t.counterpartyIban ?? ''), reference: t.bankReference ?? null,
  };
}

export type GroupTarget =
  | { kind: 'existing'; accountId: string }
  | { kind: 'new'; name: string; accountKind: AccountKind }
  | { kind: 'skip' };

export const newAccountName = (last4: string) => tr(`Konto …${last4}`, `Account …${last4}`);

/** The account a group goes to unless the user chooses another. */
export function defaultTarget(group: AccountGroup, plan: Plan, isFirst: boolean): GroupTarget {
  const accounts = allAccounts(plan).filter(isImportable);
  const isIban = !group.key.startsWith('file-');
  if (isIban) {
    const key = statementKey(group.key);
    const keyed = accounts.find((a) => (a.statementKeys ?? []).includes(key));
    if (keyed) return { kind: 'existing', accountId: keyed.id };
    const imported = accounts.find((a) => a.id === `imp-${fnv1a32Hex(group.key)}`);
    if (imported) return { kind: 'existing', accountId: imported.id };
  }
  let best: Account | null = null;
  let bestCount = 0;
  for (const account of accounts) {
    if (isIban && (account.statementKeys ?? []).length > 0) continue;
    const stored = bookingsOf(plan, account.id);
    const ids = new Map(stored.map((t) => [t.id, t]));
    let count = 0;
    for (const row of group.txs) {
      const hit = ids.get(scopedTransactionId(account.id, row)) ?? (account.id === plan.account.id ? ids.get(row.id) : undefined);
      if (hit && sameBooking(asRow(hit), row)) count++;
    }
    if (count > bestCount) {
      best = account;
      bestCount = count;
    }
  }
  if (best) return { kind: 'existing', accountId: best.id };
  const main = plan.account;
  if (isFirst && isImportable(main) && bookingsOf(plan, main.id).length === 0 && !allAccounts(plan).some((a) => (a.statementKeys ?? []).length > 0)) {
    return { kind: 'existing', accountId: main.id };
  }
  return { kind: 'new', name: newAccountName(group.last4), accountKind: 'checking' };
}

export interface GroupChoice {
  target: GroupTarget;
  takeBalance: boolean;
}

export interface MultiFileChoices {
  groups: Readonly<Record<string, GroupChoice>>;
  /** Per pair key whether it is a transfer; absent: the pair's `certain`. */
  transfers?: Readonly<Record<string, boolean>>;
  /** Ticked suggestion keys. */
  suggestions?: ReadonlySet<string>;
}

export interface MultiFileResult {
  plan: Plan;
  addedTransactions: number;
  accounts: number;
  addedRecurring: number;
  closings: { accountId: string; name: string; cents: number; asOf: PlanDate; applied: boolean }[];
  /** Per chosen group key: its rows booked anew and those found among the target's bookings. */
  rows: Record<string, { added: number; imported: number }>;
  /** False when applying would store nothing that the plan does not already hold. */
  changesPlan: boolean;
}

function fail(de: string, en: string): never {
  throw new Error(tr(de, en));
}

/** Books the analysed files into the chosen accounts. Throws with a message in the current language. */
export function applyMultiFileImport(
  plan: Plan,
  analysis: StatementAnalysis,
  choices: MultiFileChoices,
  now: string,
  today: PlanDate,
  sourceName = 'Kontoauszug',
): MultiFileResult {
  const chosen = analysis.groups.filter((g) => (choices.groups[g.key]?.target.kind ?? 'skip') !== 'skip');
  let accounts = allAccounts(plan).map((a) => ({ ...a }));
  const accountIdOf = new Map<string, string>();

  for (const g of chosen) {
    const target = choices.groups[g.key].target;
    const isIban = !g.key.startsWith('file-');
    let id: string;
    if (target.kind === 'existing') {
      const account = accounts.find((a) => a.id === target.accountId);
      if (!account) fail('Unbekanntes Konto.', 'Unknown account.');
      if (account.kind === 'cash') fail('Bargeld-Konten können keinen Bank-Kontoauszug importieren.', 'Cash accounts cannot import a bank statement.');
      if (account.currency !== 'EUR') fail('Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.', 'Only euro accounts can be imported from a euro statement.');
      id = account.id;
    } else if (target.kind === 'new') {
      id = isIban
        ? `imp-${fnv1a32Hex(g.key)}`
        : `imp-${fnv1a32Hex(`file|${g.files.map((i) => analysis.files[i].hash).join(',')}|${now}`)}`;
      const existing = accounts.find((a) => a.id === id);
      if (existing) {
        if (existing.currency !== 'EUR') fail('Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.', 'Only euro accounts can be imported from a euro statement.');
      } else {
        const name = target.name.trim().slice(0, 250) || `Konto …${g.last4}`;
        accounts.push({
          id, name, openingBalanceCents: 0, balanceAsOfDate: g.end || today, currency: 'EUR',
          kind: target.accountKind === 'cash' ? 'checking' : target.accountKind, bufferCents: 0, transferLeadDays: 0,
          restricted: false, createdAt: now, updatedAt: now,
        });
      }
    } else continue;
    accountIdOf.set(g.key, id);
    if (isIban) {
      const key = statementKey(g.key);
      accounts = accounts.map((a) => {
        const keys = (a.statementKeys ?? []).filter((k) => k !== key);
        if (a.id === id) return { ...a, statementKeys: [...keys, key].slice(-20) };
        return a.statementKeys ? { ...a, statementKeys: keys } : a;
      });
    }
  }

  // Closings: per account the latest wins; two different ones for the same day are refused.
  const closingByAccount = new Map<string, { cents: number; asOf: PlanDate; source: 'today' | 'user'; group: string }>();
  const closingRows: MultiFileResult['closings'] = [];
  const offered: { accountId: string; cents: number; asOf: PlanDate; source: 'today' | 'user'; group: string }[] = [];
  for (const g of chosen) {
    if (!choices.groups[g.key].takeBalance) continue;
    const closing = applicableClosing(g);
    const accountId = accountIdOf.get(g.key);
    if (!closing || !accountId) continue;
    offered.push({ accountId, cents: closing.cents, asOf: closing.asOf, source: closing.source, group: g.key });
  }
  for (const c of offered) {
    const current = closingByAccount.get(c.accountId);
    if (!current || c.asOf > current.asOf || (c.asOf === current.asOf && c.source === 'today' && current.source !== 'today')) {
      closingByAccount.set(c.accountId, c);
    }
  }
  for (const c of offered) {
    const winner = closingByAccount.get(c.accountId)!;
    if (winner !== c && winner.asOf === c.asOf && winner.cents !== c.cents && !(winner.source === 'today' && c.source !== 'today')) {
      fail('Zwei verschiedene Kontostände für dasselbe Konto am selben Tag – bitte nur einen übernehmen.',
        'Two different balances for the same account on the same day – please apply only one.');
    }
  }

  // Rows of ticked transfer pairs become internal on both sides.
  const internal = new Set<StatementRow>();
  for (const pair of analysis.pairs) {
    const ticked = choices.transfers?.[pairKey(pair)] ?? pair.certain;
    if (!ticked) continue;
    internal.add(pair.out.tx);
    internal.add(pair.in.tx);
  }

  let transactions = [...(plan.transactions ?? [])];
  const storedIds = new Set(transactions.map((t) => t.id));
  const changed = new Map<number, BankTransaction>();
  const added: BankTransaction[] = [];
  const rowCounts: MultiFileResult['rows'] = {};
  const cut = (text: string, max: number) => text.slice(0, max);
  for (const g of chosen) {
    const accountId = accountIdOf.get(g.key);
    if (!accountId) continue;
    const stored: { t: BankTransaction; index: number }[] = [];
    transactions.forEach((t, index) => {
      if ((t.accountId ?? plan.account.id) === accountId) stored.push({ t, index });
    });
    const byId = new Map<string, { t: BankTransaction; index: number }>();
    const byDay = new Map<string, { t: BankTransaction; index: number }[]>();
    for (const s of stored) {
      if (!byId.has(s.t.id)) byId.set(s.t.id, s);
      const key = `${s.t.date}|${s.t.amountCents}`;
      const list = byDay.get(key);
      if (list) list.push(s);
      else byDay.set(key, [s]);
    }
    const used = new Set<number>();
    const counts = { added: 0, imported: 0 };
    rowCounts[g.key] = counts;
    for (const row of g.txs) {
      const fits = (s: { t: BankTransaction; index: number } | undefined) => s !== undefined && !used.has(s.index) && sameBooking(asRow(s.t), row);
      const scoped = scopedTransactionId(accountId, row);
      const day = byDay.get(`${row.date}|${row.amountCents}`) ?? [];
      let match = [byId.get(scoped), byId.get(row.id)].find(fits);
      if (!match && row.reference) match = day.find((s) => s.t.bankReference === row.reference && fits(s));
      if (!match) match = day.find((s) => fits(s));
      const isInternal = internal.has(row);
      if (match) {
        used.add(match.index);
        counts.imported++;
        const current = changed.get(match.index) ?? match.t;
        const next: BankTransaction = { ...current };
        let dirty = false;
        if (isInternal && next.kind !== 'internal') {
          next.kind = 'internal';
          dirty = true;
        }
        if (!next.bankReference && row.reference) {
          next.bankReference = cut(row.reference, 120);
          dirty = true;
        }
        if (!next.counterpartyIban && row.counterpartyIban) {
          next.counterpartyIban = row.counterpartyIban;
          dirty = true;
        }
        if (dirty) changed.set(match.index, next);
        continue;
      }
      let id = scoped;
      if (storedIds.has(id)) {
        const base = scoped.slice(0, 190);
        for (let n = 2; ; n++) {
          id = `${base}|${n}`;
          if (!storedIds.has(id)) break;
        }
      }
      storedIds.add(id);
      counts.added++;
      added.push({
        id, date: row.date, amountCents: row.amountCents, currency: 'EUR', counterparty: row.counterparty, purpose: row.purpose,
        bankReference: row.reference, counterpartyIban: row.counterpartyIban, importedAt: now, sourceName: cut(sourceName, 200),
        accountId, kind: isInternal ? 'internal' : null,
      });
    }
  }
  if (changed.size) transactions = transactions.map((t, i) => changed.get(i) ?? t);
  transactions.push(...added);

  // Applied closings set the opening balance and drop the account's corrections.
  let next: Plan = { ...plan, account: accounts[0], accounts: accounts.slice(1), transactions };
  for (const [accountId, c] of closingByAccount) {
    next = dropBalanceCorrections(next, accountId);
    const update = (a: Account): Account => (a.id === accountId ? { ...a, openingBalanceCents: c.cents, balanceAsOfDate: c.asOf, updatedAt: now } : a);
    next = { ...next, account: update(next.account), accounts: next.accounts.map(update) };
  }
  for (const c of offered) {
    const account = allAccounts(next).find((a) => a.id === c.accountId)!;
    closingRows.push({ accountId: c.accountId, name: account.name, cents: c.cents, asOf: c.asOf, applied: closingByAccount.get(c.accountId)?.group === c.group });
  }

  // Ticked suggestions become planned payments or subscriptions of their account.
  const events: PlanEvent[] = [];
  const subscriptions: Subscription[] = [];
  const ticked = choices.suggestions ?? new Set<string>();
  for (const s of analysis.suggestions) {
    const accountId = accountIdOf.get(s.account);
    if (!accountId || !ticked.has(suggestionKey(s))) continue;
    const account = allAccounts(next).find((a) => a.id === accountId)!;
    const note = `Aus Kontoauszug erkannt: ${s.count} Buchungen, ${germanRhythm[s.recurrence]}, zuletzt am ${germanDate(s.lastDate)}.`;
    const nextDate = nextExpectedDate(s, account.balanceAsOfDate);
    const start = alignToDayOfMonth(s, nextDate);
    if (s.asSubscription && s.recurrence !== 'biweekly') {
      subscriptions.push(createSubscription({
        serviceName: s.title, amountCents: s.amountCents, billingFrequency: s.recurrence, nextBillingDate: nextDate,
        billingAnchorDate: start !== nextDate ? start : null, merchantKey: s.merchantKey, billingPlatform: s.platform,
        accountId, notes: note, createdAt: now, updatedAt: now,
      }));
    } else {
      events.push(createEvent({
        title: s.title, description: note, direction: s.direction, amountCents: s.amountCents, startDate: start,
        nextOccurrenceDate: nextDate, recurrenceType: s.recurrence === 'biweekly' ? 'custom' : s.recurrence,
        customRecurrenceConfiguration: s.recurrence === 'biweekly' ? { unit: 'weeks', interval: 2 } : null,
        confidence: s.estimated ? 'estimated' : 'confirmed', ...(s.salary ? { category: 'Einkommen' } : {}), accountId,
        createdAt: now, updatedAt: now,
      }));
    }
  }
  const changesPlan = added.length > 0 || changed.size > 0 || closingByAccount.size > 0 || events.length + subscriptions.length > 0 ||
    JSON.stringify(accounts) !== JSON.stringify(allAccounts(plan));
  next = { ...next, isDemo: false, events: [...next.events, ...events], subscriptions: [...next.subscriptions, ...subscriptions] };
  return {
    plan: validatePlan(next),
    addedTransactions: added.length,
    accounts: chosen.length,
    addedRecurring: events.length + subscriptions.length,
    closings: closingRows,
    rows: rowCounts,
    changesPlan,
  };
}

const germanRhythm: Record<Rhythm, string> = {
  weekly: 'wöchentlich', biweekly: 'alle zwei Wochen', monthly: 'monatlich', quarterly: 'vierteljährlich', yearly: 'jährlich',
};

/** What the summary shows before confirming: the result or the message that blocks it. */
export function previewMultiFileImport(
  plan: Plan,
  analysis: StatementAnalysis,
  choices: MultiFileChoices,
  now: string,
  today: PlanDate,
  sourceName?: string,
): { ok: true; result: MultiFileResult } | { ok: false; error: string } {
  const rows = analysis.groups.reduce((sum, g) => sum + g.txs.length, 0);
  if ((plan.transactions ?? []).length + rows > planListLimits.transactions) {
    return { ok: false, error: statementMessages.tooManyBookings() };
  }
  try {
    return { ok: true, result: applyMultiFileImport(plan, analysis, choices, now, today, sourceName) };
  } catch (error) {
    const message = error instanceof Error ? error.message : '';
    if (message.startsWith('[') || message === '') {
      return { ok: false, error: tr('Der Import ist so nicht möglich – bitte die Auswahl prüfen.', 'The import is not possible like this – please check the choices.') };
    }
    return { ok: false, error: message };
  }
}
