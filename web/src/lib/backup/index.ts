export { VaultError } from './errors';
export { canonicalJson, sha256Hex } from './canonical';
export {
  restorePointLimit, createRestorePoint, listRestorePoints, loadRestorePoint, reencryptRestorePoints,
  type RestorePoint, type RestorePointSummary, type RestorePointCounts,
} from './restorePoints';
export {
  backupJson, parseBackup, backupDiff,
  type BackupImportResult, type BackupDiff, type BackupDiffRow, type BackupListKind,
} from './backupFile';
