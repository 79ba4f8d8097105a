export { LockedVaultError } from './errors';
export { configureStorage, setVaultKey, currentVaultKey, onForget, storageEnvironment, type StorageEnvironment } from './runtime';
export { validatePlan } from './validate';
export {
  loadPlan, onStoredPlanFound, savePlan, readRawPlan, restorePlan, applyVaultKey, encryptSideStores, type PlanTransform,
} from './planStore';
export { createEmptyPlan, createDemoPlan, stripDemoData, hasRealBankWithDemo } from './demo';
export {
  PlanController, appVersion, appVersionKey, changesChannelName, defaultReplaceLabel, planMessages,
  type PlanState, type PlanControllerOptions,
} from './controller';
export type { UpdateMeta } from '@/lib/activity/diff';
export { storedSecret, type SealedPlace, type StoredSecret } from './secrets';
