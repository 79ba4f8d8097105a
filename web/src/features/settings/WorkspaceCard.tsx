'use client';
// The workspace card: layout preset, navigation, tools in the navigation, density and own layouts.
import clsx from 'clsx';
import { useRouter } from 'next/navigation';
import { tr } from '@/lib/i18n';
import {
  applyPreset, defaultWorkspace, densities, densityLabels, navStyleLabels, navStyles, normalizeLayout, presetDescription, presetIds,
  setAppMode, setEditing, useAppMode, useWorkspaceLayout, workspacePresets, type Density, type NavStyle, type WorkspaceLayout,
} from '@/features/workspace';
import { useOnClient } from './clientOnly';
import { DeleteNamedButton } from './cardParts';

function Miniature({ workspace }: { workspace: Pick<WorkspaceLayout, 'widgets'> }) {
  const visible = workspace.widgets.filter((w) => !w.hidden);
  const rows = Math.max(1, ...visible.map((w) => w.y + w.h));
  return (
    <span className="ws-mini" aria-hidden style={{ gridTemplateRows: `repeat(${rows}, 6px)` }}>
      {visible.map((w) => (
        <span key={w.id} style={{ gridColumn: `${w.x + 1} / span ${w.w}`, gridRow: `${w.y + 1} / span ${w.h}` }} />
      ))}
    </span>
  );
}

export function WorkspaceCard() {
  const onClient = useOnClient();
  const router = useRouter();
  const { workspace, recovered, save } = useWorkspaceLayout();
  const appMode = useAppMode();
  const shown = onClient ? workspace : defaultWorkspace();

  const setFrame = (patch: { nav?: NavStyle; density?: Density }) => save({ ...workspace, ...patch, preset: 'custom' });

  return (
    <section className="rec-card settings-card" aria-labelledby="ws-title">
      <h2 id="ws-title">{tr('Arbeitsbereich', 'Workspace')}</h2>
      <p className="muted">
        {tr(
          'Wähle, wie VELLANORDA aufgebaut ist. Alle Funktionen bleiben in jeder Variante erreichbar; deine Finanzdaten ändern sich nicht.',
          'Choose how VELLANORDA is laid out. Every function stays reachable in every variant; your financial data does not change.',
        )}
      </p>
      {onClient && recovered ? (
        <p role="alert" className="settings-form-error">
          {tr(
            'Dein gespeichertes Layout war ungültig. VELLANORDA nutzt wieder Classic; die alte Einstellung ist gesichert.',
            'Your saved layout was invalid. VELLANORDA uses Classic again; the old setting has been kept.',
          )}
        </p>
      ) : null}
      <fieldset className="settings-fieldset">
        <legend>{tr('Layout-Vorlage', 'Layout preset')}</legend>
        <div className="ws-presets">
          {presetIds.map((id) => (
            <label key={id} className={clsx('ws-preset', shown.preset === id && 'selected')}>
              <input type="radio" name="ws-preset" value={id} checked={shown.preset === id} disabled={!onClient} onChange={() => save(applyPreset(workspace, id))} />
              <Miniature workspace={{ widgets: workspacePresets[id].widgets }} />
              <span className="ws-preset-name">{workspacePresets[id].name}</span>
              <span className="ws-preset-text">{presetDescription(id)}</span>
            </label>
          ))}
        </div>
      </fieldset>
      <div className="settings-form-row">
        <label className="rec-field">
          <span className="rec-field-label">{tr('Navigation', 'Navigation')}</span>
          <select value={shown.nav} disabled={!onClient} onChange={(e) => setFrame({ nav: e.target.value as NavStyle })}>
            {navStyles.map((nav) => <option key={nav} value={nav}>{navStyleLabels[nav]()}</option>)}
          </select>
        </label>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Werkzeuge in der Navigation', 'Tools in the navigation')}</span>
          <select value={appMode ?? 'full'} disabled={!onClient} onChange={(e) => setAppMode(e.target.value === 'simple' ? 'simple' : 'full')}>
            <option value="simple">{tr('Einfach (Grundfunktionen)', 'Simple (basic functions)')}</option>
            <option value="full">{tr('Alle Werkzeuge', 'All tools')}</option>
          </select>
        </label>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Dichte', 'Density')}</span>
          <select value={shown.density} disabled={!onClient} onChange={(e) => setFrame({ density: e.target.value as Density })}>
            {densities.map((density) => <option key={density} value={density}>{densityLabels[density]()}</option>)}
          </select>
        </label>
      </div>
      {onClient && workspace.saved.length ? (
        <div className="ws-saved">
          <h3>{tr('Eigene Layouts', 'Own layouts')}</h3>
          <ul>
            {workspace.saved.map((entry) => (
              <li key={entry.name}>
                <button type="button" className="button small" onClick={() => save({ ...normalizeLayout(entry.layout), saved: workspace.saved })}>
                  {entry.name}
                </button>
                <DeleteNamedButton
                  label={tr(`Layout „${entry.name}“ löschen`, `Delete layout “${entry.name}”`)}
                  onClick={() => save({ ...workspace, saved: workspace.saved.filter((s) => s.name !== entry.name) })}
                />
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      <div className="settings-actions">
        <button type="button" className="button" disabled={!onClient} onClick={() => { setEditing(true); router.push('/dashboard/'); }}>
          {tr('Layout bearbeiten', 'Edit layout')}
        </button>
        <button type="button" className="button ghost" disabled={!onClient} onClick={() => save({ ...defaultWorkspace(), saved: workspace.saved })}>
          {tr('Original wiederherstellen', 'Restore original')}
        </button>
      </div>
      <p className="settings-hint">
        {tr('Notfall: Wenn die Oberfläche nicht mehr bedienbar ist, öffne VELLANORDA mit dem Zusatz', 'Emergency: if the interface can no longer be used, open VELLANORDA with the addition')}{' '}
        <code>?layout=reset</code>{' '}
        {tr('– das stellt das Original-Layout her und sichert das bisherige.', '– it restores the original layout and keeps the previous one.')}
      </p>
    </section>
  );
}
