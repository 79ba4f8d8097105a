// The dashboard workspace: widgets on a 12-column grid, presets, packing and the stored layout.
import { z } from 'zod';
import { tr } from '@/lib/i18n';

export const gridColumns = 12;
export const layoutStorageKey = 'vellanorda-layout';
export const invalidLayoutKey = 'vellanorda-layout-invalid';

export const widgetIds = ['balance', 'safe', 'forecast', 'payments', 'whatif', 'insights', 'goals', 'subscriptions'] as const;
export type WidgetId = (typeof widgetIds)[number];

interface WidgetLimit { minW: number; minH: number; maxW: number; maxH: number; hideable: boolean; de: string; en: string }

export const widgetLimits: Record<WidgetId, WidgetLimit> = {
  balance: { minW: 3, minH: 1, maxW: 12, maxH: 3, hideable: false, de: 'Kontostand', en: 'Balance' },
  safe: { minW: 3, minH: 1, maxW: 12, maxH: 3, hideable: false, de: 'Frei verfügbar', en: 'Safe-to-spend' },
  forecast: { minW: 5, minH: 3, maxW: 12, maxH: 6, hideable: true, de: 'Kontoprognose', en: 'Balance forecast' },
  payments: { minW: 3, minH: 2, maxW: 12, maxH: 6, hideable: true, de: 'Nächste Zahlungen', en: 'Next payments' },
  whatif: { minW: 6, minH: 2, maxW: 12, maxH: 4, hideable: true, de: 'Was wäre, wenn …?', en: 'What if …?' },
  insights: { minW: 3, minH: 1, maxW: 12, maxH: 2, hideable: true, de: 'Kennzahlen', en: 'Key figures' },
  goals: { minW: 3, minH: 2, maxW: 12, maxH: 5, hideable: true, de: 'Sparziele', en: 'Savings goals' },
  subscriptions: { minW: 3, minH: 2, maxW: 12, maxH: 5, hideable: true, de: 'Abonnements', en: 'Subscriptions' },
};

export function isWidgetId(id: string): id is WidgetId {
  return (widgetIds as readonly string[]).includes(id);
}

export function widgetTitle(id: string): string {
  return isWidgetId(id) ? tr(widgetLimits[id].de, widgetLimits[id].en) : id;
}

export const navStyles = ['sidebar', 'collapsed', 'top', 'rail'] as const;
export const densities = ['comfortable', 'compact', 'spacious'] as const;
export const presetIds = ['classic', 'terminal', 'zen', 'studio'] as const;
export type NavStyle = (typeof navStyles)[number];
export type Density = (typeof densities)[number];
export type PresetId = (typeof presetIds)[number];

export const navStyleLabels: Record<NavStyle, () => string> = {
  sidebar: () => tr('Seitenleiste', 'Sidebar'),
  collapsed: () => tr('Symbolleiste (eingeklappt)', 'Icon bar (collapsed)'),
  top: () => tr('Navigation oben', 'Navigation on top'),
  rail: () => tr('Kompaktleiste', 'Compact rail'),
};
export const densityLabels: Record<Density, () => string> = {
  comfortable: () => tr('Ausgewogen', 'Balanced'),
  compact: () => tr('Kompakt', 'Compact'),
  spacious: () => tr('Großzügig', 'Spacious'),
};

const placementSchema = z.object({
  id: z.string(),
  x: z.number().int().min(0).max(11),
  y: z.number().int().min(0).max(200),
  w: z.number().int().min(1).max(12),
  h: z.number().int().min(1).max(6),
  hidden: z.boolean().default(false),
});
export type WidgetPlacement = z.infer<typeof placementSchema>;

const plainLayoutSchema = z.object({
  v: z.literal(1),
  preset: z.enum(['classic', 'terminal', 'zen', 'studio', 'custom']).default('classic'),
  nav: z.enum(navStyles).default('sidebar'),
  density: z.enum(densities).default('comfortable'),
  widgets: z.array(placementSchema).max(40),
});
export type PlainLayout = z.infer<typeof plainLayoutSchema>;

