import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { sectionLinks, settingsCards } from './cards';

afterEach(() => setLanguage('de'));

describe('settings page order', () => {
  it('places the cards in page order and links the sections in that order', () => {
    const keys = settingsCards.map((slot) => slot.key);
    const order = ['profile', 'basics', 'personal', 'language', 'appearance', 'workspace', 'rules', 'household', 'ai', 'data', 'restore', 'security', 'cloud', 'updates', 'privacy'];
    expect(keys.filter((key) => order.includes(key))).toEqual(order);
    expect(new Set(keys).size).toBe(keys.length);
    expect(sectionLinks()).toEqual([
      { anchor: 'regeln', label: 'Kategorien' },
      { anchor: 'haushalt', label: 'Haushalt' },
      { anchor: 'ki', label: 'Belege scannen' },
      { anchor: 'sicherheit', label: 'Sicherheit' },
      { anchor: 'cloud-sync', label: 'Geräte' },
    ]);
    setLanguage('en');
    expect(sectionLinks().map((link) => link.label)).toEqual(['Categories', 'Household', 'Scan receipts', 'Security', 'Devices']);
  });
});
