// Edits of the gradient studio on an appearance copy; every edit returns a new value.
import { defaultAppearance, gradientPresets, type AppearanceSettings, type Gradient } from '@/features/theme';

export const maxSavedDesigns = 8;
export const maxDesignNameLength = 40;

export const gradientAngles = [0, 45, 90, 135, 180, 225, 270, 315] as const;

const withGradient = (settings: AppearanceSettings, gradient: Gradient, keepPreset = false): AppearanceSettings => ({
  ...settings, mode: 'gradient', gradient, preset: keepPreset ? settings.preset : null,
});

export function setMode(settings: AppearanceSettings, mode: AppearanceSettings['mode']): AppearanceSettings {
  return { ...settings, mode };
}

export function choosePreset(settings: AppearanceSettings, presetId: string): AppearanceSettings {
  const preset = gradientPresets.find((p) => p.id === presetId);
  if (!preset) return settings;
  return { ...settings, mode: 'gradient', preset: preset.id, gradient: { ...preset.gradient, stops: [...preset.gradient.stops] } };
}

export function setStop(settings: AppearanceSettings, index: number, color: string): AppearanceSettings {
  if (!/^#[0-9a-fA-F]{6}$/.test(color) || index < 0 || index >= settings.gradient.stops.length) return settings;
  const stops = settings.gradient.stops.map((stop, i) => (i === index ? color.toLowerCase() : stop));
  return withGradient(settings, { ...settings.gradient, stops });
}

export function addThirdStop(settings: AppearanceSettings): AppearanceSettings {
  const stops = settings.gradient.stops;
  if (stops.length >= 3) return settings;
  return withGradient(settings, { ...settings.gradient, stops: [...stops, stops[stops.length - 1]] });
}

export function removeThirdStop(settings: AppearanceSettings): AppearanceSettings {
  if (settings.gradient.stops.length < 3) return settings;
  return withGradient(settings, { ...settings.gradient, stops: settings.gradient.stops.slice(0, 2) });
}

export function setAngle(settings: AppearanceSettings, angle: number): AppearanceSettings {
  return withGradient(settings, { ...settings.gradient, angle });
}

export function setIntensity(settings: AppearanceSettings, intensity: number): AppearanceSettings {
  const value = Math.max(0, Math.min(60, Math.round(intensity)));
  return withGradient(settings, { ...settings.gradient, intensity: value }, true);
}

export function canSaveDesign(settings: AppearanceSettings, name: string): boolean {
  return settings.mode === 'gradient' && name.trim() !== '' && settings.saved.length < maxSavedDesigns;
}

/** Adds the current gradient under the name, replacing a design of the same name; keeps the last eight. */
export function saveDesign(settings: AppearanceSettings, name: string): AppearanceSettings {
  if (!canSaveDesign(settings, name)) return settings;
  const trimmed = name.trim().slice(0, maxDesignNameLength);
  const others = settings.saved.filter((design) => design.name !== trimmed);
  const gradient = { ...settings.gradient, stops: [...settings.gradient.stops] };
  return { ...settings, saved: [...others, { name: trimmed, gradient }].slice(-maxSavedDesigns) };
}

export function applyDesign(settings: AppearanceSettings, name: string): AppearanceSettings {
  const design = settings.saved.find((d) => d.name === name);
  if (!design) return settings;
  return { ...settings, mode: 'gradient', preset: null, gradient: { ...design.gradient, stops: [...design.gradient.stops] } };
}

export function deleteDesign(settings: AppearanceSettings, name: string): AppearanceSettings {
  return { ...settings, saved: settings.saved.filter((d) => d.name !== name) };
}

export function resetGradient(settings: AppearanceSettings): AppearanceSettings {
  return { ...defaultAppearance(), saved: settings.saved };
}

/** The readability hint's limit when it is below the chosen intensity in gradient mode, else null. */
export function readabilityLimitShown(settings: AppearanceSettings, limit: number | null): number | null {
  return settings.mode === 'gradient' && limit !== null && limit < settings.gradient.intensity ? limit : null;
}
