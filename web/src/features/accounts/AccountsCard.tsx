'use client';
// The dashboard's accounts card: per-currency totals, each account's figures and status, transfer
// advice with a simulator, planned transfers, the cash count and the display-only euro total.
// Nothing here moves money: a planned transfer is a record in the plan.
import { useMemo, useState, type FormEvent } from 'react';
import { Trash2 } from 'lucide-react';
import { tr } from '@/lib/i18n';
import { addDays, todayBerlin } from '@/lib/dates';
import { formatAmount, formatDay } from '@/lib/format';
import { convertToEur, formatRateMicros } from '@/lib/rates';
import type { Account, Plan, Transfer } from '@/lib/plan';
import { PagedList, Sheet } from '@/components/ui';
import { usePlan } from '@/features/store';
import { countCash, deleteTransfer } from '@/features/capture/booking';
import { tryParseAmount } from '@/features/future';
import { accountKindLabels, allAccounts, findAccount } from './lookup';
import {
  accountsFigures, earliestTransferDate, newTransfer, previewTransfer, validateTransfer, type AccountSummary, type CurrencyTotal, type TransferAdvice, type TransferPreview,
} from './accounts';
import { LazyDetails } from '@/features/dashboard/paged';
import { applyRates } from './manage';
import { useReplacePlan } from './AccountsSettingsSection';
import './accounts.css';

type Period = 30 | 90 | 365;
const periods: readonly { days: Period; label: () => string }[] = [
  { days: 30, label: () => tr('30 Tage', '30 days') },
  { days: 90, label: () => tr('3 Monate', '3 months') },
  { days: 365, label: () => tr('12 Monate', '12 months') },
];

const shortDay = (date: string) => formatDay(date);
const monthDay = (date: string) => formatDay(date, { day: 'numeric', month: 'long' });
const fullDay = (date: string) => formatDay(date, { day: 'numeric', month: 'long', year: 'numeric' });
const later = (a: string, b: string) => (a > b ? a : b);

/** The later of today and the main account's balance date. */
export function accountsAnchor(plan: Plan, today: string = todayBerlin()): string {
  return later(today, plan.account.balanceAsOfDate);
}

/** The status badge of an account: red today, red later, below its buffer later, or covered. */
export function accountBadge(summary: AccountSummary): { text: string; tone: 'negative' | 'warn' | 'positive' } {
  if (summary.negativeNow) return { text: tr('Im Minus', 'In the red'), tone: 'negative' };
  if (summary.firstNegative) {
    const date = shortDay(summary.firstNegative);
    return { text: tr(`Wird am ${date} negativ`, `Goes negative on ${date}`), tone: 'negative' };
  }
  if (summary.firstBelowBuffer) {
    const date = shortDay(summary.firstBelowBuffer);
    return { text: tr(`Unter der Reserve ab ${date}`, `Below buffer from ${date}`), tone: 'warn' };
  }
  return { text: 'Gedeckt', tone: 'positive' };
}

/** The advice sentence of one entry; amounts in the target account's currency. */
export function adviceText(plan: Plan, advice: TransferAdvice): string {
  const target = findAccount(plan, advice.accountId);
  const currency = target?.currency ?? 'EUR';
  const name = target?.name ?? '';
  const need = formatAmount(advice.needCents, currency);
  const r = advice.recommendation;
  if (r) {
    const source = findAccount(plan, r.fromAccountId)?.name ?? '';
    const amount = formatAmount(r.amountCents, currency);
    const arrives = r.arrivalDate !== r.date ? tr(` (Gutschrift ${monthDay(r.arrivalDate)})`, ` (arrives ${monthDay(r.arrivalDate)})`) : '';
    let text = tr(`${amount} von ${source} an ${name} am ${monthDay(r.date)}${arrives}.`, `${amount} from ${source} to ${name} on ${monthDay(r.date)}${arrives}.`);
    text += ' ' + (r.full
      ? tr(`Deckt den Bedarf von ${name} im Zeitraum.`, `Covers the need of ${name} in the period.`)
      : tr(`Deckt ${amount} von ${need} – mehr ist ohne Risiko für andere Konten nicht frei.`, `Covers ${amount} of ${need} – more is not free without risk for other accounts.`));
    if (r.shortUntil) text += tr(' Bis zur Gutschrift bleibt das Konto knapp.', ' The account stays tight until the money arrives.');
    return text;
  }
  if (advice.reason === 'other-currency') {
    return tr(
      `${name} fehlen ${need} – Konten in anderer Währung werden nicht umgebucht oder umgerechnet.`,
      `${name} is short of ${need} – accounts in another currency are not transferred or converted.`,
    );
  }
  return tr(
    `${name} fehlen ${need}. Kein anderes Konto kann das, ohne selbst knapp zu werden.`,
    `${name} is short of ${need}. No other account can cover it without becoming tight itself.`,
  );
}

