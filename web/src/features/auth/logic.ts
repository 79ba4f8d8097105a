// Framework-free rules of the sign-in gate: messages, the idle lock and the password checks.
import { tr } from '@/lib/i18n';
import { minPassphraseLength, unlockVault, writeAuthConfig, VaultCryptoError, type AuthConfig, type UnlockResult } from '@/lib/vault';

export const idleCheckMs = 10_000;
const activityStepMs = 1_000;

export function remainingSeconds(ms: number): number {
  return Math.ceil(Math.max(0, ms) / 1000);
}

export function lockedOutMessage(remainingMs: number): string {
  const n = remainingSeconds(remainingMs);
  return tr(`Zu viele Fehlversuche. Bitte warte noch ${n} Sekunden.`, `Too many failed attempts. Please wait ${n} more seconds.`);
}

/** The lock screen's text for a refused unlock. */
export function unlockFailureMessage(result: Extract<UnlockResult, { ok: false }>): string {
  if (result.reason === 'locked_out') return lockedOutMessage(result.remainingMs);
  let text = tr('Das Passwort ist nicht korrekt.', 'The password is not correct.');
  if (result.remainingMs > 0) {
    const n = remainingSeconds(result.remainingMs);
    text += tr(` Nächster Versuch in ${n} Sekunden.`, ` Next attempt in ${n} seconds.`);
  }
  return text;
}

export function lockoutWarning(remainingMs: number): string {
  return tr('Vorübergehend gesperrt. Nächster Versuch in ', 'Temporarily locked. Next attempt in ') + remainingSeconds(remainingMs) + ' s.';
}

/**
 * Checks the password before local sign-in is switched off. The returned configuration is always stored,
 * so a wrong password counts towards the lock-out; during a lock-out the wait is reported, not a wrong password.
 */
export async function verifyPassphraseForDisable(
  config: AuthConfig, passphrase: string, now: number, store: (config: AuthConfig) => void = (c) => writeAuthConfig(c),
): Promise<{ dek: CryptoKey; config: AuthConfig }> {
  const result = await unlockVault(config, passphrase, now);
  store(result.config);
  if (result.ok) return { dek: result.dek, config: result.config };
  if (result.reason === 'locked_out') throw new VaultCryptoError(lockedOutMessage(result.remainingMs));
  throw new VaultCryptoError(tr('Das eingegebene Passwort ist nicht korrekt.', 'The password you entered is not correct.'));
}

export function recoveryFormError(next: string, confirm: string): string | null {
  if ([...next].length < minPassphraseLength) {
    return tr('Das neue Passwort muss mindestens 10 Zeichen lang sein.', 'The new password must be at least 10 characters long.');
  }
  if (next !== confirm) return tr('Die beiden neuen Passwörter stimmen nicht überein.', 'The two new passwords do not match.');
  return null;
}

export function setupFormError(password: string, confirm: string): string | null {
  if ([...password].length < minPassphraseLength) {
    return tr('Bitte wähle ein Passwort mit mindestens 10 Zeichen.', 'Please choose a password with at least 10 characters.');
  }
  if (password !== confirm) return tr('Die beiden Passwörter stimmen nicht überein.', 'The two passwords do not match.');
  return null;
}

export const recoveryFileName = 'VELLANORDA-Wiederherstellungscode.txt';
export const recoveryFileType = 'text/plain;charset=utf-8';

/** The file offered on the lock screen after a reset with the recovery code. */
export function gateRecoveryFileText(code: string): string {
  return [
    tr('VELLANORDA – Persönlicher Wiederherstellungscode', 'VELLANORDA – Personal recovery code'),
    tr('Bewahre diesen Code sicher und getrennt vom Gerät auf.', 'Keep this code safe and separate from the device.'),
    tr('Er wird nur einmal angezeigt und ersetzt vorherige Codes.', 'It is shown only once and replaces earlier codes.'),
    '',
    code,
    '',
  ].join('\n');
}

/** The file offered on the login page right after set-up. */
export function loginRecoveryFileText(code: string): string {
  return [tr('VELLANORDA Wiederherstellungscode', 'VELLANORDA recovery code'), '', code, '', tr('Sicher offline aufbewahren.', 'Keep it safe and offline.')].join('\n');
}

export interface IdleEnvironment {
  target: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
  visibility: Pick<EventTarget, 'addEventListener' | 'removeEventListener'> & { visibilityState: string };
  now: () => number;
}

const activityEvents = ['pointerdown', 'keydown', 'touchstart', 'mousemove'] as const;

/** Locks after `minutes` without input; tests every 10 s and when the page becomes visible. Returns the stop function. */
export function startIdleLock(minutes: number, onLock: () => void, env: IdleEnvironment): () => void {
  if (!(minutes > 0)) return () => {};
  const limit = minutes * 60_000;
  let last = env.now();
  let stopped = false;
  const onActivity = () => {
    const now = env.now();
    if (now - last >= activityStepMs) last = now;
  };
  const check = () => {
    if (!stopped && env.now() - last >= limit) { stop(); onLock(); }
  };
  const onVisible = () => { if (env.visibility.visibilityState === 'visible') check(); };
  for (const name of activityEvents) env.target.addEventListener(name, onActivity, { passive: true });
  env.visibility.addEventListener('visibilitychange', onVisible);
  const timer = setInterval(check, idleCheckMs);
  function stop() {
    if (stopped) return;
    stopped = true;
    clearInterval(timer);
    for (const name of activityEvents) env.target.removeEventListener(name, onActivity);
    env.visibility.removeEventListener('visibilitychange', onVisible);
  }
  return stop;
}
