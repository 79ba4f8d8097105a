'use client';
import { createContext, Suspense, use, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  cryptoAvailable as detectCrypto, lockoutRemainingMs, readAuthConfig, VaultCryptoError, writeAuthConfig, authConfigKey,
  type AuthConfig,
} from '@/lib/vault';
import { currentVaultKey, setVaultKey } from '@/lib/store';
import { tr } from '@/lib/i18n';
import { applyTheme, readTheme } from '@/features/theme/themes';
import { recoveryFormError, startIdleLock, unlockFailureMessage } from './logic';
import { changeVaultPassword, recoverWithCode, switchVaultOff, switchVaultOn, unlockWithPassword } from './vaultFlows';
import { LockScreen } from './LockScreen';
import {
  atTime, failed, initialLockState, locked as lockedState, recovered, recoveryFinished, unlocked, working, withError, withMode,
  type LockMode, type LockState,
} from './lockState';

export interface AuthContextValue {
  cryptoAvailable: boolean;
  enabled: boolean;
  locked: boolean;
  displayName: string;
  autoLockMinutes: number;
  lockNow: () => void;
  enableAuth: (options: { passphrase: string; displayName?: string; autoLockMinutes?: number }) => Promise<{ recoveryCode: string }>;
  disableAuth: (passphrase: string) => Promise<void>;
  changePassphrase: (current: string, next: string) => Promise<void>;
  setAutoLockMinutes: (minutes: number) => void;
  setDisplayName: (name: string) => void;
}

const notReady = () => Promise.reject(new VaultCryptoError('AuthGate ist nicht initialisiert.'));
const outside: AuthContextValue = {
  cryptoAvailable: false, enabled: false, locked: false, displayName: '', autoLockMinutes: 15,
  lockNow: () => {}, enableAuth: notReady, disableAuth: notReady, changePassphrase: notReady,
  setAutoLockMinutes: () => {}, setDisplayName: () => {},
};

const AuthContext = createContext<AuthContextValue>(outside);

export function useAuth(): AuthContextValue {
  return useContext(AuthContext);
}

const never = new Promise<never>(() => {});

/**
 * Keeps the exported markup below the gate inert while it hydrates with sign-in on and no data key
 * in memory: hydration suspends here, so the plan provider, frame and page never start before the
 * lock screen replaces them.
 */
function LockedHold({ hydrating }: { hydrating: boolean }) {
  if (hydrating && typeof window !== 'undefined' && readAuthConfig()?.enabled && currentVaultKey() === null) use(never);
  return null;
}

/**
 * Reports that the markup below the gate is live. The export may stream that markup in a block the
 * browser reveals a moment after the framework starts; an update from the gate reaching it before
 * then would make React drop the exported markup and draw a second frame beside it.
 */
function ChildrenHydrated({ onHydrated }: { onHydrated: () => void }) {
  useLayoutEffect(onHydrated, [onHydrated]);
  return null;
}

