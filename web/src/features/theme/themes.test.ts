import { describe, expect, it } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { normalizeThemeId, parseAppearance, readableIntensity, themeIds, contrastRatio } from './themes';
import { motionAllowedIn } from './motion';

const script = fs.readFileSync(path.resolve(__dirname, '../../../public/launch-mode.js'), 'utf8');

function runPrePaint(local: Record<string, string>, opts: { search?: string; hash?: string; pathname?: string; session?: Record<string, string> } = {}) {
  const attrs: Record<string, string> = {};
  const style: Record<string, string> = {};
  const replaced: string[] = [];
  const store = (data: Record<string, string>) => ({
    getItem: (k: string) => (k in data ? data[k] : null),
    setItem: (k: string, v: string) => { data[k] = v; },
    removeItem: (k: string) => { delete data[k]; },
  });
  const context = {
    document: { documentElement: { setAttribute: (k: string, v: string) => { attrs[k] = v; }, style: { setProperty: (k: string, v: string) => { style[k] = v; } } } },
    window: { location: { hostname: '127.0.0.1', host: '127.0.0.1', protocol: 'http:', pathname: opts.pathname ?? '/', search: opts.search ?? '', hash: opts.hash ?? '', replace: (u: string) => replaced.push(u) } },
    localStorage: store(local),
    sessionStorage: store(opts.session ?? {}),
  };
  vm.runInNewContext(script, context);
  return { attrs, style, replaced, local };
}

describe('pre-paint script', () => {
  it('paints obsidian for the earlier value "dark" and a stored theme otherwise', () => {
    expect(runPrePaint({ 'vellanorda-theme': 'dark' }).attrs['data-theme']).toBe('obsidian');
    expect(runPrePaint({ 'vellanorda-theme': 'light' }).attrs['data-theme']).toBe('light');
    expect(normalizeThemeId('dark')).toBe('obsidian');
  });

  it('knows exactly the theme list of the stores', () => {
    for (const id of themeIds) expect(runPrePaint({ 'vellanorda-theme': id }).attrs['data-theme']).toBe(id);
  });

  const paint = { '--studio-g1': '#112233', '--studio-g2': '#AABBCC', '--studio-g3': '#445566', '--studio-angle': '135deg', '--studio-mix': '14%' };
  it.each([
    ['valid paint', paint, true],
    ['angle 350', { ...paint, '--studio-angle': '350deg' }, false],
    ['mix 61 %', { ...paint, '--studio-mix': '61%' }, false],
    ['bad colour', { ...paint, '--studio-g3': 'red' }, false],
  ])('%s', (_name, value, painted) => {
    const r = runPrePaint({ 'vellanorda-studio-paint': JSON.stringify(value) });
    expect(r.attrs['data-studio'] === 'gradient').toBe(painted);
    expect(Object.keys(r.style).length).toBe(painted ? 5 : 0);
  });

  it('survives bad JSON and still sets the other attributes', () => {
    const r = runPrePaint({ 'vellanorda-studio-paint': '{', 'vellanorda-layout': 'nope', 'vellanorda-motion': 'off' }, { session: { 'vellanorda-launch-seen': '1' } });
    expect(r.attrs).toMatchObject({ 'data-theme': 'obsidian', 'data-motion': 'off', 'data-launch': 'warm' });
    expect(r.attrs['data-studio']).toBeUndefined();
  });

  it('moves the layout aside on ?layout=reset and applies nav and density otherwise', () => {
    const layout = JSON.stringify({ v: 1, nav: 'rail', density: 'compact' });
    expect(runPrePaint({ 'vellanorda-layout': layout }).attrs).toMatchObject({ 'data-nav': 'rail', 'data-density': 'compact' });
    const reset = runPrePaint({ 'vellanorda-layout': layout }, { search: '?x=1&layout=reset' });
    expect(reset.attrs['data-nav']).toBeUndefined();
    expect(reset.local['vellanorda-layout-before-reset']).toBe(layout);
    expect(reset.local['vellanorda-layout']).toBeUndefined();
  });

  it('sends password-reset links to the settings', () => {
    expect(runPrePaint({}, { pathname: '/dashboard/', hash: '#access_token=x&type=recovery', search: '?a=1' }).replaced)
      .toEqual(['/settings/?a=1#access_token=x&type=recovery']);
    expect(runPrePaint({}, { pathname: '/settings/', hash: '#type=recovery' }).replaced).toEqual([]);
    expect(runPrePaint({}, { hash: '#mytype=recovery' }).replaced).toEqual([]);
  });
});

