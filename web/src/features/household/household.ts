// Household cost sharing: two people split the shared fixed costs half each or by net income.
// A view only: balances and the safe-to-spend amount never change. Stored in the plan's `household`
// field; an older copy in local storage is moved into the plan once.
import { z } from 'zod';
import { tr } from '@/lib/i18n';
import { parseAmount } from '@/lib/money';
import { subscriptionMonthlyEquivalent } from '@/lib/balances';
import type { Plan, PlanEvent } from '@/lib/plan';

export const legacyHouseholdKey = 'vellanorda-household-v1';
export const maxSharedCategories = 50;

export const defaultSharedCategories = ['Wohnen', 'Miete', 'Nebenkosten', 'Lebensmittel', 'Strom', 'Internet', 'Haushalt'] as const;

const cents = z.number().int().min(0).max(Number.MAX_SAFE_INTEGER);

export const householdSchema = z.strictObject({
  enabled: z.boolean(),
  memberAName: z.string().min(1).max(60),
  memberBName: z.string().min(1).max(60),
  mode: z.enum(['equal', 'income']),
  memberAIncomeCents: cents,
  memberBIncomeCents: cents,
  sharedCategories: z.array(z.string().min(1).max(80)).max(maxSharedCategories),
});

export type Household = z.output<typeof householdSchema>;
export type HouseholdMode = Household['mode'];

export function defaultHousehold(): Household {
  return {
    enabled: false,
    memberAName: 'Person A',
    memberBName: 'Person B',
    mode: 'equal',
    memberAIncomeCents: 0,
    memberBIncomeCents: 0,
    sharedCategories: [...defaultSharedCategories],
  };
}

export type PlanWithHousehold = Plan & { household: Household };

/** The plan's household when it is valid, else null. */
export function readHousehold(plan: Plan): Household | null {
  const parsed = householdSchema.safeParse((plan as Plan & { household?: unknown }).household);
  return parsed.success ? parsed.data : null;
}

/** A copy of the plan carrying the validated record. */
export function withHousehold(plan: Plan, household: Household): PlanWithHousehold {
  return { ...plan, household: householdSchema.parse(household) };
}

