'use client';
// The language and appearance cards: device settings that change how the app looks, never the numbers.
import clsx from 'clsx';
import { useState } from 'react';
import { currentLanguage, setLanguage, tr } from '@/lib/i18n';
import {
  applyAppearance, applyTheme, darkThemes, defaultThemeId, gradientPresets, isMotionOff, lightTheme, readAppearance, readableIntensity,
  readTheme, setMotionOff, type AppearanceSettings, type ThemeId,
} from '@/features/theme';
import { useOnClient } from './clientOnly';
import { CheckWithHint, DeleteNamedButton } from './cardParts';
import {
  addThirdStop, applyDesign, canSaveDesign, choosePreset, deleteDesign, gradientAngles, maxDesignNameLength, readabilityLimitShown,
  removeThirdStop, resetGradient, saveDesign, setAngle, setIntensity, setMode, setStop,
} from './studio';

export function LanguageCard() {
  const language = currentLanguage();
  const other = language === 'en' ? 'Sprache' : 'Language';
  return (
    <section className="rec-card settings-card" aria-labelledby="language-title">
      <h2 id="language-title">
        {tr('Sprache', 'Language')} <span className="muted" lang={language === 'en' ? 'de' : 'en'}>· {other}</span>
      </h2>
      <p className="muted">
        {language === 'en' ? (
          // Amounts on screen follow the language, so the English text does not promise the German format.
          'The English view is new and not finished everywhere yet. Bank import and tax export are made for Germany, and the question chat understands German only.'
        ) : (
          'Die englische Ansicht ist neu und noch nicht überall fertig. Beträge bleiben im deutschen Format, Bankimport und Steuer-Export sind für Deutschland gemacht.'
        )}
      </p>
      <div className="settings-actions" role="group" aria-label={tr('Sprache', 'Language')}>
        <button type="button" className={clsx('button', language === 'de' && 'primary')} aria-pressed={language === 'de'} lang="de" onClick={() => setLanguage('de')}>
          Deutsch
        </button>
        <button type="button" className={clsx('button', language === 'en' && 'primary')} aria-pressed={language === 'en'} lang="en" onClick={() => setLanguage('en')}>
          English
        </button>
      </div>
    </section>
  );
}

const launchMotionKey = 'vellanorda-launch-motion';
const launchSeenKey = 'vellanorda-launch-seen';

function readLaunchAlways(): boolean {
  try {
    return localStorage.getItem(launchMotionKey) === 'always';
  } catch {
    return document.documentElement.getAttribute('data-launch-motion') === 'always';
  }
}

function systemAsksReducedMotion(): boolean {
  const media = typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  const launch = (window as unknown as { __vellanordaLaunch?: { systemReduced?: boolean } }).__vellanordaLaunch;
  return media || launch?.systemReduced === true;
}

const sixHex = /^#[0-9a-fA-F]{6}$/;

/** The readable limit of the gradient on the page's current colours, or null when they cannot be read. */
function currentLimit(settings: AppearanceSettings): number | null {
  const computed = getComputedStyle(document.documentElement);
  const bg = computed.getPropertyValue('--bg').trim();
  const muted = computed.getPropertyValue('--muted').trim();
  return sixHex.test(bg) && sixHex.test(muted) ? readableIntensity(settings.gradient, bg, muted) : null;
}

const angleLabels: Record<number, [string, string]> = {
  0: ['↑ nach oben', '↑ upwards'],
  45: ['↗ nach rechts oben', '↗ to the top right'],
  90: ['→ nach rechts', '→ to the right'],
  135: ['↘ nach rechts unten', '↘ to the bottom right'],
  180: ['↓ nach unten', '↓ downwards'],
  225: ['↙ nach links unten', '↙ to the bottom left'],
  270: ['← nach links', '← to the left'],
  315: ['↖ nach links oben', '↖ to the top left'],
};

interface LookState {
  theme: ThemeId;
  motionOff: boolean;
  launchAlways: boolean;
  systemReduced: boolean;
  appearance: AppearanceSettings;
  limit: number | null;
}