interface SimulatedTransfer { fromAccountId: string; toAccountId: string; amountCents: number; date: string }

export function AccountsCard() {
  const { plan } = usePlan();
  const [period, setPeriod] = useState<Period>(90);
  const [simulating, setSimulating] = useState<SimulatedTransfer | null>(null);
  const [counting, setCounting] = useState<Account | null>(null);
  const anchor = accountsAnchor(plan);
  const figures = useMemo(() => ((plan.accounts ?? []).length === 0 ? null : accountsFigures(plan, period, anchor)), [plan, period, anchor]);
  if (!figures) return null;
  const { summaries, totals, advice } = figures;

  const ownTransfer = (): SimulatedTransfer => {
    const [source, target] = allAccounts(plan);
    return { fromAccountId: source.id, toAccountId: target.id, amountCents: 10_000, date: later(anchor, earliestTransferDate(source, target)) };
  };

  return (
    <section className="card accounts-overview" aria-labelledby="accounts-overview-title">
      <div className="accounts-head">
        <h2 id="accounts-overview-title">{tr('Deine Konten', 'Your accounts')}</h2>
        <div className="accounts-periods" role="group" aria-label={tr('Zeitraum', 'Period')}>
          {periods.map((p) => (
            <button key={p.days} type="button" className="button small" aria-pressed={period === p.days} onClick={() => setPeriod(p.days)}>{p.label()}</button>
          ))}
        </div>
      </div>
      <div className="accounts-totals">
        {totals.map((total) => (
          <div key={total.currency} className="accounts-total">
            <span className="muted">
              {tr(`Gesamt ${total.currency}`, `Total ${total.currency}`)}
              {total.accountIds.length > 1 ? tr(` · ${total.accountIds.length} Konten`, ` · ${total.accountIds.length} accounts`) : ''}
            </span>
            <strong className={total.todayCents < 0 ? 'negative' : undefined}>{formatAmount(total.todayCents, total.currency)}</strong>
            <span className="muted small">
              {tr('Tiefster Gesamtstand', 'Lowest total')} {formatAmount(total.lowestCents, total.currency)} · {shortDay(total.lowestDate)}
            </span>
          </div>
        ))}
      </div>
      {totals.some((t) => t.currency !== 'EUR') && <ExchangeRatesBlock totals={totals} />}
      <ul className="accounts-list">
        {summaries.map((s) => {
          const badge = accountBadge(s);
          return (
            <li key={s.account.id} className="accounts-row">
              <div className="accounts-row-text">
                <strong>{s.account.name}</strong>
                <span className="muted small">
                  {accountKindLabels[s.account.kind]} {tr('· tiefster Stand', '· lowest balance')} {formatAmount(s.lowestCents, s.account.currency)} {tr('am', 'on')} {shortDay(s.lowestDate)}
                </span>
              </div>
              <span className={s.todayCents < 0 ? 'accounts-amount negative' : 'accounts-amount'} title={tr('Stand heute', 'Today')}>
                {formatAmount(s.todayCents, s.account.currency)}
              </span>
              <span className={`accounts-badge ${badge.tone}`} lang={badge.text === 'Gedeckt' ? 'de' : undefined}>{badge.text}</span>
              {s.account.kind === 'cash' && (
                <button type="button" className="link-button" onClick={() => setCounting(s.account)}>{tr('Kassensturz', 'Count cash')}</button>
              )}
            </li>
          );
        })}
      </ul>
      {advice.length > 0 && (
        <div role="region" aria-label={tr('Umbuchungsvorschläge', 'Transfer suggestions')} className="accounts-advice">
          {advice.map((entry) => (
            <div key={entry.accountId} className="accounts-advice-item">
              <p>{adviceText(plan, entry)}</p>
              {entry.recommendation && (
                <button type="button" className="button small" onClick={() => {
                  const r = entry.recommendation!;
                  setSimulating({ fromAccountId: r.fromAccountId, toAccountId: r.toAccountId, amountCents: r.amountCents, date: r.date });
                }}>
                  {tr('Transfer simulieren', 'Simulate transfer')}
                </button>
              )}
            </div>
          ))}
        </div>
      )}
      <div className="settings-actions">
        <button type="button" className="button" onClick={() => setSimulating(ownTransfer())}>{tr('Eigene Umbuchung simulieren', 'Simulate own transfer')}</button>
      </div>
      <PlannedTransfersList />
      <p className="muted small">
        {tr('Vorschläge sind Berechnungen mit deinen Angaben. VELLANORDA führt keine Überweisungen aus.', 'Suggestions are calculations with your details. VELLANORDA never makes transfers.')}
      </p>
      {simulating && <TransferSimulator initial={simulating} horizon={period} fromDate={anchor} close={() => setSimulating(null)} />}
      {counting && <CashCountDialog account={counting} close={() => setCounting(null)} />}
    </section>
  );
}

