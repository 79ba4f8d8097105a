// The forecast chart's numbers: window, points, axes and day selection, as pure functions.
import { addDays, addMonths, dayNumber, isValidDate } from '@/lib/dates';
import { currentLanguage, localeTag, tr } from '@/lib/i18n';

export type ChartRange = 30 | 3 | 6 | 12;
export const chartRanges: readonly ChartRange[] = [30, 3, 6, 12];
export type ChartView = 'auto' | 'day' | 'week' | 'month';

export interface DayLike { date: string; openingCents: number; closingCents: number }
export interface OccurrenceLike {
  id: string; date: string; kind: string; direction: string; amountCents: number; estimated: boolean; scenario: boolean; title: string;
}
export interface ProjectionLike<D extends DayLike = DayLike, O extends OccurrenceLike = OccurrenceLike> { days: D[]; occurrences: O[] }

export interface ChartPoint { day: number; date: string; base: number; value: number; band?: [number, number] }

export function rangeLabel(range: ChartRange, short = false): string {
  if (range === 30) return short ? tr('30 T', '30 d') : tr('30 Tage', '30 days');
  return short ? `${range} M` : `${range}${tr(' Monate', ' months')}`;
}

/** Accessible name of a range button: its visible short text first (voice control), then the long label. */
export function rangeButtonName(range: ChartRange): string {
  return `${rangeLabel(range, true)} (${rangeLabel(range)})`;
}

/** First and last shown day: from the later of the balance date and `fromDate`. */
export function chartWindow(balanceDate: string, fromDate: string | null | undefined, range: ChartRange): { start: string; end: string; fromBalance: boolean } {
  const start = fromDate && fromDate > balanceDate ? fromDate : balanceDate;
  const end = range === 30 ? addDays(start, 29) : addDays(addMonths(start, range), -1);
  return { start, end, fromBalance: start === balanceDate };
}

/** The projection from `start` on; kept whole when nothing would remain. */
export function cutProjection<P extends ProjectionLike>(projection: P, start: string): P {
  const days = projection.days.filter((d) => d.date >= start);
  if (days.length === 0) return projection;
  return { ...projection, days, occurrences: projection.occurrences.filter((o) => o.date >= start) };
}

export function resolveView(view: ChartView, options: { large: boolean; comparing: boolean; range: ChartRange }): Exclude<ChartView, 'auto'> {
  if (view !== 'auto') return view;
  if (options.large || options.comparing || options.range === 30) return 'day';
  return options.range === 3 ? 'week' : 'month';
}

function isMonthEnd(date: string): boolean {
  return addDays(date, 1).slice(8, 10) === '01';
}

export function buildPoints(
  scenario: readonly DayLike[], plan: readonly DayLike[], view: Exclude<ChartView, 'auto'>, comparing: boolean,
  band?: { low: readonly DayLike[]; high: readonly DayLike[] },
): ChartPoint[] {
  const last = scenario.length - 1;
  const diff = (i: number) => scenario[i].closingCents - (plan[i]?.closingCents ?? scenario[i].closingCents);
  const points: ChartPoint[] = [];
  for (let i = 0; i <= last; i++) {
    const date = scenario[i].date;
    let keep = i === 0 || i === last || view === 'day';
    if (!keep && view === 'week') keep = i % 7 === 6;
    if (!keep && view === 'month') keep = isMonthEnd(date);
    if (!keep && comparing) keep = (i > 0 && diff(i) !== diff(i - 1)) || (i < last && diff(i) !== diff(i + 1));
    if (!keep) continue;
    const point: ChartPoint = { day: i, date, base: plan[i]?.closingCents ?? scenario[i].closingCents, value: scenario[i].closingCents };
    if (band && band.low[i] && band.high[i]) {
      const a = band.low[i].closingCents;
      const b = band.high[i].closingCents;
      point.band = [Math.min(a, b), Math.max(a, b)];
    }
    points.push(point);
  }
  return points;
}

export interface YDomain { min: number; max: number; ticks: number[] }

/**
 * Round, evenly spaced ticks inside [min, max]: multiples of 1, 2 or 5 × 10^k whole currency units,
 * as near to four ticks as possible (the denser one on a tie), never fewer than two when two fit.
 */
