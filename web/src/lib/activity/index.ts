export {
  activityKinds, activityEntities, activityActors, activityOutcomes, activitySources, activityProviders, activityBankEvents, activityBankCountKeys,
  activityEntrySchema,
  type ActivityEntry, type ActivityInput, type ActivityChange, type ActivityCounts, type ActivityBankInfo,
  type ActivityKind, type ActivityEntity, type ActivityActor, type ActivityOutcome, type ActivitySource,
  type ActivityProvider, type ActivityBankEvent,
} from './schema';
export {
  activityChannelName, activitySettingsKey, activityLimit, defaultActivitySettings, buildActivityEntry, appendActivity,
  listActivity, pruneActivity, clearActivity, exportActivityJson, reencryptActivity, readActivitySettings,
  writeActivitySettings, type ActivitySettings,
} from './log';
export { diffPlanActivity, type UpdateMeta } from './diff';
export { activityEntityLabel, activityFieldLabel, activityMoneyFields } from './labels';