function PlannedTransfersList() {
  const { plan } = usePlan();
  const transfers = plan.transfers ?? [];
  if (transfers.length === 0) return null;
  return (
    <LazyDetails className="accounts-planned" summary={tr(`Geplante Umbuchungen (${transfers.length})`, `Planned transfers (${transfers.length})`)}>
      {() => <PlannedTransfers plan={plan} transfers={transfers} />}
    </LazyDetails>
  );
}

function PlannedTransfers({ plan, transfers }: { plan: Plan; transfers: readonly Transfer[] }) {
  const replacePlan = useReplacePlan();
  const [message, setMessage] = useState('');
  const remove = async (transfer: Transfer) => {
    setMessage((await replacePlan(deleteTransfer(plan, transfer.id), 'Vor dem Entfernen einer Umbuchung')) ?? '');
  };
  return (
    <>
      <PagedList items={transfers} pageSize={20} className="accounts-list" row={(t) => {
          const source = findAccount(plan, t.fromAccountId);
          const target = findAccount(plan, t.toAccountId);
          return (
            <li key={t.id} className="accounts-row">
              <div className="accounts-row-text">
                <strong>{source?.name} → {target?.name}</strong>
                <span className="muted small">
                  {fullDay(t.date)}
                  {t.arrivalDate !== t.date ? tr(` · Gutschrift ${fullDay(t.arrivalDate)}`, ` · arrives ${fullDay(t.arrivalDate)}`) : ''}
                </span>
              </div>
              <span className="accounts-amount">{formatAmount(t.amountCents, source?.currency ?? 'EUR')}</span>
              <button type="button" className="icon-button" aria-label={tr('Umbuchung entfernen', 'Remove transfer')} onClick={() => void remove(t)}>
                <Trash2 size={16} aria-hidden />
              </button>
            </li>
          );
        }} />
      {message && <p role="alert" className="settings-form-error">{message}</p>}
    </>
  );
}

/** The simulator's one message for an invalid transfer, or null. */
export function simulatorProblem(plan: Plan, t: SimulatedTransfer, arrivalDate: string): string | null {
  if (t.fromAccountId === t.toAccountId) return tr('Wähle zwei verschiedene Konten.', 'Choose two different accounts.');
  const source = findAccount(plan, t.fromAccountId);
  const target = findAccount(plan, t.toAccountId);
  if (source && target && source.currency !== target.currency) {
    return tr('Umbuchungen nur zwischen Konten gleicher Währung.', 'Transfers only between accounts of the same currency.');
  }
  const invalid = validateTransfer(plan, { ...t, arrivalDate });
  if (invalid) return invalid;
  if (!(t.amountCents > 0)) return tr('Bitte einen Betrag über 0 eingeben.', 'Please enter an amount above 0.');
  return null;
}

