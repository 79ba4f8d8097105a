// The lock screen's state and its transitions, as pure functions of the previous state.

export type LockMode = 'login' | 'recovery' | 'recovery-done';

export interface LockState {
  mode: LockMode;
  busy: boolean;
  error: string;
  /** Current time for the lock-out countdown, in ms since 1970. */
  now: number;
  /** The new recovery code after a reset, until the user goes on. */
  recoveryCode: string | null;
}

export const initialLockState: LockState = { mode: 'login', busy: false, error: '', now: 0, recoveryCode: null };

export const atTime = (s: LockState, now: number): LockState => ({ ...s, now });

/** Locking by hand or by the idle timer: back to the password form. */
export const locked = (s: LockState): LockState => ({ ...s, mode: 'login', error: '', busy: false });

export const withError = (s: LockState, error: string): LockState => ({ ...s, error });

export const working = (s: LockState): LockState => ({ ...s, busy: true, error: '' });

export const failed = (s: LockState, error: string, now: number = s.now): LockState => ({ ...s, busy: false, error, now });

export const unlocked = (s: LockState, now: number): LockState => ({ ...s, busy: false, error: '', now });

export const recovered = (s: LockState, recoveryCode: string): LockState => ({ ...s, busy: false, mode: 'recovery-done', recoveryCode });

export const recoveryFinished = (s: LockState): LockState => ({ ...s, mode: 'login', recoveryCode: null, error: '' });

export const withMode = (s: LockState, mode: LockMode): LockState => ({ ...s, mode, error: '' });
