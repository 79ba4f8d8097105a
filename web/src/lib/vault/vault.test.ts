import { describe, expect, it } from 'vitest';
import {
  base64ToBytes, bytesToBase64, changePassphrase, constantTimeEqual, decryptJson, encryptJson, isVaultEnvelope,
  lockoutRemainingMs, passwordStrength, readAuthConfig, recoveryAlphabet, resetWithRecoveryCode, setupVault,
  unlockVault, writeAuthConfig, authConfigKey, clearAuthConfig, type AuthConfig,
} from '@/lib/vault';

const iterations = 10;

class MemoryStorage implements Storage {
  private map = new Map<string, string>();
  get length() { return this.map.size; }
  clear() { this.map.clear(); }
  getItem(key: string) { return this.map.get(key) ?? null; }
  key(i: number) { return [...this.map.keys()][i] ?? null; }
  removeItem(key: string) { this.map.delete(key); }
  setItem(key: string, value: string) { this.map.set(key, String(value)); }
}

async function setup(passphrase = 'correct horse 1') {
  return setupVault({ passphrase, displayName: '  Alex  ', iterations });
}

describe('setupVault', () => {
  it('rejects a 9-character password and accepts 10', async () => {
    await expect(setupVault({ passphrase: '123456789', iterations })).rejects.toMatchObject({
      name: 'VaultCryptoError', message: 'Das Passwort muss mindestens 10 Zeichen lang sein.',
    });
    const { config, recoveryCode } = await setupVault({ passphrase: '1234567890', iterations });
    expect(recoveryCode).toHaveLength(39);
    expect(recoveryCode).toMatch(new RegExp(`^([${recoveryAlphabet}]{4}-){7}[${recoveryAlphabet}]{4}$`));
    expect(config).toMatchObject({ version: 1, enabled: true, autoLockMinutes: 15, failedAttempts: 0, lockedUntil: null });
    expect(base64ToBytes(config.passphraseWrap.wrappedKey)).toHaveLength(48);
    expect(base64ToBytes(config.passphraseWrap.salt)).toHaveLength(16);
    expect(config.passphraseWrap.iterations).toBe(iterations);
  });

  it('trims the display name and keeps the data key non-exportable', async () => {
    const { config, dek } = await setup();
    expect(config.displayName).toBe('Alex');
    expect(dek.extractable).toBe(false);
    await expect(crypto.subtle.exportKey('raw', dek)).rejects.toThrow();
  });
});

describe('unlock and lock-out', () => {
  it('unlocks with the password and decrypts what the set-up key encrypted', async () => {
    const { config, dek } = await setup();
    const envelope = await encryptJson(dek, { amountCents: 1234 });
    const result = await unlockVault(config, 'correct horse 1', 0);
    expect(result.ok).toBe(true);
    if (result.ok) await expect(decryptJson(result.dek, envelope)).resolves.toEqual({ amountCents: 1234 });
  });

  it('follows the delay schedule and does not count attempts while locked out', async () => {
    const { config: initial } = await setup();
    let config: AuthConfig = initial;
    let now = 1_000_000;
    const seen: Array<[number, number | null]> = [];
    for (let attempt = 1; attempt <= 8; attempt++) {
      const result = await unlockVault(config, 'wrong password!', now);
      expect(result).toMatchObject({ ok: false, reason: 'invalid_secret', failedAttempts: attempt });
      config = result.config;
      seen.push([result.ok ? -1 : result.remainingMs, config.lockedUntil === null ? null : config.lockedUntil - now]);
      if (attempt === 3) {
        const blocked = await unlockVault(config, 'correct horse 1', now + 4_999);
        expect(blocked).toMatchObject({ ok: false, reason: 'locked_out', remainingMs: 1, failedAttempts: 3 });
        expect(blocked.config).toBe(config);
      }
      now += lockoutRemainingMs(config, now);
    }
    expect(seen).toEqual([
      [0, null], [0, null], [5_000, 5_000], [15_000, 15_000], [30_000, 30_000], [60_000, 60_000], [300_000, 300_000], [300_000, 300_000],
    ]);
    const ok = await unlockVault(config, 'correct horse 1', now);
    expect(ok).toMatchObject({ ok: true, config: { failedAttempts: 0, lockedUntil: null } });
  });

  it('counts a damaged sentinel as a wrong password', async () => {
    const { config } = await setup();
    const damaged = { ...config, sentinel: { ...config.sentinel, ciphertext: bytesToBase64(new Uint8Array(44)) } };
    await expect(unlockVault(damaged, 'correct horse 1', 0)).resolves.toMatchObject({ ok: false, reason: 'invalid_secret' });
  });
});

