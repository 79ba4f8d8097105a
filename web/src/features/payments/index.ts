export {
  paymentWindow, monthOccurrences, monthSums, monthOf, deadlinesIn, deadlinesOn, occurrenceSubtitle, occurrenceTone,
  repeatLabel, savedPaymentLines, signedAmount, openableDate, eventCurrency,
  type PaymentWindow, type MonthSums, type SavedPaymentLine, type RowTone,
} from './payments';
export { buildPayment, paymentFormFor, savePayment, removePayment, paymentMessages, type PaymentForm, type PaymentBuild, type PaymentField } from './editor';
export { PaymentEditor, type PaymentEditorProps } from './PaymentEditor';
export { Payments, OccurrenceRow } from './Payments';
