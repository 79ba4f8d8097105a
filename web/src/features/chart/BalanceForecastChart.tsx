'use client';
import { ChartLine, X } from 'lucide-react';
import { useId, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import {
  Area, CartesianGrid, ComposedChart, Line, ReferenceArea, ReferenceDot, ReferenceLine, ResponsiveContainer, XAxis, YAxis,
} from 'recharts';
import type { Plan, ScenarioChange } from '@/lib/plan';
import { projectHorizon, projectThrough, type Projection } from '@/lib/balances';
import { formatAmount, formatDay, formatSignedAmount } from '@/lib/format';
import { tr } from '@/lib/i18n';
import { useMotionAllowed } from '@/features/theme/motion';
import { BalanceExplain } from '@/features/insights';
import { useOptionalPlan } from '@/features/store';
import './chart.css';
import {
  buildPoints, changeChip, chartRanges, chartWindow, cutProjection, dayFieldText, euroTick, indexOfDate, inspectorRows, markerKind,
  nearestPoint, parseDayText, pointerIndex, rangeButtonName, rangeLabel, resolveView, timelineKey, xTicks, yDomain, type ChartRange, type ChartView,
} from './model';

export interface BalanceForecastChartProps {
  plan: Plan;
  changes?: ScenarioChange[];
  large?: boolean;
  hero?: boolean;
  range: ChartRange;
  setRange: (range: ChartRange) => void;
  fromDate?: string | null;
}

function uncut(plan: Plan, range: ChartRange, end: string, fromBalance: boolean, changes: ScenarioChange[] | null, percent = 100): Projection {
  return fromBalance ? projectHorizon(plan, range, changes, percent) : projectThrough(plan, end, changes, percent);
}

function project(plan: Plan, range: ChartRange, start: string, end: string, fromBalance: boolean, changes: ScenarioChange[] | null, percent = 100): Projection {
  const p = uncut(plan, range, end, fromBalance, changes, percent);
  return fromBalance ? p : cutProjection(p, start);
}

/** Width of the y axis: 69 px, wider when the longest label would not fit. */
function axisWidth(labels: readonly string[]): number {
  const longest = labels.reduce((n, l) => Math.max(n, l.length), 0);
  return Math.max(69, Math.ceil(longest * 6.6) + 8);
}

const markerColour = { income: 'var(--positive)', subscription: 'var(--blue)', other: 'var(--warning)' } as const;

export function BalanceForecastChart({ plan, changes = [], large = false, hero = false, range, setRange, fromDate }: BalanceForecastChartProps) {
  const comparing = changes.length > 0;
  const [showTable, setShowTable] = useState(false);
  const [showMethod, setShowMethod] = useState(false);
  const [view, setView] = useState<ChartView>('auto');
  const [bandOn, setBandOn] = useState(false);
  const [selected, setSelected] = useState<number | null>(null);
  const [pinned, setPinned] = useState(false);
  const [dateText, setDateText] = useState('');
  const [dateError, setDateError] = useState<string | null>(null);
  const context = useOptionalPlan();
  const motion = useMotionAllowed();
  const plotRef = useRef<HTMLDivElement>(null);
  const gradientId = useId().replace(/:/g, '');

  const balanceDate = plan.account.balanceAsOfDate;
  const currency = plan.account.currency || 'EUR';
  const money = (cents: number) => formatAmount(cents, currency);
  const win = chartWindow(balanceDate, fromDate, range);
  const data = useMemo(() => {
    // The day's explanation counts from the balance date, so it gets the plan projection before the cut.
    const full = uncut(plan, range, win.end, win.fromBalance, null);
    const base = win.fromBalance ? full : cutProjection(full, win.start);
    const scenario = comparing ? project(plan, range, win.start, win.end, win.fromBalance, changes) : base;
    const band = bandOn ? {
      low: project(plan, range, win.start, win.end, win.fromBalance, comparing ? changes : null, plan.conservativePercent).days,
      high: project(plan, range, win.start, win.end, win.fromBalance, comparing ? changes : null, plan.optimisticPercent).days,
    } : undefined;
    return { full, base, scenario, band };
  }, [plan, range, win.start, win.end, win.fromBalance, comparing, changes, bandOn]);

  const resolved = resolveView(view, { large, comparing, range });
  const points = useMemo(() => buildPoints(data.scenario.days, data.base.days, resolved, comparing, data.band), [data, resolved, comparing]);
  const y = yDomain(points);
  const yLabel = (cents: number) => euroTick(cents, currency);
  const yWidth = axisWidth(y.ticks.map(yLabel));
  const last = points[points.length - 1];
  const lastIndex = last?.day ?? 0;
  const shown = nearestPoint(points, selected);
  const chip = changeChip(points, comparing, data.scenario.days[0]?.openingCents ?? plan.account.openingBalanceCents, win.fromBalance);
  const noPayments = data.base.occurrences.length === 0 && data.scenario.occurrences.length === 0;
  const stepped = resolved === 'day' || comparing;
  const animate = motion;
  const longDate = (d: string) => formatDay(d, { day: 'numeric', month: 'long', year: 'numeric' });
  const shortTick = (index: number) => {
    const p = data.scenario.days[index];
    if (!p) return '';
    return range === 30 || range === 3 ? formatDay(p.date) : formatDay(p.date, { month: 'short', year: '2-digit' });
  };

  const clearOnChange = () => { setSelected(null); setPinned(false); setDateText(''); setDateError(null); };
  const select = (index: number | null, pin: boolean) => { setSelected(index); setPinned(index !== null && pin); };

  const pointerToIndex = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    return pointerIndex(event.clientX, box.left, box.width, lastIndex);
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    select(pointerToIndex(event), true);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!pinned || event.buttons > 0 || event.pointerType === 'touch') select(pointerToIndex(event), pinned);
  };
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = timelineKey(points, selected, event.key);
    if (next === undefined) return;
    event.preventDefault();
    select(next, true);
  };

  const firstDay = data.scenario.days[0]?.date;
  const lastDay = data.scenario.days[data.scenario.days.length - 1]?.date;
  const dateProblem = (text: string): string | null => {
    if (!text.trim()) return null;
    const date = parseDayText(text);
    if (!date) return tr('Bitte gib ein Datum im Format TT.MM.JJJJ ein.', 'Please enter a date as DD/MM/YYYY.');
    if (indexOfDate(data.scenario.days, date) === null && firstDay && lastDay) {
      return tr(`Bitte wähle einen Tag zwischen ${dayFieldText(firstDay)} und ${dayFieldText(lastDay)}.`,
        `Please choose a day between ${dayFieldText(firstDay)} and ${dayFieldText(lastDay)}.`);
    }
    return null;
  };
  const onDateText = (text: string) => {
    setDateText(text);
    if (dateError) setDateError(dateProblem(text));
    const date = parseDayText(text);
    const index = date ? indexOfDate(data.scenario.days, date) : null;
    if (index === null) { setSelected(null); setPinned(false); return; }
    setDateError(null);
    setView('day');
    select(index, true);
  };

  const rows = shown ? inspectorRows(data.scenario.occurrences, data.base.occurrences, shown.date, comparing) : [];
  const chartData = points.map((p) => ({ ...p, marker: large && range === 30 ? markerKind(data.scenario.occurrences, p.date) : null }));

  return (
    <section className="card chart-card" data-hero={hero ? 'true' : undefined} aria-label={tr('Kontoprognose', 'Balance forecast')}>
      <div className="chart-head">
        <div>
          <div className="chart-title"><ChartLine size={16} aria-hidden />{tr('Kontoprognose', 'Balance forecast')}</div>
          <div className="chart-value" data-testid="chart-value">{last ? money(last.value) : '–'}</div>
          <div className="chart-sub">
            <span>{comparing ? tr('Mit Änderung am', 'With change on') : tr('Erwarteter Stand am', 'Expected balance on')} {last ? longDate(last.date) : ''}</span>
            <span className="chart-chip" data-down={chip.down ? 'true' : undefined}>{formatSignedAmount(chip.amountCents, currency)} {chip.text}</span>
          </div>
        </div>
        <div className="range-group" role="group" aria-label={tr('Prognosezeitraum', 'Forecast period')}>
          {chartRanges.map((r) => (
            <button key={r} type="button" aria-pressed={r === range} aria-label={rangeButtonName(r)} title={rangeLabel(r)} onClick={() => { setRange(r); clearOnChange(); }}>
              {rangeLabel(r, true)}
            </button>
          ))}
        </div>
      </div>

      {large ? (
        <div className="chart-options">
          <label>{tr('Ansicht', 'View')}
            <select value={view} onChange={(e) => { setView(e.target.value as ChartView); clearOnChange(); }}>
              <option value="auto">{tr('Automatisch', 'Automatic')}</option>
              <option value="day">{tr('Täglich', 'Daily')}</option>
              <option value="week">{tr('Wöchentlich', 'Weekly')}</option>
              <option value="month">{tr('Monatlich', 'Monthly')}</option>
            </select>
          </label>
          <label><input type="checkbox" checked={bandOn} onChange={(e) => setBandOn(e.target.checked)} />{tr('Schwankungsbereich', 'Range')}</label>
          <label>{tr('Kontostand zum Datum', 'Balance on date')}
            <input type="text" inputMode="numeric" autoComplete="off" className="chart-date" value={dateText}
              placeholder={tr('TT.MM.JJJJ', 'DD/MM/YYYY')} aria-invalid={dateError ? 'true' : undefined}
              aria-describedby={dateError ? `${gradientId}-date-error` : undefined}
              onChange={(e) => onDateText(e.target.value)} onBlur={() => setDateError(dateProblem(dateText))}
              onKeyDown={(e) => { if (e.key === 'Enter') setDateError(dateProblem(dateText)); }} />
          </label>
          {dateError ? <span className="chart-date-error" id={`${gradientId}-date-error`} role="alert">{dateError}</span> : null}
        </div>
      ) : null}
      {bandOn ? (
        <p className="chart-note">{tr(
          `Die Fläche zeigt den Verlauf, wenn deine Alltagsausgaben zwischen ${plan.optimisticPercent} % und ${plan.conservativePercent} % des geplanten Betrags liegen.`,
          `Variable spending is calculated at ${plan.optimisticPercent} % and ${plan.conservativePercent} % of its planned amount.`,
        )}</p>
      ) : null}

      <div className="chart-plot" ref={plotRef} role="group" aria-label={tr('Kontoprognose für ', 'Balance forecast for ') + rangeLabel(range)}>
        <ResponsiveContainer width="100%" height="100%" initialDimension={{ width: 600, height: 195 }}>
          <ComposedChart data={chartData} accessibilityLayer={false} margin={{ top: 12, right: 13, bottom: 2, left: 0 }}>
            <defs>
              <linearGradient id={`area-${gradientId}`} x1="0" y1="0" x2="0" y2="1">
                <stop offset="0%" stopColor="var(--chart-area)" stopOpacity={0.2} />
                <stop offset="100%" stopColor="var(--chart-area)" stopOpacity={0.01} />
              </linearGradient>
            </defs>
            <CartesianGrid vertical={false} syncWithTicks stroke="var(--chart-grid)" strokeDasharray="3 5" />
            <XAxis dataKey="day" type="number" domain={[0, lastIndex]} ticks={xTicks(lastIndex)} tickFormatter={shortTick}
              tick={{ fill: 'var(--dim)', fontSize: 11 }} axisLine={false} tickLine={false} />
            <YAxis domain={[y.min, y.max]} ticks={y.ticks} tickFormatter={yLabel} width={yWidth} tick={{ fill: 'var(--dim)', fontSize: 11 }}
              axisLine={false} tickLine={false} allowDataOverflow />
            {y.min < 0 ? <ReferenceArea y1={y.min} y2={0} fill="var(--negative)" fillOpacity={0.08} stroke="none" ifOverflow="hidden" /> : null}
            {bandOn ? <Area dataKey="band" type={stepped ? 'stepAfter' : 'monotone'} stroke="none" fill="var(--blue)" fillOpacity={0.15}
              isAnimationActive={animate} animationDuration={700} animationEasing="ease-out" className="chart-band" /> : null}
            <Area dataKey="value" type={stepped ? 'stepAfter' : 'monotone'} stroke="none" fill={`url(#area-${gradientId})`} baseValue={y.min}
              isAnimationActive={animate} animationDuration={700} animationEasing="ease-out" />
            {comparing ? <Line dataKey="base" type={stepped ? 'stepAfter' : 'monotone'} stroke="var(--baseline)" strokeWidth={1.6}
              strokeDasharray="5 4" dot={false} isAnimationActive={animate} animationDuration={700} animationEasing="ease-out" /> : null}
            <Line dataKey="value" type={stepped ? 'stepAfter' : 'monotone'} stroke="var(--chart-line)" strokeWidth={2} className="chart-value-line"
              isAnimationActive={animate} animationDuration={700} animationEasing="ease-out"
              dot={(props: { cx?: number; cy?: number; index?: number }) => {
                const m = chartData[props.index ?? -1]?.marker;
                if (!m || props.cx === undefined || props.cy === undefined) return <g key={props.index} />;
                return <circle key={props.index} cx={props.cx} cy={props.cy} r={2.6} fill={markerColour[m]} />;
              }} />
            {last ? <ReferenceDot x={last.day} y={last.value} r={4} fill="var(--chart-line)" stroke="var(--surface)" strokeWidth={2} ifOverflow="visible" /> : null}
            {shown ? <ReferenceLine x={shown.day} stroke="var(--muted)" strokeDasharray="3 3" /> : null}
            {shown ? <ReferenceDot x={shown.day} y={shown.value} r={4.5} fill="var(--chart-line)" stroke="var(--surface)" strokeWidth={2} ifOverflow="visible" /> : null}
          </ComposedChart>
        </ResponsiveContainer>
        <div
          className="chart-timeline"
          style={{ left: yWidth }}
          role="slider"
          tabIndex={0}
          aria-label={tr('Stichtag wählen', 'Choose a date')}
          aria-valuemin={0}
          aria-valuemax={lastIndex}
          aria-valuenow={shown?.day ?? 0}
          aria-valuetext={shown ? `${formatDay(shown.date, { day: 'numeric', month: 'short', year: 'numeric' })}: ${money(shown.value)}` : undefined}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerLeave={() => { if (!pinned) setSelected(null); }}
          onKeyDown={onKey}
          onFocus={(e) => { if (selected === null && e.currentTarget.matches(':focus-visible')) select(points[0]?.day ?? null, true); }}
        />
        {shown ? (
          <div className="day-inspector" role="region" aria-label={tr('Details zum Stichtag', 'Details for this date')}
            data-side={shown.day <= lastIndex / 2 ? 'right' : 'left'}>
            <div className="day-inspector-head">
              <strong>{formatDay(shown.date, { day: 'numeric', month: 'short', year: 'numeric' })}</strong>
              <button type="button" className="icon-button" aria-label={tr('Stichtag schließen', 'Close date details')} onClick={() => select(null, false)}>
                <X size={15} aria-hidden />
              </button>
            </div>
            <dl>
              <dt>{tr('Aktueller Plan', 'Current plan')}</dt><dd>{money(shown.base)}</dd>
              {comparing ? <><dt>{tr('Szenario', 'Scenario')}</dt><dd>{money(shown.value)}</dd>
                <dt>{tr('Differenz', 'Difference')}</dt><dd>{formatSignedAmount(shown.value - shown.base, currency)}</dd></> : null}
            </dl>
            {rows.length === 0 ? <p className="muted">{tr('Keine Zahlungen an diesem Tag.', 'No payments on this day.')}</p> : (
              <ul>
                {rows.map((r) => (
                  <li key={r.id}><span>{r.title}</span><b>{r.sign}{money(r.amountCents)}</b><small>{r.mark}</small></li>
                ))}
              </ul>
            )}
            <BalanceExplain plan={context?.plan ?? plan} date={shown.date} forecast={data.full} />
          </div>
        ) : null}
      </div>

      {noPayments ? <p className="chart-empty">{tr('Für diesen Zeitraum sind keine Zahlungen geplant. Der Kontostand bleibt unverändert.', 'No payments are planned for this period. Your balance stays as it is.')}</p> : null}

      <div className="chart-legend">
        <span><i />{comparing ? tr('Mit Änderung', 'With change') : tr('Erwarteter Kontostand', 'Expected balance')}</span>
        {comparing ? <span><i className="dashed" />{tr('Aktueller Plan', 'Current plan')}</span> : null}
        <button type="button" className="link-button" aria-expanded={showMethod} onClick={() => setShowMethod((v) => !v)}>{tr('So wird gerechnet', 'How it is calculated')}</button>
        {large ? <button type="button" className="link-button" aria-expanded={showTable} onClick={() => setShowTable((v) => !v)}>{tr('Werte als Tabelle', 'Values as table')}</button> : null}
      </div>
      {showMethod ? (
        <p className="chart-note">
          {tr('Eingerechnet sind deine festen Zahlungen und geschätzte Alltagsausgaben.', 'Your fixed payments and estimated everyday spending are included.')}{' '}
          {resolved === 'day' ? tr('Jede Stufe zeigt den Kontostand am Ende eines Tages.', 'Each step shows the balance at the end of a day.')
            : tr('Die Linie verbindet die gezeigten Tage.', 'The line connects the days shown.')}{' '}
          {tr('Durchgerechnete Änderungen werden nicht in deinen Plan übernommen.', 'Calculated changes are not added to your plan.')}
        </p>
      ) : null}
      {large && showTable ? (
        // Scrolls on its own, so it takes keyboard focus to scroll with the arrow keys.
        <div className="chart-table-wrap" role="region" tabIndex={0} aria-label={tr('Werte als Tabelle', 'Values as table')}>
          <table className="chart-table">
            <thead><tr><th>{tr('Datum', 'Date')}</th><th>{tr('Aktueller Plan', 'Current plan')}</th><th>{tr('Prognose', 'Forecast')}</th></tr></thead>
            <tbody>{points.map((p) => <tr key={p.day}><td>{formatDay(p.date, { day: '2-digit', month: 'short', year: 'numeric' })}</td><td>{money(p.base)}</td><td>{money(p.value)}</td></tr>)}</tbody>
          </table>
        </div>
      ) : null}
    </section>
  );
}
