import type { PlanDate } from '@/lib/dates';
import type { AccountKind, RecurrenceType } from '@/lib/plan';

/** A booking of the export in the statement-row shape of the bank import. */
export interface BrokerBookingRow {
  line: number;
  date: PlanDate;
  amountCents: number;
  counterparty: string;
  purpose: string;
  balanceCents: null;
  duplicateOf: null;
  reference: string | null;
  id: string;
  counterpartyIban: string;
}

export type DepotTradeKind = 'buy' | 'sell' | 'savings-plan';

export interface DepotTransfer {
  line: number;
  id: string;
  date: PlanDate;
  datetime: string;
  kind: DepotTradeKind;
  direction: 'to-depot' | 'from-depot';
  /** Always positive. */
  amountCents: number;
  /** Always positive. */
  sharesMicros: number;
  priceMicroEur: number | null;
  isin: string;
  name: string;
  assetClass: string;
  reference: string | null;
}

export interface BrokerPosition {
  isin: string;
  name: string;
  assetClass: string;
  sharesMicros: number;
  /** Null when the history in the file is incomplete. */
  costBasisCents: number | null;
  feesCents: number;
  currentValueCents: null;
  incompleteHistory: boolean;
  tradeCount: number;
}

export interface BrokerLineError {
  /** 1-based among the file's non-blank records; the header is line 1. */
  line: number;
  message: string;
  category: string;
  type: string;
  rawDate: string;
  rawAmount: string;
  currency: string;
}

export interface BrokerTotals {
  cashNetCents: number;
  dividendCents: number;
  /** A sum of negative amounts. */
  feeCents: number;
  taxNetCents: number;
  depotInCents: number;
  depotOutCents: number;
  totalCashDeltaCents: number;
}

export interface BrokerParseResult {
  recognized: true;
  cashTxs: BrokerBookingRow[];
  dividendTxs: BrokerBookingRow[];
  feeAndTaxTxs: BrokerBookingRow[];
  depotTransfers: DepotTransfer[];
  positions: BrokerPosition[];
  errors: BrokerLineError[];
  totals: BrokerTotals;
}

export interface SavingsPlanSuggestion {
  isin: string;
  name: string;
  assetClass: string;
  amountCents: number;
  amountVaries: boolean;
  recurrenceType: Extract<RecurrenceType, 'weekly' | 'custom' | 'monthly' | 'quarterly'>;
  custom: { unit: 'weeks'; interval: 2 } | null;
  rhythmLabel: string;
  lastDate: PlanDate;
  nextDate: PlanDate;
  executions: number;
  basis: string;
}

export type BrokerTarget =
  | { mode: 'existing'; accountId: string }
  | { mode: 'create'; name: string; kind: AccountKind };

export interface BrokerImportOptions {
  target: BrokerTarget;
  todayBalance: { date: PlanDate; cents: number } | null;
  takeBalance: boolean;
  importHoldings: boolean;
  /** ISIN → cents of a current value the user typed. */
  typedValues: Readonly<Record<string, number>>;
  typedValueDate: PlanDate | null;
  /** ISIN → true for each savings plan to plan. */
  acceptedSavingsPlans: Readonly<Record<string, boolean>>;
}
