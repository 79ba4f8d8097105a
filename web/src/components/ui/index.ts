export { Modal, type ModalProps } from './Modal';
export { Sheet, type SheetProps } from './Sheet';
export { AccountSelect, CategoryIcon, CheckedField, EmptyState, Field, FormActions, Metric, MoneyInput, PageHeader, type CheckedProps } from './forms';
export { QueryParamHandler } from './QueryParamHandler';
export { ProductMark } from './ProductMark';
export {
  accountOptions, defaultCategories, formatShortDate, readAccountField, readMoneyField, readTextField, recurrenceLabels,
  oneShotParams, amountPattern, negativeAmountPattern,
} from './kit';
export { useFocusReturn } from './useFocusReturn';