export const workspaceLayoutSchema = plainLayoutSchema.extend({
  saved: z.array(z.object({ name: z.string().trim().min(1).max(40), layout: plainLayoutSchema })).max(8).default([]),
});
export type WorkspaceLayout = z.infer<typeof workspaceLayoutSchema>;

function p(id: WidgetId, x: number, y: number, w: number, h: number, hidden = false): WidgetPlacement {
  return { id, x, y, w, h, hidden };
}

interface PresetDef { name: string; de: string; en: string; nav: NavStyle; density: Density; widgets: WidgetPlacement[] }

export const workspacePresets: Record<PresetId, PresetDef> = {
  classic: {
    name: 'Classic', nav: 'sidebar', density: 'comfortable',
    de: 'Das klassische VELLANORDA: Seitenleiste links und eine ausgewogene Übersicht.',
    en: 'The classic VELLANORDA: sidebar and balanced mission-control dashboard.',
    widgets: [p('balance', 0, 0, 6, 2), p('safe', 6, 0, 6, 2), p('forecast', 0, 2, 7, 4), p('payments', 7, 2, 5, 4),
      p('whatif', 0, 6, 12, 2), p('insights', 0, 8, 12, 1), p('goals', 0, 9, 6, 2, true), p('subscriptions', 6, 9, 6, 2, true)],
  },
  terminal: {
    name: 'Terminal', nav: 'top', density: 'compact',
    de: 'Kompakt mit Navigation oben – viele Zahlen und Diagramme gleichzeitig.',
    en: 'Compact with navigation on top – many numbers and charts at once.',
    widgets: [p('balance', 0, 0, 3, 1), p('safe', 3, 0, 3, 1), p('insights', 6, 0, 6, 1), p('forecast', 0, 1, 8, 4),
      p('payments', 8, 1, 4, 4), p('subscriptions', 0, 5, 3, 3), p('goals', 3, 5, 3, 3), p('whatif', 6, 5, 6, 3)],
  },
  zen: {
    name: 'Zen', nav: 'collapsed', density: 'spacious',
    de: 'Ruhig und reduziert: große Werte, viel Raum, wenig Ablenkung.',
    en: 'Calm and reduced: big values, lots of space, little distraction.',
    widgets: [p('safe', 0, 0, 12, 2), p('balance', 0, 2, 12, 2), p('forecast', 0, 4, 12, 4), p('payments', 0, 8, 6, 3, true),
      p('whatif', 0, 11, 12, 2, true), p('insights', 0, 13, 12, 1, true), p('goals', 6, 8, 6, 3, true), p('subscriptions', 0, 14, 6, 3, true)],
  },
  studio: {
    name: 'Studio', nav: 'rail', density: 'comfortable',
    de: 'Freie Arbeitsfläche mit Kompaktleiste – Widgets verschieben, skalieren, ein- und ausblenden.',
    en: 'Free workspace with compact rail – move, resize, show and hide widgets.',
    widgets: [p('balance', 0, 0, 4, 2), p('safe', 4, 0, 4, 2), p('goals', 8, 0, 4, 3), p('forecast', 0, 2, 8, 4),
      p('payments', 8, 3, 4, 3), p('whatif', 0, 6, 8, 3), p('subscriptions', 8, 6, 4, 3), p('insights', 0, 9, 12, 1)],
  },
};

export function presetDescription(id: PresetId): string {
  return tr(workspacePresets[id].de, workspacePresets[id].en);
}

export function overlaps(a: WidgetPlacement, b: WidgetPlacement): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

