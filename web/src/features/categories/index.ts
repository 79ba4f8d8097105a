export {
  applyRuleChanges,
  categoryRuleListSchema,
  categoryRuleSchema,
  categoryRulesStorageKey,
  findMatchingRule,
  maxCategoryRules,
  previewRuleChanges,
  readCategoryRules,
  readCategoryRulesState,
  saveCategoryRules,
} from './rules';
export type { CategoryRule, CategoryRulesRead, RuleChange, RuleDirection, RuleMatchMode } from './rules';
export { defaultStorage, readStoredList, UnreadableStoredListError, writeStoredList } from './storedList';
export type { SaveStoredListOptions, StoredListOptions, StoredListRead, StoredListStatus } from './storedList';
export { RulesEditorCard } from './RulesEditorCard';
export { appliedMessage, emptyRuleForm, previewListLimit, ruleApplication, ruleFromForm, ruleSummary, type RuleFormFields } from './editor';
