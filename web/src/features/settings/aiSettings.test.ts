import fs from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import {
  accessCodeProblem, aiProviderPrefKey, aiProviderPrefMessage, gatewayAddress, gatewayAddressProblem, readAiProviderPref,
  reachableGatewayOrigins, storeAiProviderPref,
} from './aiSettings';
import { MemoryStorage } from '@/features/categories/memoryStorage.test-util';

afterEach(() => setLanguage('de'));

const invalid = 'Adresse ungültig. Lokal: http://127.0.0.1:4340';

describe('AI gateway address', () => {
  it.each([
    ['http://127.0.0.1:4340', null],
    ['  http://127.0.0.1:4340/// ', null],
    ['http://127.0.0.1:4340/gateway', null],
    ['ftp://127.0.0.1:4340', invalid],
    ['http://192.168.1.20:4340', invalid],
    ['kein-url', invalid],
    ['http://user:pw@127.0.0.1:4340', invalid],
    ['http://127.0.0.1:4340/?x=1', invalid],
  ])('%j → %j', (text, problem) => {
    expect(gatewayAddressProblem(text)).toBe(problem);
  });

  it.each(['http://localhost:4340', 'http://127.0.0.1:4339', 'http://127.0.0.1:9999', 'https://ai.example.org'])(
    'refuses %j, which the window would block, and says why',
    (text) => {
      expect(gatewayAddressProblem(text)).toMatch(/^VELLANORDA kann diese Adresse nicht erreichen: .*nur http:\/\/127\.0\.0\.1:4340\./);
      setLanguage('en');
      expect(gatewayAddressProblem(text)).toMatch(/^VELLANORDA cannot reach this address/);
      setLanguage('de');
    },
  );

  it('accepts only origins the desktop host lets the page connect to', () => {
    const source = fs.readFileSync(path.resolve(__dirname, '../../../../desktop/src/assets/AppConfig.cpp'), 'utf8');
    const connect = /connect-src([^;]*);/.exec(source.replace(/"\s*\n\s*"/g, ''))?.[1] ?? '';
    expect(connect).not.toBe('');
    for (const origin of reachableGatewayOrigins) expect(connect.split(/\s+/)).toContain(origin);
  });

  it('stores the address trimmed and without trailing slashes', () => {
    expect(gatewayAddress(' http://127.0.0.1:4340// ')).toBe('http://127.0.0.1:4340');
  });

  it('refuses an access code of 31 characters before any request, counting without blanks', () => {
    expect(accessCodeProblem('x'.repeat(31))).toBe('Bitte den Zugangscode vom PC einfügen (ai-key.ps1 token).');
    expect(accessCodeProblem(`  ${'x'.repeat(31)}  `)).not.toBeNull();
    expect(accessCodeProblem(`  ${'x'.repeat(32)}  `)).toBeNull();
  });
});

describe('preferred scanner mode', () => {
  it('reads gemini while nothing valid is stored, and ignores a blocked storage', () => {
    const storage = new MemoryStorage();
    expect(readAiProviderPref(storage)).toBe('gemini');
    storeAiProviderPref(storage, 'mistral');
    expect(readAiProviderPref(storage)).toBe('mistral');
    storage.setItem(aiProviderPrefKey, 'claude');
    expect(readAiProviderPref(storage)).toBe('gemini');
    storage.blocked = true;
    expect(() => storeAiProviderPref(storage, 'local')).not.toThrow();
    expect(readAiProviderPref(storage)).toBe('gemini');
    expect(readAiProviderPref(null)).toBe('gemini');
  });

  it('answers a choice with where photos are read', () => {
    expect(aiProviderPrefMessage('local')).toBe('Fotos werden auf diesem Gerät gelesen und verlassen es nicht.');
    expect(aiProviderPrefMessage('openai')).toBe('Bevorzugter Anbieter gespeichert (openai). Starte das lokale Gateway mit VELLANORDA_AI_PROVIDER=openai.');
  });
});
