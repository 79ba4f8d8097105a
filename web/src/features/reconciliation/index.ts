export {
  confirmMatch,
  foldMatchText,
  isPaymentServiceName,
  isStrongMatch,
  isStrongNameMatch,
  matchConfidenceMargin,
  matchScoreThreshold,
  matchStopWords,
  namesOverlap,
  nameTokens,
  pendingMatchWindowDays,
  reconcileAccount,
  reconciliationId,
  rejectMatch,
  scoreMatch,
  skipOccurrence,
} from './reconcile';
export type { ReconcileOptions } from './reconcile';
