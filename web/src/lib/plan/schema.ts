// The plan (format version 1): every record type, its zod schema, and the checks across the plan.
//
// Unknown keys are part of the format: "kept" records pass them through (looseObject),
// "dropped" ones strip them (object), "rejected" ones fail on them (strictObject).
// Every message is produced when the issue is raised, so it follows the current language.
import { z } from 'zod';
import { de as zodGerman, en as zodEnglish } from 'zod/locales';
import { isValidDate, type PlanDate } from '@/lib/dates';
import { currentLanguage, tr } from '@/lib/i18n';
import { maxAmountCents } from '@/lib/money';

// Without JIT zod never probes `Function("")`, which a strict content-security policy reports.
// It must be set before the first schema is built; the standard messages follow the UI language.
const germanErrors = zodGerman().localeError;
const englishErrors = zodEnglish().localeError;
z.config({
  jitless: true,
  localeError: (issue) => (currentLanguage() === 'en' ? englishErrors : germanErrors)(issue),
});

export type { PlanDate } from '@/lib/dates';

// ---------------------------------------------------------------------------------------------
// Record types
// ---------------------------------------------------------------------------------------------

/** ISO 8601 date-time with seconds and a zone ("Z" or ±HH:MM). */
export type Timestamp = string;
/** Trimmed text of 1 to 160 characters. */
export type RecordId = string;

export type AccountKind = 'checking' | 'savings' | 'household' | 'business' | 'cash' | 'credit' | 'depot';