describe('password change and recovery', () => {
  it('changes the password without touching stored data', async () => {
    const { config, dek } = await setup();
    const stored = await encryptJson(dek, { plan: 'unchanged' });
    await expect(changePassphrase(config, 'correct horse 1', 'short', iterations)).rejects.toThrow('Das neue Passwort muss mindestens 10 Zeichen lang sein.');
    await expect(changePassphrase(config, 'not the password', 'new password 22', iterations)).rejects.toThrow('Das aktuelle Passwort ist nicht korrekt.');
    const changed = await changePassphrase(config, 'correct horse 1', 'new password 22', iterations);
    expect(changed.config.recoveryWrap).toEqual(config.recoveryWrap);
    expect(changed.config.sentinel).toEqual(config.sentinel);
    expect((await unlockVault(changed.config, 'correct horse 1', 0)).ok).toBe(false);
    const unlocked = await unlockVault(changed.config, 'new password 22', 0);
    expect(unlocked.ok).toBe(true);
    if (unlocked.ok) await expect(decryptJson(unlocked.dek, stored)).resolves.toEqual({ plan: 'unchanged' });
  });

  it('accepts a typed code in lower case with blanks and voids the old code after a reset', async () => {
    const { config, recoveryCode } = await setup();
    const typed = recoveryCode.toLowerCase().replace(/-/g, ' ');
    const reset = await resetWithRecoveryCode(config, typed, 'brand new pass', iterations);
    expect(reset.newRecoveryCode).not.toBe(recoveryCode);
    expect((await unlockVault(reset.config, 'brand new pass', 0)).ok).toBe(true);
    await expect(resetWithRecoveryCode(reset.config, recoveryCode, 'another pass 1', iterations))
      .rejects.toThrow('Der Wiederherstellungscode ist ungültig.');
    const again = await resetWithRecoveryCode(reset.config, reset.newRecoveryCode, 'another pass 1', iterations);
    expect((await unlockVault(again.config, 'another pass 1', 0)).ok).toBe(true);
    expect((await unlockVault(again.config, 'brand new pass', 0)).ok).toBe(false);
  });

  it.each([
    ['ABCD-EFGH-JKLM', 'Der Wiederherstellungscode ist unvollständig.'],
    ['ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789', 'Der Wiederherstellungscode ist ungültig.'],
  ])('rejects the recovery code %s', async (code, message) => {
    const { config } = await setup();
    await expect(resetWithRecoveryCode(config, code, 'brand new pass', iterations)).rejects.toMatchObject({ name: 'VaultCryptoError', message });
  });
});

describe('envelopes', () => {
  it('uses a new IV each time and recognises only real envelopes', async () => {
    const { dek } = await setup();
    const a = await encryptJson(dek, { x: 1 });
    const b = await encryptJson(dek, { x: 1 });
    expect(a.iv).not.toBe(b.iv);
    expect(a.ciphertext).not.toBe(b.ciphertext);
    expect(isVaultEnvelope(a)).toBe(true);
    expect(isVaultEnvelope({ ...a, __vnEncrypted: true })).toBe(false);
    expect(isVaultEnvelope({ ...a, iv: '' })).toBe(false);
    expect(isVaultEnvelope({ version: 1, isDemo: false })).toBe(false);
    expect(isVaultEnvelope(null)).toBe(false);
  });

  it('never yields a partial value from a damaged envelope or a wrong key', async () => {
    const { dek } = await setup();
    const { dek: otherKey } = await setup();
    const envelope = await encryptJson(dek, { events: [1, 2, 3] });
    const bytes = base64ToBytes(envelope.ciphertext);
    bytes[3] ^= 1;
    const cases: Array<[string, CryptoKey, unknown]> = [
      ['wrong key', otherKey, envelope],
      ['flipped bit', dek, { ...envelope, ciphertext: bytesToBase64(bytes) }],
      ['cut ciphertext', dek, { ...envelope, ciphertext: envelope.ciphertext.slice(0, 8) }],
      ['not Base64', dek, { ...envelope, ciphertext: '%%%' }],
      ['short IV', dek, { ...envelope, iv: bytesToBase64(new Uint8Array(4)) }],
      ['not an envelope', dek, { iv: envelope.iv }],
    ];
    for (const [, key, value] of cases) {
      await expect(decryptJson(key, value)).rejects.toMatchObject({
        name: 'VaultCryptoError', message: 'Die verschlüsselten Finanzdaten konnten nicht entschlüsselt werden.',
      });
    }
  });
});

