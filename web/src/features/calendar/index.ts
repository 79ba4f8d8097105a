export { calendarMonth, monthTitle, weekdayFromMonday, weekdayLabels, maxDots, type CalendarDay, type CalendarMonth } from './grid';
export { BillingCalendar, type BillingCalendarProps } from './BillingCalendar';
export {
  dismissedStorageKey, maxDismissed, readDismissedSuggestions, dismissSuggestion, suggestionHash, findSuggestions, suggestionText, planSuggestion,
  suggestionAccountProblem, type Suggestion,
} from './suggestions';
export { RecurringSuggestions } from './RecurringSuggestions';
