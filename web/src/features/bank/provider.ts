// The front end's one interface to the open-banking provider, and the checks of what its
// implementations hand back (the host and the gateway are outside input).
import { z } from 'zod';
import { BankError } from './errors';

export interface Institution {
  id: string;
  name: string;
  group: string;
  country: string;
  bic: string | null;
  sandbox: boolean;
  maxConsentDays: number;
  limitations: string[];
}

export interface BeginAuthorizationArgs {
  institutionId: string;
  consentDays: number;
  redirectUrl: string;
}

export interface AuthorizationStart {
  url: string;
  authorizationId: string;
  state: string;
  validUntil: string;
}

export interface CompleteAuthorizationArgs {
  authorizationId: string;
  state: string;
  code: string | null;
  error: string | null;
}

export type ProviderAccountKind = 'checking' | 'savings' | 'card' | 'other';

export interface ProviderAccount {
  providerAccountId: string;
  name: string;
  ibanLast4: string;
  currency: string;
  kind: ProviderAccountKind;
}

export interface AuthorizationOutcome {
  connectionId: string;
  accounts: ProviderAccount[];
  /** As the provider sent it; the empty text when it sent none. */
  consentValidUntil: string;
}

export interface ProviderBalance {
  providerAccountId: string;
  amountCents: number;
  currency: string;
  type: string;
  asOfDate: string;
  bookedThrough?: string;
  observedAt: string;
}

export interface ProviderTransaction {
  providerAccountId: string;
  providerTransactionId: string | null;
  status: 'booked' | 'pending';
  date: string;
  valueDate: string | null;
  amountCents: number;
  currency: string;
  counterparty: string;
  purpose: string;
  bankCode: string | null;
}

export interface TransactionPage {
  transactions: ProviderTransaction[];
  complete: boolean;
}

export interface ConnectionState {
  status: string;
  consentValidUntil: string | null;
}

export interface DateRange {
  from: string;
  to: string;
}

export interface BankProvider {
  readonly id: 'enablebanking' | 'sandbox';
  readonly label: string;
  readonly sandbox: boolean;
  listInstitutions(query?: string): Promise<Institution[]>;
  beginAuthorization(args: BeginAuthorizationArgs): Promise<AuthorizationStart>;
  completeAuthorization(args: CompleteAuthorizationArgs): Promise<AuthorizationOutcome>;
  listAccounts(connectionId: string): Promise<ProviderAccount[]>;
  getBalances(connectionId: string, providerAccountId: string): Promise<ProviderBalance[]>;
  getTransactions(connectionId: string, providerAccountId: string, range: DateRange): Promise<TransactionPage>;
  refreshConnection(connectionId: string): Promise<ConnectionState>;
  getConnectionStatus(connectionId: string): Promise<ConnectionState>;
  revokeConnection(connectionId: string): Promise<void>;
}

/** A poll of an authorisation under way. */
export type PollState =
  | { status: 'waiting' }
  | { status: 'cancelled' }
  | { status: 'failed' }
  | { status: 'complete'; result: AuthorizationOutcome };

// --- Reply checks ------------------------------------------------------------------------------

const text = z.string();
const cents = z.number().int().min(-Number.MAX_SAFE_INTEGER).max(Number.MAX_SAFE_INTEGER);

const institutionReply = z.object({
  id: text.min(1),
  name: text.min(1),
  group: text.catch('Bank'),
  country: text.catch('DE'),
  bic: text.nullable().catch(null),
  sandbox: z.boolean().catch(false),
  maxConsentDays: z.number().int().min(0).catch(90),
  limitations: z.array(text).catch([]),
});

const accountReply = z.object({
  providerAccountId: text.min(1),
  name: text.catch(''),
  ibanLast4: text.catch(''),
  currency: text.catch('EUR'),
  kind: z.enum(['checking', 'savings', 'card', 'other']).catch('other'),
});

const balanceReply = z.object({
  providerAccountId: text,
  amountCents: cents,
  currency: text,
  type: text,
  asOfDate: text,
  bookedThrough: text.optional(),
  observedAt: text,
});

const transactionReply = z.object({
  providerAccountId: text,
  providerTransactionId: text.nullable(),
  status: z.enum(['booked', 'pending']),
  date: text,
  valueDate: text.nullable(),
  amountCents: cents,
  currency: text,
  counterparty: text,
  purpose: text,
  bankCode: text.nullable(),
});

const pageReply = z.object({ transactions: z.array(transactionReply), complete: z.boolean() });
const startReply = z.object({ url: text.min(1), authorizationId: text.min(1), validUntil: text.catch('') });
const stateReply = z.object({ status: text, consentValidUntil: text.nullable().catch(null) });

function checked<T>(schema: z.ZodType<T>, value: unknown): T {
  const parsed = schema.safeParse(value);
  // A reply of the wrong shape is a failure of the other side, never something to merge.
  if (!parsed.success) throw new BankError('unavailable');
  return parsed.data;
}

export const replies = {
  institutions: (value: unknown): Institution[] => checked(z.array(institutionReply), value),
  accounts: (value: unknown): ProviderAccount[] => checked(z.array(accountReply), value),
  balances: (value: unknown): ProviderBalance[] =>
    checked(z.array(balanceReply), value).map((b) => {
      const { bookedThrough, ...rest } = b;
      return bookedThrough === undefined ? rest : { ...rest, bookedThrough };
    }),
  page: (value: unknown): TransactionPage => checked(pageReply, value),
  start: (value: unknown): Omit<AuthorizationStart, 'state'> => checked(startReply, value),
  state: (value: unknown): ConnectionState => checked(stateReply, value),
};

/**
 * The poll state of a reply {status, connectionId, accounts, consentValidUntil}: complete only
 * with a connection id; cancelled and failed as they come; everything else keeps waiting.
 */
export function pollStateOf(reply: unknown): PollState {
  if (typeof reply !== 'object' || reply === null) return { status: 'waiting' };
  const r = reply as Record<string, unknown>;
  if (r.status === 'cancelled') return { status: 'cancelled' };
  if (r.status === 'failed') return { status: 'failed' };
  if (r.status === 'complete' && typeof r.connectionId === 'string' && r.connectionId !== '') {
    const accounts = r.accounts === undefined || r.accounts === null ? [] : z.array(accountReply).safeParse(r.accounts);
    if (!Array.isArray(accounts) && !accounts.success) return { status: 'failed' };
    return {
      status: 'complete',
      result: {
        connectionId: r.connectionId,
        accounts: Array.isArray(accounts) ? accounts : accounts.data,
        consentValidUntil: typeof r.consentValidUntil === 'string' ? r.consentValidUntil : '',
      },
    };
  }
  return { status: 'waiting' };
}