export function clampWidget(placement: WidgetPlacement): WidgetPlacement {
  const lim = isWidgetId(placement.id) ? widgetLimits[placement.id] : { minW: 1, minH: 1, maxW: 12, maxH: 6 };
  const w = Math.min(lim.maxW, Math.max(lim.minW, placement.w));
  const h = Math.min(lim.maxH, Math.max(lim.minH, placement.h));
  const x = Math.min(gridColumns - w, Math.max(0, placement.x));
  const y = Math.max(0, placement.y);
  return { ...placement, x, y, w, h, hidden: placement.hidden ?? false };
}

function byReadingOrder(a: WidgetPlacement, b: WidgetPlacement): number {
  return a.y - b.y || a.x - b.x;
}

export function packWidgets(placements: readonly WidgetPlacement[], movedId?: string): WidgetPlacement[] {
  const clamped = placements.map(clampWidget);
  const moved = movedId === undefined ? undefined : clamped.find((w) => w.id === movedId);
  // Array.prototype.sort is stable, so ties keep their input order.
  const rest = clamped.filter((w) => w !== moved).sort(byReadingOrder);
  const order = moved ? [moved, ...rest] : rest;

  const placed: WidgetPlacement[] = [];
  const hidden: WidgetPlacement[] = [];
  for (const widget of order) {
    if (widget.hidden) { hidden.push(widget); continue; }
    const next = { ...widget };
    while (placed.some((other) => overlaps(next, other))) next.y += 1;
    placed.push(next);
  }

  const compacted: WidgetPlacement[] = [];
  for (const widget of [...placed].sort(byReadingOrder)) {
    const next = { ...widget };
    while (next.y > 0 && !compacted.some((other) => overlaps({ ...next, y: next.y - 1 }, other))) next.y -= 1;
    compacted.push(next);
  }

  const out: WidgetPlacement[] = [];
  for (const id of widgetIds) {
    const visible = compacted.find((w) => w.id === id);
    const hid = hidden.find((w) => w.id === id);
    if (visible) out.push(visible);
    else if (hid) out.push(hid);
  }
  return out;
}

function bottomEdge(placements: readonly WidgetPlacement[]): number {
  return placements.reduce((max, w) => Math.max(max, w.y + w.h), 0);
}

export function normalizeLayout<T extends PlainLayout>(layout: T): T {
  const kept: WidgetPlacement[] = [];
  for (const widget of layout.widgets) {
    if (isWidgetId(widget.id) && !kept.some((k) => k.id === widget.id)) kept.push({ ...widget });
  }
  let running = bottomEdge(kept);
  for (const id of widgetIds) {
    if (kept.some((k) => k.id === id)) continue;
    const classic = workspacePresets.classic.widgets.find((w) => w.id === id)!;
    kept.push({ ...classic, y: running, hidden: true });
    running += classic.h;
  }
  for (const widget of kept) if (!widgetLimits[widget.id as WidgetId].hideable) widget.hidden = false;
  return { ...layout, widgets: packWidgets(kept) };
}

function presetLayout(id: PresetId): PlainLayout {
  const def = workspacePresets[id];
  return { v: 1, preset: id, nav: def.nav, density: def.density, widgets: packWidgets(def.widgets) };
}

export function defaultWorkspace(): WorkspaceLayout {
  return { ...presetLayout('classic'), saved: [] };
}

export function applyPreset(workspace: WorkspaceLayout, preset: PresetId): WorkspaceLayout {
  return { ...presetLayout(preset), saved: workspace.saved.map((s) => structuredClone(s)) };
}

export function isClassicUnchanged(layout: PlainLayout): boolean {
  const classic = presetLayout('classic');
  if (layout.preset !== 'classic' || layout.nav !== classic.nav || layout.density !== classic.density) return false;
  if (layout.widgets.length !== classic.widgets.length) return false;
  return layout.widgets.every((w, i) => {
    const c = classic.widgets[i];
    return w.id === c.id && w.x === c.x && w.y === c.y && w.w === c.w && w.h === c.h && (w.hidden ?? false) === c.hidden;
  });
}

