// Plan validation for the local stores. Every plan is checked against `planSchema`; what this module
// hands out is frozen, so a record it has checked cannot change afterwards and is not checked again
// when a later plan carries it over by reference. A new plan after a small change is then checked
// in proportion to the change, plus the checks that span whole lists and the whole plan.
import type { z } from 'zod';
import { checkPlanReferences, planFieldsSchema, planListLimits, planSchema, type Plan } from '@/lib/plan';
import { deepFreeze } from './structure';

/**
 * Lists whose records are valid on their own; the checks across records (`checkPlanReferences`) run
 * on the whole plan once its lists are put together again.
 */
const reusableLists = [
  'accounts', 'events', 'subscriptions', 'goals', 'scenarios', 'documents', 'loans', 'transfers', 'transactions',
  'holdings', 'reconciliations',
] as const;
type ReusableList = (typeof reusableLists)[number];

/** Records that passed the record schema of their list, frozen since. */
const checkedRecords = new Map<ReusableList, WeakSet<object>>(reusableLists.map((key) => [key, new WeakSet<object>()]));
/** Whole lists (frozen arrays) that passed their list schema: records, size and unique ids. */
const checkedLists = new Map<ReusableList, WeakSet<object>>(reusableLists.map((key) => [key, new WeakSet<object>()]));
/** Whole plans this module produced. */
const checkedPlans = new WeakSet<object>();

/** The lists `checkPlanReferences` looks at, besides the accounts. */
const referringLists = [
  'events', 'subscriptions', 'goals', 'transactions', 'holdings', 'transfers', 'loans', 'reconciliations', 'bankConnections',
] as const;
type ReferringList = (typeof referringLists)[number];
/**
 * Lists of checked plans, with what their references were checked against: the accounts' ids and
 * currencies and, for payments, the subscription list they may link to. Such a list carried over
 * into a plan with the same accounts (and subscriptions) holds its references there too.
 */
const referencedLists = new Map<ReferringList, WeakMap<object, { accounts: string; subscriptions: object | null }>>(
  referringLists.map((key) => [key, new WeakMap()]),
);

function accountsKey(plan: Plan): string {
  const parts = [plan.account.id, plan.account.currency];
  for (const account of plan.accounts) parts.push(account.id, account.currency);
  return JSON.stringify(parts);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/**
 * Freezes a validated plan and remembers its records and lists as checked, and its lists'
 * references as holding. `fresh` holds, by list, the records checked just now when the others were
 * checked before; without it every record counts as new.
 */
function adopt(plan: Plan, fresh?: ReadonlyMap<ReusableList, readonly unknown[]>): Plan {
  deepFreeze(plan);
  const record = plan as unknown as Record<string, unknown>;
  for (const key of reusableLists) {
    const list = record[key];
    if (!Array.isArray(list)) continue;
    const lists = checkedLists.get(key)!;
    if (lists.has(list)) continue;
    const records = checkedRecords.get(key)!;
    for (const item of fresh?.get(key) ?? list) records.add(item as object);
    lists.add(list);
  }
  const accounts = accountsKey(plan);
  for (const key of referringLists) {
    const list = record[key];
    if (Array.isArray(list)) referencedLists.get(key)!.set(list, { accounts, subscriptions: key === 'events' ? plan.subscriptions : null });
  }
  checkedPlans.add(plan);
  return plan;
}

function isChecked(key: ReusableList, item: unknown): boolean {
  return typeof item === 'object' && item !== null && checkedRecords.get(key)!.has(item);
}

/** Sizes and unique ids of the lists put together from checked and newly checked records. */
function mergedListsHold(plan: Record<string, unknown>, merged: readonly ReusableList[]): boolean {
  for (const key of merged) {
    const list = plan[key] as ReadonlyArray<{ id: string }>;
    if (list.length > planListLimits[key]) return false;
    const ids = new Set<string>();
    for (const item of list) {
      if (ids.has(item.id)) return false;
      ids.add(item.id);
    }
  }
  return true;
}

/** `checkPlanReferences` passes; lists whose references held against the same accounts (and subscriptions) are skipped. */
function referencesHold(plan: Plan): boolean {
  const accounts = accountsKey(plan);
  const record = plan as unknown as Record<string, unknown>;
  const probe: Record<string, unknown> = { ...record };
  for (const key of referringLists) {
    const list = record[key];
    if (!Array.isArray(list)) continue;
    const known = referencedLists.get(key)!.get(list);
    if (known && known.accounts === accounts && (key !== 'events' || known.subscriptions === plan.subscriptions)) probe[key] = [];
  }
  // Payments are checked against every subscription they may link to.
  if ((probe.events as unknown[]).length > 0) probe.subscriptions = plan.subscriptions;
  let ok = true;
  const ctx = { addIssue: () => { ok = false; } } as unknown as z.RefinementCtx;
  checkPlanReferences(probe as unknown as Plan, ctx);
  return ok;
}

/**
 * `planSchema.parse`, with the same result and the same errors, for plans built from plans this
 * module returned. Records carried over unchanged are not parsed again; new and changed records
 * and the plan's own fields are, and then the list sizes, unique ids and references are checked
 * across the whole plan. Whenever that shortcut finds a fault, the plan is
 * checked the plain way, so the issues raised are exactly those of `planSchema`.
 * The result is frozen.
 */
export function validatePlan(value: unknown): Plan {
  if (typeof value === 'object' && value !== null && checkedPlans.has(value)) return value as Plan;
  if (!isPlainObject(value)) return adopt(planSchema.parse(value));

  const probe: Record<string, unknown> = { ...value };
  const whole: ReusableList[] = [];
  const merged: ReusableList[] = [];
  /** Positions of the records to check in the merged lists. */
  const freshAt = new Map<ReusableList, number[]>();
  for (const key of reusableLists) {
    const list = value[key];
    if (!Array.isArray(list) || list.length === 0) continue;
    if (checkedLists.get(key)!.has(list)) {
      probe[key] = [];
      whole.push(key);
      continue;
    }
    const fresh: unknown[] = [];
    const at: number[] = [];
    for (let i = 0; i < list.length; i++) {
      if (isChecked(key, list[i])) continue;
      fresh.push(list[i]);
      at.push(i);
    }
    if (fresh.length === list.length) continue;
    probe[key] = fresh;
    merged.push(key);
    freshAt.set(key, at);
  }
  if (whole.length === 0 && merged.length === 0) return adopt(planSchema.parse(value));

  // The fields without the checks across records: those run below on the whole plan.
  const parsed = planFieldsSchema.safeParse(probe);
  if (!parsed.success) return adopt(planSchema.parse(value));
  const plan = parsed.data as unknown as Record<string, unknown>;
  for (const key of whole) plan[key] = value[key];
  const fresh = new Map<ReusableList, readonly unknown[]>();
  for (const key of merged) {
    const checked = plan[key] as unknown[];
    const out = (value[key] as unknown[]).slice();
    freshAt.get(key)!.forEach((i, next) => { out[i] = checked[next]; });
    plan[key] = out;
    fresh.set(key, checked);
  }
  if (!mergedListsHold(plan, merged) || !referencesHold(parsed.data)) return adopt(planSchema.parse(value));
  return adopt(parsed.data, fresh);
}

/** True for a plan returned by `validatePlan` (frozen and checked). */
export function isValidatedPlan(value: unknown): value is Plan {
  return typeof value === 'object' && value !== null && checkedPlans.has(value);
}
