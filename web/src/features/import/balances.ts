// Printed balances in statement files and the closing balances the rows themselves prove.
import type { PlanDate } from '@/lib/dates';
import { detectAmountCurrency } from './currency';
import { maxStatementAmountCents, parseAmountText, parseDateText } from './text';
import type { BalanceLine } from './types';

const labelWords =
  '(?:letzter kontostand|kontostand|alter kontostand|neuer kontostand|alter saldo|neuer saldo|anfangssaldo|endsaldo|' +
  'saldo|schlusssaldo|anfangsbestand|endbestand|opening balance|closing balance)';
const balanceLabel = new RegExp(`^${labelWords}(?![a-zäöüß])`, 'i');
const labelAlone = new RegExp(
  `^${labelWords}(?:\\s+(?:vom|am|per|zum)\\s+(?:\\d{1,2}\\.\\d{1,2}\\.\\d{2,4}|\\d{4}-\\d{2}-\\d{2}))?\\s*:?$`,
  'i',
);
const currencySymbol = /[$£¥₹₽₺₩₣]/;
const foreignCellWords = new Set(['CHF', 'Fr', 'Fr.', 'zł', 'Kč', 'kr']);
const threeLetters = /^[A-Za-z]{3}$/;
const dateInLabel = /(?<!\d)(\d{1,2}\.\d{1,2}\.\d{2,4})(?!\d)/;
const debitMarkers = new Set(['S', 'SOLL', 'D', 'DR', 'DEBIT', '-']);
const creditMarkers = new Set(['H', 'HABEN', 'C', 'CR', 'CREDIT', '+']);
const numberWithMarker = /^(.*\d)\s*(s|h|soll|haben)$/i;

// First letters of the label words (lower-cased), one bit per letter a-z: most cells are ruled
// out without a match.
const labelInitials = [...'lkanesoc'].reduce((mask, c) => mask | (1 << (c.charCodeAt(0) - 97)), 0);

function mayBeLabel(cell: string): boolean {
  const code = cell.charCodeAt(0);
  // Blank-led cells are trimmed by the full test; letters are compared lower-cased.
  if (code <= 32 || code >= 0x80) return true;
  const lower = (code | 0x20) - 97;
  return lower >= 0 && lower < 26 && ((labelInitials >> lower) & 1) === 1;
}

/** A cell beginning with a balance word such as "Kontostand", "Saldo" or "closing balance". */
export function isBalanceLabel(cell: string): boolean {
  return mayBeLabel(cell) && balanceLabel.test(cell.trim());
}

/** A cell that is only a balance label, optionally with "vom"/"am"/"per"/"zum" and a date, and ":". */
export function isBareBalanceLabel(cell: string): boolean {
  return mayBeLabel(cell) && labelAlone.test(cell.trim());
}

export type MarkerKind = 'debit' | 'credit';

export function markerKind(cell: string): MarkerKind | null {
  const upper = cell.trim().toUpperCase();
  if (debitMarkers.has(upper)) return 'debit';
  if (creditMarkers.has(upper)) return 'credit';
  return null;
}

export type BalanceLineResult = { kind: 'none' } | { kind: 'unusable' } | { kind: 'line'; balance: BalanceLine };

/**
 * Reads a printed balance ("Kontostand vom 31.01.2026;1.234,56;EUR"). In signed mode (the
 * file marks debit and credit in a column) a positive value without a marker cannot be
 * trusted and makes the line unusable.
 */
