// The access code is never stored in clear: sealed with the vault key while sign-in is on, in memory
// only otherwise.
import { beforeEach, describe, expect, it } from 'vitest';
import 'fake-indexeddb/auto';
import { applyVaultKey, setVaultKey } from '@/lib/store';
import { freshStorage, type TestEnvironment } from '@/lib/store/testSupport';
import { authConfigKey, clearAuthConfig, isVaultEnvelope, setupVault, writeAuthConfig } from '@/lib/vault';
import {
  aiDeviceId, aiDeviceStorageKey, aiGatewayStorageKey, loadAiGatewayConfig, readAiGatewayConfig, readAiGatewayUrl,
  saveAiGatewayConfig,
} from './index';

const code = 'k3y-0f-the-gateway-0123456789abcdef-XYZ';
const config = { url: 'http://127.0.0.1:4340', code };

let env: TestEnvironment;
beforeEach(() => {
  env = freshStorage();
});

function storedText(): string {
  const all: string[] = [];
  for (let i = 0; i < env.storage.length; i++) {
    const key = env.storage.key(i)!;
    all.push(key, env.storage.getItem(key) ?? '');
  }
  return all.join('\n');
}

async function signInOn(): Promise<CryptoKey> {
  const { dek, config: auth } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
  writeAuthConfig(auth, env.storage);
  await applyVaultKey(dek);
  return dek;
}

/** A page load: nothing is held in memory any more; the stores find the same storage. */
function restart(): void {
  const before = env.storage;
  env = freshStorage();
  for (let i = 0; i < before.length; i++) {
    const key = before.key(i)!;
    env.storage.setItem(key, before.getItem(key)!);
  }
}

describe('without local sign-in', () => {
  it('stores the address only and holds the code for this page', async () => {
    await saveAiGatewayConfig({ url: 'http://127.0.0.1:4340///', code: `  ${code} ` });
    expect(readAiGatewayConfig()).toEqual(config);
    expect(JSON.parse(env.storage.getItem(aiGatewayStorageKey)!)).toEqual({ url: 'http://127.0.0.1:4340' });
    expect(storedText()).not.toContain(code);
  });

  it('asks for the code again after a restart, keeping the address', async () => {
    await saveAiGatewayConfig(config);
    restart();
    expect(readAiGatewayConfig()).toBeNull();
    await expect(loadAiGatewayConfig()).resolves.toBeNull();
    expect(readAiGatewayUrl()).toBe('http://127.0.0.1:4340');
  });

  it('reads a code stored in clear once, then removes it from storage', async () => {
    env.storage.setItem(aiGatewayStorageKey, JSON.stringify(config));
    expect(readAiGatewayConfig()).toEqual(config);
    expect(storedText()).not.toContain(code);
    expect(readAiGatewayConfig()).toEqual(config);
  });

  it.each([
    ['an empty code', JSON.stringify({ url: 'http://127.0.0.1:4340', code: '' })],
    ['no address', JSON.stringify({ code })],
    ['unreadable JSON', '{url'],
  ])('reads %s as no configuration', (_, stored) => {
    env.storage.setItem(aiGatewayStorageKey, stored);
    expect(readAiGatewayConfig()).toBeNull();
  });

  it('disconnecting removes address and code', async () => {
    await saveAiGatewayConfig(config);
    await saveAiGatewayConfig(null);
    expect(readAiGatewayConfig()).toBeNull();
    expect(env.storage.getItem(aiGatewayStorageKey)).toBeNull();
  });
});

describe('with local sign-in', () => {
  it('stores the code only sealed, and gives it back after a lock and unlock', async () => {
    const dek = await signInOn();
    await saveAiGatewayConfig(config);
    const stored = JSON.parse(env.storage.getItem(aiGatewayStorageKey)!);
    expect(stored.url).toBe(config.url);
    expect(isVaultEnvelope(stored.code)).toBe(true);
    expect(storedText()).not.toContain(code);
    expect(readAiGatewayConfig()).toEqual(config);

    setVaultKey(null);
    expect(readAiGatewayConfig()).toBeNull();
    await expect(loadAiGatewayConfig()).resolves.toBeNull();

    setVaultKey(dek);
    expect(readAiGatewayConfig()).toBeNull();
    await expect(loadAiGatewayConfig()).resolves.toEqual(config);
    expect(readAiGatewayConfig()).toEqual(config);
  });

  it('seals a code entered before sign-in was switched on', async () => {
    await saveAiGatewayConfig(config);
    await signInOn();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(isVaultEnvelope(JSON.parse(env.storage.getItem(aiGatewayStorageKey)!).code)).toBe(true);
    expect(storedText()).not.toContain(code);
    expect(readAiGatewayConfig()).toEqual(config);
  });

  it('drops the sealed code when sign-in is switched off, since it can never be opened again', async () => {
    await signInOn();
    await saveAiGatewayConfig(config);
    await applyVaultKey(null);
    clearAuthConfig(env.storage);
    expect(env.storage.getItem(authConfigKey)).toBeNull();
    await expect(loadAiGatewayConfig()).resolves.toBeNull();
    expect(JSON.parse(env.storage.getItem(aiGatewayStorageKey)!)).toEqual({ url: config.url });
  });

  it('follows a code another window stored', async () => {
    const dek = await signInOn();
    await saveAiGatewayConfig(config);
    const other = await encryptedRecord(dek, 'another-code-from-the-other-window-0000');
    env.storage.setItem(aiGatewayStorageKey, other);
    expect(readAiGatewayConfig()).toBeNull();
    await expect(loadAiGatewayConfig()).resolves.toEqual({ url: config.url, code: 'another-code-from-the-other-window-0000' });
  });
});

async function encryptedRecord(dek: CryptoKey, value: string): Promise<string> {
  const { encryptJson } = await import('@/lib/vault');
  return JSON.stringify({ url: config.url, code: await encryptJson(dek, value) });
}

describe('aiDeviceId', () => {
  it('is created once as 16 hex digits and kept', () => {
    const id = aiDeviceId();
    expect(id).toMatch(/^[0-9a-f]{16}$/);
    expect(aiDeviceId()).toBe(id);
    expect(env.storage.getItem(aiDeviceStorageKey)).toBe(id);
  });

  it('is "unbekannt" when storage fails', () => {
    env.storage.setItem = () => { throw new Error('blocked'); };
    expect(aiDeviceId()).toBe('unbekannt');
  });
});
