export { cloudSyncConfig, cloudServiceDomain, isCloudConfigured, normaliseProjectUrl, type CloudServiceSettings } from './config';
export {
  cloudMessages, cloudSignIn, cloudSignOut, cloudSignUp, downloadEncryptedPlan, ensureFreshSession, plausibleEmail, readRecoveryFragment,
  requestPasswordReset, resetRedirectTarget, sessionFromAuthResponse, updateCloudPassword, uploadEncryptedPlan,
  type CloudPreview, type CloudResult, type RecoveryLink, type UploadOptions,
} from './client';
export { clearCloudSession, cloudSessionKey, readCloudSession, writeCloudSession, type CloudSession } from './session';
export { CloudSyncCard, type CloudSyncCardProps } from './CloudSyncCard';
