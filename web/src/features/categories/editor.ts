// The rules editor's pure steps: a new rule from the form, a rule's summary line, and one plan
// update that applies every change the rules make at that moment and counts them.
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { applyRuleChanges, previewRuleChanges, type CategoryRule, type RuleDirection, type RuleMatchMode } from './rules';

export interface RuleFormFields {
  pattern: string;
  matchMode: RuleMatchMode;
  direction: RuleDirection;
  setCategory: string;
  renameTitle: string;
  name: string;
}

export const emptyRuleForm: RuleFormFields = {
  pattern: '', matchMode: 'contains', direction: 'any', setCategory: '', renameTitle: '', name: '',
};

/** Shown in the preview box; the buttons count every change. */
export const previewListLimit = 12;

export type NewRuleResult = { rule: CategoryRule; error?: undefined } | { rule?: undefined; error: string };

/** The rule the form describes, or the message when the search term or the category is missing. */
export function ruleFromForm(fields: RuleFormFields, id: string): NewRuleResult {
  const pattern = fields.pattern.trim().slice(0, 120);
  const setCategory = fields.setCategory.trim().slice(0, 80);
  if (pattern === '' || setCategory === '') {
    return { error: tr('Bitte Suchbegriff und Zielkategorie ausfüllen.', 'Please fill in the search term and the target category.') };
  }
  const name = fields.name.trim().slice(0, 80) || `${pattern} → ${setCategory}`.slice(0, 80);
  const renameTitle = fields.renameTitle.trim().slice(0, 120);
  return {
    rule: {
      id,
      name,
      matchMode: fields.matchMode,
      pattern,
      direction: fields.direction,
      setCategory,
      ...(renameTitle ? { renameTitle } : {}),
      enabled: true,
    },
  };
}

export function matchModeLabel(mode: RuleMatchMode): string {
  if (mode === 'exact') return tr('Exakt', 'Exact');
  if (mode === 'startsWith') return tr('Beginnt mit', 'Starts with');
  return tr('Enthält', 'Contains');
}

/** "Enthält „REWE“ → Kategorie „Lebensmittel“ · Titel „REWE Markt“". */
export function ruleSummary(rule: CategoryRule): string {
  const title = rule.renameTitle?.trim()
    ? tr(` · Titel „${rule.renameTitle}“`, ` · title “${rule.renameTitle}”`)
    : '';
  return matchModeLabel(rule.matchMode)
    + tr(` „${rule.pattern}“ → Kategorie „${rule.setCategory}“`, ` “${rule.pattern}” → category “${rule.setCategory}”`)
    + title;
}

/**
 * A plan transform that applies the changes the rules make to the plan it is given, and records how
 * many that were. The store may run a transform more than once; the count is that of the last run,
 * which is the one it saves.
 */
export function ruleApplication(rules: readonly CategoryRule[], now: () => string = () => new Date().toISOString()) {
  let applied = 0;
  return {
    transform(plan: Plan): Plan {
      const changes = previewRuleChanges(plan, rules);
      applied = changes.length;
      return applyRuleChanges(plan, changes, now());
    },
    applied: () => applied,
  };
}

export function appliedMessage(count: number): string {
  return count === 1
    ? tr('1 Zahlung aktualisiert.', '1 payment updated.')
    : tr(`${count} Zahlungen aktualisiert.`, `${count} payments updated.`);
}
