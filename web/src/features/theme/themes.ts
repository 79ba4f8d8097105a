// Colour themes and the studio gradient, kept as attributes and custom properties on <html>.
import { z } from 'zod';
import { tr } from '@/lib/i18n';

export const themeStorageKey = 'vellanorda-theme';
export const appearanceStorageKey = 'vellanorda-appearance';
export const studioPaintKey = 'vellanorda-studio-paint';
export const defaultThemeId = 'obsidian';

export const themeIds = ['obsidian', 'midnight', 'arctic', 'amethyst', 'copper', 'graphite', 'light'] as const;
export type ThemeId = (typeof themeIds)[number];

export interface ThemeInfo { id: ThemeId; name: string; description: string }

const themeTexts: Record<ThemeId, [string, string, string, string?]> = {
  obsidian: ['Obsidian Terminal', 'Standard: tiefes Dunkelgrau mit Grün für Guthaben und Hellblau für Prognosen.',
    'VELLANORDA signature: deep obsidian & graphite with emerald for liquidity and ice blue for forecasts.'],
  midnight: ['Midnight Mint', 'Tiefes Grünschwarz mit kühlem Mint-Akzent.', 'Deep green-black with a cool mint accent.'],
  arctic: ['Arctic Blue', 'Tiefes Marineblau mit klaren Blautönen.', 'Deep navy with clear blue tones.'],
  amethyst: ['Amethyst', 'Dezentes dunkles Violett mit Lavendel.', 'Subtle dark violet with lavender.'],
  copper: ['Copper', 'Warmes Anthrazit mit Kupferakzenten.', 'Warm anthracite with copper accents.'],
  graphite: ['Graphite', 'Minimalistisch: Anthrazit mit neutralem Weiß.', 'Minimalist: anthracite with neutral white.'],
  light: ['Hell', 'Zurückhaltende, präzise helle Oberfläche für viel Umgebungslicht.',
    'Restrained, precise light surface for lots of ambient light.', 'Light'],
};

function themeInfo(id: ThemeId): ThemeInfo {
  const [name, de, en, nameEn] = themeTexts[id];
  return {
    id,
    get name() { return nameEn ? tr(name, nameEn) : name; },
    get description() { return tr(de, en); },
  };
}

export const darkThemes: readonly ThemeInfo[] = themeIds.slice(0, 6).map(themeInfo);
export const lightTheme: ThemeInfo = themeInfo('light');

export function isThemeId(value: unknown): value is ThemeId {
  return typeof value === 'string' && (themeIds as readonly string[]).includes(value);
}

/** "dark" (an earlier stored value) and every unknown value become the default theme. */
export function normalizeThemeId(value: unknown): ThemeId {
  return isThemeId(value) ? value : defaultThemeId;
}

function storage(): Storage | null {
  try { return typeof window === 'undefined' ? null : window.localStorage; } catch { return null; }
}

export function readTheme(): ThemeId {
  try { return normalizeThemeId(storage()?.getItem(themeStorageKey)); } catch { return defaultThemeId; }
}

let switchTimer: ReturnType<typeof setTimeout> | null = null;

export function applyTheme(theme: ThemeId, options: { animate?: boolean; persist?: boolean } = {}): boolean {
  const { animate = true, persist = true } = options;
  if (typeof document !== 'undefined') {
    const root = document.documentElement;
    if (animate && root.getAttribute('data-theme') !== theme) {
      root.classList.add('theme-switching');
      if (switchTimer) clearTimeout(switchTimer);
      switchTimer = setTimeout(() => { root.classList.remove('theme-switching'); switchTimer = null; }, 260);
    }
    root.setAttribute('data-theme', theme);
  }
  if (!persist) return true;
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(themeStorageKey, theme);
    return true;
  } catch { return false; }
}

// ---- appearance (solid or gradient) ----