/** The legacy record from its stored text; unreadable or invalid text counts as absent. */
export function parseLegacyHousehold(raw: string | null): Household | null {
  if (raw === null) return null;
  try {
    const parsed = householdSchema.safeParse(JSON.parse(raw));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

/** What to do with the legacy key: nothing, only remove it, or move its record into the plan. */
export type LegacyStep = { kind: 'none' } | { kind: 'remove' } | { kind: 'move'; household: Household };

export function legacyStep(plan: Plan, raw: string | null): LegacyStep {
  const legacy = parseLegacyHousehold(raw);
  if (!legacy) return { kind: 'none' };
  if (readHousehold(plan)) return { kind: 'remove' };
  return { kind: 'move', household: legacy };
}

/** The card's starting state: the plan's record, else the legacy one, else the defaults. */
export function startingHousehold(plan: Plan, legacyRaw: string | null): Household {
  return readHousehold(plan) ?? parseLegacyHousehold(legacyRaw) ?? defaultHousehold();
}

export interface HouseholdSplit {
  totalSharedMonthlyCents: number;
  shareAPercent: number;
  shareBPercent: number;
  memberACents: number;
  memberBCents: number;
  matchedItems: number;
  currency: string;
  otherCurrencyItems: number;
}

const customFactor: Record<string, number> = { days: 365, weeks: 52, months: 12, years: 1 };

/** A repeating payment's value per month in cents. */
export function eventMonthlyCents(event: PlanEvent): number {
  const amount = event.amountCents;
  switch (event.recurrenceType) {
    case 'daily': return Math.round((365 * amount) / 12);
    case 'weekly': return Math.round((52 * amount) / 12);
    case 'monthly': return amount;
    case 'quarterly': return Math.round(amount / 3);
    case 'yearly': return Math.round(amount / 12);
    case 'custom': {
      const config = event.customRecurrenceConfiguration;
      if (!config || !(config.interval > 0)) return 0;
      const factor = customFactor[config.unit] ?? 0;
      return Math.round((amount * (factor / config.interval)) / 12);
    }
    default: return 0;
  }
}

function isSharedPaymentCandidate(event: PlanEvent, today: string): boolean {
  const status = (event as PlanEvent & { status?: unknown }).status;
  return event.direction === 'expense'
    && status !== 'cancelled'
    && event.recurrenceType !== 'once'
    && !event.sourceSubscriptionId
    && event.source !== 'subscription'
    && !(event.endDate !== null && event.endDate < today);
}

/** The split of the shared monthly costs on `today`, in the main account's currency. */
export function householdSplit(plan: Plan, household: Household, today: string): HouseholdSplit {
  const shared = new Set(household.sharedCategories.map((c) => c.trim().toLowerCase()));
  const currency = plan.account.currency;
  const currencyOf = (accountId: string | null): string | null => {
    if (accountId === null || accountId === plan.account.id) return currency;
    return plan.accounts.find((a) => a.id === accountId)?.currency ?? null;
  };

  const candidates: { monthly: number; category: string; accountId: string | null }[] = [];
  for (const event of plan.events) {
    if (!isSharedPaymentCandidate(event, today)) continue;
    candidates.push({ monthly: eventMonthlyCents(event), category: event.category, accountId: event.accountId });
  }
  for (const subscription of plan.subscriptions) {
    candidates.push({
      monthly: subscriptionMonthlyEquivalent(subscription, today),
      category: subscription.category,
      accountId: subscription.accountId,
    });
  }

  let total = 0;
  let matchedItems = 0;
  let otherCurrencyItems = 0;
  for (const candidate of candidates) {
    if (!(candidate.monthly > 0)) continue;
    if (!shared.has(candidate.category.trim().toLowerCase())) continue;
    if (currencyOf(candidate.accountId) !== currency) {
      otherCurrencyItems += 1;
      continue;
    }
    total += candidate.monthly;
    matchedItems += 1;
  }

  const incomes = household.memberAIncomeCents + household.memberBIncomeCents;
  const share = household.mode === 'income' && incomes > 0 ? household.memberAIncomeCents / incomes : 0.5;
  const memberACents = Math.round(total * share);
  const shareAPercent = Math.round(100 * share);
  return {
    totalSharedMonthlyCents: total,
    shareAPercent,
    shareBPercent: 100 - shareAPercent,
    memberACents,
    memberBCents: total - memberACents,
    matchedItems,
    currency,
    otherCurrencyItems,
  };
}

// ---- form fields ----

/** A member's name as typed: at most 60 characters; an emptied field becomes the default name. */
export function memberNameFromField(text: string, fallback: 'Person A' | 'Person B'): string {
  const cut = text.slice(0, 60);
  return cut.trim() === '' ? fallback : cut;
}

/** The income field's text: two decimals with a decimal comma. */
export function incomeFieldText(cents: number): string {
  return (cents / 100).toFixed(2).replace('.', ',');
}

export class HouseholdInputError extends Error {}

/** Cents of an income field: empty gives 0, a negative amount 0; unreadable text raises. */
export function incomeFromField(text: string): number {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  let value: number;
  try {
    value = parseAmount(trimmed);
  } catch {
    throw new HouseholdInputError(tr('Bitte gib einen Betrag wie 2.500,00 ein.', 'Please enter an amount like 2.500,00.'));
  }
  return Math.max(0, value);
}

/** The shared categories from their comma-separated field. */
export function categoriesFromField(text: string): string[] {
  const parts = text
    .split(',')
    .map((part) => part.trim().slice(0, 80).trim())
    .filter((part) => part !== '')
    .slice(0, maxSharedCategories);
  return parts.length ? parts : ['Wohnen'];
}

export function categoriesFieldText(categories: readonly string[]): string {
  return categories.join(', ');
}

/** The message after a save: "encrypted" only while the plan is actually stored encrypted. */
export function householdSaveMessage(ok: boolean, encrypted: boolean): string {
  if (!ok) return tr('Speichern fehlgeschlagen.', 'Saving failed.');
  return encrypted
    ? tr('Haushaltseinstellungen verschlüsselt gespeichert.', 'Household settings saved encrypted.')
    : tr('Haushaltseinstellungen gespeichert.', 'Household settings saved.');
}
