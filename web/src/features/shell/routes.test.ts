import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { activeRouteKey, navGroups, navLabel, pageTitle, routeOrder } from './routes';
import { hotkeyAction } from './hotkeys';

afterEach(() => setLanguage('de'));

describe('routes', () => {
  // Only a real route is marked as the current page; the sign-in page, the design lab and unknown
  // paths have their own titles instead.
  it.each([
    ['/', 'dashboard', 'Übersicht', 'Overview'],
    ['/login/', null, 'Anmeldung', 'Sign-in'],
    ['/design-lab/', null, 'Design Lab', 'Design Lab'],
    ['/scanner/', 'scanner', 'Vertragsscanner', 'Contract scanner'],
    ['/settings/?edit=x', 'settings', 'Einstellungen', 'Settings'],
    ['/nothing/', null, 'Seite nicht gefunden', 'Page not found'],
    ['/dashboardx/', null, 'Seite nicht gefunden', 'Page not found'],
    [null, 'dashboard', 'Übersicht', 'Overview'],
  ])('%s: current route %s, titled %s / %s', (path, key, de, en) => {
    expect(activeRouteKey(path)).toBe(key);
    expect(pageTitle(path)).toBe(`${de} · VELLANORDA`);
    setLanguage('en');
    expect(pageTitle(path)).toBe(`${en} · VELLANORDA`);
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
