import { describe, expect, it } from 'vitest';
import {
  applyPreset, clampWidget, defaultWorkspace, isClassicUnchanged, isRouteVisible, moveWidget, normalizeLayout, overlaps,
  packWidgets, parseWorkspace, readWorkspace, resizeWidget, setWidgetHidden, swapWithNeighbour, visibleInReadingOrder,
  workspacePresets, presetIds, type WidgetPlacement, invalidLayoutKey, layoutStorageKey,
} from './layout';

const byId = (ws: WidgetPlacement[], id: string) => ws.find((w) => w.id === id)!;
function noOverlaps(ws: WidgetPlacement[]) {
  const vis = ws.filter((w) => !w.hidden);
  for (const a of vis) for (const b of vis) if (a !== b) expect(overlaps(a, b), `${a.id}/${b.id}`).toBe(false);
}

function memoryStorage(data: Record<string, string> = {}): Storage {
  return {
    getItem: (k) => (k in data ? data[k] : null), setItem: (k, v) => { data[k] = String(v); }, removeItem: (k) => { delete data[k]; },
    clear: () => { for (const k of Object.keys(data)) delete data[k]; }, key: () => null, get length() { return Object.keys(data).length; },
  };
}

describe('packing', () => {
  it('leaves every preset without overlaps and in canonical order', () => {
    for (const id of presetIds) {
      const packed = packWidgets(workspacePresets[id].widgets);
      noOverlaps(packed);
      expect(packed.map((w) => w.id)).toEqual(['balance', 'safe', 'forecast', 'payments', 'whatif', 'insights', 'goals', 'subscriptions']);
    }
  });

  it('clamps forecast moved to x 10 to x 5', () => {
    const ws = moveWidget(defaultWorkspace().widgets, 'forecast', 10, 2);
    expect(byId(ws, 'forecast').x).toBe(5);
    noOverlaps(ws);
  });

  it('pushes the widget it lands on down and closes the gap upwards', () => {
    const start = defaultWorkspace().widgets;
    const ws = moveWidget(start, 'whatif', 0, 0);
    expect(byId(ws, 'whatif')).toMatchObject({ x: 0, y: 0 });
    expect(byId(ws, 'balance').y).toBe(2);
    expect(byId(ws, 'insights').y).toBe(8); // whatif's old rows 6-7 are filled from below
    noOverlaps(ws);
  });

  it('resizes to the widget limits', () => {
    expect(byId(resizeWidget(defaultWorkspace().widgets, 'whatif', 3, 2), 'whatif').w).toBe(6);
    expect(clampWidget({ id: 'insights', x: 11, y: -3, w: 4, h: 9, hidden: false })).toEqual({ id: 'insights', x: 8, y: 0, w: 4, h: 2, hidden: false });
  });

  it('shows a hidden widget below all visible ones and refuses to hide balance', () => {
    const ws = setWidgetHidden(defaultWorkspace().widgets, 'goals', false);
    expect(byId(ws, 'goals')).toMatchObject({ hidden: false, y: 9 });
    expect(setWidgetHidden(ws, 'balance', true)).toEqual(ws);
    const hidden = setWidgetHidden(ws, 'forecast', true);
    expect(byId(hidden, 'forecast').hidden).toBe(true);
    expect(byId(hidden, 'payments').y).toBe(2);
  });

  it('swaps neighbours in reading order without packing', () => {
    const ws = defaultWorkspace().widgets;
    const swapped = swapWithNeighbour(ws, 'safe', -1);
    expect(byId(swapped, 'safe')).toMatchObject({ x: 0, y: 0 });
    expect(byId(swapped, 'balance')).toMatchObject({ x: 6, y: 0 });
    expect(visibleInReadingOrder(swapped)[0].id).toBe('safe');
  });
});

describe('stored layout', () => {
  it('drops unknown ids, adds missing goals hidden at the bottom and shows balance again', () => {
    const { widgets, ...rest } = defaultWorkspace();
    const layout = normalizeLayout({ ...rest, widgets: [{ id: 'bogus', x: 0, y: 0, w: 3, h: 1, hidden: false },
      ...widgets.filter((w) => w.id !== 'goals').map((w) => (w.id === 'balance' ? { ...w, hidden: true } : w))] });
    expect(layout.widgets.map((w) => w.id)).not.toContain('bogus');
    expect(byId(layout.widgets, 'goals')).toMatchObject({ hidden: true });
    expect(byId(layout.widgets, 'balance').hidden).toBe(false);
  });

  it('reads an invalid value as classic and keeps the raw text aside', () => {
    const data: Record<string, string> = { [layoutStorageKey]: '{"v":2}' };
    const r = readWorkspace(memoryStorage(data));
    expect(r.recovered).toBe(true);
    expect(isClassicUnchanged(r.workspace)).toBe(true);
    expect(data[invalidLayoutKey]).toBe('{"v":2}');
    expect(parseWorkspace('{').recovered).toBe(true);
    expect(parseWorkspace(null)).toEqual({ workspace: defaultWorkspace(), recovered: false });
  });

  it('keeps the saved list when a preset is applied, and packs a stored swap again', () => {
    const ws = { ...defaultWorkspace(), saved: [{ name: 'A', layout: applyPreset(defaultWorkspace(), 'zen') }] };
    const { saved: _s, ...zen } = applyPreset(ws, 'zen');
    expect(applyPreset(ws, 'terminal').saved).toHaveLength(1);
    expect(zen.nav).toBe('collapsed');
    const stored = { ...defaultWorkspace(), widgets: swapWithNeighbour(defaultWorkspace().widgets, 'forecast', 1) };
    noOverlaps(parseWorkspace(JSON.stringify(stored)).workspace.widgets);
    expect(isClassicUnchanged({ ...defaultWorkspace(), density: 'compact' })).toBe(false);
  });
});

describe('app mode', () => {
  it.each([
    ['scanner', 'simple', false], ['activity', 'simple', false], ['payments', 'simple', true],
    ['scanner', 'full', true], ['scanner', null, true],
  ] as const)('%s in %s → %s', (key, mode, visible) => {
    expect(isRouteVisible(key, mode)).toBe(visible);
  });
});
