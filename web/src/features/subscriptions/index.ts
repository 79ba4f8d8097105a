export { earliestEnd, projectGoalReachDate, cancelChange, type EarliestEnd, type EarliestEndStatus, type GoalReachDate } from './terms';
export { subscriptionAdvice, subscriptionIdentityKey, type AdviceItem, type AdviceKind, type AdviceGoalLine } from './advice';
export { importanceLabels, statusLabels, usageLabels, type Importance, type Usage } from './labels';
export { longDate } from './format';
export {
  cancellationLetter, initialLetterForm, letterCancelDate, letterFieldLimits, letterFileName, nextPossibleDate, overdueDeadlineDays,
  saveCancellationLetter, upcomingCancellationDeadlines, type CancellationDeadline, type LetterForm,
} from './letter';
export { letterPrintStyle, printLetter } from './letterPrint';
export { CancellationLetterDialog, type CancellationLetterDialogProps } from './CancellationLetterDialog';
export { CancellationDeadlines, deadlineText, type CancellationDeadlinesProps } from './CancellationDeadlines';
export {
  buildSubscription, subscriptionFormFor, catalogueHint, applyCatalogue, saveSubscription, removeSubscription, subscriptionMessages, newPhaseRow,
  type SubscriptionForm, type SubscriptionPrefill, type SubscriptionBuild, type SubscriptionField, type PhaseRow, type CatalogueHint,
} from './editor';
export { SubscriptionEditor, type SubscriptionEditorProps } from './SubscriptionEditor';
export { cancellationScenario, simulateCancellation } from './simulate';
export {
  subscriptionPageData, subscriptionMetrics, subscriptionWindow, billingProjection, calendarMonths, statusLabel, frequencyLabel, subscriptionLine,
  subscriptionCurrency, priceChangeWarning, phaseLines, detailPhaseLine,
  type SubscriptionPageData, type SubscriptionMetrics, type SubscriptionWindow, type AccountBillings,
} from './page';
export { Subscriptions, SubscriptionItem, SubscriptionAdviceCard } from './Subscriptions';
