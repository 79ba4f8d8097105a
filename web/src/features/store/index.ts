export { Provider, usePlan, useOptionalPlan, type PlanContextValue, type ProviderProps } from './PlanProvider';
