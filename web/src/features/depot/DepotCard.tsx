'use client';
// The depot card: holdings with totals and gains, typed values, and prices fetched only on request.
import { TrendingUp } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { Field, Sheet } from '@/components/ui';
import { findAccount } from '@/features/accounts';
import { formatShares, removeHolding, setHoldingValue } from '@/features/broker';
import { usePlan } from '@/features/store';
import { todayBerlin } from '@/lib/dates';
import { formatAmount, formatDay, formatSignedAmount } from '@/lib/format';
import { localeTag, tr } from '@/lib/i18n';
import { parseTypedAmount } from '@/lib/money';
import type { Holding, Plan } from '@/lib/plan';
import { changedHoldings, fetchQuotes, isQuotable, proposedValue, quoteSourceLabel, type Quote, type QuoteFetch } from './quotes';
import './depot.css';

export interface DepotCardProps {
  /** Replaces the platform fetch (tests). */
  fetcher?: QuoteFetch;
}

const fullDay: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };

/** Sums per currency as "<amount> · <amount>", and how many holdings carried a value. */
function sumsByCurrency(holdings: readonly Holding[], pick: (h: Holding) => number | null): { text: string; count: number } {
  const sums = new Map<string, number>();
  let count = 0;
  for (const h of holdings) {
    const value = pick(h);
    if (value === null) continue;
    count += 1;
    sums.set(h.currency, (sums.get(h.currency) ?? 0) + value);
  }
  return { text: [...sums].map(([currency, cents]) => formatAmount(cents, currency)).join(' · '), count };
}

/** A price in ten-thousandths of a euro as an amount with 2 to 4 decimals. */
export function formatQuotePrice(priceE4: number): string {
  return new Intl.NumberFormat(localeTag(), { style: 'currency', currency: 'EUR', minimumFractionDigits: 2, maximumFractionDigits: 4 }).format(priceE4 / 10_000);
}

export function quoteStatusText(found: number, failed: number, at: Date): string {
  if (found === 0) {
    return tr(
      'Gerade keine Kurse erreichbar. Prüfe deine Internetverbindung oder versuch es später.',
      'No prices reachable right now. Check your internet connection or try later.',
    );
  }
  const time = new Intl.DateTimeFormat(localeTag(), { hour: '2-digit', minute: '2-digit' }).format(at);
  let text = tr(`Kurse von ${quoteSourceLabel}, Stand ${time} Uhr`, `Prices from ${quoteSourceLabel}, as of ${time}`);
  if (failed > 0) {
    text += failed === 1
      ? tr(' · für 1 Position kein Kurs gefunden', ' · no price found for 1 position')
      : tr(` · für ${failed} Positionen kein Kurs gefunden`, ` · no price found for ${failed} positions`);
  }
  return text + tr('. Übernimm die Werte, die stimmen.', '. Apply the values that are right.');
}

function costText(h: Holding): string {
  return h.costBasisCents === null ? tr('unvollständig', 'incomplete') : formatAmount(h.costBasisCents, h.currency);
}

function holdingLine(plan: Plan, h: Holding): string {
  const account = findAccount(plan, h.accountId) ?? plan.account;
  let text = tr(
    `${h.isin} · ${formatShares(h.sharesMicros)} Stk. · Einstand ${costText(h)}`,
    `${h.isin} · ${formatShares(h.sharesMicros)} shares · cost basis ${costText(h)}`,
  );
  text += ' · ' + account.name;
  if (h.currentValueAsOfDate) text += tr(` · Stand ${formatDay(h.currentValueAsOfDate, fullDay)}`, ` · as of ${formatDay(h.currentValueAsOfDate, fullDay)}`);
  return text;
}

