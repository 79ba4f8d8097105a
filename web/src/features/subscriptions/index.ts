export { earliestEnd, projectGoalReachDate, cancelChange, type EarliestEnd, type EarliestEndStatus, type GoalReachDate } from './terms';
export { subscriptionAdvice, subscriptionIdentityKey, type AdviceItem, type AdviceKind, type AdviceGoalLine } from './advice';
export { importanceLabels, usageLabels, type Importance, type Usage } from './labels';
export { longDate } from './format';
export {
  cancellationLetter, initialLetterForm, letterCancelDate, letterFieldLimits, letterFileName, nextPossibleDate, overdueDeadlineDays,
  saveCancellationLetter, upcomingCancellationDeadlines, type CancellationDeadline, type LetterForm,
} from './letter';
export { letterPrintStyle, printLetter } from './letterPrint';
export { CancellationLetterDialog, type CancellationLetterDialogProps } from './CancellationLetterDialog';
export { CancellationDeadlines, deadlineText, type CancellationDeadlinesProps } from './CancellationDeadlines';
