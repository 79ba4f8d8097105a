export {
  BankError, bankAccessLimits, bankCodeText, bankDataScopes, bankErrorCodes, bankErrorMessages, bankErrorText, bankMergeCodes,
  bankStatusLabels, isBankErrorCode, type BankDataScope, type BankErrorCode, type BankStatusKey,
} from './errors';
export type {
  AuthorizationOutcome, AuthorizationStart, BankProvider, BeginAuthorizationArgs, CompleteAuthorizationArgs, ConnectionState, DateRange,
  Institution, PollState, ProviderAccount, ProviderBalance, ProviderTransaction, TransactionPage,
} from './provider';
export {
  callBankCommand, clearBankConfig, createNativeBankProvider, defaultRedirectUrl, getBankStatus, hasNativeBridge, openProviderPortal,
  pickPemFile, pollAuthorization, saveBankConfig, submitCallbackUrl, type BankStatus, type NativeBankProvider,
} from './native';
export {
  checkGateway, clearGatewayConfig, createBankGatewayClient, defaultGatewayUrl, gatewayConfigKey, minDeviceCodeLength, normalizeGatewayUrl,
  pollGatewayAuthorization, readGatewayConfig, submitGatewayCallbackUrl, writeGatewayConfig, type BankGatewayClient, type GatewayConfig,
  type GatewayHealth, type GatewayOptions,
} from './gateway';
export { chooseBankProvider } from './select';
export {
  bookingIds, bookingKind, emptySyncReport, fnv1a32Hex, mergeBankSync, pickBookedBalance, setConnectionStatus,
  type AccountFetch, type BankSyncInput, type MergeOptions, type SyncReport,
} from './merge';
export {
  applyConnectionExpiry, applySyncPreview, confirmBankPreview, fetchBankData, fetchFailed, fetchSyncPreview, fetchTransactionsHalving,
  previewExpiryChange, safeToSpendMark, syncEvent,
  type ConfirmOutcome, type ConnectionExpiry, type FetchProgress, type PreviewAccount, type PreviewBooking, type PreviewMatch,
  type ProposedBalance, type SafeToSpendMark, type SyncChoice, type SyncPreview,
} from './fetch';
export { bankActivityInput, writeBankActivity, type BankActivityOptions } from './activity';
export {
  bankAccountId, cashTransferId, consentDaysLeft, consentLapsed, disconnectConnection, expireConnections, fixedAccountOf, fixedTargetOf,
  isBankBalanceStale, mapBankAccount, moveWithdrawalToCash, openCashWithdrawals, renewConnection, saveAuthorizedConnection,
  type AuthorizationResult, type MappingTarget,
} from './bookkeeping';
export {
  autoFetchIntervalHours, autoFetchStorageKey, bankDataAlert, dueAutoFetchConnections, getPendingPreview, isAutoFetchEnabled,
  maybeStartAutoFetch, previewHasNews, readAutoFetchState, recordAutoFetch, runAutoFetch, setAutoFetchEnabled, setPendingPreview,
  subscribePendingPreview, takePendingPreview, type AutoFetchDeps, type AutoFetchState, type BankDataAlert,
} from './autoFetch';
export { consentEnded, consentEndMs, instantMs, normalizeConsentEnd } from './time';
export { BankConnections } from './BankConnections';
export { BankConnectionCard, effectiveStatus, type BankConnectionCardProps } from './BankConnectionCard';
export { BankMappingDialog, mappingTargets, type BankMappingDialogProps } from './BankMappingDialog';
export { BankProposalReview, type BankProposalReviewProps } from './BankProposalReview';
export { BankResultsPanel, type BankResultsPanelProps, type BankResultsView, type BankDecision } from './BankResultsPanel';
export {
  buildDemoBankPlan, createSandboxProvider, demoInstitutions, loadDemoWorkspace, saveDemoWorkspace, type DemoWorkspace, type SandboxState,
} from './sandbox';