export function DepotCard({ fetcher }: DepotCardProps) {
  const { plan, update } = usePlan();
  const holdings = plan.holdings ?? [];
  const [quotes, setQuotes] = useState<ReadonlyMap<string, Quote>>(new Map());
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const [failure, setFailure] = useState('');
  const [editing, setEditing] = useState<string | null>(null);

  const quotable = holdings.filter(isQuotable);
  const changed = changedHoldings(holdings, quotes);
  const cost = sumsByCurrency(holdings, (h) => h.costBasisCents);
  const value = sumsByCurrency(holdings, (h) => h.currentValueCents);
  const n = holdings.length;

  const onFetch = async () => {
    setBusy(true);
    setFailure('');
    const result = await fetchQuotes(quotable.map((h) => h.isin), fetcher);
    setQuotes(result.quotes);
    setStatus(quoteStatusText(result.quotes.size, result.failed.length, new Date()));
    setBusy(false);
  };

  const apply = async (items: readonly { holding: Holding; cents: number }[]) => {
    setFailure('');
    const today = todayBerlin();
    let ok: boolean;
    try {
      ok = await update((current) => items.reduce((next, item) => setHoldingValue(next, item.holding.id, item.cents, today), current));
    } catch (error) {
      setFailure(error instanceof Error ? error.message : tr('Wert konnte nicht gespeichert werden.', 'Value could not be saved.'));
      return;
    }
    if (!ok) setFailure(tr('Wert konnte nicht gespeichert werden.', 'Value could not be saved.'));
  };

  const editingHolding = holdings.find((h) => h.id === editing) ?? null;

  return (
    <section className="card accounts-overview depot-card" aria-labelledby="depot-title">
      <div className="card-head">
        <h2 id="depot-title" className="depot-title"><TrendingUp size={18} strokeWidth={1.75} aria-hidden />{tr('Depot', 'Depot')}</h2>
        {quotable.length > 0 ? (
          <div className="depot-actions">
            {changed.length > 1 ? (
              <button type="button" className="button small" onClick={() => { void apply(changed); }}>
                {tr(`Alle ${changed.length} übernehmen`, `Apply all ${changed.length}`)}
              </button>
            ) : null}
            <button type="button" className="button small primary" disabled={busy} onClick={() => { void onFetch(); }}>
              {busy ? tr('Kurse werden geladen …', 'Loading prices …') : tr('Kurse abrufen', 'Fetch prices')}
            </button>
          </div>
        ) : null}
      </div>
      <p className="depot-status muted" role="status">{status}</p>
      {failure ? <p className="rec-field-error" role="alert">{failure}</p> : null}
      <dl className="depot-totals">
        <div><dt>{tr('Positionen', 'Positions')}</dt><dd>{n}</dd></div>
        <div>
          <dt>{tr('Einstand', 'Cost basis')}{cost.count > 0 && cost.count < n ? tr(` (${cost.count} von ${n})`, ` (${cost.count} of ${n})`) : ''}</dt>
          <dd>{cost.count > 0 ? cost.text : tr('Unvollständig', 'Incomplete')}</dd>
        </div>
        <div>
          <dt>{tr('Eingetragener Wert', 'Entered value')}{value.count > 0 && value.count < n ? tr(` (${value.count} von ${n})`, ` (${value.count} of ${n})`) : ''}</dt>
          <dd>{value.count > 0 ? value.text : tr('Unbekannt', 'Unknown')}</dd>
        </div>
      </dl>
      <ul className="accounts-rows depot-rows">
        {holdings.map((h) => {
          const proposal = proposedValue(h, quotes);
          const quote = quotes.get(h.isin.toUpperCase());
          const gain = h.currentValueCents !== null && h.costBasisCents !== null ? h.currentValueCents - h.costBasisCents : null;
          return (
            <li key={h.id} className="depot-row">
              <div className="depot-row-main">
                <strong>{h.name}</strong>
                <small className="muted">{holdingLine(plan, h)}</small>
                {proposal !== null && quote ? (
                  <small>{tr(`Kurs ${formatQuotePrice(quote.priceE4)} → jetzt ${formatAmount(proposal)}`, `Price ${formatQuotePrice(quote.priceE4)} → now ${formatAmount(proposal)}`)}</small>
                ) : null}
              </div>
              <div className="depot-row-value">
                <span>{h.currentValueCents !== null ? formatAmount(h.currentValueCents, h.currency) : tr('Wert unbekannt', 'Value unknown')}</span>
                {gain !== null ? <span className={`depot-gain ${gain < 0 ? 'negative' : 'positive'}`}>{formatSignedAmount(gain, h.currency)}</span> : null}
              </div>
              <div className="depot-row-actions">
                {proposal !== null && proposal !== h.currentValueCents ? (
                  <button type="button" className="button small" onClick={() => { void apply([{ holding: h, cents: proposal }]); }}>{tr('Übernehmen', 'Apply')}</button>
                ) : null}
                <button type="button" className="button small ghost" onClick={() => setEditing(h.id)}>
                  {h.currentValueCents !== null ? tr('Wert ändern', 'Change value') : tr('Wert eintragen', 'Enter value')}
                </button>
              </div>
            </li>
          );
        })}
      </ul>
      <p className="depot-note muted">
        {tr(
          'Kurse werden nur geladen, wenn du auf „Kurse abrufen“ tippst. Dabei erfährt Tradegate nur die ISIN, nicht deine Stückzahl oder deinen Namen. Übernommen wird erst, wenn du bestätigst. Depotwerte zählen nicht zum Kontostand oder zum frei verfügbaren Betrag.',
          'Prices are only loaded when you tap “Fetch prices”. Tradegate learns only the ISIN, not your number of shares or your name. Nothing is applied until you confirm. Depot values do not count towards the balance or the amount free to spend.',
        )}
      </p>
      {editingHolding ? <DepotValueDialog holding={editingHolding} close={() => setEditing(null)} /> : null}
    </section>
  );
}