export function moveWidget(placements: readonly WidgetPlacement[], id: string, x: number, y: number): WidgetPlacement[] {
  return packWidgets(placements.map((w) => (w.id === id ? { ...w, x, y } : w)), id);
}

export function resizeWidget(placements: readonly WidgetPlacement[], id: string, w: number, h: number): WidgetPlacement[] {
  return packWidgets(placements.map((p) => (p.id === id ? { ...p, w, h } : p)), id);
}

export function setWidgetHidden(placements: readonly WidgetPlacement[], id: string, hidden: boolean): WidgetPlacement[] {
  if (hidden && isWidgetId(id) && !widgetLimits[id].hideable) return [...placements];
  if (hidden) return packWidgets(placements.map((w) => (w.id === id ? { ...w, hidden: true } : w)));
  const bottom = bottomEdge(placements.filter((w) => !w.hidden));
  return packWidgets(placements.map((w) => (w.id === id ? { ...w, hidden: false, y: bottom } : w)), id);
}

export function visibleInReadingOrder(placements: readonly WidgetPlacement[]): WidgetPlacement[] {
  return placements.filter((w) => !w.hidden).sort(byReadingOrder);
}

/** Swaps the positions of a widget and its neighbour in reading order, without packing (narrow screens). */
export function swapWithNeighbour(placements: readonly WidgetPlacement[], id: string, direction: -1 | 1): WidgetPlacement[] {
  const order = visibleInReadingOrder(placements);
  const index = order.findIndex((w) => w.id === id);
  const other = order[index + direction];
  if (index < 0 || !other) return [...placements];
  const self = order[index];
  return placements.map((w) => {
    if (w.id === self.id) return { ...w, x: other.x, y: other.y };
    if (w.id === other.id) return { ...w, x: self.x, y: self.y };
    return w;
  });
}

export interface ReadResult { workspace: WorkspaceLayout; recovered: boolean }

/** Parses a stored text; invalid values fall back to the classic workspace. */
export function parseWorkspace(raw: string | null): ReadResult {
  if (raw === null) return { workspace: defaultWorkspace(), recovered: false };
  let value: unknown;
  try { value = JSON.parse(raw); } catch { return { workspace: defaultWorkspace(), recovered: true }; }
  const parsed = workspaceLayoutSchema.safeParse(value);
  if (!parsed.success) return { workspace: defaultWorkspace(), recovered: true };
  const workspace = normalizeLayout(parsed.data);
  workspace.saved = parsed.data.saved.map((s) => ({ name: s.name, layout: normalizeLayout(s.layout) }));
  return { workspace, recovered: false };
}

export function readWorkspace(storage: Storage | null = safeLocalStorage()): ReadResult {
  try {
    if (!storage) return { workspace: defaultWorkspace(), recovered: false };
    const raw = storage.getItem(layoutStorageKey);
    const result = parseWorkspace(raw);
    if (result.recovered && raw !== null) {
      try { storage.setItem(invalidLayoutKey, raw); } catch { /* kept in memory only */ }
    }
    return result;
  } catch {
    return { workspace: defaultWorkspace(), recovered: false };
  }
}

export function writeWorkspace(workspace: WorkspaceLayout, storage: Storage | null = safeLocalStorage()): boolean {
  try {
    if (!storage) return false;
    storage.setItem(layoutStorageKey, JSON.stringify(workspace));
    return true;
  } catch { return false; }
}

function safeLocalStorage(): Storage | null {
  try { return typeof window === 'undefined' ? null : window.localStorage; } catch { return null; }
}

// ---- app mode ----

export type AppMode = 'simple' | 'full';
export const appModeKey = 'vellanorda-app-mode-v1';
export const simpleHiddenRoutes = ['scenarios', 'cards', 'scanner', 'offers', 'activity'] as const;

export function isRouteVisible(routeKey: string, mode: AppMode | null | undefined): boolean {
  return !(mode === 'simple' && (simpleHiddenRoutes as readonly string[]).includes(routeKey));
}
