// Monthly spending limits per category (device setting), their evaluation against the booked
// spending and the near/over notices.
import { z } from 'zod';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { amountFieldResult, type FieldErrors } from '@/components/ui/kit';
import type { Plan } from '@/lib/plan';
import {
  readCategoryRules,
  readStoredList,
  writeStoredList,
  type CategoryRule,
  type SaveStoredListOptions,
  type StoredListOptions,
  type StoredListStatus,
} from '@/features/categories';
import { spendingByCategory } from './spending';

export const budgetsStorageKey = 'vellanorda-category-budgets-v1';
export const maxBudgets = 50;
export const maxBudgetLimitCents = 10_000_000_000;
export const budgetNearRatio = 0.8;

export const budgetSchema = z.object({
  category: z.string().trim().min(1).max(60),
  limitCents: z.number().int().positive().max(maxBudgetLimitCents),
});
export const budgetListSchema = z.array(budgetSchema).max(maxBudgets);

export type Budget = z.output<typeof budgetSchema>;
export type BudgetState = 'ok' | 'near' | 'over';

export interface BudgetStatus {
  category: string;
  limitCents: number;
  spentCents: number | null;
  leftCents: number | null;
  ratio: number | null;
  state: BudgetState | null;
  count: number;
}

/** A notice with the fields of the forecast alerts, so both lists can be shown together. */
export interface BudgetAlert {
  id: string;
  severity: 'critical' | 'warning' | 'info';
  title: string;
  detail: string;
  notifyText: string;
  href: string;
}

export interface BudgetsRead {
  budgets: Budget[];
  status: StoredListStatus;
  message: string | null;
}

function unreadableBudgetsMessage(): string {
  return tr(
    'Die gespeicherten Budgets konnten nicht gelesen werden. Sie bleiben unverändert gespeichert, bis du sie bewusst ersetzt.',
    'The stored budgets could not be read. They stay stored unchanged until you replace them on purpose.',
  );
}

function budgetKey(category: string): string {
  return category.trim().toLowerCase();
}

/** The stored budgets with the read status; an unreadable value gives none and a message. */
export function readBudgetsState(options?: StoredListOptions): BudgetsRead {
  const read = readStoredList(budgetsStorageKey, budgetListSchema, unreadableBudgetsMessage, options);
  return { budgets: read.items, status: read.status, message: read.message };
}

/** The stored budgets; a missing or unreadable value gives an empty list. */
export function readBudgets(options?: StoredListOptions): Budget[] {
  return readBudgetsState(options).budgets;
}

/**
 * Validates and stores the list. Throws the schema's error, the duplicate message, or
 * `UnreadableStoredListError` when the stored list could not be read and
 * `replaceUnreadable` is not set.
 */
export function saveBudgets(list: Budget[], options?: SaveStoredListOptions): Budget[] {
  const valid = budgetListSchema.parse(list);
  const seen = new Set<string>();
  for (const budget of valid) {
    const key = budgetKey(budget.category);
    if (seen.has(key)) {
      throw new Error(tr(`Für „${budget.category}“ gibt es schon ein Budget.`, `There is already a budget for “${budget.category}”.`));
    }
    seen.add(key);
  }
  writeStoredList(budgetsStorageKey, valid, () => readBudgetsState(options).status === 'unreadable', unreadableBudgetsMessage, options);
  return valid;
}

export type BudgetField = 'category' | 'limit';

export interface BudgetDraftCheck {
  /** One message per field at fault. */
  errors: FieldErrors<BudgetField>;
  /** A message for the whole list (its size), when no field is at fault. */
  listError: string | null;
  /** The list to store when nothing is at fault. */
  list: Budget[] | null;
}

/**
 * Checks the editor's entries against the rules of the stored list, so that every fault is named at
 * its field: the category (empty, too long, already budgeted) and the limit (empty, not an amount, not
 * above 0, too large). `index` is the edited budget's place, or null for a new one.
 */