const hexColor = z.string().regex(/^#[0-9a-fA-F]{6}$/).transform((c) => c.toLowerCase());
/** Angles of the built-in presets off the 15-degree steps (Midnight Mint's 160); a chosen preset must survive a reload. */
const presetAngles: readonly number[] = [160];
export const gradientSchema = z.object({
  stops: z.array(hexColor).min(2).max(3),
  angle: z.number().int().min(0).max(345).refine((a) => a % 15 === 0 || presetAngles.includes(a)),
  intensity: z.number().int().min(0).max(60),
});
export type Gradient = z.infer<typeof gradientSchema>;
const savedGradientSchema = z.object({ name: z.string().trim().min(1).max(40), gradient: gradientSchema });

export const appearanceSchema = z.object({
  v: z.literal(1),
  mode: z.enum(['solid', 'gradient']).default('solid'),
  preset: z.string().max(40).nullable().default(null),
  gradient: gradientSchema.default({ stops: ['#3ddc97', '#4f7cff'], angle: 135, intensity: 14 }),
  saved: z.array(savedGradientSchema).max(8).default([]),
});
export type AppearanceSettings = z.infer<typeof appearanceSchema>;

export function defaultAppearance(): AppearanceSettings {
  return { v: 1, mode: 'solid', preset: null, gradient: { stops: ['#3ddc97', '#4f7cff'], angle: 135, intensity: 14 }, saved: [] };
}

export const gradientPresets = [
  { id: 'aurora', name: 'Aurora', gradient: { stops: ['#3ddc97', '#4f7cff', '#9b6bff'], angle: 135, intensity: 16 } },
  { id: 'nebula', name: 'Nebula', gradient: { stops: ['#7b5cff', '#ff5ca8'], angle: 120, intensity: 14 } },
  { id: 'ocean', name: 'Ocean', gradient: { stops: ['#0ea5e9', '#14b8a6'], angle: 180, intensity: 14 } },
  { id: 'sunset', name: 'Sunset', gradient: { stops: ['#ff7a59', '#ffb347', '#c2457a'], angle: 150, intensity: 12 } },
  { id: 'mint', name: 'Midnight Mint', gradient: { stops: ['#8fe0b6', '#1d6b52'], angle: 160, intensity: 12 } },
] as const satisfies readonly { id: string; name: string; gradient: Gradient }[];

/** Repairs a stored appearance value field by field. */
export function parseAppearance(raw: string | null | undefined): AppearanceSettings {
  if (raw == null) return defaultAppearance();
  let value: unknown;
  try { value = JSON.parse(raw); } catch { return defaultAppearance(); }
  const whole = appearanceSchema.safeParse(value);
  if (whole.success) return whole.data;
  const base = defaultAppearance();
  if (!value || typeof value !== 'object') return base;
  const v = value as Record<string, unknown>;
  const gradient = gradientSchema.safeParse(v.gradient);
  if (gradient.success) base.gradient = gradient.data;
  base.mode = v.mode === 'gradient' && gradient.success ? 'gradient' : 'solid';
  base.preset = typeof v.preset === 'string' ? v.preset.slice(0, 40) : null;
  if (Array.isArray(v.saved)) {
    base.saved = v.saved.flatMap((entry) => {
      const r = savedGradientSchema.safeParse(entry);
      return r.success ? [r.data] : [];
    }).slice(0, 8);
  }
  return base;
}

export function readAppearance(): AppearanceSettings {
  try { return parseAppearance(storage()?.getItem(appearanceStorageKey)); } catch { return defaultAppearance(); }
}

type Rgb = [number, number, number];
function channels(hex: string): Rgb {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}
function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => { const s = c / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
export function contrastRatio(a: Rgb, b: Rgb): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** The strongest mix (in whole percent, from `start` down) at which muted text stays at contrast 4.5 on every stop. */
export function readableIntensity(gradient: Gradient, background: string, muted: string, start = gradient.intensity): number {
  const bg = channels(background);
  const mu = channels(muted);
  const stops = gradient.stops.map(channels);
  for (let t = Math.floor(start); t >= 1; t--) {
    const ok = stops.every((stop) => {
      const mixed = stop.map((c, i) => Math.round(bg[i] * (1 - t / 100) + c * (t / 100))) as Rgb;
      return contrastRatio(mu, mixed) >= 4.5;
    });
    if (ok) return t;
  }
  return 0;
}

export interface StudioPaint {
  '--studio-g1': string; '--studio-g2': string; '--studio-g3': string; '--studio-angle': string; '--studio-mix': string;
}

export function paintOf(gradient: Gradient, mix: number): StudioPaint {
  return {
    '--studio-g1': gradient.stops[0],
    '--studio-g2': gradient.stops[1],
    '--studio-g3': gradient.stops[2] ?? gradient.stops[1],
    '--studio-angle': `${gradient.angle}deg`,
    '--studio-mix': `${mix}%`,
  };
}

const paintProps = ['--studio-g1', '--studio-g2', '--studio-g3', '--studio-angle', '--studio-mix'] as const;
const sixHex = /^#[0-9a-fA-F]{6}$/;

export function applyAppearance(settings: AppearanceSettings, options: { persist?: boolean } = {}): boolean {
  const { persist = true } = options;
  const s = storage();
  if (typeof document !== 'undefined') {
    const root = document.documentElement;
    if (settings.mode === 'gradient') {
      const computed = getComputedStyle(root);
      const bg = computed.getPropertyValue('--bg').trim();
      const muted = computed.getPropertyValue('--muted').trim();
      const mix = sixHex.test(bg) && sixHex.test(muted)
        ? readableIntensity(settings.gradient, bg, muted)
        : Math.min(settings.gradient.intensity, 12);
      const paint = paintOf(settings.gradient, mix);
      for (const p of paintProps) root.style.setProperty(p, paint[p]);
      root.setAttribute('data-studio', 'gradient');
      try { s?.setItem(studioPaintKey, JSON.stringify(paint)); } catch { /* ignored */ }
    } else {
      for (const p of paintProps) root.style.removeProperty(p);
      root.removeAttribute('data-studio');
      try { s?.removeItem(studioPaintKey); } catch { /* ignored */ }
    }
  }
  if (!persist) return true;
  try {
    if (!s) return false;
    s.setItem(appearanceStorageKey, JSON.stringify(settings));
    return true;
  } catch { return false; }
}
