export { groupOccurrences, type ContributionGroup } from './groups';
export {
  balanceBreakdown, safeToSpendBreakdown, categorySplit, bufferSensitivity, goalDateEstimate, scenarioDiff, subscriptionEquivalents,
  type BalanceBreakdown, type SafeToSpendBreakdown, type GoalReservation, type CategorySplit, type BufferSensitivityRow,
  type GoalDateEstimate, type ScenarioComparison, type ScenarioChangeLine, type ScenarioSide, type SubscriptionEquivalentRow,
} from './explain';
export { findSavingsHints, type SavingsHint } from './hints';
export {
  BalanceExplain, SafeToSpendExplain, GoalDateExplain, ScenarioDiffExplain, SubscriptionEquivalentExplain,
  type BalanceExplainProps, type SafeToSpendExplainProps, type GoalDateExplainProps, type ScenarioDiffExplainProps,
  type SubscriptionEquivalentExplainProps,
} from './ExplainPanels';
