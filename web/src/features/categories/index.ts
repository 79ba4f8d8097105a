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
export { appliedMessage, emptyRuleForm, previewListLimit, ruleApplication, ruleFromForm, ruleSummary, type RuleFormFields } from './editor';