export function AppearanceCard() {
  const onClient = useOnClient();
  const [state, setState] = useState<LookState | null>(null);
  const [themeNote, setThemeNote] = useState('');
  const [motionNote, setMotionNote] = useState('');
  const [studioNote, setStudioNote] = useState('');
  const [designName, setDesignName] = useState('');
  if (onClient && state === null) {
    const appearance = readAppearance();
    setState({
      theme: readTheme(), motionOff: isMotionOff(), launchAlways: readLaunchAlways(), systemReduced: systemAsksReducedMotion(),
      appearance, limit: currentLimit(appearance),
    });
  }

  const chooseTheme = (theme: ThemeId) => {
    if (!state) return;
    const stored = applyTheme(theme);
    setThemeNote(stored ? '' : tr(
      'Das Erscheinungsbild gilt nur für diese Sitzung, weil der Browserspeicher gesperrt ist.',
      'The appearance applies to this session only because browser storage is blocked.',
    ));
    // The gradient's readable limit follows the new theme's colours.
    applyAppearance(state.appearance, { persist: false });
    setState({ ...state, theme, limit: currentLimit(state.appearance) });
  };

  const sessionOnly = () => tr('Gilt nur für diese Sitzung, weil der Browserspeicher gesperrt ist.', 'Applies to this session only because browser storage is blocked.');

  const switchMotion = (on: boolean) => {
    if (!state) return;
    setMotionNote(setMotionOff(!on) ? '' : sessionOnly());
    setState({ ...state, motionOff: !on });
  };

  const switchLaunch = (always: boolean) => {
    if (!state) return;
    const root = document.documentElement;
    if (always) root.setAttribute('data-launch-motion', 'always');
    else root.removeAttribute('data-launch-motion');
    let stored = true;
    try {
      if (always) localStorage.setItem(launchMotionKey, 'always');
      else localStorage.removeItem(launchMotionKey);
    } catch {
      stored = false;
    }
    setMotionNote(stored ? '' : sessionOnly());
    setState({ ...state, launchAlways: always });
  };

  const replayLaunch = () => {
    try {
      sessionStorage.removeItem(launchSeenKey);
    } catch {
      /* shown as a warm start then */
    }
    window.location.reload();
  };

  const studio = (edit: (settings: AppearanceSettings) => AppearanceSettings) => {
    if (!state) return;
    const next = edit(state.appearance);
    if (next === state.appearance) return;
    const stored = applyAppearance(next);
    setStudioNote(stored ? '' : tr('Wird nur für diese Sitzung angewendet – der Browserspeicher ist gesperrt.', 'Applied for this session only – browser storage is blocked.'));
    setState({ ...state, appearance: next, limit: currentLimit(next) });
  };

  const themes = [...darkThemes, lightTheme];
  const look = state?.appearance;
  const solid = look?.mode !== 'gradient';
  const limit = look ? readabilityLimitShown(look, state?.limit ?? null) : null;
  const angleOptions = look && !gradientAngles.includes(look.gradient.angle as (typeof gradientAngles)[number])
    ? [...gradientAngles, look.gradient.angle].sort((a, b) => a - b)
    : [...gradientAngles];

  return (
    <section className="rec-card settings-card appearance-card" aria-labelledby="appearance-title">
      <h2 id="appearance-title">{tr('Erscheinungsbild', 'Appearance')}</h2>
      <p className="muted">
        {tr(
          'Wähle eine Farbwelt. Einnahmen bleiben grün, Ausgaben rosa und Warnungen gelb – in jedem Erscheinungsbild. Die Auswahl gilt auf diesem Gerät und ändert keine Daten.',
          'Choose a colour world. Income stays green, spending pink and warnings yellow – in every appearance. The choice applies on this device and changes no data.',
        )}
      </p>
      <div className="theme-choices" role="radiogroup" aria-label={tr('Erscheinungsbild', 'Appearance')}>
        {themes.map((theme) => (
          <button
            key={theme.id}
            type="button"
            role="radio"
            aria-checked={state?.theme === theme.id}
            className={clsx('theme-choice', state?.theme === theme.id && 'selected')}
            disabled={!state}
            onClick={() => chooseTheme(theme.id)}
          >
            <span className="theme-preview" data-theme={theme.id} aria-hidden>
              <span className="theme-preview-bar" />
              <span className="theme-preview-line" />
              <span className="theme-swatches">
                {['--bg', '--surface', '--accent', '--text'].map((v) => <span key={v} style={{ background: `var(${v})` }} />)}
              </span>
            </span>
            <span className="theme-name">{theme.name}</span>
            <span className="theme-description">{theme.description}</span>
          </button>
        ))}
      </div>
      <div className="settings-actions">
        <button type="button" className="button" disabled={!state || state.theme === defaultThemeId} onClick={() => chooseTheme(defaultThemeId)}>
          {tr('Standard wiederherstellen', 'Restore default')}
        </button>
      </div>
      {themeNote ? <p role="status" className="settings-hint">{themeNote}</p> : null}

      <CheckWithHint
        hintId="motion-hint" label={tr('Animationen', 'Animations')} disabled={!state} checked={state ? !state.motionOff : true} onChange={switchMotion}
        hint={state?.motionOff
          ? tr('Aus: VELLANORDA bleibt ganz ruhig. Gut bei Schwindel oder einem langsamen Gerät.', 'Off: VELLANORDA stays completely calm. Good for dizziness or a slow device.')
          : state?.systemReduced
            ? tr('In deinen Systemeinstellungen sind Animationen reduziert. Daran hält sich VELLANORDA und bleibt ruhig.', 'Your system settings reduce animations. VELLANORDA follows them and stays calm.')
            : tr('Fließende Übergänge, hochzählende Beträge und ein sanft bewegter Hintergrund.', 'Smooth transitions, counting amounts and a gently moving background.')}
      />
      <CheckWithHint
        hintId="launch-hint" label={tr('Startanimation immer zeigen', 'Always show the start animation')} disabled={!state} checked={!!state?.launchAlways} onChange={switchLaunch}
        hint={state?.launchAlways
          ? tr('Die Startanimation läuft bei jedem Start, auch wenn dein System um weniger Bewegung bittet. Alle anderen Animationen folgen weiter deinem System.', 'The start animation runs at every start, even when your system asks for less motion. All other animations keep following your system.')
          : state?.systemReduced
            ? tr('Dein System bittet um weniger Bewegung (z. B. Windows: „Animationseffekte“ aus). Deshalb zeigt VELLANORDA beim Start sonst nur das fertige Logo. Diese Einstellung gilt nur für die Startanimation – alles andere bleibt ruhig.', 'Your system asks for less motion (e.g. Windows: “Animation effects” off). So VELLANORDA otherwise shows only the finished logo at start. This setting applies only to the start animation – everything else stays calm.')
            : tr('Die Startanimation läuft bereits. Diese Einstellung sorgt dafür, dass sie auch läuft, wenn dein System um weniger Bewegung bittet.', 'The start animation already runs. This setting makes sure it also runs when your system asks for less motion.')}
      />
      <div className="settings-actions">
        <button type="button" className="button" onClick={replayLaunch}>{tr('Startanimation ansehen', 'Watch the start animation')}</button>
      </div>
      {motionNote ? <p role="status" className="settings-hint">{motionNote}</p> : null}

      <div className="gradient-studio" aria-labelledby="gradient-title" role="group">
        <h3 id="gradient-title">{tr('Farbverlauf', 'Gradient')}</h3>
        <div className="settings-actions" role="radiogroup" aria-label={tr('Hintergrund', 'Background')}>
          {(['solid', 'gradient'] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={look?.mode === mode}
              className={clsx('button small', look?.mode === mode && 'primary')}
              disabled={!look}
              onClick={() => studio((s) => setMode(s, mode))}
            >
              {mode === 'solid' ? tr('Einfarbig', 'Solid') : tr('Farbverlauf', 'Gradient')}
            </button>
          ))}
        </div>
        <div className="gradient-presets">
          {gradientPresets.map((preset) => (
            <button
              key={preset.id}
              type="button"
              className={clsx('gradient-chip', look?.preset === preset.id && look.mode === 'gradient' && 'selected')}
              aria-pressed={look?.preset === preset.id && look.mode === 'gradient'}
              disabled={!look}
              onClick={() => studio((s) => choosePreset(s, preset.id))}
            >
              <span aria-hidden className="gradient-chip-swatch" style={{ background: `linear-gradient(${preset.gradient.angle}deg, ${preset.gradient.stops.join(', ')})` }} />
              {preset.name}
            </button>
          ))}
        </div>
        {look ? (
          <div className="settings-form-row">
            {look.gradient.stops.map((color, index) => {
              const label = index === 0
                ? tr('Startfarbe', 'Start colour')
                : index === 1 && look.gradient.stops.length === 3 ? tr('Mittlere Farbe', 'Middle colour') : tr('Endfarbe', 'End colour');
              return (
                <label key={index} className="rec-field">
                  <span className="rec-field-label">{label}</span>
                  <input type="color" disabled={solid} value={color} onChange={(e) => studio((s) => setStop(s, index, e.target.value))} />
                </label>
              );
            })}
            <div className="gradient-third">
              {look.gradient.stops.length === 2 ? (
                <button type="button" className="button small" disabled={solid} onClick={() => studio(addThirdStop)}>{tr('Dritte Farbe', 'Third colour')}</button>
              ) : (
                <button type="button" className="button small" disabled={solid} onClick={() => studio(removeThirdStop)}>{tr('Dritte Farbe entfernen', 'Remove third colour')}</button>
              )}
            </div>
          </div>
        ) : null}
        {look ? (
          <div className="settings-form-row">
            <label className="rec-field">
              <span className="rec-field-label">{tr('Richtung', 'Direction')}</span>
              <select disabled={solid} value={look.gradient.angle} onChange={(e) => studio((s) => setAngle(s, Number(e.target.value)))}>
                {angleOptions.map((angle) => (
                  <option key={angle} value={angle}>{angleLabels[angle] ? tr(...angleLabels[angle]) : `${angle}°`}</option>
                ))}
              </select>
            </label>
            <label className="rec-field">
              <span className="rec-field-label">{tr(`Intensität: ${look.gradient.intensity} %`, `Intensity: ${look.gradient.intensity} %`)}</span>
              <input type="range" min={0} max={60} step={1} disabled={solid} value={look.gradient.intensity} onChange={(e) => studio((s) => setIntensity(s, Number(e.target.value)))} />
            </label>
          </div>
        ) : null}
        {limit !== null ? (
          <p className="settings-hint" role="status">
            {tr(`Für gut lesbaren Text wird der Verlauf in diesem Erscheinungsbild auf ${limit} % begrenzt.`, `For readable text the gradient is limited to ${limit} % in this appearance.`)}
          </p>
        ) : null}
        {look ? (
          <form
            className="settings-actions gradient-save"
            onSubmit={(e) => {
              e.preventDefault();
              if (!canSaveDesign(look, designName)) return;
              studio((s) => saveDesign(s, designName));
              setDesignName('');
            }}
          >
            <label className="rec-field">
              <span className="rec-field-label">{tr('Eigenes Design speichern', 'Save own design')}</span>
              <input type="text" maxLength={maxDesignNameLength} autoComplete="off" placeholder={tr('z. B. Abendlicht', 'e.g. Evening light')} value={designName} onChange={(e) => setDesignName(e.target.value)} />
            </label>
            <button type="submit" className="button" disabled={!canSaveDesign(look, designName)}>{tr('Speichern', 'Save')}</button>
          </form>
        ) : null}
        {look && look.saved.length ? (
          <div className="gradient-designs">
            <h4>{tr('Eigene Designs', 'Own designs')}</h4>
            <ul>
              {look.saved.map((design) => (
                <li key={design.name}>
                  <button type="button" className="gradient-chip" onClick={() => studio((s) => applyDesign(s, design.name))}>
                    <span aria-hidden className="gradient-chip-swatch" style={{ background: `linear-gradient(${design.gradient.angle}deg, ${design.gradient.stops.join(', ')})` }} />
                    {design.name}
                  </button>
                  <DeleteNamedButton label={tr(`Design „${design.name}“ löschen`, `Delete design “${design.name}”`)} onClick={() => studio((s) => deleteDesign(s, design.name))} />
                </li>
              ))}
            </ul>
          </div>
        ) : null}
        <div className="settings-actions">
          <button type="button" className="button ghost" disabled={!look} onClick={() => studio(resetGradient)}>{tr('Verlauf zurücksetzen', 'Reset gradient')}</button>
        </div>
        {studioNote ? <p role="status" className="settings-hint">{studioNote}</p> : null}
      </div>
    </section>
  );
}