export function yTicks(min: number, max: number): number[] {
  if (!Number.isFinite(min) || !Number.isFinite(max) || max <= min) return [min];
  const span = max - min;
  let best: { step: number; count: number } | null = null;
  for (let exp = Math.max(2, Math.floor(Math.log10(span / 10))); exp <= Math.ceil(Math.log10(span)) + 1; exp++) {
    for (const m of [1, 2, 5]) {
      const step = m * 10 ** exp;
      const count = Math.floor(max / step) - Math.ceil(min / step) + 1;
      if (count < 2) continue;
      if (!best || Math.abs(count - 4) < Math.abs(best.count - 4) || (Math.abs(count - 4) === Math.abs(best.count - 4) && count > best.count)) {
        best = { step, count };
      }
    }
  }
  if (!best) return [min, max];
  const first = Math.ceil(min / best.step);
  return Array.from({ length: best.count }, (_, k) => (first + k) * best.step);
}

export function yDomain(points: readonly ChartPoint[]): YDomain {
  if (points.length === 0) return { min: 0, max: 10_000, ticks: yTicks(0, 10_000) };
  let t = Infinity;
  let r = -Infinity;
  let low = Infinity;
  let high = -Infinity;
  for (const p of points) {
    t = Math.min(t, p.base);
    r = Math.max(r, p.base);
    low = Math.min(low, p.value, p.band ? p.band[0] : p.value);
    high = Math.max(high, p.value, p.band ? p.band[1] : p.value);
  }
  const n = Math.max(10_000, r - t, 0.08 * Math.abs(r));
  const step = 10 ** Math.floor(Math.log10(n / 3));
  const min = Math.floor(Math.min(t - 0.1 * n, low) / step) * step;
  const max = Math.ceil(Math.max(r + 0.1 * n, high) / step) * step;
  return { min, max, ticks: yTicks(min, max) };
}

const tickFormatters = new Map<string, Intl.NumberFormat | null>();

/** Y-axis label: whole units of the account's currency in the UI language, e.g. "1.250 €" or "€1,250". */
export function euroTick(cents: number, currency = 'EUR'): string {
  const units = Math.round(cents / 100);
  const locale = localeTag();
  // A plain space before the German euro sign; the kept formatter spares the one toLocaleString builds per call.
  if (currency === 'EUR' && locale === 'de-DE') return `${units < 0 ? '-' : ''}${tickFormatter('de-DE', '')?.format(Math.abs(units)) ?? Math.abs(units)} €`;
  const formatter = tickFormatter(locale, currency);
  return formatter ? formatter.format(units) : `${units.toLocaleString(locale)} ${currency}`;
}

/** Whole-unit formatter of the locale, in `currency` or plain for ''; null where the engine rejects it. */
function tickFormatter(locale: string, currency: string): Intl.NumberFormat | null {
  const key = `${locale} ${currency}`;
  let formatter = tickFormatters.get(key);
  if (formatter === undefined) {
    try {
      formatter = new Intl.NumberFormat(locale, currency
        ? { style: 'currency', currency, maximumFractionDigits: 0, minimumFractionDigits: 0 }
        : { maximumFractionDigits: 0 });
    } catch {
      formatter = null;
    }
    tickFormatters.set(key, formatter);
  }
  return formatter;
}

export function xTicks(lastIndex: number): number[] {
  const ticks = [0, 1, 2, 3, 4].map((k) => Math.round((lastIndex * k) / 4));
  return [...new Set(ticks)];
}

/** The point whose index is nearest to min(selected, last index); the earlier one on a tie. */
export function nearestPoint(points: readonly ChartPoint[], selected: number | null): ChartPoint | null {
  if (selected === null || points.length === 0) return null;
  const target = Math.min(selected, points[points.length - 1].day);
  let best = points[0];
  for (const p of points) if (Math.abs(p.day - target) < Math.abs(best.day - target)) best = p;
  return best;
}

export function pointerIndex(x: number, left: number, width: number, lastIndex: number): number {
  if (width <= 0) return 0;
  const ratio = Math.min(1, Math.max(0, (x - left) / width));
  return Math.round(ratio * lastIndex);
}