describe('appearance', () => {
  it('reads a gradient of one stop in gradient mode as solid with the default gradient', () => {
    const a = parseAppearance(JSON.stringify({ v: 1, mode: 'gradient', gradient: { stops: ['#ffffff'], angle: 90, intensity: 10 } }));
    expect(a.mode).toBe('solid');
    expect(a.gradient).toEqual({ stops: ['#3ddc97', '#4f7cff'], angle: 135, intensity: 14 });
  });

  it('keeps valid saved entries, cuts the preset and lower-cases colours', () => {
    const good = { name: 'Mine', gradient: { stops: ['#AA0000', '#00BB00'], angle: 15, intensity: 5 } };
    const a = parseAppearance(JSON.stringify({ v: 2, mode: 'gradient', preset: 'x'.repeat(50), gradient: good.gradient, saved: [good, { name: '' }] }));
    expect(a.mode).toBe('gradient');
    expect(a.preset).toHaveLength(40);
    expect(a.saved).toEqual([{ name: 'Mine', gradient: { stops: ['#aa0000', '#00bb00'], angle: 15, intensity: 5 } }]);
    expect(parseAppearance('not json').mode).toBe('solid');
  });

  it('finds the readable intensity, or 0 when no step keeps the contrast', () => {
    const t = readableIntensity({ stops: ['#3ddc97', '#4f7cff'], angle: 135, intensity: 14 }, '#090b0e', '#9aa7b8');
    expect(t).toBeGreaterThan(0);
    expect(t).toBeLessThanOrEqual(14);
    // Muted text equal to the background can never reach contrast 4.5.
    expect(readableIntensity({ stops: ['#ffffff', '#ffffff'], angle: 0, intensity: 60 }, '#777777', '#777777')).toBe(0);
    expect(contrastRatio([0, 0, 0], [255, 255, 255])).toBeCloseTo(21, 5);
  });
});

describe('motion', () => {
  const env = { hasMatchMedia: true, webdriver: false, userAgent: 'Chrome', motionAttribute: null, systemReduced: false };
  it.each([
    [{}, true],
    [{ hasMatchMedia: false }, false],
    [{ webdriver: true }, false],
    [{ userAgent: 'Mozilla jsdom/22' }, false],
    [{ motionAttribute: 'off' }, false],
    [{ systemReduced: true }, false],
  ])('%o → %s', (patch, allowed) => {
    expect(motionAllowedIn({ ...env, ...patch })).toBe(allowed);
  });
});

describe('theme tokens in the style sheet', () => {
  const css = fs.readFileSync(path.resolve(__dirname, '../../app/globals.css'), 'utf8');
  const tokens = new Map<string, Record<string, string>>();
  for (const block of css.matchAll(/\[data-theme='(\w+)'\]\s*\{([^}]*)\}/g)) {
    tokens.set(block[1], Object.fromEntries([...block[2].matchAll(/--([\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()])));
  }
  const rgb = (hex: string): [number, number, number] => {
    const h = hex.length === 4 ? [...hex.slice(1)].map((c) => c + c).join('') : hex.slice(1);
    return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
  };
  const surfaces = ['bg', 'sidebar', 'surface', 'surface2', 'field'];

  it('defines every theme of the theme list', () => {
    expect([...tokens.keys()].sort()).toEqual([...themeIds].sort());
  });

  // Text in these colours appears on every surface: headings, hints, breadcrumbs, axis labels.
  it.each([...themeIds])('%s: text, muted and dim text keep contrast 4.5 on every surface', (theme) => {
    const t = tokens.get(theme)!;
    const low = ['text', 'muted', 'dim', 'accent', 'positive', 'negative', 'warning'].flatMap((fg) => surfaces
      .map((bg) => ({ pair: `${fg} on ${bg}`, ratio: contrastRatio(rgb(t[fg]), rgb(t[bg])) }))
      .filter((r) => r.ratio < 4.5)
      .map((r) => `${r.pair} ${r.ratio.toFixed(2)}`));
    low.push(...[contrastRatio(rgb(t['on-accent']), rgb(t.accent))].filter((r) => r < 4.5).map((r) => `on-accent on accent ${r.toFixed(2)}`));
    expect(low).toEqual([]);
  });
});
