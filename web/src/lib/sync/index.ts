export {
  E2ESyncError, decryptSyncFile, encryptSyncFile, maxSyncFileBytes, maxSyncIterations, syncFormat, syncFormatVersion, syncMessages,
  type SyncFileContent, type SyncFileOptions,
} from './syncFile';
