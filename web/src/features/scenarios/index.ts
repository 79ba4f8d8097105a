export {
  stressKindLabels, stressPresets, presetShocks, defaultShock, clampShockNumber, stressStart, mainIncomeCandidates, stressEventId,
  raisedPricePhases, buildStressChanges, trimProjection, stressMeasures, evaluateStress, stressScenarioName,
  type StressShock, type StressKind, type StressMeasures, type StressResult,
} from './stress';
export {
  applyRestoreReason, copyName, duplicateScenario, renameScenario, deleteScenario, applyConflicts, applyScenarioToPlan, balanceIn12Months,
  compareScenarios, type ApplyConflict,
} from './list';
export { Scenarios } from './Scenarios';
