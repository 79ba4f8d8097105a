// User-defined category rules: a pattern on a booking text or payment title gives a category
// and optionally a cleaner title. A device setting in local storage, not part of the plan.
import { z } from 'zod';
import { tr } from '@/lib/i18n';
import type { Plan, PlanEvent } from '@/lib/plan';
import {
  readStoredList,
  writeStoredList,
  type SaveStoredListOptions,
  type StoredListOptions,
  type StoredListStatus,
} from './storedList';

export const categoryRulesStorageKey = 'vellanorda-category-rules-v1';
export const maxCategoryRules = 200;

export type RuleMatchMode = 'contains' | 'startsWith' | 'exact';
export type RuleDirection = 'any' | 'income' | 'expense';

export const categoryRuleSchema = z.object({
  id: z.string().min(1),
  name: z.string().min(1).max(80),
  matchMode: z.enum(['contains', 'startsWith', 'exact']),
  pattern: z.string().min(1).max(120),
  direction: z.enum(['any', 'income', 'expense']),
  setCategory: z.string().min(1).max(80),
  renameTitle: z.string().max(120).optional(),
  enabled: z.boolean(),
});

export const categoryRuleListSchema = z.array(categoryRuleSchema).max(maxCategoryRules);

export type CategoryRule = z.output<typeof categoryRuleSchema>;

export interface RuleChange {
  eventId: string;
  currentTitle: string;
  nextTitle: string;
  currentCategory: string;
  nextCategory: string;
  ruleId: string;
  ruleName: string;
}

export interface CategoryRulesRead {
  rules: CategoryRule[];
  status: StoredListStatus;
  message: string | null;
}

function unreadableRulesMessage(): string {
  return tr(
    'Die gespeicherten Kategorieregeln konnten nicht gelesen werden. Sie bleiben unverändert gespeichert, bis du sie bewusst ersetzt.',
    'The stored category rules could not be read. They stay stored unchanged until you replace them on purpose.',
  );
}

/** The stored rules with the read status; an unreadable value gives no rules and a message. */
export function readCategoryRulesState(options?: StoredListOptions): CategoryRulesRead {
  const read = readStoredList(categoryRulesStorageKey, categoryRuleListSchema, unreadableRulesMessage, options);
  return { rules: read.items, status: read.status, message: read.message };
}

/** The stored rules in the user's order; missing or unreadable values give an empty list. */
export function readCategoryRules(options?: StoredListOptions): CategoryRule[] {
  return readCategoryRulesState(options).rules;
}

/**
 * Validates and stores the rules. Throws the schema's error for an invalid list, and
 * `UnreadableStoredListError` when the stored list could not be read and
 * `replaceUnreadable` is not set.
 */
export function saveCategoryRules(rules: CategoryRule[], options?: SaveStoredListOptions): CategoryRule[] {
  const valid = categoryRuleListSchema.parse(rules);
  writeStoredList(
    categoryRulesStorageKey,
    valid,
    () => readCategoryRulesState(options).status === 'unreadable',
    unreadableRulesMessage,
    options,
  );
  return valid;
}

/** The first enabled rule whose pattern matches the text for the direction, or null. */
export function findMatchingRule(
  rules: readonly CategoryRule[],
  text: string,
  direction: 'income' | 'expense',
): CategoryRule | null {
  const subject = String(text ?? '').trim().toLowerCase();
  if (subject === '') return null;
  for (const rule of rules) {
    if (!rule.enabled) continue;
    if (rule.direction !== 'any' && rule.direction !== direction) continue;
    const pattern = String(rule.pattern ?? '').trim().toLowerCase();
    if (pattern === '') continue;
    const hit =
      rule.matchMode === 'exact'
        ? subject === pattern
        : rule.matchMode === 'startsWith'
          ? subject.startsWith(pattern)
          : subject.includes(pattern);
    if (hit) return rule;
  }
  return null;
}

function changeFor(event: PlanEvent, rules: readonly CategoryRule[]): RuleChange | null {
  const rule = findMatchingRule(rules, event.title, event.direction);
  if (!rule) return null;
  const nextCategory = rule.setCategory.trim();
  const rename = (rule.renameTitle ?? '').trim();
  const nextTitle = rename !== '' ? rename : event.title;
  if (nextCategory === '' || (nextCategory === event.category && nextTitle === event.title)) return null;
  return {
    eventId: event.id,
    currentTitle: event.title,
    nextTitle,
    currentCategory: event.category,
    nextCategory,
    ruleId: rule.id,
    ruleName: rule.name,
  };
}

/** The changes the rules would make to the plan's payments, in stored order. */
export function previewRuleChanges(plan: Plan, rules: readonly CategoryRule[]): RuleChange[] {
  const changes: RuleChange[] = [];
  for (const event of plan.events) {
    const change = changeFor(event, rules);
    if (change) changes.push(change);
  }
  return changes;
}

/** The plan with each listed payment's title and category changed. */
export function applyRuleChanges(plan: Plan, changes: readonly RuleChange[], now: string = new Date().toISOString()): Plan {
  if (changes.length === 0) return plan;
  const byId = new Map(changes.map((c) => [c.eventId, c]));
  return {
    ...plan,
    events: plan.events.map((event) => {
      const change = byId.get(event.id);
      return change ? { ...event, title: change.nextTitle, category: change.nextCategory, updatedAt: now } : event;
    }),
  };
}
