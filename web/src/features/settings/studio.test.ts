import { describe, expect, it } from 'vitest';
import { defaultAppearance, parseAppearance, type AppearanceSettings } from '@/features/theme';
import {
  addThirdStop, applyDesign, canSaveDesign, choosePreset, deleteDesign, readabilityLimitShown, removeThirdStop, resetGradient, saveDesign,
  setAngle, setIntensity, setStop,
} from './studio';

const gradient = (fields: Partial<AppearanceSettings> = {}): AppearanceSettings => ({ ...defaultAppearance(), mode: 'gradient', ...fields });

describe('gradient studio', () => {
  it('clears the preset on colour, direction and third-colour changes, keeps it on intensity', () => {
    const preset = choosePreset(defaultAppearance(), 'nebula');
    expect(preset).toMatchObject({ mode: 'gradient', preset: 'nebula', gradient: { stops: ['#7b5cff', '#ff5ca8'], angle: 120 } });
    expect(setIntensity(preset, 30)).toMatchObject({ preset: 'nebula', gradient: { intensity: 30 } });
    for (const edit of [
      (s: AppearanceSettings) => setStop(s, 0, '#ABCDEF'),
      (s: AppearanceSettings) => setAngle(s, 45),
      addThirdStop,
    ]) expect(edit(preset).preset).toBeNull();
    expect(setStop(preset, 0, '#ABCDEF').gradient.stops[0]).toBe('#abcdef');
  });

  it('adds a third colour as a copy of the last and removes it keeping the first two', () => {
    const three = addThirdStop(gradient({ gradient: { stops: ['#111111', '#222222'], angle: 90, intensity: 10 } }));
    expect(three.gradient.stops).toEqual(['#111111', '#222222', '#222222']);
    expect(addThirdStop(three)).toBe(three);
    expect(removeThirdStop(setStop(three, 2, '#333333')).gradient.stops).toEqual(['#111111', '#222222']);
  });

  it('saves at most eight designs, replacing one of the same name', () => {
    let look = gradient();
    for (let i = 1; i <= 8; i++) look = saveDesign(look, ` Design ${i} `);
    expect(look.saved.map((d) => d.name)).toEqual(Array.from({ length: 8 }, (_, i) => `Design ${i + 1}`));
    expect(canSaveDesign(look, 'Neunter')).toBe(false);
    expect(saveDesign(look, 'Neunter')).toBe(look);

    const fewer = deleteDesign(look, 'Design 8');
    const replaced = saveDesign(setAngle(fewer, 270), 'Design 3');
    expect(replaced.saved).toHaveLength(7);
    expect(replaced.saved.filter((d) => d.name === 'Design 3').map((d) => d.gradient.angle)).toEqual([270]);
    expect(canSaveDesign({ ...fewer, mode: 'solid' }, 'Name')).toBe(false);
    expect(canSaveDesign(fewer, '   ')).toBe(false);
  });

  it('applies a design as a gradient without preset and resets to the default keeping the designs', () => {
    const look = saveDesign(setAngle(gradient(), 315), 'Abendlicht');
    const other = choosePreset({ ...look, mode: 'solid' }, 'ocean');
    expect(applyDesign(other, 'Abendlicht')).toMatchObject({ mode: 'gradient', preset: null, gradient: { angle: 315 } });
    expect(resetGradient(other)).toEqual({ ...defaultAppearance(), saved: look.saved });
  });

  it('shows the readability limit only below the chosen intensity in gradient mode', () => {
    const look = setIntensity(gradient(), 40);
    expect(readabilityLimitShown(look, 22)).toBe(22);
    expect(readabilityLimitShown(look, 40)).toBeNull();
    expect(readabilityLimitShown({ ...look, mode: 'solid' }, 22)).toBeNull();
    expect(readabilityLimitShown(look, null)).toBeNull();
  });

  it.each(['aurora', 'nebula', 'ocean', 'sunset', 'mint'])('keeps the %s preset across a reload', (id) => {
    const chosen = choosePreset(defaultAppearance(), id);
    expect(parseAppearance(JSON.stringify(chosen))).toEqual(chosen);
  });
});