describe('stored configuration', () => {
  it('round-trips and normalises', async () => {
    const storage = new MemoryStorage();
    const { config } = await setup();
    expect(readAuthConfig(storage)).toBeNull();
    writeAuthConfig(config, storage);
    expect(readAuthConfig(storage)).toEqual(config);
    storage.setItem(authConfigKey, JSON.stringify({ ...config, autoLockMinutes: 10, extra: 1, failedAttempts: -2, lockedUntil: 'soon' }));
    expect(readAuthConfig(storage)).toEqual({ ...config, autoLockMinutes: 15, failedAttempts: 0, lockedUntil: null });
    clearAuthConfig(storage);
    expect(readAuthConfig(storage)).toBeNull();
  });

  it.each([
    ['iterations 0', (c: AuthConfig) => ({ ...c, passphraseWrap: { ...c.passphraseWrap, iterations: 0 } })],
    ['iterations as text', (c: AuthConfig) => ({ ...c, recoveryWrap: { ...c.recoveryWrap, iterations: '10' } })],
    ['version 2', (c: AuthConfig) => ({ ...c, version: 2 })],
    ['enabled as text', (c: AuthConfig) => ({ ...c, enabled: 'yes' })],
    ['no sentinel', (c: AuthConfig) => ({ ...c, sentinel: undefined })],
  ])('reads a config with %s as no vault', async (_name, damage) => {
    const storage = new MemoryStorage();
    const { config } = await setup();
    storage.setItem(authConfigKey, JSON.stringify(damage(config)));
    expect(readAuthConfig(storage)).toBeNull();
    storage.setItem(authConfigKey, '{not json');
    expect(readAuthConfig(storage)).toBeNull();
  });
});

describe('helpers', () => {
  it.each([
    ['', 0, false, 'Kein Passwort'],
    ['abc', 0, false, 'Zu kurz'],
    ['abcdefghij', 1, true, 'Ausreichend'],
    ['abcdef123456', 2, true, 'Stark'],
    ['Abcdefgh1234567!', 3, true, 'Sehr stark'],
    ['äöüäöüäöüäöüäöüä', 1, true, 'Ausreichend'],
  ])('passwordStrength(%j) scores %i', (text, score, ok, label) => {
    expect(passwordStrength(text)).toMatchObject({ score, ok, label });
  });

  it('gives the missing length in the hint', () => {
    expect(passwordStrength('abc').hint).toBe('Noch 7 Zeichen bis zur Mindestlänge von 10.');
  });

  it.each([
    [[1, 2, 3], [1, 2, 3], true],
    [[1, 2, 3], [1, 2, 4], false],
    [[1, 2, 3], [1, 2, 3, 0], false],
    [[], [], true],
  ])('constantTimeEqual(%j, %j) is %s', (a, b, equal) => {
    expect(constantTimeEqual(new Uint8Array(a), new Uint8Array(b))).toBe(equal);
  });

  it('round-trips Base64 with padding', () => {
    const bytes = new Uint8Array([0, 255, 1, 254, 7]);
    expect(bytesToBase64(bytes)).toBe('AP8B/gc=');
    expect([...base64ToBytes('AP8B/gc=')]).toEqual([...bytes]);
    const large = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7919) & 255);
    expect(base64ToBytes(bytesToBase64(large))).toEqual(large);
  });

  it.each(['AP8B/gc=', 'AP8B/gc', ' AP8B /gc=\n', 'AP8B/gc=!', 'A', '', 'AP8B/gd=', '====', 'AP-B_gc='])(
    'decodes %j exactly as atob does, or rejects it as atob does', (text) => {
      let expected: number[] | 'error';
      try {
        expected = [...atob(text)].map((c) => c.charCodeAt(0));
      } catch {
        expected = 'error';
      }
      let actual: number[] | 'error';
      try {
        actual = [...base64ToBytes(text)];
      } catch {
        actual = 'error';
      }
      expect(actual).toEqual(expected);
    },
  );
});
