export { accountKindLabels, allAccounts, findAccount } from './lookup';
export {
  accountSummaries,
  accountSummary,
  currencyTotals,
  earliestTransferDate,
  newTransfer,
  previewTransfer,
  recommendTransfers,
  transferableCents,
  validateTransfer,
} from './accounts';
export type { AccountSummary, CurrencyDay, CurrencyTotal, TransferAdvice, TransferPreview, TransferPreviewSide, TransferProposal } from './accounts';
export {
  accountCurrencies, accountInUseMessage, applyRates, buildAccount, formatCents, isAccountInUse, maxFurtherAccounts, removeAccount, saveAccount,
  type AccountFields,
} from './manage';
export { AccountsCard, accountsAnchor } from './AccountsCard';
export { AccountsSettingsSection } from './AccountsSettingsSection';
