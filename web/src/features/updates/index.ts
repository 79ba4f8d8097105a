export {
  checkForUpdate, installUpdate, installedVersion, readUpdateInfo, updateRestoreReason, type UpdateInfo,
} from './bridge';
export { InstallController, progressEventName, updateInstall, type InstallState, type DownloadProgress } from './installState';
export { useUpdateInstall, type UpdateInstall } from './useUpdateInstall';
export { UpdateBar, checkIntervalMs, firstCheckDelayMs } from './UpdateBar';
export { UpdateSettingsCard } from './UpdateSettingsCard';
