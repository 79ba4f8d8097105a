export { numberWordValue, parseSentence, readAmount, resolveDateWords } from './parser';
export type { SentenceAssumed, SentenceCurrency, SentenceMissing, SentenceParse, SentenceStatus } from './parser';
export {
  buildBooking,
  cancelLoan,
  captureKindLabel,
  captureKindLabels,
  countCash,
  deletePayment,
  deleteTransfer,
  draftFromParse,
  findDuplicates,
  firstNegativeCash,
  isCorrectionInForce,
  loanStatus,
  loanTotals,
  pastAccounts,
  replacePayment,
  revertCorrections,
  undoBooking,
  validateDraft,
} from './booking';
export type { BookingResult, CaptureDraft, CaptureSource, CashCount, CashProblem, CreatedRef, LoanState, LoanTotals } from './booking';
export { amountText, draftFromPreset, emptyDraft, parseNotes, receiptDraft, receiptNotes, savedText, type CapturePreset } from './draft';
export { hasVoiceConsent, readTranscript, setVoiceConsent, speechErrorMessage, speechRecognitionConstructor, startVoiceCapture, voiceConsentKey } from './voice';
