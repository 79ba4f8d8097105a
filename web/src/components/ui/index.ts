export { Modal, type ModalProps } from './Modal';
export { Sheet, type SheetProps } from './Sheet';
export { AccountSelect, CategoryIcon, EmptyState, Field, FormActions, Metric, MoneyInput, PageHeader } from './forms';
export { QueryParamHandler } from './QueryParamHandler';
export { ProductMark } from './ProductMark';
export {
  accountOptions, defaultCategories, formatShortDate, readAccountField, readMoneyField, readTextField, recurrenceLabels,
  oneShotParams, amountPattern, negativeAmountPattern,
} from './kit';
