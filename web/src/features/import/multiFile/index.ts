// Several statement files of possibly several accounts read together: grouping by the account's
// own IBAN, overlaps merged, printed and entered balances checked against the bookings, transfers
// between own accounts paired, recurring payments suggested, and the whole applied to chosen or
// new accounts. Each stage has its own module.
export type {
  AccountGroup, AnalysisInput, BalanceAt, BalanceEntry, GroupBalance, GroupChoice, GroupSuggestion, GroupTarget, MultiFileChoices,
  MultiFileResult, Reconciliation, ReconciliationStatus, StatementAnalysis, StatementFileEntry, StatementFileInput, TodayCheck,
  TransferPair, TransferSide, UnpairedTransfer,
} from './model';
export { pairKey, rowKey, statementKey, suggestionKey } from './model';
export { analyseStatementFiles, suggestionReasonText } from './analysis';
export { reconcileStatementBalances, reconciliationText } from './balanceCheck';
export { sameBooking } from './sameBooking';
export { ibanMatchesAccount } from './transfers';
export { applicableClosing, defaultTarget, newAccountName } from './targets';
export { applyMultiFileImport, previewMultiFileImport } from './apply';
