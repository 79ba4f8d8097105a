export { Modal, type ModalProps } from './Modal';
export { Sheet, type SheetProps } from './Sheet';
export {
  AccountSelect, CategoryIcon, CheckedField, EmptyState, Field, FormActions, Metric, MoneyInput, PageHeader, useFormErrors,
  type CheckedProps, type FieldProps, type FormErrors,
} from './forms';
export { PagedList, ShowMore, usePaging, type PagedListProps, type Paging } from './paging';
export { QueryParamHandler } from './QueryParamHandler';
export { ProductMark } from './ProductMark';
export {
  accountOptions, amountFieldResult, defaultCategories, formatShortDate, readAccountField, readMoneyField, readTextField, recurrenceLabels,
  oneShotParams, amountPattern, type AmountFieldResult, type FieldErrors,
} from './kit';
export { useFocusReturn } from './useFocusReturn';
export { useScrollToHash } from './useScrollToHash';
