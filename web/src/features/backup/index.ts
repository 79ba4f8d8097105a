export { BackupActions, type BackupActionsProps } from './BackupActions';
export { BackupDialog, type BackupDialogProps } from './BackupDialog';
export { BackupDiffView, type BackupDiffViewProps } from './BackupDiffView';
export { RestorePointsCard, formatRestoreTime } from './RestorePointsCard';
export {
  BackupLoadError, backupMessages, encryptedBackupName, isEncryptedBackupText, loadBackupFile, maxBackupBytes, plainBackupName,
  translateRestoreReason,
} from './backupFiles';
