export { isBrokerExport, parseBrokerExport, brokerColumns, readFixedCell, normalizeTypeWord } from './parse';
export { detectSavingsPlans, formatShares } from './savings';
export {
  applyBrokerImport, tryApplyBrokerImport, removeHolding, setHoldingValue, type BrokerImportAttempt, type BrokerImportResult,
} from './apply';
export { BrokerWizard, type BrokerWizardProps } from './BrokerWizard';
export type {
  BrokerBookingRow, BrokerImportOptions, BrokerLineError, BrokerParseResult, BrokerPosition, BrokerTarget, BrokerTotals,
  DepotTradeKind, DepotTransfer, SavingsPlanSuggestion,
} from './types';
