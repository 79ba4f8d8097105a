import type { PlanDate } from '@/lib/dates';

/** Column indexes of the header row. */
export interface ColumnMapping {
  date: number | null;
  amount: number | null;
  debit: number | null;
  credit: number | null;
  /** Debit/credit marker column that belongs to the amount. */
  sign: number | null;
  /** Debit/credit marker column that belongs to the balance. */
  balanceSign: number | null;
  /** A marker column exists but belongs to neither the amount nor the balance clearly. */
  signUnclear: boolean;
  counterparty: number | null;
  payer: number | null;
  purpose: number | null;
  balance: number | null;
  currency: number | null;
  reference: number | null;
  counterpartyIban: number | null;
  counterpartyBlz: number | null;
  ownIban: number | null;
  status: number | null;
}

/** One of the known bank exports; column names are in normalised header form. */
export interface StatementProfile {
  id: string;
  name: string;
  start: readonly string[];
  date: string;
  amount?: readonly string[];
  debit?: string;
  credit?: string;
  requireSplit?: boolean;
  counterparty?: string;
  payer?: string;
  purpose?: readonly string[];
  ownIban?: readonly string[];
  counterpartyIban?: readonly string[];
  counterpartyBlz?: string;
  status?: string;
  balance?: string;
  reference?: string;
  currencyCols: readonly string[];
  preambleOwnIban: boolean;
}

export interface StatementRow {
  /** Position among the file's non-blank records, from 1 (stored bookings: −1, −2, …). */
  line: number;
  date: PlanDate;
  amountCents: number;
  counterparty: string;
  purpose: string;
  balanceCents: number | null;
  duplicateOf: number | null;
  reference: string | null;
  id: string;
  counterpartyIban: string;
  counterpartyBlz?: string;
  ownIban: string;
}

export type RowErrorCode = 'columns' | 'pending' | 'cancelled' | 'currency' | 'sign-conflict' | 'sign-missing';

export interface RowError {
  line: number;
  code?: RowErrorCode;
  message: string;
  raw: {
    date: string;
    amount: string;
    counterparty: string;
    purpose: string;
    sign?: string;
    signUnclear?: boolean;
    currency?: string;
    ownIban?: string;
  };
}

export interface BalanceLine {
  label: string;
  date: PlanDate | null;
  cents: number;
  line: number;
}

export interface ParsedStatement {
  header: string[];
  headerLine: number;
  mapping: ColumnMapping;
  delimiter: string;
  txs: StatementRow[];
  errors: RowError[];
  balances: BalanceLine[];
  accountIban: string;
  headerIban: string;
  balancesUnsigned: number;
  format: { id: string; name: string } | null;
}

export interface ParseStatementOptions {
  allowUnknownFormat?: boolean;
  /** More bookings than this fail the parse as soon as the next one is read. */
  maxRows?: number;
  /** The share (0..1) of the lines below the header read so far. */
  onProgress?: (share: number) => void;
}

export function emptyMapping(): ColumnMapping {
  return {
    date: null, amount: null, debit: null, credit: null, sign: null, balanceSign: null, signUnclear: false,
    counterparty: null, payer: null, purpose: null, balance: null, currency: null, reference: null,
    counterpartyIban: null, counterpartyBlz: null, ownIban: null, status: null,
  };
}
