export { decodeStatementBytes, splitStatementCsv, splitStatementLine, type StatementEncoding } from './csv';
export {
  parseAmountText, parseDateText, compactIban, maxStatementAmountCents, hasExplicitSign, stripEuroMarks, findIbanLike,
} from './text';
export { currencyInText, detectAmountCurrency, namesOtherUnit, isAcceptableCurrencyCode } from './currency';
export { statementProfiles, normalizeHeaderCell, supportedFormatNames } from './profiles';
export { guessColumnMapping } from './mapping';
export { parseBalanceLine, reconstructClosingBalances, isBalanceLabel, type BalanceLineResult, type BalancedRow } from './balances';
export { scopedTransactionId, fingerprintId, referenceId } from './ids';
export { parseStatement } from './parse';
export { hash64, fnv1a32Hex } from '@/lib/hash';
export {
  emptyMapping,
  type BalanceLine, type ColumnMapping, type ParsedStatement, type ParseStatementOptions, type RowError, type RowErrorCode,
  type StatementProfile, type StatementRow,
} from './types';
export {
  detectRecurring, stepSeriesDate, nextExpectedDate, alignToDayOfMonth, rhythmLabels, recurringToPlanRecords,
  applyStatementImport, type Rhythm, type RecurringSeries, type RecurringRecordOptions, type StatementImport,
} from './recurring';
export {
  previewImportRows, existingRowsOfMainAccount, sameCounterpartyName, statementIndex, isAlreadyImported,
  mainAccountBookings, type PreviewStatus, type PreviewRow, type StatementIndex,
} from './duplicates';
export {
  analyseStatementFiles, applyMultiFileImport, previewMultiFileImport, reconcileStatementBalances, sameBooking, ibanMatchesAccount,
  defaultTarget, applicableClosing, statementKey, type StatementFileInput, type StatementAnalysis, type AccountGroup,
  type MultiFileChoices, type GroupTarget,
} from './multiFile';
export {
  routeStatementFiles, readStatementFile, needsMultiFileImport, maxStatementFileBytes, maxStatementFiles, type StatementRoute,
  type StatementFileRead, type ChosenFile, type BrokerRoute,
} from './routing';
export { correctedRow, isCorrectable } from './corrections';
export { confirmMultiFileImport, confirmStatementImport, type ImportOutcome, type ReplacePlan } from './confirm';