/** The outermost component: shows the lock screen while local sign-in is on and locked, else its children. */
export function AuthGate({ children }: { children: ReactNode }) {
  const [config, setConfig] = useState<AuthConfig | null>(null);
  const [locked, setLocked] = useState(false);
  const [hydrated, setHydrated] = useState(false);
  const [crypto, setCrypto] = useState(false);
  const [lock, setLock] = useState<LockState>(initialLockState);
  const [formKey, setFormKey] = useState(0);

  const started = useRef(false);
  const start = useCallback(() => {
    if (started.current) return;
    started.current = true;
    const stored = readAuthConfig();
    setConfig(stored);
    setLocked(!!stored?.enabled && currentVaultKey() === null);
    setCrypto(detectCrypto());
    setLock((s) => atTime(s, Date.now()));
    setHydrated(true);
  }, []);

  useLayoutEffect(() => {
    applyTheme(readTheme(), { animate: false, persist: false });
    // Locked: the lock screen replaces the held markup at once. Otherwise the gate's state changes only
    // once the markup below has hydrated (see ChildrenHydrated).
    if (readAuthConfig()?.enabled && currentVaultKey() === null) start();
  }, [start]);

  const enabled = !!config?.enabled;
  const store = useCallback((next: AuthConfig) => { writeAuthConfig(next); setConfig(next); }, []);

  const lockNow = useCallback(() => {
    if (!readAuthConfig()?.enabled && !enabled) return;
    setVaultKey(null);
    setLock(lockedState);
    setFormKey((k) => k + 1);
    setLocked(true);
  }, [enabled]);

  // Other windows: follow their configuration.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== null && event.key !== authConfigKey) return;
      const next = readAuthConfig();
      setConfig(next);
      if (next?.enabled) {
        if (currentVaultKey() === null) setLocked(true);
      } else {
        setVaultKey(null);
        setLocked(false);
      }
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  // Idle lock, set up afresh whenever the configuration changes.
  const idleMinutes = config?.autoLockMinutes ?? 15;
  useEffect(() => {
    if (!enabled || locked || !(idleMinutes > 0)) return;
    return startIdleLock(idleMinutes, lockNow, { target: window, visibility: document, now: Date.now });
  }, [enabled, locked, idleMinutes, config, lockNow]);

  // Lock-out countdown on the lock screen.
  const remaining = config ? lockoutRemainingMs(config, lock.now) : 0;
  useEffect(() => {
    if (!locked || !config || config.lockedUntil === null) return;
    setLock((s) => atTime(s, Date.now()));
    const timer = setInterval(() => setLock((s) => atTime(s, Date.now())), 500);
    return () => clearInterval(timer);
  }, [locked, config]);

  const unlock = useCallback(async (password: string) => {
    if (lock.busy || !config) return;
    if (!password) { setLock((s) => withError(s, tr('Bitte gib dein Passwort ein.', 'Please enter your password.'))); return; }
    setLock(working);
    try {
      const now = Date.now();
      const result = await unlockWithPassword(config, password, now);
      setConfig(result.config);
      if (result.ok) {
        setLock((s) => unlocked(s, now));
        setFormKey((k) => k + 1);
        setLocked(false);
      } else {
        setLock((s) => failed(s, unlockFailureMessage(result), now));
      }
    } catch (err) {
      setLock((s) => failed(s, err instanceof Error && err.message ? err.message : tr('Entsperren fehlgeschlagen. Bitte versuche es erneut.', 'Unlocking failed. Please try again.')));
    }
  }, [config, lock.busy]);

  const recover = useCallback(async (code: string, next: string, confirm: string) => {
    if (lock.busy || !config) return;
    const invalid = recoveryFormError(next, confirm);
    if (invalid) { setLock((s) => withError(s, invalid)); return; }
    setLock(working);
    try {
      const result = await recoverWithCode(config, code, next);
      setConfig(result.config);
      setLock((s) => recovered(s, result.newRecoveryCode));
      setFormKey((k) => k + 1);
    } catch (err) {
      setLock((s) => failed(s, err instanceof Error && err.message ? err.message : tr('Wiederherstellung fehlgeschlagen. Bitte prüfe den Code.', 'Recovery failed. Please check the code.')));
    }
  }, [config, lock.busy]);

  const finishRecovery = useCallback(() => {
    setLock(recoveryFinished);
    setLocked(false);
  }, []);

  const setMode = useCallback((mode: LockMode) => setLock((s) => withMode(s, mode)), []);

  const enableAuth = useCallback<AuthContextValue['enableAuth']>(async ({ passphrase, displayName, autoLockMinutes }) => {
    const setup = await switchVaultOn({ passphrase, displayName, autoLockMinutes });
    setConfig(setup.config);
    setLocked(false);
    return { recoveryCode: setup.recoveryCode };
  }, []);

  const disableAuth = useCallback<AuthContextValue['disableAuth']>(async (passphrase) => {
    const current = readAuthConfig() ?? config;
    if (!current) return;
    await switchVaultOff(current, passphrase, Date.now(), (c) => { writeAuthConfig(c); setConfig(c); });
    setConfig(null);
    setLocked(false);
  }, [config]);

  const changePassphrase = useCallback<AuthContextValue['changePassphrase']>(async (current, next) => {
    const stored = readAuthConfig() ?? config;
    if (!stored) throw new VaultCryptoError(tr('Lokale Anmeldung ist nicht aktiviert.', 'Local sign-in is not turned on.'));
    setConfig(await changeVaultPassword(stored, current, next));
  }, [config]);

  const setAutoLockMinutes = useCallback((minutes: number) => {
    const stored = readAuthConfig() ?? config;
    if (!stored) return;
    store({ ...stored, autoLockMinutes: minutes as AuthConfig['autoLockMinutes'], updatedAt: new Date().toISOString() });
  }, [config, store]);

  const setDisplayName = useCallback((name: string) => {
    const stored = readAuthConfig() ?? config;
    if (!stored) return;
    store({ ...stored, displayName: name.trim().slice(0, 64), updatedAt: new Date().toISOString() });
  }, [config, store]);

  const value = useMemo<AuthContextValue>(() => ({
    cryptoAvailable: crypto, enabled, locked, displayName: config?.displayName ?? '', autoLockMinutes: config?.autoLockMinutes ?? 15,
    lockNow, enableAuth, disableAuth, changePassphrase, setAutoLockMinutes, setDisplayName,
  }), [crypto, enabled, locked, config, lockNow, enableAuth, disableAuth, changePassphrase, setAutoLockMinutes, setDisplayName]);

  return (
    <AuthContext.Provider value={value}>
      {hydrated && enabled && locked ? (
        <LockScreen
          key={formKey}
          state={lock}
          displayName={config?.displayName ?? ''}
          cryptoAvailable={crypto}
          remainingMs={remaining}
          onUnlock={unlock}
          onRecover={recover}
          onFinishRecovery={finishRecovery}
          onMode={setMode}
        />
      ) : (
        <Suspense fallback={null}>
          <LockedHold hydrating={!hydrated} />
          <ChildrenHydrated onHydrated={start} />
          {children}
        </Suspense>
      )}
    </AuthContext.Provider>
  );
}
