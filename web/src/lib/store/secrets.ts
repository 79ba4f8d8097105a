// Secrets the front end keeps between runs (access codes, pairing codes, session tokens). The page
// holds a secret in memory; it is stored only sealed with the vault key while local sign-in is on
// and unlocked. Without sign-in nothing of it is stored, so it must be entered again after a restart.
// Nothing decrypted outlives a change of the data key (lock, sign-in switched off).
import { authEnabled, decryptJson, encryptJson, isVaultEnvelope, type VaultEnvelope } from '@/lib/vault';
import { currentVaultKey, onForget, storageEnvironment } from './runtime';

/** Where a secret's sealed form lives: usually one field of a small JSON record in web storage. */
export interface SealedPlace {
  /** The stored sealed value; anything that is not an envelope counts as none. */
  read(): unknown;
  /** Stores the sealed value, or removes it (null). */
  write(sealed: VaultEnvelope | null): void;
}

export interface StoredSecret {
  /** The secret when this page holds it for the current key and the stored form still matches; else null. */
  current(): string | null;
  /** Like `current`, but first decrypts the stored form when the page holds the key. */
  load(): Promise<string | null>;
  /** Holds the secret (null forgets it) and stores it sealed while sign-in is on and unlocked. */
  set(value: string | null): Promise<void>;
}

interface Held {
  value: string;
  /** The data key the value was set or decrypted under (null: sign-in was off). */
  key: CryptoKey | null;
  /** The stored envelope the value belongs to, once written or read. */
  sealed: VaultEnvelope | null;
}

function sameEnvelope(a: VaultEnvelope, b: VaultEnvelope): boolean {
  return a.iv === b.iv && a.ciphertext === b.ciphertext;
}

function signInOn(): boolean {
  try {
    return authEnabled(storageEnvironment().storage);
  } catch {
    return false;
  }
}

export function storedSecret(place: SealedPlace): StoredSecret {
  let held: Held | null = null;

  const readSealed = (): VaultEnvelope | null => {
    try {
      const value = place.read();
      return isVaultEnvelope(value) ? value : null;
    } catch {
      return null;
    }
  };
  const writeSealed = (sealed: VaultEnvelope | null): boolean => {
    try {
      place.write(sealed);
      return true;
    } catch {
      return false;
    }
  };

  const seal = async (entry: Held, key: CryptoKey): Promise<void> => {
    const sealed = await encryptJson(key, entry.value);
    // Replaced, forgotten or re-keyed meanwhile: the newer state decides what is stored.
    if (held !== entry || currentVaultKey() !== key) return;
    if (writeSealed(sealed)) entry.sealed = sealed;
  };

  const current = (): string | null => {
    if (!held) return null;
    const key = currentVaultKey();
    if (held.key !== key) return null;
    if (!key) return held.value;
    const stored = readSealed();
    if (held.sealed) return stored && sameEnvelope(stored, held.sealed) ? held.value : null;
    // Not stored yet (sealing under way, or storage refused it): stale only once another window stored one.
    return stored ? null : held.value;
  };

  onForget(() => {
    const entry = held;
    held = null;
    const key = currentVaultKey();
    // Sign-in was just switched on while the page held a secret entered without it: seal it now.
    if (entry && entry.key === null && key && signInOn()) {
      const moved: Held = { value: entry.value, key, sealed: null };
      held = moved;
      void seal(moved, key).catch(() => {});
    }
  });

  return {
    current,
    async load() {
      const known = current();
      if (known !== null) return known;
      const key = currentVaultKey();
      const stored = readSealed();
      if (!key) {
        // Sealed under a vault that is off now: it can never be opened again.
        if (stored && !signInOn()) writeSealed(null);
        return null;
      }
      if (!stored) return null;
      try {
        const value = await decryptJson<unknown>(key, stored);
        if (typeof value !== 'string' || currentVaultKey() !== key) return null;
        held = { value, key, sealed: stored };
        return value;
      } catch {
        return null;
      }
    },
    async set(value) {
      if (value === null) {
        held = null;
        writeSealed(null);
        return;
      }
      const key = currentVaultKey();
      const entry: Held = { value, key, sealed: null };
      held = entry;
      if (key && signInOn()) {
        await seal(entry, key).catch(() => {});
      } else if (!signInOn()) {
        // Sign-in off: nothing of the secret is stored, and an older sealed copy goes.
        writeSealed(null);
      }
    },
  };
}
