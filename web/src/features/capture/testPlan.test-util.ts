// Small plan builder for the bookings tests: valid records with defaults, overridable fields.
import type { Account, BankTransaction, Loan, Plan, PlanEvent, Reconciliation, Transfer } from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store/demo';

export const T0 = '2026-01-01T00:00:00.000Z';

export function account(fields: Partial<Account> = {}): Account {
  return {
    id: 'primary',
    name: 'Girokonto',
    openingBalanceCents: 100_000,
    balanceAsOfDate: '2026-01-10',
    currency: 'EUR',
    kind: 'checking',
    bufferCents: null,
    transferLeadDays: 0,
    restricted: false,
    createdAt: T0,
    updatedAt: T0,
    ...fields,
  };
}

export function event(fields: Partial<PlanEvent> = {}): PlanEvent {
  const startDate = fields.startDate ?? '2026-01-15';
  return {
    id: 'ev',
    title: 'Zahlung',
    description: '',
    category: 'Sonstiges',
    direction: 'expense',
    amountCents: 1000,
    recurrenceType: 'once',
    startDate,
    endDate: null,
    nextOccurrenceDate: startDate,
    customRecurrenceConfiguration: null,
    accountId: 'primary',
    source: 'manual',
    sourceSubscriptionId: null,
    confidence: 'confirmed',
    pauses: [],
    createdAt: T0,
    updatedAt: T0,
    ...fields,
  };
}

export function tx(fields: Partial<BankTransaction> = {}): BankTransaction {
  return {
    id: 'tx',
    date: '2026-01-15',
    amountCents: -1000,
    currency: 'EUR',
    counterparty: '',
    purpose: '',
    bankReference: null,
    importedAt: T0,
    sourceName: '',
    accountId: null,
    ...fields,
  };
}

export function loan(fields: Partial<Loan> = {}): Loan {
  return {
    id: 'loan',
    direction: 'lent',
    counterparty: 'Max',
    principalCents: 10_000,
    accountId: 'primary',
    date: '2026-01-10',
    dueDate: null,
    note: '',
    status: 'open',
    repayments: [],
    createdAt: T0,
    updatedAt: T0,
    ...fields,
  };
}

export function transfer(fields: Partial<Transfer> = {}): Transfer {
  return {
    id: 'xf',
    fromAccountId: 'primary',
    toAccountId: 'cash',
    amountCents: 1000,
    date: '2026-01-15',
    arrivalDate: '2026-01-15',
    note: '',
    createdAt: T0,
    updatedAt: T0,
    ...fields,
  };
}

export function reconciliation(fields: Partial<Reconciliation> = {}): Reconciliation {
  return {
    id: 'rec',
    occurrenceId: 'occ',
    recordId: 'ev',
    accountId: 'primary',
    dueDate: '2026-01-15',
    transactionId: null,
    status: 'matched',
    method: 'auto',
    confidence: 100,
    createdAt: T0,
    ...fields,
  };
}

export function makePlan(fields: Partial<Plan> = {}): Plan {
  return { ...createEmptyPlan(T0.slice(0, 10)), account: account(), ...fields };
}
