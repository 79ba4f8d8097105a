export {
  budgetListSchema,
  budgetNearRatio,
  budgetSchema,
  budgetStatus,
  budgetsStorageKey,
  buildBudgetAlerts,
  maxBudgetLimitCents,
  maxBudgets,
  readBudgets,
  readBudgetsState,
  saveBudgets,
} from './budgets';
export type { Budget, BudgetAlert, BudgetAlertOptions, BudgetState, BudgetStatus, BudgetsRead } from './budgets';
export {
  countedSpendingBookings,
  merchantCategoryRules,
  merchantSpendingCategory,
  purposeSpendingCategories,
  spendingByCategory,
  spendingCategoryOf,
  topSpendingCategories,
} from './spending';
export type { CategorySpending, MerchantCategoryRule, MonthSpending } from './spending';
export { Budgets } from './Budgets';