export function parseBalanceLine(cells: readonly string[], line: number, signedMode: boolean): BalanceLineResult {
  const first = (cells[0] ?? '').trim();
  const isLabel = balanceLabel.test(first);
  for (let i = 1; i < cells.length; i++) {
    const cell = cells[i].trim();
    const foreign =
      (threeLetters.test(cell) && cell.toUpperCase() !== 'EUR') || currencySymbol.test(cell) || foreignCellWords.has(cell);
    if (foreign) return isLabel ? { kind: 'unusable' } : { kind: 'none' };
  }
  if (!isLabel) return { kind: 'none' };
  if (detectAmountCurrency(first) !== null) return { kind: 'unusable' };

  let date: PlanDate | null = null;
  for (let i = 1; i < cells.length && date === null; i++) date = parseDateText(cells[i]);
  if (date === null) {
    const inLabel = dateInLabel.exec(first);
    if (inLabel) date = parseDateText(inLabel[1]);
  }

  let marker: MarkerKind | null = null;
  const values: number[] = [];
  for (let i = 1; i < cells.length; i++) {
    const cell = cells[i].trim();
    if (cell === '' || parseDateText(cell) !== null) continue;
    const upper = cell.toUpperCase();
    if (upper === 'EUR' || cell === '€') continue;
    const kind = markerKind(cell);
    if (kind) {
      marker = kind;
      continue;
    }
    const suffixed = numberWithMarker.exec(cell);
    if (suffixed) {
      const suffix = suffixed[2].toUpperCase();
      marker = suffix === 'S' || suffix === 'SOLL' ? 'debit' : 'credit';
      const value = parseAmountText(suffixed[1]);
      if (value !== null) values.push(value);
      continue;
    }
    const value = parseAmountText(cell);
    if (value !== null) values.push(value);
  }
  if (values.length !== 1) return { kind: 'none' };
  let cents = values[0];
  if (marker === 'debit') cents = -Math.abs(cents);
  else if (marker === 'credit') cents = Math.abs(cents);
  else if (signedMode && cents > 0) return { kind: 'unusable' };
  if (Math.abs(cents) > maxStatementAmountCents) return { kind: 'unusable' };
  if (cents === 0) cents = 0;
  return { kind: 'line', balance: { label: first, date, cents, line } };
}

/** The fields of a statement row that closing balances are built from. */
export interface BalancedRow {
  line: number;
  date: PlanDate;
  amountCents: number;
  balanceCents: number | null;
}

function consistent(rows: readonly BalancedRow[]): boolean {
  let known: number | null = null;
  for (const row of rows) {
    if (known !== null) known += row.amountCents;
    if (row.balanceCents !== null) {
      if (known !== null && known !== row.balanceCents) return false;
      known = row.balanceCents;
    }
  }
  return true;
}

/**
 * The closing balance of each day that the running balances prove, with the file's order
 * (oldest first or newest first) decided by the days that only fit one way.
 */
export function reconstructClosingBalances(rows: readonly BalancedRow[]): {
  closings: { date: PlanDate; balanceCents: number }[];
  contradictions: PlanDate[];
} {
  const ordered = [...rows].sort((a, b) => a.line - b.line);
  const byDate = new Map<PlanDate, BalancedRow[]>();
  for (const row of ordered) {
    const list = byDate.get(row.date);
    if (list) list.push(row);
    else byDate.set(row.date, [row]);
  }
  const dates = [...byDate.keys()].sort();
  let forwardDays = 0;
  let backwardDays = 0;
  for (const date of dates) {
    const list = byDate.get(date)!;
    if (list.filter((row) => row.balanceCents !== null).length < 2) continue;
    const forward = consistent(list);
    const backward = consistent([...list].reverse());
    if (forward && !backward) forwardDays++;
    else if (backward && !forward) backwardDays++;
  }
  const direction: 'forward' | 'backward' | null =
    forwardDays > backwardDays ? 'forward' : backwardDays > forwardDays ? 'backward' : null;

  const closings: { date: PlanDate; balanceCents: number }[] = [];
  const contradictions: PlanDate[] = [];
  for (const date of dates) {
    const list = byDate.get(date)!;
    const balances = list.filter((row) => row.balanceCents !== null).length;
    if (balances === 0) continue;
    let chosen: 'forward' | 'backward' | null;
    if (list.length === 1) {
      chosen = 'forward';
    } else if (balances >= 2) {
      const forward = consistent(list);
      const backward = consistent([...list].reverse());
      if (forward && backward) chosen = direction;
      else if (!forward && !backward) {
        contradictions.push(date);
        continue;
      } else chosen = forward ? 'forward' : 'backward';
    } else {
      chosen = direction;
    }
    if (chosen === null) continue;
    const inOrder = chosen === 'forward' ? list : [...list].reverse();
    if (!consistent(inOrder)) {
      contradictions.push(date);
      continue;
    }
    const last = inOrder[inOrder.length - 1];
    if (last.balanceCents !== null) closings.push({ date, balanceCents: last.balanceCents });
  }
  return { closings, contradictions };
}
