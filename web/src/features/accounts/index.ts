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
