export { earliestEnd, projectGoalReachDate, cancelChange, type EarliestEnd, type EarliestEndStatus, type GoalReachDate } from './terms';
export { subscriptionAdvice, subscriptionIdentityKey, type AdviceItem, type AdviceKind, type AdviceGoalLine } from './advice';
export { importanceLabels, usageLabels, type Importance, type Usage } from './labels';
export { longDate } from './format';
