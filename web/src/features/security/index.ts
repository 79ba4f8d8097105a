export { SecurityCard, type SecurityCardProps } from './SecurityCard';
export { SyncExportDialog, SyncImportDialog, type PendingSyncFile } from './SyncFileDialogs';
export { localDateTime, syncFileName, syncImportReason, webEditionUrl } from './security';