export type Account = {
  id: RecordId;
  name: string;
  openingBalanceCents: number;
  balanceAsOfDate: PlanDate;
  currency: string;
  kind: AccountKind;
  /** Null: the plan's buffer for the primary account, 0 for a further account. */
  bufferCents: number | null;
  transferLeadDays: number;
  restricted: boolean;
  statementKeys?: string[];
  balanceSource?: 'manual' | 'bank';
  balanceObservedAt?: Timestamp | null;
  openItemsFrom?: PlanDate | null;
  balanceIncludesPending?: boolean;
  balanceBookedThrough?: PlanDate | null;
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type RecurrenceType = 'once' | 'daily' | 'weekly' | 'monthly' | 'quarterly' | 'yearly' | 'custom';
export type EventSource = 'manual' | 'demo' | 'scanner' | 'scenario' | 'subscription';
export type Confidence = 'confirmed' | 'estimated';

export type CustomRecurrence = {
  unit: 'days' | 'weeks' | 'months' | 'years';
  interval: number;
};

export type BalanceCorrection = {
  accountId: RecordId;
  deltaCents: number;
  repaymentId?: RecordId;
  asOfDate?: PlanDate;
};

/** Days without occurrences, both bounds included. */
export type EventPause = {
  startDate: PlanDate;
  endDate: PlanDate;
};

export type PlanEvent = {
  id: RecordId;
  title: string;
  description: string;
  category: string;
  direction: 'income' | 'expense';
  /** Never negative; `direction` gives the sign. */
  amountCents: number;
  recurrenceType: RecurrenceType;
  startDate: PlanDate;
  endDate: PlanDate | null;
  nextOccurrenceDate: PlanDate;
  customRecurrenceConfiguration: CustomRecurrence | null;
  accountId: RecordId;
  source: EventSource;
  sourceSubscriptionId: RecordId | null;
  confidence: Confidence;
  pauses: EventPause[];
  balanceCorrections?: BalanceCorrection[];
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type PricePhase = {
  startDate: PlanDate;
  endDate: PlanDate | null;
  amountCents: number;
  kind: 'recurring' | 'once';
  label?: 'promotion' | 'increase' | null;
};

export const subscriptionPurposes = [
  'video',
  'music',
  'gaming',
  'audiobooks',
  'news',
  'cloud',
  'software',
  'education',
  'fitness',
  'mobility',
  'communication',
  'other',
] as const;
export type SubscriptionPurpose = (typeof subscriptionPurposes)[number];

export const billingPlatforms = [
  'direct',
  'apple',
  'google',
  'paypal',
  'amazon',
  'microsoft',
  'steam',
  'carrier',
  'other',
] as const;
export type BillingPlatform = (typeof billingPlatforms)[number];

export type SubscriptionClassification = {
  purpose: SubscriptionPurpose | null;
  importance: 'essential' | 'important' | 'optional' | 'unsure' | null;
  usage: 'daily' | 'weekly' | 'monthly' | 'rarely' | 'never' | null;
  workRelevant: boolean | null;
  educationRelevant: boolean | null;
  confirmedAt: Timestamp | null;
};

export type BillingFrequency = 'weekly' | 'monthly' | 'quarterly' | 'yearly';
export type SubscriptionStatus = 'active' | 'paused' | 'cancelled';

export type Subscription = {
  id: RecordId;
  serviceName: string;
  planName: string;
  category: string;
  amountCents: number;
  billingFrequency: BillingFrequency;
  nextBillingDate: PlanDate;
  billingAnchorDate: PlanDate | null;
  contractStartDate: PlanDate | null;
  minimumContractEndDate: PlanDate | null;
  cancellationNoticeDays: number | null;
  cancellationDeadline: PlanDate | null;
  cancellationEffectiveDate: PlanDate | null;
  status: SubscriptionStatus;
  pricePhases: PricePhase[];
  notes: string;
  sourceDocumentId: RecordId | null;
  /** Null means the primary account. */
  accountId: RecordId | null;
  merchantKey: string | null;
  description: string;
  billingPlatform: BillingPlatform | null;
  manageUrl: string | null;
  classification: SubscriptionClassification;
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type GoalPriority = 'low' | 'medium' | 'high';

export type Goal = {
  id: RecordId;
  title: string;
  targetAmountCents: number;
  alreadySavedCents: number;
  targetDate: PlanDate;
  priority: GoalPriority;
  monthlyContributionCents: number;
  transferEnabled: boolean;
  savedLocation: 'this-account' | 'elsewhere' | null;
  /** Null means the primary account. */
  accountId: RecordId | null;
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type ScenarioChange =
  | { type: 'event'; event: PlanEvent }
  | { type: 'subscription'; subscription: Subscription }
  | { type: 'cancel'; subscriptionId: RecordId; effectiveDate: PlanDate }
  | { type: 'goal'; goal: Goal }
  | { type: 'pauseIncome'; eventId: RecordId; startDate: PlanDate; endDate: PlanDate };

export type Scenario = {
  id: RecordId;
  name: string;
  description: string;
  changes: ScenarioChange[];
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

/** Any JSON value. */
export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };

export type PlanDocument = {
  id: RecordId;
  fileName: string;
  mimeType: string;
  extractedData: Record<string, JsonValue>;
  extractionStatus: 'reviewed' | 'manual' | 'pending';
  createdAt: Timestamp;
};

export type BankTransaction = {
  id: string;
  date: PlanDate;
  /** Negative for money going out. */
  amountCents: number;
  currency: string;
  counterparty: string;
  purpose: string;
  bankReference: string | null;
  counterpartyIban?: string;
  importedAt: Timestamp;
  sourceName: string;
  accountId: string | null;
  transfer?: boolean;
  /** Absent means booked. */
  status?: 'booked' | 'pending';
  valueDate?: PlanDate | null;
  providerTransactionId?: string | null;
  connectionId?: string | null;
  kind?: 'cash-withdrawal' | 'fee' | 'refund' | 'internal' | null;
};

export type Holding = {
  id: RecordId;
  isin: string;
  name: string;
  assetClass: string;
  /** Shares in millionths. */
  sharesMicros: number;
  costBasisCents: number | null;
  feesCents: number;
  currentValueCents: number | null;
  currentValueAsOfDate: PlanDate | null;
  accountId: RecordId | null;
  incompleteHistory: boolean;
  currency: string;
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type ReconciliationStatus = 'matched' | 'pending' | 'skipped' | 'suggested' | 'rejected';

export type Reconciliation = {
  id: RecordId;
  occurrenceId: string;
  recordId: RecordId;
  accountId: RecordId;
  dueDate: PlanDate;
  transactionId: string | null;
  status: ReconciliationStatus;
  method: 'auto' | 'user';
  confidence: number;
  createdAt: Timestamp;
};

export type BankAccountLink = {
  providerAccountId: string;
  name: string;
  ibanLast4: string;
  currency: string;
  kind: 'checking' | 'savings' | 'card' | 'other';
  accountId: RecordId | null;
  lastSyncAt: Timestamp | null;
  lastError: string | null;
};

export type BankConnectionStatus =
  | 'not-connected'
  | 'connecting'
  | 'authorization-required'
  | 'connected'
  | 'synchronizing'
  | 'expired'
  | 'unavailable'
  | 'disconnected';

export type BankConnection = {
  id: RecordId;
  provider: 'sandbox' | 'enablebanking';
  sandbox: boolean;
  institutionId: string;
  institutionName: string;
  status: BankConnectionStatus;
  consentValidUntil: Timestamp | null;
  lastSyncAt: Timestamp | null;
  lastAttemptAt: Timestamp | null;
  lastError: string | null;
  accounts: BankAccountLink[];
  createdAt: Timestamp;
};

export type Repayment = {
  id: RecordId;
  date: PlanDate;
  amountCents: number;
  accountId: RecordId;
  note: string;
};

export type Loan = {
  id: RecordId;
  direction: 'lent' | 'borrowed';
  counterparty: string;
  principalCents: number;
  accountId: RecordId;
  date: PlanDate;
  dueDate: PlanDate | null;
  note: string;
  /** Cancelled loans make no flows. */
  status: 'open' | 'cancelled';
  repayments: Repayment[];
  balanceCorrections?: BalanceCorrection[];
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type Transfer = {
  id: RecordId;
  fromAccountId: RecordId;
  toAccountId: RecordId;
  amountCents: number;
  /** Debit day. */
  date: PlanDate;
  /** Credit day. */
  arrivalDate: PlanDate;
  note: string;
  balanceCorrections?: BalanceCorrection[];
  createdAt: Timestamp;
  updatedAt: Timestamp;
};

export type ExchangeRate = {
  currency: string;
  /** Millionths of a euro for one unit of the currency. */
  eurMicrosPerUnit: number;
  asOf: PlanDate;
};

export type LifeSituation =
  | 'student'
  | 'apprentice'
  | 'employed'
  | 'self-employed'
  | 'parental-leave'
  | 'job-seeking'
  | 'retired'
  | 'other';
export type IncomeFrequency = 'monthly' | 'biweekly' | 'weekly' | 'irregular' | 'none';
export type ProfilePriority = 'buffer' | 'debt' | 'saving' | 'big-purchase' | 'reduce-costs' | 'investing';

export type Profile = {
  lifeSituation: LifeSituation | null;
  professionCategory: string | null;
  incomeFrequency: IncomeFrequency | null;
  approxMonthlyIncomeCents: number | null;
  priorities: ProfilePriority[];
  completedAt: Timestamp | null;
};

export type Plan = {
  version: 1;
  isDemo: boolean;
  /** The primary account, normally id "primary". */
  account: Account;
  events: PlanEvent[];
  subscriptions: Subscription[];
  goals: Goal[];
  scenarios: Scenario[];
  documents: PlanDocument[];
  /** Further accounts besides the primary one. */
  accounts: Account[];
  loans: Loan[];
  transfers: Transfer[];
  transactions: BankTransaction[];
  holdings: Holding[];
  reconciliations?: Reconciliation[];
  bankConnections?: BankConnection[];
  bufferCents: number;
  reserveIrregularCosts?: boolean;
  inflationBasisPoints?: number;
  exchangeRates?: ExchangeRate[];
  optimisticPercent: number;
  conservativePercent: number;
  profile: Profile;
};

// ---------------------------------------------------------------------------------------------
// Value schemas
// ---------------------------------------------------------------------------------------------

export const minPlanDate = '1900-01-01';
export const maxPlanDate = '2199-12-31';

export const planDateSchema = z.string().check((ctx) => {
  const value = ctx.value;
  if (!isValidDate(value)) {
    ctx.issues.push({
      code: 'custom',
      input: value,
      message: tr('Bitte ein gültiges Datum eingeben.', 'Please enter a valid date.'),
      continue: true,
    });
  } else if (value < minPlanDate || value > maxPlanDate) {
    ctx.issues.push({
      code: 'custom',
      input: value,
      message: tr('Bitte ein Datum zwischen 1900 und 2199 eingeben.', 'Please enter a date between 1900 and 2199.'),
      continue: true,
    });
  }
});

const TIMESTAMP = /^(\d{4}-\d{2}-\d{2})T(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d(?:\.\d+)?(?:Z|[+-](?:[01]\d|2[0-3]):[0-5]\d)$/;

/** True for an ISO 8601 date-time with a real date, seconds and a zone. */
export function isTimestamp(value: unknown): value is Timestamp {
  if (typeof value !== 'string') return false;
  const m = TIMESTAMP.exec(value);
  return m !== null && isValidDate(m[1]);
}

export const timestampSchema = z.string().refine(isTimestamp, { error: () => tr('Ungültiger Zeitstempel.', 'Invalid time stamp.') });

/**
 * Length limit in UTF-16 code units, as the stored format counts them (zod's own string
 * limits count code points).
 */
function maxUnits(max: number) {
  return z.check<string>((ctx) => {
    if (ctx.value.length > max) {
      ctx.issues.push({ code: 'too_big', origin: 'string', maximum: max, inclusive: true, input: ctx.value, continue: true });
    }
  });
}

/**
 * Size limit of a list. Unlike zod's own `max`, which stops before reading any item of an
 * oversized list, the items are still validated, so the checks across the plan can run.
 */
function maxItems(max: number) {
  return z.check<unknown[]>((ctx) => {
    if (ctx.value.length > max) {
      ctx.issues.push({ code: 'too_big', origin: 'array', maximum: max, inclusive: true, input: ctx.value, continue: true });
    }
  });
}

const text = (max: number) => z.string().check(maxUnits(max));
const trimmedText = (min: number, max: number) =>
  (min > 0 ? z.string().trim().min(min) : z.string().trim()).check(maxUnits(max));
const list = <T extends z.ZodType>(item: T, max: number) => z.array(item).check(maxItems(max));

export const recordIdSchema = trimmedText(1, 160);

export const recordNameSchema = z
  .string()
  .trim()
  .min(1, { error: () => tr('Bitte einen Namen eingeben.', 'Please enter a name.') })
  .check(maxUnits(250));

const longText = text(8000);

const amount = z.int().min(0).max(maxAmountCents);
const signedAmount = z.int().min(-maxAmountCents).max(maxAmountCents);
const positiveAmount = z.int().min(1).max(maxAmountCents);

export const currencyCodeSchema = z.string().regex(/^[A-Z]{3}$/);

/** True for an absolute https URL without user name or password. */
export function isHttpsAddress(value: string): boolean {
  if (value.length > 500) return false;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' && url.username === '' && url.password === '' && url.hostname !== '';
  } catch {
    return false;
  }
}

export const httpsAddressSchema = z
  .string()
  .trim()
  .refine(isHttpsAddress, {
    error: () => tr('Bitte eine vollständige https-Adresse eingeben.', 'Please enter a complete https address.'),
  });

const nullDefault = <T extends z.ZodType>(schema: T) => schema.nullable().default(null);

function addIssue(ctx: z.RefinementCtx, path: PropertyKey[], message: string): void {
  ctx.addIssue({ code: 'custom', path, message });
}

/** Both dates valid and `later` before `earlier`. */
function before(later: string | null | undefined, earlier: string | null | undefined): boolean {
  return isValidDate(later) && isValidDate(earlier) && later < earlier;
}

// ---------------------------------------------------------------------------------------------
// Record schemas
// ---------------------------------------------------------------------------------------------

const idListMessage = () => tr('Eine Kennung ist mehrfach vorhanden.', 'An ID exists more than once.');

/** A list of records with ids, at most `max` long, with unique ids. */
function idList<T extends z.ZodType<{ id: string }>>(item: T, max: number) {
  return z
    .array(item)
    .check(maxItems(max))
    .superRefine((list, ctx) => {
      const seen = new Set<string>();
      list.forEach((record, index) => {
        if (seen.has(record.id)) addIssue(ctx, [index, 'id'], idListMessage());
        seen.add(record.id);
      });
    });
}

export const balanceCorrectionSchema = z.object({
  accountId: recordIdSchema,
  deltaCents: signedAmount,
  repaymentId: recordIdSchema.optional(),
  asOfDate: planDateSchema.optional(),
});

const balanceCorrections = list(balanceCorrectionSchema, 1000).optional();

export const accountSchema = z.looseObject({
  id: recordIdSchema,
  name: recordNameSchema,
  openingBalanceCents: signedAmount,
  balanceAsOfDate: planDateSchema,
  currency: currencyCodeSchema.default('EUR'),
  kind: z.enum(['checking', 'savings', 'household', 'business', 'cash', 'credit', 'depot']).default('checking'),
  bufferCents: nullDefault(amount),
  transferLeadDays: z.int().min(0).max(10).default(0),
  restricted: z.boolean().default(false),
  statementKeys: list(z.string().min(1).check(maxUnits(40)), 20).optional(),
  balanceSource: z.enum(['manual', 'bank']).optional(),
  balanceObservedAt: timestampSchema.nullable().optional(),
  openItemsFrom: planDateSchema.nullable().optional(),
  balanceIncludesPending: z.boolean().optional(),
  balanceBookedThrough: planDateSchema.nullable().optional(),
  createdAt: timestampSchema,
  updatedAt: timestampSchema,
});

export const customRecurrenceSchema = z.object({
  unit: z.enum(['days', 'weeks', 'months', 'years']),
  interval: z.int().min(1).max(999),
});

const interruptionMessage = () => tr('Ungültiger Unterbrechungszeitraum.', 'Invalid interruption period.');

export const eventPauseSchema = z
  .object({ startDate: planDateSchema, endDate: planDateSchema })
  .superRefine((pause, ctx) => {
    if (before(pause.endDate, pause.startDate)) addIssue(ctx, ['endDate'], interruptionMessage());
  });

export const planEventSchema = z
  .looseObject({
    id: recordIdSchema,
    title: recordNameSchema,
    description: longText.default(''),
    category: recordNameSchema.default('Sonstiges'),
    direction: z.enum(['income', 'expense']),
    amountCents: amount,
    recurrenceType: z.enum(['once', 'daily', 'weekly', 'monthly', 'quarterly', 'yearly', 'custom']),
    startDate: planDateSchema,
    endDate: nullDefault(planDateSchema),
    nextOccurrenceDate: planDateSchema,
    customRecurrenceConfiguration: nullDefault(customRecurrenceSchema),
    accountId: recordIdSchema,
    source: z.enum(['manual', 'demo', 'scanner', 'scenario', 'subscription']).default('manual'),
    sourceSubscriptionId: nullDefault(recordIdSchema),
    confidence: z.enum(['confirmed', 'estimated']).default('confirmed'),
    pauses: list(eventPauseSchema, 100).default(() => []),
    balanceCorrections,
    createdAt: timestampSchema,
    updatedAt: timestampSchema,
  })
  .superRefine((event, ctx) => {
    if (before(event.endDate, event.startDate)) {
      addIssue(ctx, ['endDate'], tr('Das Ende liegt vor dem Beginn.', 'The end is before the start.'));
    }
    if (event.recurrenceType === 'custom' && event.customRecurrenceConfiguration === null) {
      addIssue(ctx, ['customRecurrenceConfiguration'], tr('Das Wiederholungsintervall fehlt.', 'The repeat interval is missing.'));
    }
    if (event.source === 'subscription' && !event.sourceSubscriptionId) {
      addIssue(ctx, ['sourceSubscriptionId'], tr('Die Verknüpfung zum Abo fehlt.', 'The link to the subscription is missing.'));
    }
  });

export const pricePhaseSchema = z
  .looseObject({
    startDate: planDateSchema,
    endDate: nullDefault(planDateSchema),
    amountCents: amount,
    kind: z.enum(['recurring', 'once']),
    label: z.enum(['promotion', 'increase']).nullable().optional(),
  })
  .superRefine((phase, ctx) => {
    if (before(phase.endDate, phase.startDate)) addIssue(ctx, ['endDate'], tr('Ungültige Preisphase.', 'Invalid price phase.'));
  });

export const subscriptionClassificationSchema = z.looseObject({
  purpose: nullDefault(z.enum(subscriptionPurposes)),
  importance: nullDefault(z.enum(['essential', 'important', 'optional', 'unsure'])),
  usage: nullDefault(z.enum(['daily', 'weekly', 'monthly', 'rarely', 'never'])),
  workRelevant: nullDefault(z.boolean()),
  educationRelevant: nullDefault(z.boolean()),
  confirmedAt: nullDefault(timestampSchema),
});

export const subscriptionSchema = z
  .looseObject({
    id: recordIdSchema,
    serviceName: recordNameSchema,
    planName: text(250).default(''),
    category: recordNameSchema.default('Abonnements'),
    amountCents: amount,
    billingFrequency: z.enum(['weekly', 'monthly', 'quarterly', 'yearly']),
    nextBillingDate: planDateSchema,
    billingAnchorDate: nullDefault(planDateSchema),
    contractStartDate: nullDefault(planDateSchema),
    minimumContractEndDate: nullDefault(planDateSchema),
    cancellationNoticeDays: nullDefault(z.int().min(0).max(3650)),
    cancellationDeadline: nullDefault(planDateSchema),
    cancellationEffectiveDate: nullDefault(planDateSchema),
    status: z.enum(['active', 'paused', 'cancelled']),
    pricePhases: list(pricePhaseSchema, 100).default(() => []),
    notes: longText.default(''),
    sourceDocumentId: nullDefault(recordIdSchema),
    accountId: nullDefault(recordIdSchema),
    merchantKey: nullDefault(trimmedText(0, 60)),
    description: text(500).default(''),
    billingPlatform: nullDefault(z.enum(billingPlatforms)),
    manageUrl: nullDefault(httpsAddressSchema),
    classification: subscriptionClassificationSchema.prefault(() => ({})),
    createdAt: timestampSchema,
    updatedAt: timestampSchema,
  })
  .superRefine((sub, ctx) => {
    if (before(sub.minimumContractEndDate, sub.contractStartDate)) {
      addIssue(
        ctx,
        ['minimumContractEndDate'],
        tr('Das Mindestvertragsende liegt vor dem Vertragsbeginn.', 'The minimum term end is before the contract start.'),
      );
    }
    if (before(sub.nextBillingDate, sub.billingAnchorDate)) {
      addIssue(
        ctx,
        ['billingAnchorDate'],
        tr('Der Abrechnungsbeginn liegt nach dem nächsten Termin.', 'The billing start is after the next date.'),
      );
    }
  });

export const goalSchema = z.looseObject({
  id: recordIdSchema,
  title: recordNameSchema,
  targetAmountCents: positiveAmount,
  alreadySavedCents: amount,
  targetDate: planDateSchema,
  priority: z.enum(['low', 'medium', 'high']),
  monthlyContributionCents: amount,
  transferEnabled: z.boolean().default(false),
  savedLocation: nullDefault(z.enum(['this-account', 'elsewhere'])),
  accountId: nullDefault(recordIdSchema),
  createdAt: timestampSchema,
  updatedAt: timestampSchema,
});

export const scenarioChangeSchema = z.discriminatedUnion('type', [
  z.object({ type: z.literal('event'), event: planEventSchema }),
  z.object({ type: z.literal('subscription'), subscription: subscriptionSchema }),
  z.object({ type: z.literal('cancel'), subscriptionId: recordIdSchema, effectiveDate: planDateSchema }),
  z.object({ type: z.literal('goal'), goal: goalSchema }),
  z
    .object({ type: z.literal('pauseIncome'), eventId: recordIdSchema, startDate: planDateSchema, endDate: planDateSchema })
    .superRefine((change, ctx) => {
      if (before(change.endDate, change.startDate)) addIssue(ctx, ['endDate'], interruptionMessage());
    }),
]);

export const scenarioSchema = z.looseObject({
  id: recordIdSchema,
  name: recordNameSchema,
  description: longText.default(''),
  changes: z.array(scenarioChangeSchema).min(1).check(maxItems(100)),
  createdAt: timestampSchema,
  updatedAt: timestampSchema,
});

export const planDocumentSchema = z.looseObject({
  id: recordIdSchema,
  fileName: recordNameSchema,
  mimeType: text(150),
  extractedData: z.record(z.string(), z.json()),
  extractionStatus: z.enum(['reviewed', 'manual', 'pending']),
  createdAt: timestampSchema,
});

export const bankTransactionSchema = z.looseObject({
  id: z.string().min(1).check(maxUnits(200)),
  date: planDateSchema,
  amountCents: signedAmount,
  currency: currencyCodeSchema.default('EUR'),
  counterparty: text(200).default(''),
  purpose: text(500).default(''),
  bankReference: nullDefault(text(120)),
  counterpartyIban: text(40).optional(),
  importedAt: timestampSchema,
  sourceName: text(200).default(''),
  accountId: nullDefault(z.string().min(1).check(maxUnits(160))),
  transfer: z.boolean().optional(),
  status: z.enum(['booked', 'pending']).optional(),
  valueDate: planDateSchema.nullable().optional(),
  providerTransactionId: text(200).nullable().optional(),
  connectionId: text(160).nullable().optional(),
  kind: z.enum(['cash-withdrawal', 'fee', 'refund', 'internal']).nullable().optional(),
});

export const holdingSchema = z.looseObject({
  id: recordIdSchema,
  isin: trimmedText(1, 32),
  name: recordNameSchema,
  assetClass: trimmedText(0, 40).default(''),
  sharesMicros: z.int().min(0).max(Number.MAX_SAFE_INTEGER),
  costBasisCents: nullDefault(amount),
  feesCents: amount.default(0),
  currentValueCents: nullDefault(amount),
  currentValueAsOfDate: nullDefault(planDateSchema),
  accountId: nullDefault(recordIdSchema),
  incompleteHistory: z.boolean().default(false),
  currency: currencyCodeSchema.default('EUR'),
  createdAt: timestampSchema,
  updatedAt: timestampSchema,
});

export const reconciliationSchema = z.strictObject({
  id: recordIdSchema,
  occurrenceId: z.string().min(1).check(maxUnits(260)),
  recordId: recordIdSchema,
  accountId: recordIdSchema,
  dueDate: planDateSchema,
  transactionId: nullDefault(text(200)),
  status: z.enum(['matched', 'pending', 'skipped', 'suggested', 'rejected']),
  method: z.enum(['auto', 'user']),
  confidence: z.int().min(0).max(100),
  createdAt: timestampSchema,
});

export const bankAccountLinkSchema = z.strictObject({
  providerAccountId: z.string().min(1).check(maxUnits(200)),
  name: text(120).default(''),
  ibanLast4: text(4).default(''),
  currency: currencyCodeSchema,
  kind: z.enum(['checking', 'savings', 'card', 'other']).default('other'),
  accountId: nullDefault(recordIdSchema),
  lastSyncAt: nullDefault(timestampSchema),
  lastError: nullDefault(text(40)),
});

export const bankConnectionSchema = z.strictObject({
  id: recordIdSchema,
  provider: z.enum(['sandbox', 'enablebanking']),
  sandbox: z.boolean(),
  institutionId: z.string().min(1).check(maxUnits(200)),
  institutionName: z.string().min(1).check(maxUnits(160)),
  status: z.enum([
    'not-connected',
    'connecting',
    'authorization-required',
    'connected',
    'synchronizing',
    'expired',
    'unavailable',
    'disconnected',
  ]),
  consentValidUntil: nullDefault(timestampSchema),
  lastSyncAt: nullDefault(timestampSchema),
  lastAttemptAt: nullDefault(timestampSchema),
  lastError: nullDefault(text(40)),
  accounts: list(bankAccountLinkSchema, 30).default(() => []),
  createdAt: timestampSchema,
});

export const repaymentSchema = z.looseObject({
  id: recordIdSchema,
  date: planDateSchema,
  amountCents: positiveAmount,
  accountId: recordIdSchema,
  note: text(200).default(''),
});

export const loanSchema = z
  .looseObject({
    id: recordIdSchema,
    direction: z.enum(['lent', 'borrowed']),
    counterparty: trimmedText(1, 60),
    principalCents: positiveAmount,
    accountId: recordIdSchema,
    date: planDateSchema,
    dueDate: nullDefault(planDateSchema),
    note: text(200).default(''),
    status: z.enum(['open', 'cancelled']).default('open'),
    repayments: idList(repaymentSchema, 500).default(() => []),
    balanceCorrections,
    createdAt: timestampSchema,
    updatedAt: timestampSchema,
  })
  .superRefine((loan, ctx) => {
    const repaid = loan.repayments.reduce((sum, r) => sum + r.amountCents, 0);
    if (repaid > loan.principalCents) {
      addIssue(ctx, ['repayments'], tr('Die Rückzahlungen übersteigen den Betrag.', 'The repayments exceed the amount.'));
    }
    loan.repayments.forEach((repayment, index) => {
      if (before(repayment.date, loan.date)) {
        addIssue(ctx, ['repayments', index, 'date'], tr('Eine Rückzahlung liegt vor dem Darlehen.', 'A repayment is before the loan.'));
      }
    });
    if (before(loan.dueDate, loan.date)) {
      addIssue(ctx, ['dueDate'], tr('Das Rückzahldatum liegt vor dem Darlehen.', 'The repayment date is before the loan.'));
    }
  });

export const transferSchema = z
  .looseObject({
    id: recordIdSchema,
    fromAccountId: recordIdSchema,
    toAccountId: recordIdSchema,
    amountCents: positiveAmount,
    date: planDateSchema,
    arrivalDate: planDateSchema,
    note: text(200).default(''),
    balanceCorrections,
    createdAt: timestampSchema,
    updatedAt: timestampSchema,
  })
  .superRefine((transfer, ctx) => {
    if (before(transfer.arrivalDate, transfer.date)) {
      addIssue(ctx, ['arrivalDate'], tr('Die Gutschrift liegt vor der Abbuchung.', 'The credit is before the debit.'));
    }
    if (transfer.fromAccountId === transfer.toAccountId) {
      addIssue(ctx, ['toAccountId'], tr('Quelle und Ziel sind dasselbe Konto.', 'Source and target are the same account.'));
    }
  });

export const exchangeRateSchema = z.strictObject({
  currency: currencyCodeSchema,
  eurMicrosPerUnit: z.int().min(1).max(1_000_000_000_000),
  asOf: planDateSchema,
});

export const profileSchema = z.looseObject({
  lifeSituation: nullDefault(
    z.enum(['student', 'apprentice', 'employed', 'self-employed', 'parental-leave', 'job-seeking', 'retired', 'other']),
  ),
  professionCategory: nullDefault(trimmedText(0, 120)),
  incomeFrequency: nullDefault(z.enum(['monthly', 'biweekly', 'weekly', 'irregular', 'none'])),
  approxMonthlyIncomeCents: nullDefault(amount),
  priorities: z
    .array(z.enum(['buffer', 'debt', 'saving', 'big-purchase', 'reduce-costs', 'investing']))
    .check(maxItems(6))
    .default(() => []),
  completedAt: nullDefault(timestampSchema),
});

// ---------------------------------------------------------------------------------------------
// The plan and the checks across it
// ---------------------------------------------------------------------------------------------

/**
 * Issue codes that mean a value has the wrong type or a required value is missing. After any
 * of them the checks across the plan do not run; lengths, bounds, patterns, record rules and
 * duplicate ids do not stop them.
 */
const structuralIssueCodes = new Set<string>(['invalid_type', 'invalid_union', 'invalid_value', 'invalid_key', 'invalid_element']);

/** True when no issue so far is a type or presence failure. */
export function planChecksMayRun(issues: readonly { code: string }[]): boolean {
  return !issues.some((issue) => structuralIssueCodes.has(issue.code));
}

type PlanCheckInput = Pick<Plan, 'account' | 'accounts' | 'events' | 'subscriptions' | 'goals' | 'transactions' | 'holdings' | 'transfers' | 'loans'> &
  Partial<Pick<Plan, 'reconciliations' | 'bankConnections'>>;

/** The three checks across the plan: known accounts, single-currency transfers, linked subscriptions. */
export function checkPlanReferences(plan: PlanCheckInput, ctx: z.RefinementCtx): void {
  const unknownAccount = () => tr('Eine Zahlung gehört zu einem unbekannten Konto.', 'A payment belongs to an unknown account.');
  const currencies = new Map<string, string>([[plan.account.id, plan.account.currency]]);
  plan.accounts.forEach((account, index) => {
    if (currencies.has(account.id)) addIssue(ctx, ['accounts', index, 'id'], unknownAccount());
    else currencies.set(account.id, account.currency);
  });
  const known = (id: string) => currencies.has(id);
  const knownOrNull = (id: string | null) => id === null || currencies.has(id);

  plan.events.forEach((e, i) => {
    if (!known(e.accountId)) addIssue(ctx, ['events', i, 'accountId'], unknownAccount());
  });
  plan.subscriptions.forEach((s, i) => {
    if (!knownOrNull(s.accountId)) addIssue(ctx, ['subscriptions', i, 'accountId'], unknownAccount());
  });
  plan.goals.forEach((g, i) => {
    if (!knownOrNull(g.accountId)) addIssue(ctx, ['goals', i, 'accountId'], unknownAccount());
  });
  plan.transactions.forEach((t, i) => {
    if (!knownOrNull(t.accountId)) addIssue(ctx, ['transactions', i, 'accountId'], unknownAccount());
  });
  plan.holdings.forEach((h, i) => {
    if (!knownOrNull(h.accountId)) addIssue(ctx, ['holdings', i, 'accountId'], unknownAccount());
  });
  plan.transfers.forEach((t, i) => {
    if (!known(t.fromAccountId)) addIssue(ctx, ['transfers', i, 'fromAccountId'], unknownAccount());
    if (!known(t.toAccountId)) addIssue(ctx, ['transfers', i, 'toAccountId'], unknownAccount());
  });
  plan.loans.forEach((loan, i) => {
    if (!known(loan.accountId)) addIssue(ctx, ['loans', i, 'accountId'], unknownAccount());
    loan.repayments.forEach((r, j) => {
      if (!known(r.accountId)) addIssue(ctx, ['loans', i, 'repayments', j, 'accountId'], unknownAccount());
    });
  });
  (plan.reconciliations ?? []).forEach((r, i) => {
    if (!known(r.accountId)) addIssue(ctx, ['reconciliations', i, 'accountId'], unknownAccount());
  });
  (plan.bankConnections ?? []).forEach((c, i) => {
    c.accounts.forEach((link, j) => {
      if (!knownOrNull(link.accountId)) addIssue(ctx, ['bankConnections', i, 'accounts', j, 'accountId'], unknownAccount());
    });
  });

  plan.transfers.forEach((t, i) => {
    const from = currencies.get(t.fromAccountId);
    const to = currencies.get(t.toAccountId);
    if (from !== undefined && to !== undefined && from !== to) {
      addIssue(
        ctx,
        ['transfers', i],
        tr('Eine Umbuchung darf keine unterschiedlichen Währungen verbinden.', 'A transfer must not connect different currencies.'),
      );
    }
  });

  const subscriptionIds = new Set(plan.subscriptions.map((s) => s.id));
  plan.events.forEach((e, i) => {
    if (e.sourceSubscriptionId && !subscriptionIds.has(e.sourceSubscriptionId)) {
      addIssue(
        ctx,
        ['events', i, 'sourceSubscriptionId'],
        tr('Das mit einer Zahlung verknüpfte Abo fehlt.', 'The subscription linked to a payment is missing.'),
      );
    }
  });
}

/** Most records each list of the plan may hold. */
export const planListLimits = {
  events: 3000,
  subscriptions: 500,
  goals: 100,
  scenarios: 500,
  documents: 500,
  accounts: 20,
  loans: 2000,
  transfers: 2000,
  transactions: 20000,
  holdings: 1000,
  reconciliations: 20000,
  bankConnections: 20,
} as const;

/** The plan's fields and lists, without the checks across records (`checkPlanReferences`). */
export const planFieldsSchema = z
  .looseObject({
    version: z.literal(1),
    isDemo: z.boolean(),
    account: accountSchema,
    events: idList(planEventSchema, planListLimits.events),
    subscriptions: idList(subscriptionSchema, planListLimits.subscriptions),
    goals: idList(goalSchema, planListLimits.goals),
    scenarios: idList(scenarioSchema, planListLimits.scenarios),
    documents: idList(planDocumentSchema, planListLimits.documents),
    accounts: idList(accountSchema, planListLimits.accounts).default(() => []),
    loans: idList(loanSchema, planListLimits.loans).default(() => []),
    transfers: idList(transferSchema, planListLimits.transfers).default(() => []),
    transactions: idList(bankTransactionSchema, planListLimits.transactions).default(() => []),
    holdings: idList(holdingSchema, planListLimits.holdings).default(() => []),
    reconciliations: idList(reconciliationSchema, planListLimits.reconciliations).optional(),
    bankConnections: idList(bankConnectionSchema, planListLimits.bankConnections).optional(),
    bufferCents: amount,
    reserveIrregularCosts: z.boolean().optional(),
    inflationBasisPoints: z.int().min(0).max(2000).optional(),
    exchangeRates: list(exchangeRateSchema, 50).optional(),
    optimisticPercent: z.int().min(0).max(100),
    conservativePercent: z.int().min(100).max(300),
    profile: profileSchema.prefault(() => ({})),
  });

export const planSchema = planFieldsSchema
  .superRefine(checkPlanReferences, { when: (payload) => planChecksMayRun(payload.issues) });

// ---------------------------------------------------------------------------------------------
// The hand-written types above must match what the schemas produce.
// ---------------------------------------------------------------------------------------------

type WithoutIndex<T> = { [K in keyof T as string extends K ? never : number extends K ? never : K]: T[K] };
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Assert<T extends true> = T;

export type SchemaTypeChecks = [
  Assert<Same<WithoutIndex<z.output<typeof accountSchema>>, Account>>,
  Assert<Same<WithoutIndex<z.output<typeof planEventSchema>>, PlanEvent>>,
  Assert<Same<WithoutIndex<z.output<typeof pricePhaseSchema>>, PricePhase>>,
  Assert<Same<WithoutIndex<z.output<typeof subscriptionSchema>>, Subscription>>,
  Assert<Same<WithoutIndex<z.output<typeof subscriptionClassificationSchema>>, SubscriptionClassification>>,
  Assert<Same<WithoutIndex<z.output<typeof goalSchema>>, Goal>>,
  Assert<Same<WithoutIndex<z.output<typeof scenarioSchema>>, Scenario>>,
  Assert<Same<z.output<typeof scenarioChangeSchema>, ScenarioChange>>,
  Assert<Same<WithoutIndex<z.output<typeof planDocumentSchema>>, PlanDocument>>,
  Assert<Same<WithoutIndex<z.output<typeof bankTransactionSchema>>, BankTransaction>>,
  Assert<Same<WithoutIndex<z.output<typeof holdingSchema>>, Holding>>,
  Assert<Same<z.output<typeof reconciliationSchema>, Reconciliation>>,
  Assert<Same<z.output<typeof bankAccountLinkSchema>, BankAccountLink>>,
  Assert<Same<z.output<typeof bankConnectionSchema>, BankConnection>>,
  Assert<Same<WithoutIndex<z.output<typeof repaymentSchema>>, Repayment>>,
  Assert<Same<WithoutIndex<z.output<typeof loanSchema>>, Loan>>,
  Assert<Same<WithoutIndex<z.output<typeof transferSchema>>, Transfer>>,
  Assert<Same<z.output<typeof exchangeRateSchema>, ExchangeRate>>,
  Assert<Same<WithoutIndex<z.output<typeof profileSchema>>, Profile>>,
  Assert<Same<z.output<typeof balanceCorrectionSchema>, BalanceCorrection>>,
  Assert<Same<z.output<typeof customRecurrenceSchema>, CustomRecurrence>>,
  Assert<Same<WithoutIndex<z.output<typeof planSchema>>, Plan>>,
];
