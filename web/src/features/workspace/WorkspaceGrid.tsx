'use client';
import {
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp, EyeOff, GripVertical, LayoutGrid, Minus, Plus, RotateCcw, Undo2,
} from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import {
  applyPreset, defaultWorkspace, densities, densityLabels, gridColumns, moveWidget, navStyleLabels, navStyles, presetDescription,
  presetIds, resizeWidget, setWidgetHidden, swapWithNeighbour, visibleInReadingOrder, widgetLimits, widgetTitle, workspacePresets,
  type PlainLayout, type WidgetId, type WidgetPlacement, type WorkspaceLayout,
} from './layout';
import { applyFrameLayout, useWorkspaceLayout } from './store';

export type WidgetRenderers = Partial<Record<WidgetId, () => ReactNode>>;

function cellStyle(w: WidgetPlacement, order: number): CSSProperties {
  return { '--x': w.x, '--y': w.y, '--w': w.w, '--h': w.h, '--order': order } as CSSProperties;
}

function useMedia(query: string): boolean {
  const [match, setMatch] = useState(false);
  useEffect(() => {
    const m = window.matchMedia(query);
    const on = () => setMatch(m.matches);
    on();
    m.addEventListener('change', on);
    return () => m.removeEventListener('change', on);
  }, [query]);
  return match;
}

export function EditLayoutButton() {
  const { editing, setEditing } = useWorkspaceLayout();
  return (
    <button type="button" className="button small edit-layout-button" disabled={editing} onClick={() => setEditing(true)}>
      <LayoutGrid size={15} aria-hidden />
      {editing ? tr('Bearbeitung läuft', 'Editing …') : tr('Layout bearbeiten', 'Edit layout')}
    </button>
  );
}

/** The dashboard grid, or the layout editor while editing. */
export function WorkspaceGrid({ renderers }: { renderers: WidgetRenderers }) {
  const { workspace, editing } = useWorkspaceLayout();
  if (editing) return <LayoutEditor workspace={workspace} renderers={renderers} />;
  const visible = visibleInReadingOrder(workspace.widgets);
  return (
    <div className="ws-grid" data-density={workspace.density}>
      {visible.map((w, i) => (
        <div key={w.id} className="ws-cell" data-widget={w.id} style={cellStyle(w, i)}>
          {renderers[w.id as WidgetId]?.() ?? null}
        </div>
      ))}
    </div>
  );
}

type Working = PlainLayout;
interface Drag { id: string; kind: 'move' | 'resize'; startX: number; startY: number; start: WidgetPlacement; preview: WidgetPlacement }