/** The selection after a key on the timeline: a day index, null to clear, or undefined when the key is not ours. */
export function timelineKey(points: readonly ChartPoint[], selected: number | null, key: string): number | null | undefined {
  if (points.length === 0) return undefined;
  const shown = nearestPoint(points, selected);
  const at = shown ? points.indexOf(shown) : -1;
  switch (key) {
    case 'ArrowRight': case 'ArrowUp': return points[Math.min(points.length - 1, at + 1)].day;
    case 'ArrowLeft': case 'ArrowDown': return points[Math.max(0, at < 0 ? 0 : at - 1)].day;
    case 'Home': return points[0].day;
    case 'End': return points[points.length - 1].day;
    case 'Escape': return null;
    default: return undefined;
  }
}

/** A typed calendar date: "5.3.2026" / "05.03.2026", "05/03/2026" or "2026-03-05"; null when it is none. */
export function parseDayText(text: string): string | null {
  const t = text.trim();
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  const iso = m ? `${m[1]}-${m[2]}-${m[3]}` : null;
  if (!iso) {
    m = /^(\d{1,2})[./](\d{1,2})[./](\d{4})$/.exec(t);
    if (!m) return null;
    const date = `${m[3]}-${m[2].padStart(2, '0')}-${m[1].padStart(2, '0')}`;
    return isValidDate(date) ? date : null;
  }
  return isValidDate(iso) ? iso : null;
}

/** A date as the date field shows it: "05.03.2026" in German, "05/03/2026" in English. */
export function dayFieldText(date: string): string {
  const [y, mo, d] = date.split('-');
  return currentLanguage() === 'en' ? `${d}/${mo}/${y}` : `${d}.${mo}.${y}`;
}

/** Day index of a typed date, or null when it is outside the shown days. */
export function indexOfDate(days: readonly DayLike[], date: string): number | null {
  if (days.length === 0 || !date) return null;
  const first = days[0].date;
  const last = days[days.length - 1].date;
  if (date < first || date > last) return null;
  const n = dayNumber(date) - dayNumber(first);
  return Number.isFinite(n) ? n : null;
}

export interface ChangeChip { amountCents: number; text: string; down: boolean }

export function changeChip(points: readonly ChartPoint[], comparing: boolean, firstOpeningCents: number, fromBalance: boolean): ChangeChip {
  const last = points[points.length - 1];
  if (!last) return { amountCents: 0, text: tr('seit Beginn', 'since the start'), down: false };
  const amountCents = comparing ? last.value - last.base : last.value - firstOpeningCents;
  const text = comparing ? tr('durch die Änderung', 'from the change') : fromBalance ? tr('seit Beginn', 'since the start') : tr('seit heute', 'since today');
  return { amountCents, text, down: amountCents < 0 };
}

export type MarkerKind = 'income' | 'subscription' | 'other';

/** Colour role of a day's marker on the large 30-day chart: the day's last occurrence decides. */
export function markerKind(occurrences: readonly OccurrenceLike[], date: string): MarkerKind | null {
  const ofDay = occurrences.filter((o) => o.date === date);
  const last = ofDay[ofDay.length - 1];
  if (!last) return null;
  if (last.direction === 'income') return 'income';
  return last.kind === 'subscription' ? 'subscription' : 'other';
}

export interface InspectorRow { id: string; title: string; sign: '+' | '−' | ''; amountCents: number; mark: string }

/** The payments of one day: the scenario's, then the plan's that the scenario drops. */
export function inspectorRows(scenario: readonly OccurrenceLike[], plan: readonly OccurrenceLike[], date: string, comparing: boolean): InspectorRow[] {
  const ofScenario = scenario.filter((o) => o.date === date);
  const ids = new Set(ofScenario.map((o) => o.id));
  const rows: InspectorRow[] = ofScenario.map((o) => ({
    id: o.id,
    title: o.title,
    sign: o.direction === 'income' ? '+' : '−',
    amountCents: o.amountCents,
    mark: o.scenario ? tr('Simuliert', 'Simulated') : o.estimated ? tr('Geschätzt', 'Estimated') : tr('Fest eingeplant', 'Fixed'),
  }));
  if (comparing) {
    for (const o of plan) {
      if (o.date !== date || ids.has(o.id)) continue;
      rows.push({ id: `dropped:${o.id}`, title: o.title, sign: '', amountCents: o.amountCents, mark: tr('Entfällt im Szenario', 'Dropped in scenario') });
    }
  }
  return rows;
}
