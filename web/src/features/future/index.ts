export {
  scenarioTemplateLabels, scenarioTemplateTypes, buildScenarioChanges, amountTextIn, tryParseAmount, describeScenarioChange,
  defaultTemplateInput, withTemplateType, withEntry, entryChoices, simulationStart, germanAmountText, builderMessages,
  BuilderError, builderErrorField,
  type ScenarioTemplateInput, type ScenarioTemplateType, type BuilderField,
} from './templates';
export {
  draftStorageKey, futurePath, writeScenarioDraft, handOverScenario, takeScenarioDraft, draftToForm, contractSchedule,
  type DraftRead, type DraftForm, type ScheduleLine,
} from './draft';
export { computeWhatIf, projectFrom, balanceOn, horizonEnd, resultSentence, type WhatIfResult, type Horizon } from './whatIf';
export { scenarioRecord, storeScenario, scenarioNameProblem } from './scenarios';
export {
  monthlyReview, reviewMonths, reviewMonthLabel, reviewStatusLabels, reviewStatusOrder, reviewDifference, reviewNote,
  type MonthlyReviewData, type ReviewStatus, type ReviewItem, type UnplannedDebit,
} from './review';
export { Future } from './Future';
export { MonthlyReview } from './MonthlyReview';
