import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { decryptJson, encryptJson, setupVault, type AuthConfig, type VaultEnvelope } from '@/lib/vault';
import { setLanguage } from '@/lib/i18n';
import {
  lockoutWarning, recoveryFormError, startIdleLock, unlockFailureMessage, verifyPassphraseForDisable, gateRecoveryFileText,
  loginRecoveryFileText, setupFormError,
} from './logic';

const password = 'korrekt-pferd-42';
let base: AuthConfig;
// Sealed with the data key made at set-up: only that key opens it.
let known: VaultEnvelope;

beforeAll(async () => {
  const vault = await setupVault({ passphrase: password, iterations: 1_000 });
  base = vault.config;
  known = await encryptJson(vault.dek, { plan: 'known' });
});

describe('switching sign-in off', () => {
  it('counts a wrong password and reports it', async () => {
    const stored: AuthConfig[] = [];
    await expect(verifyPassphraseForDisable(base, 'falsch-falsch', 1_000, (c) => stored.push(c)))
      .rejects.toThrow('Das eingegebene Passwort ist nicht korrekt.');
    expect(stored.at(-1)!.failedAttempts).toBe(1);
  });

  it('shows the wait during a lock-out, even for the right password', async () => {
    const locked = { ...base, failedAttempts: 3, lockedUntil: 10_000 };
    const stored: AuthConfig[] = [];
    await expect(verifyPassphraseForDisable(locked, password, 6_200, (c) => stored.push(c)))
      .rejects.toThrow('Zu viele Fehlversuche. Bitte warte noch 4 Sekunden.');
    expect(stored.at(-1)!.failedAttempts).toBe(3);
  });

  it('returns the key for the right password after the lock-out and resets the counter', async () => {
    const locked = { ...base, failedAttempts: 3, lockedUntil: 10_000 };
    const stored: AuthConfig[] = [];
    const result = await verifyPassphraseForDisable(locked, password, 10_000, (c) => stored.push(c));
    await expect(decryptJson(result.dek, known)).resolves.toEqual({ plan: 'known' });
    expect(stored.at(-1)).toMatchObject({ failedAttempts: 0, lockedUntil: null });
  });
});

describe('messages', () => {
  it.each([
    [{ reason: 'invalid_secret', remainingMs: 0 }, 'Das Passwort ist nicht korrekt.'],
    [{ reason: 'invalid_secret', remainingMs: 5_000 }, 'Das Passwort ist nicht korrekt. Nächster Versuch in 5 Sekunden.'],
    [{ reason: 'locked_out', remainingMs: 4_001 }, 'Zu viele Fehlversuche. Bitte warte noch 5 Sekunden.'],
  ] as const)('%o', (partial, text) => {
    expect(unlockFailureMessage({ ok: false, failedAttempts: 3, config: base, ...partial })).toBe(text);
  });

  it('rounds the countdown up and checks forms before any crypto', () => {
    expect(lockoutWarning(1)).toBe('Vorübergehend gesperrt. Nächster Versuch in 1 s.');
    expect(recoveryFormError('123456789', '123456789')).toBe('Das neue Passwort muss mindestens 10 Zeichen lang sein.');
    expect(recoveryFormError('1234567890', '1234567891')).toBe('Die beiden neuen Passwörter stimmen nicht überein.');
    expect(setupFormError('kurz', 'kurz')).toBe('Bitte wähle ein Passwort mit mindestens 10 Zeichen.');
    expect(setupFormError('lang genug!', 'lang genug?')).toBe('Die beiden Passwörter stimmen nicht überein.');
    expect(setupFormError('lang genug!', 'lang genug!')).toBeNull();
  });

  it('writes the recovery files line by line', () => {
    expect(gateRecoveryFileText('ABCD').split('\n')).toEqual([
      'VELLANORDA – Persönlicher Wiederherstellungscode', 'Bewahre diesen Code sicher und getrennt vom Gerät auf.',
      'Er wird nur einmal angezeigt und ersetzt vorherige Codes.', '', 'ABCD', '']);
    expect(loginRecoveryFileText('ABCD')).toBe('VELLANORDA Wiederherstellungscode\n\nABCD\n\nSicher offline aufbewahren.');
    setLanguage('en');
    expect(gateRecoveryFileText('ABCD').split('\n')[0]).toBe('VELLANORDA – Personal recovery code');
    expect(loginRecoveryFileText('ABCD')).toBe('VELLANORDA recovery code\n\nABCD\n\nKeep it safe and offline.');
    setLanguage('de');
  });
});

describe('idle lock', () => {
  afterEach(() => vi.useRealTimers());

  function env() {
    const target = new EventTarget();
    const visibility = Object.assign(new EventTarget(), { visibilityState: 'visible' });
    return { target, visibility, now: () => Date.now() };
  }

  it('locks at the next 10 s test after the limit', () => {
    vi.useFakeTimers();
    const onLock = vi.fn();
    startIdleLock(5, onLock, env());
    vi.advanceTimersByTime(5 * 60_000 - 1);
    expect(onLock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(10_000);
    expect(onLock).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(60_000);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it('stays unlocked while the mouse moves every 200 ms, moving the activity time at most once a second', () => {
    vi.useFakeTimers();
    const onLock = vi.fn();
    const e = env();
    startIdleLock(5, onLock, e);
    for (let t = 0; t < 10 * 60_000; t += 200) {
      e.target.dispatchEvent(new Event('mousemove'));
      vi.advanceTimersByTime(200);
    }
    expect(onLock).not.toHaveBeenCalled();
  });

  it('locks at once when a sleeping machine comes back, and never with 0 minutes', () => {
    vi.useFakeTimers();
    const e = env();
    const onLock = vi.fn();
    startIdleLock(15, onLock, e);
    vi.setSystemTime(Date.now() + 60 * 60_000); // the clock jumps, no interval ran
    e.visibility.dispatchEvent(new Event('visibilitychange'));
    expect(onLock).toHaveBeenCalledTimes(1);

    const never = vi.fn();
    startIdleLock(0, never, env());
    vi.advanceTimersByTime(24 * 60 * 60_000);
    expect(never).not.toHaveBeenCalled();
  });

  it('removes its listeners when stopped', () => {
    vi.useFakeTimers();
    const onLock = vi.fn();
    const stop = startIdleLock(5, onLock, env());
    stop();
    vi.advanceTimersByTime(10 * 60_000);
    expect(onLock).not.toHaveBeenCalled();
  });
});
