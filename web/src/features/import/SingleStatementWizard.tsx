'use client';
// The single-file statement wizard: bookings with their duplicate status and corrections of
// rejected lines, recurring suggestions, and a summary that replaces the plan after a restore point.
import { useMemo, useState } from 'react';
import { tr } from '@/lib/i18n';
import { formatDay } from '@/lib/format';
import { planListLimits } from '@/lib/plan';
import { Sheet, ShowMore, usePaging } from '@/components/ui';
import { usePlan } from '@/features/store';
import { previewImportRows, existingRowsOfMainAccount, type PreviewStatus } from './duplicates';
import { detectRecurring, rhythmLabels } from './recurring';
import { confirmStatementImport } from './confirm';
import { correctedRow, isCorrectable, maxCorrectableLines } from './corrections';
import type { StatementFileRead } from './routing';
import type { StatementRow } from './types';
import { StepList, SignedAmount, WizardActions, bookingPageSize } from './wizardParts';
import { statementMessages } from './messages';

export interface SingleStatementWizardProps {
  name: string;
  read: Pick<StatementFileRead, 'encoding' | 'statement'>;
  /** Called with the result message once the plan was replaced. */
  done: (message: string) => void;
  close: () => void;
}

const statusLabel = (status: PreviewStatus): string => {
  switch (status) {
    case 'new': return tr('Neu', 'New');
    case 'imported': return tr('Schon importiert', 'Already imported');
    case 'possible': return tr('Möglicherweise doppelt', 'Possible duplicate');
    case 'repeat': return tr('Mehrfach in der Datei', 'Several times in the file');
    case 'duplicate-id': return tr('Referenz doppelt', 'Duplicate reference');
  }
};

const fullDate = (date: string) => formatDay(date, { day: '2-digit', month: '2-digit', year: 'numeric' });