export function checkBudgetDraft(category: string, limitText: string, budgets: readonly Budget[], index: number | null): BudgetDraftCheck {
  const errors: FieldErrors<BudgetField> = {};
  const name = category.trim();
  if (name === '') errors.category = tr('Bitte gib eine Kategorie ein.', 'Please enter a category.');
  else if (name.length > 60) errors.category = tr('Die Kategorie darf höchstens 60 Zeichen lang sein.', 'The category can be at most 60 characters long.');
  else if (budgets.some((b, i) => i !== index && budgetKey(b.category) === budgetKey(name))) {
    errors.category = tr(`Für „${name}“ gibt es schon ein Budget.`, `There is already a budget for “${name}”.`);
  }
  const aboveZero = tr('Gib ein Limit über 0 € ein.', 'Enter a limit above 0 €.');
  const limit = amountFieldResult(limitText, aboveZero);
  if (limit.error !== undefined) errors.limit = limit.error;
  else if (limit.cents <= 0) errors.limit = aboveZero;
  else if (limit.cents > maxBudgetLimitCents) {
    errors.limit = tr(`Das Limit darf höchstens ${formatAmount(maxBudgetLimitCents)} betragen.`, `The limit can be at most ${formatAmount(maxBudgetLimitCents)}.`);
  }
  if (errors.category || errors.limit) return { errors, listError: null, list: null };
  const entry = { category: name, limitCents: limit.cents! };
  if (index === null && budgets.length >= maxBudgets) {
    return { errors, listError: tr(`Es sind höchstens ${maxBudgets} Budgets möglich.`, `At most ${maxBudgets} budgets are possible.`), list: null };
  }
  return { errors, listError: null, list: index === null ? [...budgets, entry] : budgets.map((b, i) => (i === index ? entry : b)) };
}

function stateOf(ratio: number): BudgetState {
  if (ratio > 1) return 'over';
  if (ratio >= budgetNearRatio) return 'near';
  return 'ok';
}

/** One status per budget, in budget order, for the month "YYYY-MM". */
export function budgetStatus(
  plan: Plan,
  month: string,
  budgets: readonly Budget[],
  rules: readonly CategoryRule[] = [],
): BudgetStatus[] {
  const spending = spendingByCategory(plan, month, rules);
  if (!spending) {
    return budgets.map((b) => ({ category: b.category, limitCents: b.limitCents, spentCents: null, leftCents: null, ratio: null, state: null, count: 0 }));
  }
  const byKey = new Map(spending.categories.map((c) => [budgetKey(c.category), c]));
  return budgets.map((b) => {
    const found = byKey.get(budgetKey(b.category));
    const spent = found ? found.cents : 0;
    const ratio = spent / b.limitCents;
    return {
      category: b.category,
      limitCents: b.limitCents,
      spentCents: spent,
      leftCents: b.limitCents - spent,
      ratio,
      state: stateOf(ratio),
      count: found ? found.count : 0,
    };
  });
}

export interface BudgetAlertOptions extends StoredListOptions {
  budgets?: readonly Budget[];
  rules?: readonly CategoryRule[];
}

/** Notices for the budgets that are near or over in today's month. */
export function buildBudgetAlerts(plan: Plan, today: string, options?: BudgetAlertOptions): BudgetAlert[] {
  const budgets = options?.budgets ?? readBudgets(options);
  if (budgets.length === 0) return [];
  const month = String(today ?? '').slice(0, 7);
  const rules = options?.rules ?? readCategoryRules(options);
  const currency = plan.account.currency;
  const alerts: BudgetAlert[] = [];
  for (const status of budgetStatus(plan, month, budgets, rules)) {
    if (status.state !== 'near' && status.state !== 'over') continue;
    const c = status.category.trim();
    const spent = formatAmount(status.spentCents ?? 0, currency);
    const limit = formatAmount(status.limitCents, currency);
    const id = `budget-${month}-${budgetKey(status.category)}-${status.state}`;
    if (status.state === 'over') {
      const more = formatAmount((status.spentCents ?? 0) - status.limitCents, currency);
      alerts.push({
        id,
        severity: 'warning',
        title: tr(`Budget „${c}“ überschritten`, `Budget “${c}” exceeded`),
        detail: tr(`${spent} von ${limit} ausgegeben – ${more} mehr als geplant.`, `${spent} of ${limit} spent – ${more} more than planned.`),
        notifyText: tr('Ein Budget ist überschritten.', 'A budget is exceeded.'),
        href: '/budgets/',
      });
    } else {
      const left = formatAmount(status.leftCents ?? 0, currency);
      alerts.push({
        id,
        severity: 'info',
        title: tr(`Budget „${c}“ fast aufgebraucht`, `Budget “${c}” almost used up`),
        detail: tr(`${spent} von ${limit} ausgegeben, noch ${left} übrig.`, `${spent} of ${limit} spent, ${left} left.`),
        notifyText: tr('Ein Budget ist fast aufgebraucht.', 'A budget is almost used up.'),
        href: '/budgets/',
      });
    }
  }
  return alerts;
}
