import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { isAppleMobile } from './environment';
import { formatMegabytes, readStorageInfo, requestPersistentStorage, storageNote } from './storage';

afterEach(() => setLanguage('de'));

describe('storage readings', () => {
  it.each([
    [1_572_864, '1,5 MB'],
    [0, '0 MB'],
    [1_048_576 * 300, '300 MB'],
    [1_048_576 * 1.04, '1 MB'],
    [1_048_576 * 1234.56, '1.234,6 MB'],
  ])('%d bytes read as %s', (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });

  it('reads what the browser tells and null for what fails or is missing', async () => {
    expect(await readStorageInfo({ persisted: async () => true, estimate: async () => ({ usage: 10, quota: 20 }) }))
      .toEqual({ persisted: true, usageBytes: 10, quotaBytes: 20 });
    expect(await readStorageInfo({ persisted: () => Promise.reject(new Error('blocked')), estimate: async () => ({ quota: 5 }) }))
      .toEqual({ persisted: null, usageBytes: null, quotaBytes: 5 });
    expect(await readStorageInfo(undefined)).toEqual({ persisted: null, usageBytes: null, quotaBytes: null });
  });

  it('asks for persistence only when storage is not persistent yet', async () => {
    let asked = 0;
    const persist = async () => { asked += 1; return true; };
    expect(await requestPersistentStorage({ persisted: async () => true, persist })).toBe(true);
    expect(asked).toBe(0);
    expect(await requestPersistentStorage({ persisted: async () => false, persist: async () => false })).toBe(false);
    expect(await requestPersistentStorage({ persisted: async () => false, persist })).toBe(true);
    expect(asked).toBe(1);
    expect(await requestPersistentStorage({ persisted: async () => false, persist: () => Promise.reject(new Error('no')) })).toBeNull();
    expect(await requestPersistentStorage({})).toBeNull();
  });
});

describe('storage note', () => {
  it.each([
    ['de', { persisted: true, usageBytes: 1_572_864, quotaBytes: 1_048_576 * 2048 }, true,
      ' Dein Plan liegt nur im Speicher dieses Browsers (Home-Bildschirm-App) – nicht auf einem Server und nicht in deiner Windows-App.'
      + ' Der Browser hat zugesagt, die Daten nicht automatisch zu löschen. Belegt: 1,5 MB von 2.048 MB.'],
    ['de', { persisted: false, usageBytes: 1_572_864, quotaBytes: null }, false,
      ' Dein Plan liegt nur im Speicher dieses Browsers – nicht auf einem Server und nicht in deiner Windows-App.'
      + ' Der Browser kann die Daten bei Speichermangel löschen.'],
    ['en', { persisted: null, usageBytes: 0, quotaBytes: 1_048_576 }, false,
      ' Your plan is only stored in this browser – not on a server and not in your Windows app. Used: 0 MB of 1 MB.'],
  ] as const)('%s, %j', (lang, info, standalone, text) => {
    setLanguage(lang);
    expect(storageNote(info, standalone)).toBe(text);
  });

  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X)', 'iPhone', 5, true],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'MacIntel', 5, true],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'MacIntel', 0, false],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux x86_64', 10, false],
  ])('Apple mobile device: %s on %s with %d touch points → %s', (agent, platform, touch, apple) => {
    expect(isAppleMobile(agent, platform, touch)).toBe(apple);
  });
});