/** Cents as a plain amount to edit ("540,00" in German, "540.00" in English); the reader takes either. */
function amountInputText(cents: number): string {
  const whole = Math.floor(cents / 100);
  const fraction = String(cents % 100).padStart(2, '0');
  return `${whole}${tr(',', '.')}${fraction}`;
}

function DepotValueDialog({ holding, close }: { holding: Holding; close: () => void }) {
  const { update } = usePlan();
  const [text, setText] = useState(holding.currentValueCents !== null ? amountInputText(holding.currentValueCents) : '');
  const [error, setError] = useState('');

  const save = async (event: FormEvent) => {
    event.preventDefault();
    let cents: number | null = null;
    if (text.trim() !== '') {
      cents = parseTypedAmount(text);
      if (cents === null || cents < 0) {
        setError(tr('Bitte einen gültigen Euro-Betrag ab 0,00 eingeben oder das Feld leer lassen.', 'Please enter a valid euro amount from 0,00 or leave the field empty.'));
        return;
      }
    }
    await run((plan) => setHoldingValue(plan, holding.id, cents, todayBerlin()));
  };

  const run = async (transform: (plan: Plan) => Plan) => {
    let ok: boolean;
    try {
      ok = await update(transform);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : tr('Wert konnte nicht gespeichert werden.', 'Value could not be saved.'));
      return;
    }
    if (ok) close();
    else setError(tr('Wert konnte nicht gespeichert werden.', 'Value could not be saved.'));
  };

  return (
    <Sheet title={tr(`Depotwert: ${holding.name}`, `Depot value: ${holding.name}`)} close={close}>
      <form className="rec-form" onSubmit={(e) => { void save(e); }} noValidate>
        <p className="muted rec-wide">
          {tr(
            `${holding.isin} · ${formatShares(holding.sharesMicros)} Stk. · Einstand ${costText(holding)}. Lass das Feld leer, um den Wert wieder auf „Unbekannt“ zu setzen.`,
            `${holding.isin} · ${formatShares(holding.sharesMicros)} shares · cost basis ${costText(holding)}. Leave the field empty to set the value back to “Unknown”.`,
          )}
        </p>
        <Field label={tr('Aktueller Wert laut Depot (€, optional)', 'Current value in the depot (€, optional)')} error={error || null} wide>
          <input type="text" inputMode="decimal" name="value" placeholder={tr('z. B. 540,00', 'e.g. 540.00')} value={text} onChange={(e) => setText(e.target.value)} />
        </Field>
        <div className="rec-actions rec-wide">
          <button type="button" className="button danger" onClick={() => { void run((plan) => removeHolding(plan, holding.id)); }}>
            {tr('Position entfernen', 'Remove position')}
          </button>
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="submit" className="button primary">{tr('Speichern', 'Save')}</button>
        </div>
      </form>
    </Sheet>
  );
}
