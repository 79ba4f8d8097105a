// What the multi-file import works on: the files, the account groups, their balance checks and
// transfer pairs, the user's choices and the result, with the keys that choices are stored under.
import type { PlanDate } from '@/lib/dates';
import { hash64 } from '@/lib/hash';
import type { AccountKind, Plan } from '@/lib/plan';
import type { StatementEncoding } from '../csv';
import type { RecurringSeries } from '../recurring';
import type { ParsedStatement, StatementRow } from '../types';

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

export type GroupTarget =
  | { kind: 'existing'; accountId: string }
  | { kind: 'new'; name: string; accountKind: AccountKind }
  | { kind: 'skip' };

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

export const rowKey = (account: string, row: StatementRow) => `${account}|${row.id}`;
export const pairKey = (pair: TransferPair) => `${rowKey(pair.out.account, pair.out.tx)}>${rowKey(pair.in.account, pair.in.tx)}`;
export const suggestionKey = (s: GroupSuggestion) => `${s.account}|${s.id}`;

export const statementKey = (iban: string) => `s:${hash64(`iban:${iban}`)}`;


/** A plan date as dd.mm.yyyy. */
export function germanDate(date: string): string {
  return `${date.slice(8, 10)}.${date.slice(5, 7)}.${date.slice(0, 4)}`;
}
