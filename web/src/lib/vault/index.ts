export { bytesToBase64, base64ToBytes, constantTimeEqual } from './bytes';
export { VaultCryptoError } from './errors';
export {
  authConfigKey, autoLockChoices, readAuthConfig, writeAuthConfig, clearAuthConfig, authEnabled,
  type AuthConfig, type KeyWrap, type VaultSentinel, type AutoLockMinutes,
} from './config';
export {
  defaultKdfIterations, minPassphraseLength, recoveryAlphabet, cryptoAvailable, setupVault, unlockVault,
  changePassphrase, resetWithRecoveryCode, encryptJson, encryptJsonBytes, decryptJson, isVaultEnvelope, lockoutRemainingMs,
  lockoutDelayMs, normaliseRecoveryCode, charLength,
  type VaultEnvelope, type VaultSetupResult, type UnlockResult,
} from './crypto';
export { passwordStrength, type PasswordStrength } from './strength';
