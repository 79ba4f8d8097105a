import { z } from 'zod';
import { isTimestamp } from '@/lib/plan';

export const activityKinds = ['scan', 'create', 'update', 'delete', 'import', 'restore', 'reset', 'backup', 'bank'] as const;
export const activityEntities = ['payment', 'subscription', 'goal', 'account', 'transfer', 'loan', 'transaction', 'plan', 'document', 'connection'] as const;
export const activityActors = ['user', 'ai', 'system'] as const;
export const activityOutcomes = ['confirmed', 'suggested', 'fallback', 'failed', 'undone'] as const;
export const activitySources = ['manual', 'voice', 'text', 'receipt', 'csv', 'backup-file', 'restore-point', 'undo', 'onboarding', 'settings', 'bank'] as const;
export const activityProviders = ['gemini', 'openai', 'local-ocr', 'pdf-local', 'sandbox', 'enablebanking'] as const;
/** Counts of a bank fetch summary, beside the entity counts of bulk changes. */
export const activityBankCountKeys = ['imported', 'matched', 'suggested', 'duplicates', 'pending', 'failed'] as const;
export const activityBankEvents = [
  'connected', 'authorization-failed', 'account-linked', 'account-unlinked', 'sync-completed', 'sync-partial', 'sync-failed',
  'duplicate-detected', 'matched', 'match-confirmed', 'match-rejected', 'payment-skipped', 'cash-to-wallet', 'expired', 'revoked',
] as const;

export type ActivityKind = (typeof activityKinds)[number];
export type ActivityEntity = (typeof activityEntities)[number];
export type ActivityActor = (typeof activityActors)[number];
export type ActivityOutcome = (typeof activityOutcomes)[number];
export type ActivitySource = (typeof activitySources)[number];
export type ActivityProvider = (typeof activityProviders)[number];
export type ActivityBankEvent = (typeof activityBankEvents)[number];

const timestamp = z.string().refine(isTimestamp, 'Invalid timestamp');

const changeValue = z.union([z.number().int(), z.string().max(80), z.boolean(), z.null()]);

export const activityChangeSchema = z.strictObject({
  field: z.string().max(40),
  before: changeValue,
  after: changeValue,
});

export const activityCountsSchema = z.strictObject({
  added: z.number().int().min(0),
  changed: z.number().int().min(0),
  removed: z.number().int().min(0),
});

export const activityBankInfoSchema = z.strictObject({
  event: z.enum(activityBankEvents),
  sandbox: z.boolean(),
});

export const activityEntrySchema = z.strictObject({
  v: z.literal(1),
  id: z.string().min(8).max(64),
  at: timestamp,
  kind: z.enum(activityKinds),
  entity: z.enum(activityEntities),
  actor: z.enum(activityActors),
  outcome: z.enum(activityOutcomes),
  source: z.enum(activitySources).nullable(),
  provider: z.enum(activityProviders).nullable(),
  entityId: z.string().max(200).nullable(),
  label: z.string().max(60).nullable(),
  amountCents: z.number().int().nullable(),
  changes: z.array(activityChangeSchema).max(20),
  counts: z.partialRecord(z.enum([...activityEntities, ...activityBankCountKeys]), activityCountsSchema).nullable(),
  relatedId: z.string().max(64).nullable(),
  bank: activityBankInfoSchema.optional(),
});

export type ActivityChange = z.infer<typeof activityChangeSchema>;
export type ActivityCounts = z.infer<typeof activityCountsSchema>;
export type ActivityBankInfo = z.infer<typeof activityBankInfoSchema>;
export type ActivityEntry = z.infer<typeof activityEntrySchema>;
/** An entry before `v`, `id` and `at` are filled in. */
export type ActivityInput = Omit<ActivityEntry, 'v' | 'id' | 'at'> & Partial<Pick<ActivityEntry, 'v' | 'id' | 'at'>>;
