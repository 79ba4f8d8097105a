// The sign-in gate's operations on the vault and the plan store, each one call for the gate.
import {
  changePassphrase, clearAuthConfig, resetWithRecoveryCode, setupVault, unlockVault, writeAuthConfig,
  type AuthConfig, type UnlockResult, type VaultSetupResult,
} from '@/lib/vault';
import { applyVaultKey, currentVaultKey, encryptSideStores, setVaultKey } from '@/lib/store';
import { verifyPassphraseForDisable } from './logic';

/** Hands the data key to the store and seals, without waiting, what is still stored plain. */
function takeKey(dek: CryptoKey): void {
  setVaultKey(dek);
  void encryptSideStores().catch(() => {});
}

/** An unlock attempt; the returned configuration (failure count, lock-out end) is always stored. */
export async function unlockWithPassword(config: AuthConfig, password: string, now: number): Promise<UnlockResult> {
  const result = await unlockVault(config, password, now);
  writeAuthConfig(result.config);
  if (result.ok) takeKey(result.dek);
  return result;
}

/** A new password set with the recovery code; returns the stored configuration and the new code. */
export async function recoverWithCode(config: AuthConfig, code: string, next: string): Promise<{ config: AuthConfig; newRecoveryCode: string }> {
  const result = await resetWithRecoveryCode(config, code, next);
  takeKey(result.dek);
  writeAuthConfig(result.config);
  return { config: result.config, newRecoveryCode: result.newRecoveryCode };
}

/**
 * Sets up the vault and switches every store to encryption. When that fails before the store holds
 * the key, the configuration is removed again, so sign-in stays off.
 */
export async function switchVaultOn(options: { passphrase: string; displayName?: string; autoLockMinutes?: number }): Promise<VaultSetupResult> {
  const setup = await setupVault(options);
  writeAuthConfig(setup.config);
  try {
    await applyVaultKey(setup.dek);
  } catch (error) {
    if (currentVaultKey() === null) clearAuthConfig();
    throw error;
  }
  return setup;
}

/** Checks the password (a wrong one counts towards the lock-out), decrypts every store and removes the configuration. */
export async function switchVaultOff(
  config: AuthConfig, passphrase: string, now: number, store: (config: AuthConfig) => void,
): Promise<void> {
  const { dek } = await verifyPassphraseForDisable(config, passphrase, now, store);
  setVaultKey(dek);
  await applyVaultKey(null);
  clearAuthConfig();
}

/** Re-wraps the data key under the new password; returns the stored configuration. */
export async function changeVaultPassword(config: AuthConfig, current: string, next: string): Promise<AuthConfig> {
  const result = await changePassphrase(config, current, next);
  setVaultKey(result.dek);
  writeAuthConfig(result.config);
  return result.config;
}
