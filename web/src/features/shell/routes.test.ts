import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { activeRouteKey, formatDay, navGroups, navLabel, routeOrder } from './routes';
import { hotkeyAction } from './hotkeys';

afterEach(() => setLanguage('de'));

describe('routes', () => {
  it.each([
    ['/', 'dashboard'], ['/login/', 'dashboard'], ['/design-lab/', 'dashboard'], ['/scanner/', 'scanner'],
    ['/settings/?edit=x', 'settings'], ['/nothing/', 'dashboard'], [null, 'dashboard'],
  ])('%s is active as %s', (path, key) => {
    expect(activeRouteKey(path)).toBe(key);
  });

  it('groups the first ten keys and leaves banks, activity and settings out', () => {
    expect(navGroups.flatMap((g) => g.keys)).toEqual(routeOrder.slice(0, 10));
    expect(navGroups.map((g) => g.keys.length)).toEqual([3, 3, 4]);
  });

  it('labels in the current language', () => {
    expect(navLabel('offers')).toBe('KostenKompass');
    setLanguage('en');
    expect(navLabel('offers')).toBe('Cost compass');
    expect(navLabel('tools')).toBe('Tools');
  });
});

describe('formatDay', () => {
  const machineZone = process.env.TZ;
  afterEach(() => {
    if (machineZone === undefined) delete process.env.TZ;
    else process.env.TZ = machineZone;
  });

  // The zones furthest from UTC on either side, and two ordinary ones.
  it.each(['UTC', 'Europe/Berlin', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'America/Los_Angeles'])(
    'never shifts the calendar day, whatever the machine time zone (%s)', (zone) => {
      process.env.TZ = zone;
      const long = { day: 'numeric', month: 'long', year: 'numeric' } as const;
      expect(formatDay('2026-03-01', long)).toBe('1. März 2026');
      expect(formatDay('2026-01-01', long)).toBe('1. Januar 2026');
      setLanguage('en');
      expect(formatDay('2026-03-01', long)).toBe('1 March 2026');
      expect(formatDay('2026-12-31')).toBe('31 Dec');
    });
});

describe('hotkeys', () => {
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) =>
    ({ key: k, ctrlKey: false, metaKey: false, altKey: false, ...mods });
  it.each([
    [key('k', { ctrlKey: true }), 'input', 'palette'],
    [key('K', { metaKey: true }), 'textarea', 'palette'],
    [key('?'), 'body', 'help'],
    [key('?'), 'input', null],
    [key('?'), 'select', null],
    [key('?', { altKey: true }), 'body', null],
    [key('k'), 'body', null],
  ] as const)('%o in %s → %s', (event, tag, action) => {
    expect(hotkeyAction(event, tag)).toBe(action);
  });
});
