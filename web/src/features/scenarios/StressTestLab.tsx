'use client';
// The stress-test lab: hypothetical shocks, twelve months with and without them, saved as a scenario.
import dynamic from 'next/dynamic';
import { X } from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import type { PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import { createScenario, type Plan } from '@/lib/plan';
import { ScenarioDiffExplain } from '@/features/insights';
import type { ChartRange } from '@/features/chart/model';
import { germanAmountText, tryParseAmount } from '@/features/future';
import {
  clampShockNumber, defaultShock, evaluateStress, incomeKinds, mainIncomeCandidates, presetShocks, shockBounds, stressKindLabels,
  stressKinds, stressPresets, stressScenarioName, type StressKind, type StressMeasures, type StressShock,
} from './stress';

const BalanceForecastChart = dynamic(
  () => import('@/features/chart/BalanceForecastChart').then((m) => m.BalanceForecastChart),
  { ssr: false, loading: () => <div className="card chart-card chart-skeleton" aria-busy="true" /> },
);

const longDay = (date: PlanDate) => formatDay(date, { day: 'numeric', month: 'long', year: 'numeric' });

interface Row { key: number; shock: StressShock; amountText?: string }

function NumberField({ label, unit, value, bounds, onChange }: {
  label: string; unit: string; value: number; bounds: readonly [number, number]; onChange: (n: number) => void;
}) {
  const id = useId();
  return (
    <label className="stress-field" htmlFor={id}>
      <span>{label}</span>
      <span className="stress-unit">
        <input id={id} type="number" inputMode="numeric" min={bounds[0]} max={bounds[1]} value={value}
          onChange={(e) => onChange(clampShockNumber(e.target.value, bounds))} />
        <span aria-hidden>{unit}</span>
      </span>
    </label>
  );
}

function DateField({ label, value, min, onChange }: { label: string; value: PlanDate; min: PlanDate; onChange: (d: PlanDate) => void }) {
  const id = useId();
  return (
    <label className="stress-field" htmlFor={id}>
      <span>{label}</span>
      <input id={id} type="date" value={value} min={min} onChange={(e) => { if (e.target.value && e.target.value >= min) onChange(e.target.value); }} />
    </label>
  );
}

function ShockRow({ row, plan, incomes, balanceDate, onChange, onAmountText, onRemove }: {
  row: Row; plan: Plan; incomes: ReturnType<typeof mainIncomeCandidates>; balanceDate: PlanDate;
  onChange: (shock: StressShock) => void; onAmountText: (text: string) => void; onRemove: () => void;
}) {
  const shock = row.shock;
  const currency = plan.account.currency || 'EUR';
  const incomeId = useId();
  const amountId = useId();
  const label = stressKindLabels[shock.kind];
  return (
    <li className="stress-row">
      <div className="stress-row-head">
        <strong>{label}</strong>
        <button type="button" className="icon-button" aria-label={`${label} entfernen`} title={`${label} entfernen`} onClick={onRemove}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="stress-fields">
        {shock.kind === 'expense' ? (
          <>
            <label className="stress-field" htmlFor={amountId}>
              <span>{tr('Betrag in Euro', 'Amount in euros')}</span>
              <input id={amountId} type="text" inputMode="decimal" autoComplete="off" maxLength={16}
                value={row.amountText ?? germanAmountText(shock.amountCents)}
                onChange={(e) => {
                  onAmountText(e.target.value);
                  const cents = tryParseAmount(e.target.value);
                  if (Number.isSafeInteger(cents) && cents > 0) onChange({ ...shock, amountCents: cents });
                }} />
            </label>
            <DateField label="Datum" value={shock.date} min={balanceDate} onChange={(date) => onChange({ ...shock, date })} />
          </>
        ) : null}
        {shock.kind === 'delay' || shock.kind === 'reduce' || shock.kind === 'interrupt' ? (
          <label className="stress-field" htmlFor={incomeId}>
            <span>{tr('Einkommen', 'Income')}</span>
            <select id={incomeId} value={shock.eventId} onChange={(e) => onChange({ ...shock, eventId: e.target.value })}>
              {incomes.map((e) => <option key={e.id} value={e.id}>{`${e.title} (${formatAmount(e.amountCents, currency)})`}</option>)}
            </select>
          </label>
        ) : null}
        {shock.kind === 'delay' ? (
          <>
            <NumberField label={tr('Verspätung', 'Delay')} unit={tr('Tage', 'days')} value={shock.days} bounds={shockBounds.days} onChange={(days) => onChange({ ...shock, days })} />
            <DateField label="Nächste Zahlung ab" value={shock.from} min={balanceDate} onChange={(from) => onChange({ ...shock, from })} />
          </>
        ) : null}
        {shock.kind === 'reduce' ? (
          <NumberField label={tr('Kürzung', 'Cut')} unit="%" value={shock.percent} bounds={shockBounds.reducePercent} onChange={(percent) => onChange({ ...shock, percent })} />
        ) : null}
        {shock.kind === 'reduce' || shock.kind === 'interrupt' ? (
          <>
            <NumberField label="Dauer" unit={tr('Monate', 'months')} value={shock.months} bounds={shockBounds.months} onChange={(months) => onChange({ ...shock, months })} />
            <DateField label="Ab" value={shock.from} min={balanceDate} onChange={(from) => onChange({ ...shock, from })} />
          </>
        ) : null}
        {shock.kind === 'costs' ? (
          <>
            <NumberField label={tr('Erhöhung aller Abos', 'Rise of all subscriptions')} unit="%" value={shock.percent} bounds={shockBounds.costsPercent} onChange={(percent) => onChange({ ...shock, percent })} />
            <DateField label="Ab" value={shock.from} min={balanceDate} onChange={(from) => onChange({ ...shock, from })} />
          </>
        ) : null}
      </div>
    </li>
  );
}

function recoveryText(m: StressMeasures): string {
  if (!m.belowBufferAtAll) return tr('Reserve nie unterschritten', 'Buffer never undercut');
  return m.recoveryDate ? longDay(m.recoveryDate) : tr('Nicht innerhalb des Zeitraums', 'Not within the period');
}

export function StressTestLab({ plan, from, save }: { plan: Plan; from: PlanDate; save: (next: (p: Plan) => Plan) => Promise<boolean> }) {
  const [rows, setRows] = useState<Row[]>([]);
  const [nextKey, setNextKey] = useState(0);
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);
  const [range, setRange] = useState<ChartRange>(12);
  const [saving, setSaving] = useState(false);
  const addId = useId();
  const currency = plan.account.currency || 'EUR';
  const money = (cents: number) => formatAmount(cents, currency);
  const balanceDate = plan.account.balanceAsOfDate;

  const incomes = useMemo(() => mainIncomeCandidates(plan, from), [plan, from]);
  const mainIncome = incomes[0]?.id ?? null;
  const shocks = useMemo(() => rows.map((r) => r.shock), [rows]);
  const result = useMemo(() => (shocks.length ? evaluateStress(plan, shocks, from) : null), [plan, shocks, from]);

  const append = (added: StressShock[]) => {
    if (!added.length) return;
    setRows((current) => [...current, ...added.map((shock, i) => ({ key: nextKey + i, shock }))]);
    setNextKey((k) => k + added.length);
    setMessage(null);
  };
  const edit = (key: number, patch: Partial<Row>) => setRows((current) => current.map((r) => (r.key === key ? { ...r, ...patch } : r)));
  const reset = () => { setRows([]); setMessage(null); };

  const saveScenario = async () => {
    if (!result || saving) return;
    setSaving(true);
    let ok: boolean;
    try {
      const scenario = createScenario(stressScenarioName(shocks), result.changes);
      ok = await save((p) => ({ ...p, scenarios: [...p.scenarios, scenario] }));
    } catch {
      ok = false;
    }
    setSaving(false);
    setMessage(ok
      ? { text: tr('Als Szenario gespeichert. Dein Plan bleibt unverändert.', 'Saved as a scenario. Your plan stays unchanged.'), ok }
      : { text: tr('Speichern fehlgeschlagen.', 'Saving failed.'), ok });
  };

  const kindsOffered = stressKinds.filter((k) => !incomeKinds.has(k) || mainIncome);
  const rowsOfTable: [string, (m: StressMeasures) => string][] = [
    [tr('Stand am Ende', 'Balance at the end'), (m) => money(m.endCents)],
    [tr('Tiefster Stand', 'Lowest balance'), (m) => `${money(m.lowestCents)} · ${longDay(m.lowestDate)}`],
    [tr('Tage unter der Reserve', 'Days below the buffer'), (m) => String(m.daysBelowBuffer)],
    [tr('Tage im Minus', 'Days overdrawn'), (m) => String(m.daysNegative)],
    [tr('Fehlbetrag zur Reserve', 'Shortfall to the buffer'), (m) => money(m.shortfallCents)],
    [tr('Wieder über der Reserve', 'Back above the buffer'), recoveryText],
  ];

  return (
    <section className="rec-card stress-lab" aria-labelledby="stress-title">
      <div>
        <h2 id="stress-title">{tr('Stresstest', 'Stress test')}</h2>
        <p className="muted">{tr('Was passiert, wenn etwas schiefgeht? Zwölf Monate deines Hauptkontos mit und ohne die Annahmen.', 'What happens if something goes wrong? Twelve months of your main account with and without the assumptions.')}</p>
      </div>
      <div className="stress-presets">
        {stressPresets().map((preset) => {
          const disabled = preset.needsIncome && !mainIncome;
          return (
            <button key={preset.id} type="button" className="button small" disabled={disabled}
              title={disabled ? tr('Dafür braucht der Plan ein wiederkehrendes Einkommen.', 'This needs a recurring income in the plan.') : preset.description}
              onClick={() => append(presetShocks(preset.id, from, mainIncome))}>
              {preset.name}
            </button>
          );
        })}
      </div>
      <label className="stress-field stress-add" htmlFor={addId}>
        <span>{tr('Annahme hinzufügen', 'Add assumption')}</span>
        <select id={addId} value="" onChange={(e) => { if (e.target.value) append([defaultShock(e.target.value as StressKind, from, mainIncome)]); }}>
          <option value="">{tr('Auswählen …', 'Choose …')}</option>
          {kindsOffered.map((k) => <option key={k} value={k}>{stressKindLabels[k]}</option>)}
        </select>
      </label>
      {rows.length ? (
        <ul className="stress-rows">
          {rows.map((row) => (
            <ShockRow key={row.key} row={row} plan={plan} incomes={incomes} balanceDate={balanceDate}
              onChange={(shock) => { edit(row.key, { shock }); setMessage(null); }}
              onAmountText={(amountText) => edit(row.key, { amountText })}
              onRemove={() => setRows((current) => current.filter((r) => r.key !== row.key))} />
          ))}
        </ul>
      ) : null}
      {!result ? (
        <p className="muted">{tr('Wähle eine Vorlage oder füge eine Annahme hinzu. Alle Werte lassen sich anpassen.', 'Choose a template or add an assumption. All values can be adjusted.')}</p>
      ) : (
        <>
          <div className="future-table-wrap">
            <table className="future-review-table stress-table">
              <caption>
                {tr(`Aktueller Plan und Stresstest bis ${longDay(result.endDate)} · Reserve ${money(plan.bufferCents)}`,
                  `Current plan and stress test until ${longDay(result.endDate)} · Buffer ${money(plan.bufferCents)}`)}
              </caption>
              <thead>
                <tr>
                  <th scope="col">{tr('Kennzahl', 'Figure')}</th>
                  <th scope="col">{tr('Aktueller Plan', 'Current plan')}</th>
                  <th scope="col">{tr('Mit Stress', 'With stress')}</th>
                </tr>
              </thead>
              <tbody>
                {rowsOfTable.map(([label, value]) => (
                  <tr key={label}><th scope="row">{label}</th><td>{value(result.before)}</td><td>{value(result.after)}</td></tr>
                ))}
              </tbody>
            </table>
          </div>
          <p className="stress-status">
            {result.after.belowBufferAtAll
              ? tr(`Im Stresstest fällt dein Konto ${result.after.daysBelowBuffer} Tage unter die Reserve, am tiefsten um ${money(result.after.shortfallCents)}.`,
                `In the stress test your account falls below the buffer on ${result.after.daysBelowBuffer} days, at most by ${money(result.after.shortfallCents)}.`)
              : tr('Im Stresstest bleibt dein Konto im betrachteten Zeitraum über der Reserve.', 'In the stress test your account stays above the buffer for the whole period.')}
            {result.hasIncome ? '' : ` ${tr('Ohne bestätigtes Einkommen im Plan ist keine Aussage über eine Erholung möglich.', 'Without confirmed income in the plan nothing can be said about a recovery.')}`}
            {` ${tr('Das ist eine Rechnung mit deinen Angaben, keine Garantie.', 'This is a calculation with your figures, not a guarantee.')}`}
          </p>
          <BalanceForecastChart plan={plan} changes={result.changes} range={range} setRange={setRange} fromDate={from} />
          <ScenarioDiffExplain plan={plan} base={result.base} sim={result.stressed} />
        </>
      )}
      <div className="future-actions">
        <button type="button" className="button primary" disabled={!result || saving} onClick={() => void saveScenario()}>{tr('Als Szenario speichern', 'Save as scenario')}</button>
        <button type="button" className="button ghost" disabled={rows.length === 0 && !message} onClick={reset}>{tr('Zurücksetzen', 'Reset')}</button>
        {message ? <span role="status" className={message.ok ? 'rec-positive' : 'rec-warning'}>{message.text}</span> : null}
      </div>
    </section>
  );
}
