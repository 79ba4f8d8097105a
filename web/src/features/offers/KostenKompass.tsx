'use client';
// The offer comparison: up to six offers costed over one period, against an existing contract,
// and handed to the future page or the contract scanner.
import { ScanLine, Trash2 } from 'lucide-react';
import { useRouter } from 'next/navigation';
import { useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { addDays, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import type { BillingFrequency } from '@/lib/plan';
import { usePlan } from '@/features/store';
import { draftStorageKey, futurePath } from '@/features/future';
import {
  durations, exampleComparison, handOverMessage, maxRows, oldContractChoices, oldContractCost, readComparison,
  reviewedOfferKey, rowResult, sessionStore, takeReviewedOffer, validComparisonStart, writeComparison,
  type Comparison, type ComparisonRow, type OldContractCost, type RowResult,
} from './compare';
import { OfferError, emptyOfferForm, offerFrequencies, offerFrequencyLabels, offerToScenario, type OfferField } from './model';
import './offers.css';

const day = (date: PlanDate) => formatDay(date, { dateStyle: 'medium' });

/** The stored comparison (or the examples) with a waiting reviewed offer taken in. */
function opening(plan: Parameters<typeof exampleComparison>[0]): { comparison: Comparison; message: string } {
  const storage = sessionStore();
  let comparison = readComparison(storage) ?? exampleComparison(plan);
  let message = '';
  let raw: string | null;
  try {
    raw = storage?.getItem(reviewedOfferKey) ?? null;
  } catch {
    raw = null;
  }
  if (raw !== null) {
    try {
      comparison = takeReviewedOffer(comparison, raw);
    } catch {
      message = handOverMessage();
    }
    try {
      storage?.removeItem(reviewedOfferKey);
    } catch {
      /* read once per page either way */
    }
  }
  return { comparison, message };
}

interface FieldSpec { field: OfferField; label: string; kind: 'amount' | 'months' | 'date' | 'text'; placeholder?: string }

function editFields(): FieldSpec[] {
  const optional = tr('Optional', 'Optional');
  return [
    { field: 'price', label: tr('Regulärer Preis (€)', 'Regular price (€)'), kind: 'amount', placeholder: optional },
    { field: 'promo', label: tr('Aktionspreis (€)', 'Promo price (€)'), kind: 'amount', placeholder: optional },
    { field: 'promoMonths', label: tr('Aktionsdauer (Monate)', 'Promo length (months)'), kind: 'months', placeholder: optional },
    { field: 'setup', label: tr('Einmalige Gebühren (€)', 'One-off fees (€)'), kind: 'amount', placeholder: '0,00' },
    { field: 'extra', label: tr('Zuschlag je Abrechnung (€)', 'Surcharge per billing (€)'), kind: 'amount', placeholder: '0,00' },
    { field: 'term', label: tr('Mindestlaufzeit (Monate)', 'Minimum term (months)'), kind: 'months', placeholder: optional },
    { field: 'firstBilling', label: tr('Erste geplante Abrechnung', 'First planned billing'), kind: 'date' },
    { field: 'start', label: tr('Vertragsbeginn', 'Contract start'), kind: 'date' },
    { field: 'increase', label: tr('Regulärer Preis ab', 'Regular price from'), kind: 'date' },
    { field: 'end', label: tr('Letzter Vertragstag', 'Last contract day'), kind: 'date' },
    { field: 'deadline', label: tr('Kündigung spätestens am', 'Cancel by'), kind: 'date' },
    { field: 'fixedMonths', label: tr('Befristete Gesamtlaufzeit (Monate)', 'Fixed total term (months)'), kind: 'months', placeholder: optional },
  ];
}

function RowEditor({ row, onChange }: { row: ComparisonRow; onChange: (field: OfferField, value: string) => void }) {
  const base = useId();
  const id = (f: string) => `${base}-${f}`;
  return (
    <details className="offer-edit" open={row.key > 1}>
      <summary>{tr('Preisangaben bearbeiten', 'Edit prices')}</summary>
      <div className="offer-edit-grid">
        <div className="offer-field offer-wide">
          <label htmlFor={id('provider')}>{tr('Angebotsname', 'Offer name')}</label>
          <input id={id('provider')} type="text" maxLength={120} value={row.values.provider} onChange={(e) => onChange('provider', e.target.value)} />
        </div>
        <div className="offer-field">
          <label htmlFor={id('frequency')}>{tr('Abrechnung', 'Billing')}</label>
          <select id={id('frequency')} value={row.values.frequency} onChange={(e) => onChange('frequency', e.target.value)}>
            {row.values.frequency && !offerFrequencies.includes(row.values.frequency as BillingFrequency) ? <option value={row.values.frequency}>{tr('Bitte wählen', 'Please choose')}</option> : null}
            {!row.values.frequency ? <option value="">{tr('Bitte wählen', 'Please choose')}</option> : null}
            {offerFrequencies.map((f) => <option key={f} value={f}>{offerFrequencyLabels[f]}</option>)}
          </select>
        </div>
        {editFields().map((spec) => (
          <div className="offer-field" key={spec.field}>
            <label htmlFor={id(spec.field)}>{spec.label}</label>
            <input id={id(spec.field)} type={spec.kind === 'date' ? 'date' : 'text'} inputMode={spec.kind === 'amount' ? 'decimal' : spec.kind === 'months' ? 'numeric' : undefined}
              autoComplete="off" maxLength={800} placeholder={spec.placeholder} value={row.values[spec.field]} onChange={(e) => onChange(spec.field, e.target.value)} />
          </div>
        ))}
        <div className="offer-field offer-wide">
          <label htmlFor={id('changes')}>{tr('Weitere Preisänderungen (Datum | Preis in €)', 'More price changes (date | price in €)')}</label>
          <textarea id={id('changes')} rows={2} maxLength={800} placeholder={tr('JJJJ-MM-TT | Betrag', 'YYYY-MM-DD | amount')} value={row.values.changes}
            onChange={(e) => onChange('changes', e.target.value)} />
        </div>
      </div>
    </details>
  );
}

function scheduleLine(result: Extract<RowResult, { ok: true }>, start: PlanDate, currency: string): string {
  const { offer } = result;
  const money = (c: number) => formatAmount(c, currency);
  const head = offer.promo !== null && offer.promoUntil
    ? tr(`${money(offer.promo)} bis ${day(addDays(offer.promoUntil, -1))}, danach ${money(offer.price)}`, `${money(offer.promo)} until ${day(addDays(offer.promoUntil, -1))}, then ${money(offer.price)}`)
    : money(offer.price);
  const first = offer.start !== start ? tr(` · Erste Abrechnung am ${day(offer.start)}`, ` · First billing on ${day(offer.start)}`) : '';
  return `${head} · ${offerFrequencyLabels[offer.frequency].toLowerCase()}${first}`;
}

function termLine(result: Extract<RowResult, { ok: true }>, duration: number): string | null {
  const { offer } = result;
  if (offer.end) return tr(`Letzter Vertragstag: ${day(offer.end)}`, `Last contract day: ${day(offer.end)}`);
  if (offer.term === null) return tr('Mindestlaufzeit unbekannt.', 'Minimum term unknown.');
  if (offer.term > duration) return tr(`Mindestlaufzeit ${offer.term} Monate. Weitere Zahlungen liegen nach diesem Vergleich.`, `Minimum term ${offer.term} months. Further payments are after this comparison.`);
  if (offer.term < duration) return tr(`Ab Monat ${offer.term + 1} ist die Fortführung zum regulären Preis angenommen.`, `From month ${offer.term + 1} continuing at the regular price is assumed.`);
  return null;
}

function Breakdown({ rows, results, old, duration, isExample, currency }: {
  rows: ComparisonRow[]; results: RowResult[]; old: OldContractCost | null; duration: number; isExample: boolean; currency: string;
}) {
  const money = (c: number) => formatAmount(c, currency);
  const ok = results.filter((r): r is Extract<RowResult, { ok: true }> => r.ok);
  if (ok.length !== results.length) return null;
  const totals = [...ok.map((r) => r.total), ...(old ? [old.keepCents] : [])].sort((a, b) => a - b);
  const spread = totals.length ? totals[totals.length - 1] - totals[0] : 0;
  const highest = Math.max(1, ...totals);
  const lowest = totals[0];
  const text = totals.length < 2
    ? tr(`Gesamtkosten über ${duration} Monate.`, `Total costs over ${duration} months.`)
    : spread === 0
      ? tr('Alle Optionen kosten im Vergleichszeitraum gleich viel.', 'All options cost the same in the comparison period.')
      : tr(`${money(spread)} zwischen der günstigsten und teuersten Option in ${duration} Monaten.`, `${money(spread)} between the cheapest and most expensive option in ${duration} months.`);
  const share = (c: number) => `${Math.max(0, (c / highest) * 100)}%`;
  const anyOverlap = ok.some((r) => r.overlap > 0);
  return (
    <section className="rec-card offer-breakdown" aria-labelledby="breakdown-title">
      <h2 id="breakdown-title">{tr('Kostenaufschlüsselung', 'Cost breakdown')}</h2>
      <p>{text}</p>
      <ul className="offer-bars">
        {ok.map((r, i) => {
          const fees = r.cost.oneTimeFees + r.cost.mandatoryFees;
          const planCost = r.total - fees - r.overlap;
          const title = `${rows[i].values.provider.trim() || tr('Neues Angebot', 'New offer')}${!isExample && rows[i].example ? tr(' (Beispiel)', ' (example)') : ''}`;
          return (
            <li key={rows[i].key}>
              <div className="offer-bar-head">
                <span>{title}{spread > 0 && r.total === lowest ? <strong className="rec-positive">{tr(' · Geringste Kosten', ' · Lowest cost')}</strong> : null}</span>
                <span className="num">{money(r.total)}</span>
              </div>
              <div className="offer-bar" aria-hidden>
                <span className="offer-bar-plan" style={{ width: share(planCost) }} />
                <span className="offer-bar-fees" style={{ width: share(fees) }} />
                <span className="offer-bar-old" style={{ width: share(r.overlap) }} />
              </div>
            </li>
          );
        })}
        {old ? (
          <li>
            <div className="offer-bar-head">
              <span>{tr(`${old.subscription.serviceName} beibehalten`, `${old.subscription.serviceName} (keep)`)}{spread > 0 && old.keepCents === lowest ? <strong className="rec-positive">{tr(' · Geringste Kosten', ' · Lowest cost')}</strong> : null}</span>
              <span className="num">{money(old.keepCents)}</span>
            </div>
            <div className="offer-bar" aria-hidden><span className="offer-bar-old" style={{ width: share(old.keepCents) }} /></div>
          </li>
        ) : null}
      </ul>
      <ul className="offer-legend">
        <li><span className="offer-swatch offer-bar-plan" aria-hidden />{tr('Tarif', 'Plan')}</li>
        <li><span className="offer-swatch offer-bar-fees" aria-hidden />{tr('Gebühren und Zuschläge', 'Fees and surcharges')}</li>
        {anyOverlap ? <li><span className="offer-swatch offer-bar-old" aria-hidden />{tr('Altvertrag', 'Old contract')}</li> : null}
      </ul>
    </section>
  );
}

export function KostenKompass() {
  const { plan } = usePlan();
  const router = useRouter();
  const currency = plan.account.currency || 'EUR';
  const money = (c: number) => formatAmount(c, currency);
  const balanceDate = plan.account.balanceAsOfDate;
  const [state, setState] = useState<{ comparison: Comparison; message: string } | null>(null);
  const [storageProblem, setStorageProblem] = useState('');
  const [handOverProblem, setHandOverProblem] = useState('');
  const planRef = useRef(plan);
  const ids = useId();

  const storageText = () => tr(
    'Der Vergleich bleibt bis zum Verlassen dieser Seite verfügbar. Der Tabspeicher ist voll oder gesperrt.',
    'The comparison stays available until you leave this page. Tab storage is full or blocked.',
  );
  // The stored comparison and a waiting hand-over are read once the page is shown (the read removes
  // the hand-over), so a render that is thrown away before it is shown cannot lose it.
  useLayoutEffect(() => {
    const opened = opening(planRef.current);
    setState(opened);
    setStorageProblem(writeComparison(sessionStore(), opened.comparison) ? '' : storageText());
  }, []);
  const comparison = state?.comparison ?? null;

  const old = useMemo(() => (comparison ? oldContractCost(plan, comparison) : null), [plan, comparison]);
  const results = useMemo(() => (comparison ? comparison.rows.map((r) => rowResult(plan, comparison, r, old)) : []), [plan, comparison, old]);
  const choices = useMemo(() => oldContractChoices(plan), [plan]);

  if (!comparison) return <div className="rec-page offers-page" aria-busy="true"><h1 className="visually-hidden">KostenKompass</h1></div>;

  /** Every change is kept in the tab at once. */
  const set = (change: (c: Comparison) => Comparison) => {
    const next = change(comparison);
    setState({ comparison: next, message: state?.message ?? '' });
    setStorageProblem(writeComparison(sessionStore(), next) ? '' : storageText());
  };
  const editRow = (key: number, field: OfferField, value: string) => set((c) => ({
    ...c,
    isExample: false,
    rows: c.rows.map((r) => (r.key === key ? { ...r, example: undefined, values: { ...r.values, [field]: value } } : r)),
  }));
  const nextKey = Math.max(...comparison.rows.map((r) => r.key)) + 1;
  const addRow = () => set((c) => ({
    ...c, isExample: false, rows: [...c.rows, { key: nextKey, values: emptyOfferForm({ provider: tr('Neues Angebot', 'New offer'), frequency: 'monthly' }) }],
  }));
  const removeRow = (key: number) => set((c) => ({ ...c, rows: c.rows.filter((r) => r.key !== key) }));

  const toScanner = (key: number | null) => {
    if (!writeComparison(sessionStore(), comparison)) {
      setHandOverProblem(tr('Die Übergabe an den Scanner konnte nicht gespeichert werden.', 'The handover to the scanner could not be saved.'));
      return;
    }
    router.push(key === null ? '/scanner/' : `/scanner/?offer=${key}`);
  };

  const toFuture = (result: RowResult) => {
    try {
      if (!result.ok) throw new OfferError(result.message);
      writeComparison(sessionStore(), comparison);
      const scenario = offerToScenario(result.offer, old && !old.error ? { subscriptionId: old.subscription.id, effectiveDate: comparison.end } : null);
      const storage = sessionStore();
      if (!storage) throw new Error('');
      storage.setItem(draftStorageKey, JSON.stringify(scenario));
      router.push(futurePath);
    } catch (error) {
      setHandOverProblem((error instanceof OfferError && error.message) || tr('Das Angebot konnte nicht an die Simulation übergeben werden.', 'The offer could not be passed to the simulation.'));
    }
  };

  const scanDisabled = comparison.rows.length >= maxRows && !comparison.rows.some((r) => r.example);
  const startValid = validComparisonStart(plan, comparison.start);
  const further = old?.further ?? false;

  return (
    <div className="rec-page offers-page">
      <header className="rec-page-head">
        <div>
          <h1>KostenKompass</h1>
          <p>{tr('Vergleiche die tatsächlichen Kosten über denselben Zeitraum.', 'Compare the real costs over the same period.')}</p>
        </div>
        <button type="button" className="button" disabled={scanDisabled} onClick={() => toScanner(null)}>
          <ScanLine size={17} aria-hidden />{tr('Angebot scannen', 'Scan offer')}
        </button>
      </header>
      {state?.message ? <p role="alert" className="future-notice rec-warning">{state.message}</p> : null}
      {storageProblem ? <p role="status" className="future-notice">{storageProblem}</p> : null}
      {handOverProblem ? <p role="alert" className="future-notice rec-warning">{handOverProblem}</p> : null}

      <section className="rec-card offer-period" aria-labelledby={`${ids}-period`}>
        <h2 id={`${ids}-period`}>{tr('Vergleichszeitraum', 'Comparison period')}</h2>
        <p className="muted">
          {comparison.isExample
            ? tr('Beispielangebote · alle Werte sind editierbar.', 'Example offers · all values can be edited.')
            : tr('Für alle Optionen gilt dasselbe Zeitfenster. Erfasste Abrechnungstage bleiben erhalten.', 'The same time window applies to all options. Captured billing days are kept.')}
        </p>
        <div className="offer-period-controls">
          <div className="offer-field">
            <label htmlFor={`${ids}-start`}>{tr('Vergleich ab', 'Compare from')}</label>
            <input id={`${ids}-start`} type="date" min={balanceDate} max="2199-12-31" value={comparison.start} aria-invalid={startValid ? undefined : true}
              onChange={(e) => { const start = e.target.value; set((c) => ({ ...c, start })); }} />
          </div>
          <div className="offer-durations" role="group" aria-label={tr('Dauer', 'Duration')}>
            {durations.map((d) => (
              <button key={d} type="button" className={comparison.duration === d ? 'button small primary' : 'button small'} aria-pressed={comparison.duration === d}
                onClick={() => set((c) => ({ ...c, duration: d }))}>
                {tr(`${d} Monate`, `${d} months`)}
              </button>
            ))}
          </div>
        </div>
        <details className="offer-old" open={comparison.oldId !== ''}>
          <summary>{tr('Altvertrag einrechnen', 'Include old contract')}</summary>
          <div className="offer-period-controls">
            <div className="offer-field">
              <label htmlFor={`${ids}-old`}>{tr('Bestehender Vertrag', 'Existing contract')}</label>
              <select id={`${ids}-old`} value={comparison.oldId} onChange={(e) => {
                const oldId = e.target.value;
                const chosen = plan.subscriptions.find((s) => s.id === oldId);
                set((c) => ({ ...c, oldId, end: chosen?.cancellationEffectiveDate ?? '' }));
              }}>
                <option value="">{tr('Keiner', 'None')}</option>
                {choices.map((s) => <option key={s.id} value={s.id}>{s.planName ? `${s.serviceName} · ${s.planName}` : s.serviceName}</option>)}
              </select>
            </div>
            {comparison.oldId ? (
              <div className="offer-field">
                <label htmlFor={`${ids}-end`}>{tr('Erster zahlungsfreier Tag (geprüft)', 'First payment-free day (checked)')}</label>
                <input id={`${ids}-end`} type="date" min={comparison.start} value={comparison.end} onChange={(e) => { const end = e.target.value; set((c) => ({ ...c, end })); }} />
              </div>
            ) : null}
          </div>
          {old && !old.error ? (
            <p className="muted">{tr(
              `Bei Fortführung im aktuellen Plan: ${money(old.keepCents)} im Vergleichszeitraum. Alle bis zum erfassten Ende fälligen Beträge kommen beim Wechsel hinzu.`,
              `If continued in the current plan: ${money(old.keepCents)} in the comparison period. All amounts due until the captured end are added when switching.`,
            )}</p>
          ) : null}
          {further ? <p className="muted">{tr('Der Simulator bildet derzeit nur das Hauptkonto ab – der Kostenvergleich oben gilt für dein gewähltes Konto.', 'The simulator currently only covers the main account – the cost comparison above applies to your chosen account.')}</p> : null}
        </details>
      </section>

      <Breakdown rows={comparison.rows} results={results} old={old && !old.error ? old : null} duration={comparison.duration} isExample={comparison.isExample} currency={currency} />

      <ul className="offer-rows">
        {comparison.rows.map((row, i) => {
          const result = results[i];
          const name = row.values.provider.trim() || tr('Neues Angebot', 'New offer');
          return (
            <li key={row.key} className="rec-card offer-card">
              <div className="offer-card-head">
                <h2>{name}</h2>
                <div className="offer-card-actions">
                  <button type="button" className="button small" aria-label={tr(`Scannen – Scan für ${name} öffnen`, `Open scan for ${name}`)} onClick={() => toScanner(row.key)}>
                    {/* The name starts with the visible word, so speech input finds the button by it. */}
                    <ScanLine size={15} aria-hidden />{tr('Scannen', 'Scan')}
                  </button>
                  {comparison.rows.length > 1 ? (
                    <button type="button" className="icon-button" aria-label={tr(`${name} entfernen`, `Remove ${name}`)} title={tr(`${name} entfernen`, `Remove ${name}`)} onClick={() => removeRow(row.key)}>
                      <Trash2 size={16} aria-hidden />
                    </button>
                  ) : null}
                </div>
              </div>
              {row.values.plan.trim() ? <p className="muted">{row.values.plan.trim()}</p> : null}
              <p className="offer-total num">{result.ok ? money(result.total) : '—'}</p>
              <p className="muted">{result.ok ? tr(`${money(Math.round(result.total / comparison.duration))} effektiv pro Monat`, `${money(Math.round(result.total / comparison.duration))} effective per month`) : tr('Gesamtkosten noch offen', 'Total costs still open')}</p>
              {result.ok ? <p className="offer-schedule">{scheduleLine(result, comparison.start, currency)}</p> : <p role="alert" className="rec-field-error">{result.message}</p>}
              <RowEditor row={row} onChange={(field, value) => editRow(row.key, field, value)} />
              {result.ok ? (
                <dl className="offer-facts">
                  <div><dt>{tr('Aktionsersparnis', 'Promotional saving')}</dt><dd className="num">{money(result.cost.promotionalSavings)}</dd></div>
                  <div><dt>{tr('Gebühren und Zuschläge', 'Fees and surcharges')}</dt><dd className="num">{money(result.cost.oneTimeFees + result.cost.mandatoryFees)}</dd></div>
                  {result.overlap > 0 ? <div><dt>{tr('Überschneidung', 'Overlap')}</dt><dd className="num">{money(result.overlap)}</dd></div> : null}
                </dl>
              ) : null}
              {result.ok && old && !old.error ? (
                <p>{result.total === old.keepCents ? tr('Gleiche Kosten wie bei Fortführung.', 'Same costs as when continuing.')
                  : result.total < old.keepCents ? tr(`${money(old.keepCents - result.total)} weniger als bei Fortführung.`, `${money(old.keepCents - result.total)} less than when continuing.`)
                    : tr(`${money(result.total - old.keepCents)} mehr als bei Fortführung.`, `${money(result.total - old.keepCents)} more than when continuing.`)}</p>
              ) : null}
              {result.ok && termLine(result, comparison.duration) ? <p className="muted">{termLine(result, comparison.duration)}</p> : null}
              <button type="button" className="button primary offer-future" disabled={further || !result.ok}
                title={further ? tr('Der Simulator bildet derzeit nur das Hauptkonto ab.', 'The simulator currently only covers the main account.') : undefined}
                onClick={() => toFuture(result)}>
                {tr('Was bedeutet dieses Angebot für meine finanzielle Zukunft?', 'What does this offer mean for my financial future?')}
              </button>
            </li>
          );
        })}
      </ul>
      {comparison.rows.length < maxRows ? (
        <button type="button" className="button offer-add" onClick={addRow}>{tr('Angebot ergänzen', 'Add offer')}</button>
      ) : null}
    </div>
  );
}