function LayoutEditor({ workspace, renderers }: { workspace: WorkspaceLayout; renderers: WidgetRenderers }) {
  const { save, setEditing } = useWorkspaceLayout();
  const [work, setWork] = useState<Working>(() => {
    const { saved: _saved, ...plain } = structuredClone(workspace);
    return plain;
  });
  const [history, setHistory] = useState<Working[]>([]);
  const [status, setStatus] = useState('');
  const [saveName, setSaveName] = useState('');
  const [drag, setDrag] = useState<Drag | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const narrow = useMedia('(max-width: 899px)');
  const coarse = useMedia('(pointer: coarse)');

  useEffect(() => { applyFrameLayout(work); }, [work]);

  const change = (next: Working, text?: string, keepPreset = false) => {
    setHistory((h) => [...h.slice(-30), work]);
    setWork(keepPreset ? next : { ...next, preset: 'custom' });
    if (text !== undefined) setStatus(text);
  };
  const widgets = (next: WidgetPlacement[], text?: string) => change({ ...work, widgets: next }, text);

  const visible = visibleInReadingOrder(work.widgets);
  const hidden = work.widgets.filter((w) => w.hidden);
  const rows = Math.max(1, visible.reduce((m, w) => Math.max(m, w.y + w.h), 0)) + 2;

  const onCellKey = (event: KeyboardEvent<HTMLDivElement>, w: WidgetPlacement) => {
    if (event.target !== event.currentTarget || narrow) return;
    const title = widgetTitle(w.id);
    const dirs: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const d = dirs[event.key];
    if (d) {
      event.preventDefault();
      if (event.shiftKey) {
        const nw = w.w + d[0];
        const nh = w.h + d[1];
        widgets(resizeWidget(work.widgets, w.id, nw, nh), tr(`${title}: Größe ${nw} × ${nh}.`, `${title}: size ${nw} × ${nh}.`));
      } else {
        const x = Math.min(gridColumns - w.w, Math.max(0, w.x + d[0]));
        const y = Math.max(0, w.y + d[1]);
        widgets(moveWidget(work.widgets, w.id, x, y), tr(`${title}: Spalte ${x + 1}, Zeile ${y + 1}.`, `${title}: column ${x + 1}, row ${y + 1}.`));
      }
    } else if ((event.key === 'h' || event.key === 'Delete') && widgetLimits[w.id as WidgetId]?.hideable) {
      event.preventDefault();
      widgets(setWidgetHidden(work.widgets, w.id, true), tr(`${title} ausgeblendet.`, `${title} hidden.`));
    }
  };

  const cellAt = (clientX: number, clientY: number) => {
    const box = gridRef.current!.getBoundingClientRect();
    return { col: Math.floor((clientX - box.left) / ((box.width + 12) / 12)), row: Math.floor((clientY - box.top) / 108) };
  };
  const startDrag = (event: PointerEvent<HTMLElement>, w: WidgetPlacement, kind: Drag['kind']) => {
    if (narrow) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    const { col, row } = cellAt(event.clientX, event.clientY);
    setDrag({ id: w.id, kind, startX: col, startY: row, start: w, preview: w });
  };
  const moveDrag = (event: PointerEvent<HTMLElement>) => {
    if (!drag) return;
    const { col, row } = cellAt(event.clientX, event.clientY);
    const dx = col - drag.startX;
    const dy = row - drag.startY;
    const s = drag.start;
    const preview = drag.kind === 'move'
      ? { ...s, x: Math.min(gridColumns - s.w, Math.max(0, s.x + dx)), y: Math.max(0, s.y + dy) }
      : { ...s, w: Math.max(1, s.w + dx), h: Math.max(1, s.h + dy) };
    setDrag({ ...drag, preview });
  };
  const endDrag = () => {
    if (!drag) return;
    const { start: s, preview: p, id, kind } = drag;
    setDrag(null);
    if (s.x === p.x && s.y === p.y && s.w === p.w && s.h === p.h) return;
    const title = widgetTitle(id);
    if (kind === 'move') widgets(moveWidget(work.widgets, id, p.x, p.y), tr(`${title} verschoben.`, `${title} moved.`));
    else widgets(resizeWidget(work.widgets, id, p.w, p.h), tr(`${title} in der Größe geändert.`, `${title} resized.`));
  };

  const cancel = () => { applyFrameLayout(workspace); setEditing(false); };
  const finish = () => { save({ ...work, saved: workspace.saved }); };
  const trimmed = saveName.trim();
  const saveAs = () => {
    const saved = [...workspace.saved.filter((s) => s.name !== trimmed), { name: trimmed, layout: structuredClone(work) }].slice(-8);
    save({ ...work, saved });
  };

  return (
    <section aria-label={tr('Layout bearbeiten', 'Edit layout')}>
      <div className="ws-toolbar" role="toolbar" aria-label={tr('Layout bearbeiten', 'Edit layout')}>
        <div className="ws-chips" role="group" aria-label={tr('Vorlagen', 'Presets')}>
          {presetIds.map((id) => (
            <button key={id} type="button" className="ws-chip" aria-pressed={work.preset === id} title={presetDescription(id)}
              onClick={() => { const { saved: _s, ...plain } = applyPreset({ ...work, saved: [] }, id); change(plain, tr(`Vorlage ${workspacePresets[id].name}.`, `Preset ${workspacePresets[id].name}.`), true); }}>
              {workspacePresets[id].name}
            </button>
          ))}
        </div>
        <label>
          <span className="visually-hidden">Navigation</span>
          <select aria-label="Navigation" value={work.nav} onChange={(e) => change({ ...work, nav: e.target.value as Working['nav'] })}>
            {navStyles.map((n) => <option key={n} value={n}>{navStyleLabels[n]()}</option>)}
          </select>
        </label>
        <label>
          <span className="visually-hidden">{tr('Dichte', 'Density')}</span>
          <select aria-label={tr('Dichte', 'Density')} value={work.density} onChange={(e) => change({ ...work, density: e.target.value as Working['density'] })}>
            {densities.map((d) => <option key={d} value={d}>{densityLabels[d]()}</option>)}
          </select>
        </label>
        <span className="ws-spacer" />
        <button type="button" className="button small ghost" disabled={history.length === 0}
          onClick={() => { setWork(history[history.length - 1]); setHistory((h) => h.slice(0, -1)); setStatus(tr('Rückgängig gemacht.', 'Undone.')); }}>
          <Undo2 size={15} aria-hidden />{tr('Rückgängig', 'Undo')}
        </button>
        <button type="button" className="button small ghost" onClick={() => { const { saved: _s, ...plain } = defaultWorkspace(); change(plain, 'Original-Layout wiederhergestellt.', true); }}>
          <RotateCcw size={15} aria-hidden />Original
        </button>
        <button type="button" className="button small ghost" onClick={cancel}>{tr('Abbrechen', 'Cancel')}</button>
        <button type="button" className="button small primary" onClick={finish}>{tr('Speichern', 'Save')}</button>
      </div>
      <p className="ws-help">{narrow
        ? tr('Reihenfolge mit den Pfeilen ändern, Widgets aus- und einblenden. Positionen und Größen bearbeitest du auf einem größeren Bildschirm.', 'Change the order with the arrows, show and hide widgets. Edit positions and sizes on a larger screen.')
        : tr('Am Griff ziehen zum Verschieben, an der Ecke ziehen zum Skalieren. Tastatur: Widget fokussieren, Pfeiltasten verschieben, Umschalt + Pfeiltasten ändern die Größe, H blendet aus.', 'Drag the handle to move, drag the corner to resize. Keyboard: focus a widget, arrow keys move, Shift + arrow keys resize, H hides.')}
      </p>
      <p className="visually-hidden" role="status" aria-live="polite">{status}</p>
      {hidden.length ? (
        <div className="ws-tray">
          <span>{tr('Ausgeblendet:', 'Hidden:')}</span>
          {hidden.map((w) => (
            <button key={w.id} type="button" className="ws-chip" onClick={() => widgets(setWidgetHidden(work.widgets, w.id, false), tr(`${widgetTitle(w.id)} eingeblendet.`, `${widgetTitle(w.id)} shown.`))}>
              <Plus size={13} aria-hidden /> {widgetTitle(w.id)}
            </button>
          ))}
        </div>
      ) : null}
      <div ref={gridRef} className={narrow ? 'ws-grid' : 'ws-edit-grid'} style={narrow ? undefined : { gridTemplateRows: `repeat(${rows}, 96px)` }}
        onPointerMove={moveDrag} onPointerUp={endDrag} onPointerCancel={endDrag}>
        {!narrow ? Array.from({ length: rows * 12 }, (_, i) => (
          <div key={`slot-${i}`} className="ws-slot" style={{ gridColumn: (i % 12) + 1, gridRow: Math.floor(i / 12) + 1 }} aria-hidden />
        )) : null}
        {visible.map((w, i) => {
          const title = widgetTitle(w.id);
          const lim = widgetLimits[w.id as WidgetId];
          return (
            <div key={w.id} className="ws-edit-cell ws-cell" tabIndex={0} role="group" data-widget={w.id} style={cellStyle(w, i)}
              aria-label={tr(`${title}, Spalte ${w.x + 1}, Zeile ${w.y + 1}, Breite ${w.w}, Höhe ${w.h}`, `${title}, column ${w.x + 1}, row ${w.y + 1}, width ${w.w}, height ${w.h}`)}
              onKeyDown={(e) => onCellKey(e, w)}>
              <div className="ws-edit-bar">
                {!narrow ? (
                  <span className="icon-button ws-handle" role="button" tabIndex={-1} aria-label={`${title} verschieben`} onPointerDown={(e) => startDrag(e, w, 'move')}>
                    <GripVertical size={15} aria-hidden />
                  </span>
                ) : null}
                <span className="ws-title">{title}</span>
                {narrow ? (
                  <>
                    <button type="button" className="icon-button" disabled={i === 0} aria-label={tr(`${title} nach oben`, `${title} up`)}
                      onClick={() => change({ ...work, widgets: swapWithNeighbour(work.widgets, w.id, -1) }, tr(`${title} nach oben.`, `${title} moved up.`))}><ArrowUp size={14} aria-hidden /></button>
                    <button type="button" className="icon-button" disabled={i === visible.length - 1} aria-label={tr(`${title} nach unten`, `${title} down`)}
                      onClick={() => change({ ...work, widgets: swapWithNeighbour(work.widgets, w.id, 1) }, tr(`${title} nach unten.`, `${title} moved down.`))}><ArrowDown size={14} aria-hidden /></button>
                  </>
                ) : null}
                {!narrow && coarse ? (
                  <>
                    <button type="button" className="icon-button" disabled={w.x === 0} aria-label="←" onClick={() => widgets(moveWidget(work.widgets, w.id, w.x - 1, w.y))}><ArrowLeft size={14} aria-hidden /></button>
                    <button type="button" className="icon-button" disabled={w.y === 0} aria-label="↑" onClick={() => widgets(moveWidget(work.widgets, w.id, w.x, w.y - 1))}><ArrowUp size={14} aria-hidden /></button>
                    <button type="button" className="icon-button" disabled={w.x + w.w >= 12} aria-label="→" onClick={() => widgets(moveWidget(work.widgets, w.id, w.x + 1, w.y))}><ArrowRight size={14} aria-hidden /></button>
                    <button type="button" className="icon-button" aria-label="↓" onClick={() => widgets(moveWidget(work.widgets, w.id, w.x, w.y + 1))}><ArrowDown size={14} aria-hidden /></button>
                  </>
                ) : null}
                {!narrow ? (
                  <span className="ws-stepper">
                    <button type="button" className="icon-button" disabled={w.w <= lim.minW} aria-label="−" onClick={() => widgets(resizeWidget(work.widgets, w.id, w.w - 1, w.h))}><Minus size={13} aria-hidden /></button>
                    <span>{w.w}/12</span>
                    <button type="button" className="icon-button" disabled={w.w >= lim.maxW || w.x + w.w >= 12} aria-label="+" onClick={() => widgets(resizeWidget(work.widgets, w.id, w.w + 1, w.h))}><Plus size={13} aria-hidden /></button>
                  </span>
                ) : null}
                {lim.hideable ? (
                  <button type="button" className="icon-button" aria-label={`${title} ausblenden`} title={`${title} ausblenden`}
                    onClick={() => widgets(setWidgetHidden(work.widgets, w.id, true), tr(`${title} ausgeblendet.`, `${title} hidden.`))}><EyeOff size={14} aria-hidden /></button>
                ) : null}
              </div>
              <div className="ws-edit-content" inert>{renderers[w.id as WidgetId]?.() ?? null}</div>
              {!narrow ? <span className="ws-corner" role="button" tabIndex={-1} aria-label={`${title} skalieren`} onPointerDown={(e) => startDrag(e, w, 'resize')} /> : null}
            </div>
          );
        })}
        {drag ? <div className="ws-ghost" style={{ gridColumn: `${drag.preview.x + 1} / span ${drag.preview.w}`, gridRow: `${drag.preview.y + 1} / span ${drag.preview.h}` }} /> : null}
      </div>
      <div className="ws-toolbar" style={{ marginTop: 16 }}>
        <label className="rec-field" style={{ flex: 1, minWidth: 220 }}>
          <span className="rec-field-label">{tr('Als eigenes Layout speichern', 'Save as own layout')}</span>
          <input maxLength={40} value={saveName} onChange={(e) => setSaveName(e.target.value)} placeholder={tr('z. B. Monatsabschluss', 'e.g. month-end')} />
        </label>
        <button type="button" className="button small" disabled={!trimmed || workspace.saved.length >= 8} onClick={saveAs}>{tr('Speichern unter …', 'Save as …')}</button>
      </div>
    </section>
  );
}
