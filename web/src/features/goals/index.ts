export {
  goalViews, goalMetrics, goalProgress, todaysMoney, savedLocationText, expectedReach, boosterCandidates, boosterOutcome,
  buildGoal, goalFormFor, saveGoal, removeGoal, goalMessages,
  type GoalView, type GoalMetrics, type BoosterCandidate, type BoosterOutcome, type GoalForm, type GoalBuild, type GoalField,
} from './goals';
export { GoalEditor } from './GoalEditor';
export { Goals, GoalProgressBar, GoalCancelBooster } from './Goals';