function TransferSimulator({ initial, horizon, fromDate, close }: { initial: SimulatedTransfer; horizon: Period; fromDate: string; close: () => void }) {
  const { plan } = usePlan();
  const replacePlan = useReplacePlan();
  const accounts = allAccounts(plan);
  const [fromId, setFromId] = useState(initial.fromAccountId);
  const [toId, setToId] = useState(initial.toAccountId);
  const [amountText, setAmountText] = useState(formatAmountText(initial.amountCents));
  const [date, setDate] = useState(initial.date);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const source = findAccount(plan, fromId);
  const target = findAccount(plan, toId);
  const earliest = source && target ? earliestTransferDate(source, target) : date;
  const day = date < earliest ? earliest : date;
  const arrival = addDays(day, source?.transferLeadDays ?? 0);
  const parsed = tryParseAmount(amountText);
  const amountCents = Number.isSafeInteger(parsed) && parsed > 0 ? parsed : 0;
  const wanted: SimulatedTransfer = { fromAccountId: fromId, toAccountId: toId, amountCents, date: day };
  const problem = simulatorProblem(plan, wanted, arrival);

  const preview = useMemo((): { transfer: Transfer; result: TransferPreview } | null => {
    if (problem) return null;
    try {
      const transfer = newTransfer({ ...wanted, arrivalDate: arrival });
      return { transfer, result: previewTransfer(plan, transfer, horizon, fromDate) };
    } catch {
      return null;
    }
    // The transfer is rebuilt from its fields; a new id each time would not change the figures.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [plan, problem, fromId, toId, amountCents, day, arrival, horizon, fromDate]);

  const choose = (side: 'from' | 'to', id: string) => {
    const nextSource = findAccount(plan, side === 'from' ? id : fromId);
    const nextTarget = findAccount(plan, side === 'to' ? id : toId);
    if (side === 'from') setFromId(id); else setToId(id);
    if (nextSource && nextTarget) {
      const min = earliestTransferDate(nextSource, nextTarget);
      if (date < min) setDate(min);
    }
  };

  const currency = source?.currency ?? 'EUR';
  const warningEnd = later(arrival, addDays(fromDate, horizon - 1));
  const after = preview?.result.after;
  const sourceDrops = after?.from ? after.from.forecast.days.some((d) => d.date >= day && d.date <= warningEnd && d.closingCents < after.from!.bufferCents) : false;
  const targetNegative = after?.to?.firstNegative ?? null;

  const plan_ = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!preview || busy) return;
    setBusy(true);
    const failure = await replacePlan(preview.result.plan, 'Vor dem Einplanen einer Umbuchung');
    setBusy(false);
    if (failure) setMessage(failure);
    else close();
  };

  const rows = preview && source && target ? [
    [tr(`${source.name}: tiefster Stand`, `${source.name}: lowest balance`), preview.result.before.from?.lowestCents, preview.result.after.from?.lowestCents],
    [tr(`${target.name}: tiefster Stand`, `${target.name}: lowest balance`), preview.result.before.to?.lowestCents, preview.result.after.to?.lowestCents],
    [tr(`${target.name}: Stand am Ende`, `${target.name}: balance at the end`), preview.result.before.to?.endCents, preview.result.after.to?.endCents],
    [tr(`Gesamt ${currency}: tiefster Stand`, `Total ${currency}: lowest balance`), preview.result.before.total?.lowestCents, preview.result.after.total?.lowestCents],
  ] as const : [];

  return (
    <Sheet title={tr('Transfer simulieren', 'Simulate transfer')} close={close}>
      <form className="settings-form" onSubmit={plan_} noValidate aria-busy={busy}>
        <p className="muted" lang="de">Nur eine Simulation. Eingeplant wird erst nach deiner Bestätigung; eine echte Überweisung führst du bei deiner Bank aus.</p>
        <div className="accounts-form-row">
          <label className="rec-field">
            <span className="rec-field-label">{tr('Von', 'From')}</span>
            <select value={fromId} onChange={(e) => choose('from', e.target.value)}>
              {accounts.map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
            </select>
          </label>
          <label className="rec-field">
            <span className="rec-field-label">{tr('An', 'To')}</span>
            <select value={toId} onChange={(e) => choose('to', e.target.value)}>
              {accounts.map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
            </select>
          </label>
        </div>
        <div className="accounts-form-row">
          <label className="rec-field">
            <span className="rec-field-label">{tr('Betrag', 'Amount')}</span>
            <input type="text" inputMode="decimal" autoComplete="off" value={amountText} onChange={(e) => setAmountText(e.target.value)} />
          </label>
          <label className="rec-field">
            <span className="rec-field-label">{tr('Ausführung am', 'Executed on')}</span>
            <input type="date" min={earliest} value={day} onChange={(e) => { if (e.target.value && e.target.value >= earliest) setDate(e.target.value); }} />
          </label>
        </div>
        {problem && <p role="alert" className="settings-form-error">{problem}</p>}
        {preview && (
          <>
            <div className="accounts-table-wrap">
              <table className="accounts-table">
                <caption>{tr(`Gutschrift am ${shortDay(arrival)} · Zeitraum ${horizon} Tage`, `Arrives on ${shortDay(arrival)} · period ${horizon} days`)}</caption>
                <thead><tr><th scope="col">{tr('Kennzahl', 'Figure')}</th><th scope="col">{tr('Vorher', 'Before')}</th><th scope="col">{tr('Nachher', 'After')}</th></tr></thead>
                <tbody>
                  {rows.map(([label, before, afterCents]) => (
                    <tr key={label}>
                      <th scope="row">{label}</th>
                      <td className="num">{before === undefined ? '–' : formatAmount(before, currency)}</td>
                      <td className="num">{afterCents === undefined ? '–' : formatAmount(afterCents, currency)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <p className="muted" lang="de">Der Gesamtbetrag bleibt gleich – Umbuchungen sind weder Einnahme noch Ausgabe.</p>
            {sourceDrops && source && (
              <p role="alert" className="accounts-warn">
                {tr(`Achtung: ${source.name} fällt danach unter seine Reserve.`, `Careful: ${source.name} then drops below its safety buffer.`)}
              </p>
            )}
            {targetNegative && target && (
              <p className="muted">{tr(`${target.name} ist trotzdem ab ${shortDay(targetNegative)} im Minus.`, `${target.name} is still in the red from ${shortDay(targetNegative)}.`)}</p>
            )}
          </>
        )}
        {message && <p role="alert" className="settings-form-error">{message}</p>}
        <div className="rec-actions">
          <button type="button" className="button" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="submit" className="button primary" disabled={!preview || busy}>{tr('Umbuchung einplanen', 'Plan transfer')}</button>
        </div>
      </form>
    </Sheet>
  );
}

/** Cents as the text of an amount field: 10000 → "100,00". */
function formatAmountText(cents: number): string {
  const abs = Math.abs(cents);
  return `${cents < 0 ? '-' : ''}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')}`;
}

function CashCountDialog({ account, close }: { account: Account; close: () => void }) {
  const { plan, update, error: storeError } = usePlan();
  const [text, setText] = useState('');
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const counted = text.trim() === '' ? Number.NaN : tryParseAmount(text);
  let preview: { plan: Plan; diffCents: number } | null = null;
  let refused = '';
  if (Number.isSafeInteger(counted) && counted >= 0) {
    try {
      preview = countCash(plan, account.id, counted, later(account.balanceAsOfDate, todayBerlin()));
    } catch (error) {
      refused = error instanceof Error ? error.message : '';
    }
  }
  const book = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!preview || preview.diffCents === 0 || busy) return;
    const next = preview.plan;
    setBusy(true);
    const ok = await update(() => next);
    setBusy(false);
    if (ok) close();
    else setMessage(storeError || tr('Änderung konnte nicht gespeichert werden.', 'Change could not be saved.'));
  };
  const unit = account.currency === 'EUR' ? '€' : account.currency;
  return (
    <Sheet title={tr(`Kassensturz: ${account.name}`, `Count cash: ${account.name}`)} close={close}>
      <form className="settings-form" onSubmit={book} noValidate aria-busy={busy}>
        <p className="muted" lang="de">Zähle dein Bargeld und trage den Betrag ein. Eine Differenz wird als „Kassendifferenz“ gebucht – erst nach deiner Bestätigung.</p>
        <label className="rec-field">
          <span className="rec-field-label">{tr(`Gezählt (${unit})`, `Counted (${unit})`)}</span>
          <input type="text" inputMode="decimal" autoComplete="off" value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        {refused && <p role="alert" className="settings-form-error">{refused}</p>}
        {preview && (
          <p role="status">
            {preview.diffCents === 0
              ? tr('Stimmt genau – nichts zu buchen.', 'Exactly right – nothing to book.')
              : tr(`Differenz: ${formatAmount(preview.diffCents, account.currency)} wird gebucht.`, `Difference: ${formatAmount(preview.diffCents, account.currency)} will be booked.`)}
          </p>
        )}
        {message && <p role="alert" className="settings-form-error">{message}</p>}
        <div className="rec-actions">
          <button type="button" className="button" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="submit" className="button primary" disabled={!preview || preview.diffCents === 0 || busy}>{tr('Differenz buchen', 'Book difference')}</button>
        </div>
      </form>
    </Sheet>
  );
}

function ExchangeRatesBlock({ totals }: { totals: readonly CurrencyTotal[] }) {
  const { plan, update, error: storeError } = usePlan();
  const [editing, setEditing] = useState(false);
  const [message, setMessage] = useState('');
  const conversion = convertToEur(plan, totals.map((t) => ({ currency: t.currency, todayCents: t.todayCents })));
  const foreign = totals.map((t) => t.currency).filter((c) => c !== 'EUR');
  const hasRates = (plan.exchangeRates ?? []).length > 0;

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    let next: Plan;
    try {
      next = applyRates(plan, foreign.map((currency) => ({ currency, text: String(form.get(`rate-${currency}`) ?? '') })), todayBerlin());
    } catch (error) {
      setMessage(error instanceof Error ? error.message : '');
      return;
    }
    const ok = await update(() => next);
    if (ok) { setMessage(''); setEditing(false); } else setMessage(storeError || tr('Änderung konnte nicht gespeichert werden.', 'Change could not be saved.'));
  };

  return (
    <div className="accounts-rates">
      {conversion.ok ? (
        <p>
          {tr('Alles umgerechnet:', 'Everything converted:')} <strong>{formatAmount(conversion.totalEurCents)}</strong>{' '}
          <small className="muted">
            ({conversion.parts.filter((p) => p.eurMicrosPerUnit !== null).map((p) => (
              tr(`1 ${p.currency} = ${formatRateMicros(p.eurMicrosPerUnit!)} EUR, Stand ${shortDay(p.asOf!)}`, `1 ${p.currency} = ${formatRateMicros(p.eurMicrosPerUnit!)} EUR, as of ${shortDay(p.asOf!)}`)
            )).join('; ')}
            {tr('; nur Anzeige, deine Prognosen bleiben je Währung getrennt)', '; display only, your forecasts stay separate per currency)')}
          </small>
        </p>
      ) : (
        <p className="muted">
          {tr(
            `Für eine Gesamtsumme in EUR fehlt ein Kurs für ${conversion.missing.join(', ')}. Kurse werden nie automatisch geladen.`,
            `For a total in EUR a rate is missing for ${conversion.missing.join(', ')}. Rates are never loaded automatically.`,
          )}
        </p>
      )}
      <button type="button" className="link-button" onClick={() => { setMessage(''); setEditing(true); }}>
        {hasRates ? tr('Wechselkurse ändern', 'Exchange rates change') : tr('Wechselkurse eintragen', 'Exchange rates enter')}
      </button>
      {editing && (
        <Sheet title={tr('Wechselkurse', 'Exchange rates')} close={() => setEditing(false)}>
          <form className="settings-form" onSubmit={save} noValidate>
            {foreign.map((currency) => {
              const stored = (plan.exchangeRates ?? []).find((r) => r.currency === currency);
              return (
                <label key={currency} className="rec-field">
                  <span className="rec-field-label">1 {currency} = … EUR</span>
                  <input name={`rate-${currency}`} type="text" inputMode="decimal" autoComplete="off" placeholder={tr('z. B. 0,92', 'e.g. 0,92')}
                    defaultValue={stored ? formatRateMicros(stored.eurMicrosPerUnit) : ''} />
                </label>
              );
            })}
            {message && <p role="alert" className="settings-form-error">{message}</p>}
            <div className="rec-actions">
              <button type="button" className="button" onClick={() => setEditing(false)}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="submit" className="button primary">{tr('Kurse speichern', 'Save rates')}</button>
            </div>
          </form>
        </Sheet>
      )}
    </div>
  );
}