export function SingleStatementWizard({ name, read, done, close }: SingleStatementWizardProps) {
  const { plan, replace, error: storeError } = usePlan();
  const statement = read.statement;
  const [step, setStep] = useState(1);
  const [texts, setTexts] = useState<Record<number, { date: string; amount: string }>>({});
  const [fixed, setFixed] = useState<Record<number, StatementRow>>({});
  const [include, setInclude] = useState<Record<string, boolean>>({});
  const [anomaliesOnly, setAnomaliesOnly] = useState(false);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const paging = usePaging(bookingPageSize);

  const rows = useMemo(() => [...statement.txs, ...Object.values(fixed)], [statement, fixed]);
  const preview = useMemo(() => previewImportRows(rows, plan), [rows, plan]);
  const selected = useMemo(() => preview.filter((p) => p.status !== 'imported' && (include[p.tx.id] ?? p.include)), [preview, include]);
  const openErrors = statement.errors.filter((e) => !fixed[e.line]);
  const referenceDate = statement.balances.reduce((latest, b) => (b.date !== null && b.date > latest ? b.date : latest), '');
  // The detection goes over every selected row; it runs once the steps that show or apply it are reached,
  // not on each choice in the bookings step.
  const pastBookings = step > 1;
  const suggestions = useMemo(
    () => (pastBookings ? detectRecurring([...existingRowsOfMainAccount(plan), ...selected.map((p) => p.tx)], plan, referenceDate) : []),
    [pastBookings, plan, selected, referenceDate],
  );
  const balanceBlocked = openErrors.some((e) => e.code !== 'pending' && e.code !== 'cancelled');
  const tooMany = (plan.transactions ?? []).length + selected.length > planListLimits.transactions;
  const wrongCurrency = plan.account.currency !== 'EUR';
  const counts = { new: 0, imported: 0, check: 0 };
  for (const p of preview) {
    if (p.status === 'new') counts.new++;
    else if (p.status === 'imported') counts.imported++;
    else counts.check++;
  }
  const tickedSeries = suggestions.filter((s) => ticked.has(s.id));
  const canConfirm = !tooMany && !wrongCurrency && (selected.length > 0 || tickedSeries.length > 0) && !busy;
  const currencyMessage = tr(
    `Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden (Hauptkonto führt ${plan.account.currency}).`,
    `Only euro accounts can be imported from a euro statement (the main account is in ${plan.account.currency}).`,
  );

  const confirm = async () => {
    setFailure('');
    setBusy(true);
    const outcome = await confirmStatementImport({
      plan, rows: selected.map((p) => p.tx), series: tickedSeries, sourceName: name, now: new Date().toISOString(), replace, storeError,
    });
    setBusy(false);
    // On failure the wizard stays open with every choice; the preview shows the plan as stored.
    if (outcome.ok) done(outcome.message);
    else setFailure(outcome.failure);
  };

  const shown = anomaliesOnly ? preview.filter((p) => p.status !== 'new') : preview;
  const offered = statement.errors.slice(0, maxCorrectableLines);

  return (
    <Sheet title={tr('Kontoauszug importieren', 'Import statement')} close={close}>
      <div className="import-wizard">
        <p className="muted import-hint">
          {name}
          {statement.format ? ` · ${statement.format.name}` : ''}
          {' · '}
          {read.encoding === 'windows-1252' ? tr('Windows-Zeichensatz', 'Windows character set') : 'UTF-8'}
          {tr(' · nur lokal gelesen. Bis zur Bestätigung wird nichts gespeichert.', ' · read locally only. Nothing is saved until you confirm.')}
        </p>
        <StepList steps={[tr('Buchungen', 'Bookings'), tr('Wiederkehrend', 'Recurring'), tr('Zusammenfassung', 'Summary')]} current={step} />

        {step === 1 ? (
          <section aria-label={tr('Buchungen', 'Bookings')} className="import-step">
            <p>
              {tr(
                `${counts.new} neu · ${counts.imported} schon importiert (werden nicht doppelt angelegt) · ${counts.check} bitte prüfen. Ausgewählt: ${selected.length}.`,
                `${counts.new} new · ${counts.imported} already imported (not created twice) · ${counts.check} to check. Selected: ${selected.length}.`,
              )}
            </p>
            <label className="settings-check">
              <input type="checkbox" checked={anomaliesOnly} onChange={(e) => setAnomaliesOnly(e.target.checked)} />
              {tr('Nur Auffälligkeiten zeigen', 'Show anomalies only')}
            </label>
            <div className="import-table-wrap">
              <table className="import-table">
                <thead>
                  <tr>
                    <th scope="col">{tr('Übernehmen', 'Take')}</th>
                    <th scope="col">{tr('Datum', 'Date')}</th>
                    <th scope="col">{tr('Empfänger / Zweck', 'Payee / purpose')}</th>
                    <th scope="col" className="num">{tr('Betrag', 'Amount')}</th>
                    <th scope="col">{tr('Status', 'Status')}</th>
                  </tr>
                </thead>
                <tbody {...paging.rowsProps}>
                  {shown.slice(0, paging.count).map((p) => {
                    const text = [p.tx.counterparty, p.tx.purpose].filter(Boolean).join(' · ');
                    const checked = p.status !== 'imported' && (include[p.tx.id] ?? p.include);
                    return (
                      <tr key={p.tx.id} data-status={p.status}>
                        <td>
                          <input
                            type="checkbox"
                            checked={checked}
                            disabled={p.status === 'imported'}
                            aria-label={tr(`Übernehmen: ${text || fullDate(p.tx.date)}`, `Take: ${text || fullDate(p.tx.date)}`)}
                            onChange={(e) => setInclude((current) => ({ ...current, [p.tx.id]: e.target.checked }))}
                          />
                        </td>
                        <td>{fullDate(p.tx.date)}</td>
                        <td className="import-text">{text}</td>
                        <td className="num"><SignedAmount cents={p.tx.amountCents} /></td>
                        <td>
                          {statusLabel(p.status)}
                          {p.note ? <small className="muted import-note">{p.note}</small> : null}
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
            <ShowMore paging={paging} total={shown.length} />
            {statement.errors.length ? (
              <section className="import-errors" aria-labelledby="import-errors-title">
                <h3 id="import-errors-title">{tr('Nicht lesbare Zeilen – korrigieren oder auslassen', 'Unreadable lines – correct or leave out')}</h3>
                <ul>
                  {offered.map((e) => {
                    const entry = texts[e.line] ?? { date: e.raw.date, amount: e.raw.amount };
                    const candidate = correctedRow(e, entry.date, entry.amount);
                    const done = fixed[e.line] !== undefined;
                    return (
                      <li key={e.line}>
                        <p>
                          {tr(`Zeile ${e.line}: ${e.message}`, `Line ${e.line}: ${e.message}`)}
                          {e.raw.counterparty || e.raw.purpose ? <span className="muted"> · {[e.raw.counterparty, e.raw.purpose].filter(Boolean).join(' · ')}</span> : null}
                        </p>
                        {isCorrectable(e) && !done ? (
                          <div className="import-fix">
                            <input
                              aria-label={tr(`Datum für Zeile ${e.line}`, `Date for line ${e.line}`)}
                              placeholder="TT.MM.JJJJ"
                              value={entry.date}
                              onChange={(ev) => setTexts((t) => ({ ...t, [e.line]: { ...entry, date: ev.target.value } }))}
                            />
                            <input
                              aria-label={tr(`Betrag für Zeile ${e.line}`, `Amount for line ${e.line}`)}
                              placeholder="-12,34"
                              value={entry.amount}
                              onChange={(ev) => setTexts((t) => ({ ...t, [e.line]: { ...entry, amount: ev.target.value } }))}
                            />
                            <button type="button" className="button small" disabled={candidate === null} onClick={() => candidate && setFixed((f) => ({ ...f, [e.line]: candidate }))}>
                              {tr('Übernehmen', 'Apply')}
                            </button>
                          </div>
                        ) : null}
                      </li>
                    );
                  })}
                </ul>
                {statement.errors.length > offered.length ? (
                  <p className="muted">{tr(`… und ${statement.errors.length - offered.length} weitere.`, `… and ${statement.errors.length - offered.length} more.`)}</p>
                ) : null}
              </section>
            ) : null}
            {wrongCurrency ? <p role="alert" className="settings-form-error">{currencyMessage}</p> : null}
          </section>
        ) : null}

        {step === 2 ? (
          <section aria-label={tr('Wiederkehrend', 'Recurring')} className="import-step">
            {suggestions.length ? (
              <fieldset className="import-suggestions">
                <legend>{tr('Vermutlich wiederkehrend – nur Angekreuztes wird eingeplant', 'Probably recurring – only what you tick is planned')}</legend>
                {suggestions.map((s) => {
                  const kind = s.direction === 'income' ? tr('Einnahme', 'Income') : s.asSubscription ? tr('Abonnement', 'Subscription') : tr('Ausgabe', 'Expense');
                  return (
                    <label key={s.id} className="import-suggestion">
                      <input
                        type="checkbox"
                        checked={ticked.has(s.id)}
                        onChange={(e) => setTicked((current) => {
                          const next = new Set(current);
                          if (e.target.checked) next.add(s.id);
                          else next.delete(s.id);
                          return next;
                        })}
                      />
                      <span>
                        <strong>{s.title}</strong>
                        <small className="muted">
                          {tr('Vermutet:', 'Guessed:')} {kind} · {rhythmLabels[s.recurrence]} · {tr(`${s.count} Buchungen`, `${s.count} bookings`)}
                          {s.estimated ? tr(' · Betrag schwankt, geschätzt', ' · amount varies, estimated') : ''}
                          {' · '}{tr('ab', 'from')} {fullDate(s.nextDate)}
                          {s.existing ? tr(` · bereits im Plan: „${s.existing}“`, ` · already in the plan: “${s.existing}”`) : ''}
                        </small>
                      </span>
                      <SignedAmount cents={s.direction === 'income' ? s.amountCents : -s.amountCents} />
                    </label>
                  );
                })}
              </fieldset>
            ) : (
              <p className="muted">
                {tr('Keine sicher wiederkehrenden Zahlungen erkannt (monatlich ab drei Buchungen mit stabilem Betrag).',
                  'No reliably recurring payments found (monthly from three bookings with a stable amount).')}
              </p>
            )}
            {balanceBlocked ? (
              <p className="settings-hint">
                {tr('Kein Kontostand übernehmbar: Zeilen der Datei sind nicht lesbar, Buchungen fehlen. Korrigiere sie in Schritt 1 oder trag den Stand selbst ein.',
                  'No balance can be applied: lines of the file are unreadable, bookings are missing. Correct them in step 1 or enter the balance yourself.')}
              </p>
            ) : null}
            <p className="settings-hint">
              {tr('Vergangene Buchungen verändern die Prognose nicht. Eingeplant wird nur, was du hier ankreuzt – ab dem nächsten Termin nach deinem Planstand, damit nichts doppelt zählt.',
                'Past bookings do not change the forecast. Only what you tick here is planned – from the next date after your plan’s balance date, so nothing counts twice.')}
            </p>
          </section>
        ) : null}

        {step === 3 ? (
          <section aria-label={tr('Zusammenfassung', 'Summary')} className="import-step">
            <ul className="import-summary">
              <li>{tr(`${selected.length} Buchungen werden als Verlauf gespeichert`, `${selected.length} bookings are saved as history`)}</li>
              <li>{tr(`${counts.imported} schon importierte Buchungen werden übersprungen`, `${counts.imported} already imported bookings are skipped`)}</li>
              <li>
                {tr(`${rows.length - selected.length - counts.imported} Buchungen ausgelassen, ${openErrors.length} nicht lesbare Zeilen ausgelassen`,
                  `${rows.length - selected.length - counts.imported} bookings left out, ${openErrors.length} unreadable lines left out`)}
              </li>
              <li>{tr(`${tickedSeries.length} wiederkehrende Zahlungen werden eingeplant`, `${tickedSeries.length} recurring payments are planned`)}</li>
              <li>{tr('Kontostand: unverändert', 'Balance: unchanged')}</li>
            </ul>
            {wrongCurrency ? <p role="alert" className="settings-form-error">{currencyMessage}</p> : null}
            {tooMany ? (
              <p role="alert" className="settings-form-error">
                {statementMessages.tooManyBookings()}
              </p>
            ) : null}
            <p className="settings-hint">
              {tr('Vorher wird automatisch ein Wiederherstellungspunkt angelegt. Du kannst den Import in den Einstellungen rückgängig machen.',
                'A restore point is created automatically first. You can undo the import in the settings.')}
            </p>
          </section>
        ) : null}

        <WizardActions
          step={step} lastStep={3} setStep={setStep} close={close} failure={failure} nextDisabled={wrongCurrency}
          confirmDisabled={!canConfirm} confirmLabel={tr('Import bestätigen', 'Confirm import')} busy={busy} onConfirm={() => void confirm()}
        />
      </div>
    </Sheet>
  );
}

