'use client';
// The four-step check of a broker export before it replaces the plan.
import { useMemo, useState } from 'react';
import { Sheet } from '@/components/ui';
import { allAccounts } from '@/features/accounts';
import { usePlan } from '@/features/store';
import { addDays, todayBerlin } from '@/lib/dates';
import { formatAmount, formatDay, formatSignedAmount } from '@/lib/format';
import { tr } from '@/lib/i18n';
import type { Account, Plan } from '@/lib/plan';
import { tryApplyBrokerImport } from './apply';
import { brokerName } from './parse';
import { detectSavingsPlans, formatShares } from './savings';
import type { BrokerImportOptions, BrokerParseResult } from './types';
import { confirmBrokerImport, readOptionalAmount, takeBalanceAfterEdit } from './wizard';
import './broker.css';

export interface BrokerWizardProps {
  fileName: string;
  parsed: BrokerParseResult;
  close: () => void;
  /** Called with the report after a successful import; without it the report stays in the dialog. */
  onImported?: (message: string) => void;
}

const newAccountValue = '__new__';
const shownErrors = 30;
const fullDay: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };

function stepTitles(): string[] {
  return [
    tr('Konto & Stand', 'Account & balance'),
    tr('Depot & Positionen', 'Depot & positions'),
    tr('Sparpläne', 'Savings plans'),
    tr('Zusammenfassung', 'Summary'),
  ];
}

function targetAccounts(plan: Plan): Account[] {
  return allAccounts(plan).filter((a) => a.currency === 'EUR' && a.kind !== 'cash');
}

function preselect(accounts: readonly Account[]): string {
  return accounts.find((a) => /trade\s*republic/i.test(a.name))?.id ?? newAccountValue;
}


export function BrokerWizard({ fileName, parsed, close, onImported }: BrokerWizardProps) {
  const { plan, replace } = usePlan();
  const [opened] = useState(plan);
  const [today] = useState(() => todayBerlin());
  const [previewNow] = useState(() => new Date().toISOString());
  const accounts = useMemo(() => targetAccounts(opened), [opened]);
  const suggestions = useMemo(() => detectSavingsPlans(parsed), [parsed]);

  const [step, setStep] = useState(0);
  const [target, setTarget] = useState(() => preselect(accounts));
  const [newName, setNewName] = useState(brokerName);
  const [newKind, setNewKind] = useState<'checking' | 'savings'>('checking');
  const [balanceText, setBalanceText] = useState('');
  const [takeBalance, setTakeBalance] = useState(false);
  const [importHoldings, setImportHoldings] = useState(parsed.positions.length > 0);
  const [valueTexts, setValueTexts] = useState<Record<string, string>>({});
  const [accepted, setAccepted] = useState<Record<string, boolean>>({});
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const [report, setReport] = useState('');

  const balance = readOptionalAmount(balanceText, true);
  const balanceInvalid = balance === null;
  const typed: Record<string, number> = {};
  let valuesInvalid = false;
  for (const position of parsed.positions) {
    if (position.sharesMicros === 0) continue;
    const value = readOptionalAmount(valueTexts[position.isin] ?? '', false);
    if (value === null) valuesInvalid = true;
    else if (value !== undefined) typed[position.isin] = value;
  }
  const options: BrokerImportOptions = {
    target: target === newAccountValue ? { mode: 'create', name: newName, kind: newKind } : { mode: 'existing', accountId: target },
    todayBalance: typeof balance === 'number' ? { date: today, cents: balance } : null,
    takeBalance: takeBalance && typeof balance === 'number',
    importHoldings,
    typedValues: typed,
    typedValueDate: today,
    acceptedSavingsPlans: accepted,
  };
  const optionsKey = JSON.stringify(options);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the options are compared by their text
  const preview = useMemo(() => tryApplyBrokerImport(opened, parsed, options, previewNow, fileName || brokerName), [opened, parsed, optionsKey, previewNow, fileName]);
  const blocked = balanceInvalid || valuesInvalid;
  const titles = stepTitles();
  const { totals } = parsed;
  const bookingCount = parsed.cashTxs.length + parsed.dividendTxs.length + parsed.feeAndTaxTxs.length;
  const openPositions = parsed.positions.filter((p) => p.sharesMicros > 0).length;
  const depotIn = parsed.depotTransfers.filter((t) => t.direction === 'to-depot');
  const depotOut = parsed.depotTransfers.filter((t) => t.direction === 'from-depot');

  const onImport = async () => {
    if (blocked || !preview.ok || busy) return;
    setBusy(true);
    setFailure('');
    const outcome = await confirmBrokerImport({ plan: opened, parsed, options, sourceName: fileName || brokerName, now: new Date().toISOString(), replace });
    setBusy(false);
    if (!outcome.ok) {
      setFailure(outcome.failure);
      return;
    }
    if (onImported) {
      onImported(outcome.message);
      close();
    } else {
      setReport(outcome.message);
    }
  };

  const nextDisabled = (step === 0 && balanceInvalid) || (step === 1 && valuesInvalid);
  const title = tr('Trade Republic prüfen und importieren', 'Check and import Trade Republic');

  if (report) {
    return (
      <Sheet title={title} close={close}>
        <p role="status" className="broker-report">{report}</p>
        <div className="rec-actions"><span className="rec-actions-spacer" /><button type="button" className="button primary" onClick={close}>{tr('Fertig', 'Done')}</button></div>
      </Sheet>
    );
  }

  return (
    <Sheet title={title} close={close}>
      <div className="broker-wizard">
        <p className="broker-note">
          {tr('Erkanntes Format: Trade Republic (Transaktionsexport), Datei ', 'Detected format: Trade Republic (transaction export), file ')}
          <strong>{fileName}</strong>
          {tr('. Bis „Importieren“ ändert sich nichts.', '. Nothing changes before “Import”.')}
        </p>
        <ol className="broker-steps" aria-label={tr('Schritte', 'Steps')}>
          {titles.map((label, i) => (
            <li key={label} aria-current={i === step ? 'step' : undefined} className={i === step ? 'current' : i < step ? 'done' : undefined}>
              <span aria-hidden>{i + 1}</span>{label}
            </li>
          ))}
        </ol>
        <h3 className="broker-step-title">{titles[step]}</h3>

        {step === 0 ? (
          <div className="broker-step">
            <dl className="broker-totals">
              <div><dt>{tr('Kontobuchungen', 'Account bookings')}</dt><dd>{parsed.cashTxs.length} · {formatSignedAmount(totals.cashNetCents)}</dd></div>
              <div><dt>{tr('Dividenden', 'Dividends')}</dt><dd>{parsed.dividendTxs.length} · {formatSignedAmount(totals.dividendCents)}</dd></div>
              <div><dt>{tr('Steuern', 'Taxes')}</dt><dd>{formatSignedAmount(totals.taxNetCents)}</dd></div>
              <div><dt>{tr('Gebühren', 'Fees')}</dt><dd>{formatSignedAmount(totals.feeCents)}</dd></div>
              <div><dt>{tr('Ins Depot', 'Into the depot')}</dt><dd>{depotIn.length} · {formatAmount(totals.depotInCents)}</dd></div>
              <div><dt>{tr('Aus dem Depot', 'Out of the depot')}</dt><dd>{depotOut.length} · {formatAmount(totals.depotOutCents)}</dd></div>
              <div><dt>{tr('Offene Positionen', 'Open positions')}</dt><dd>{openPositions}</dd></div>
              <div><dt>{tr('Kontoveränderung gesamt', 'Total account change')}</dt><dd>{formatSignedAmount(totals.totalCashDeltaCents)}</dd></div>
            </dl>
            {parsed.errors.length > 0 ? (
              <details className="broker-errors">
                <summary>{tr(`${parsed.errors.length} Zeile(n) nicht übernommen (unlesbar, Fremdwährung oder unbekannter Typ)`, `${parsed.errors.length} line(s) not taken over (unreadable, foreign currency or unknown type)`)}</summary>
                <ul>
                  {parsed.errors.slice(0, shownErrors).map((e) => (
                    <li key={e.line}>{tr('Zeile', 'Line')} {e.line}: {e.message}</li>
                  ))}
                </ul>
              </details>
            ) : null}
            <div className="rec-form">
              <label className="rec-field rec-wide">
                <span className="rec-field-label">{tr('Zielkonto', 'Target account')}</span>
                <select value={target} onChange={(e) => setTarget(e.target.value)}>
                  {accounts.map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
                  <option value={newAccountValue}>{tr('Neues Konto anlegen', 'Create a new account')}</option>
                </select>
              </label>
              {target === newAccountValue ? (
                <>
                  <label className="rec-field">
                    <span className="rec-field-label">{tr('Name des neuen Kontos', 'Name of the new account')}</span>
                    <input type="text" maxLength={80} value={newName} onChange={(e) => setNewName(e.target.value)} />
                  </label>
                  <label className="rec-field">
                    <span className="rec-field-label">{tr('Kontoart', 'Account kind')}</span>
                    <select value={newKind} onChange={(e) => setNewKind(e.target.value === 'savings' ? 'savings' : 'checking')}>
                      <option value="checking">{tr('Girokonto / Verrechnungskonto', 'Current / clearing account')}</option>
                      <option value="savings">{tr('Sparkonto / Tagesgeld', 'Savings / instant access')}</option>
                    </select>
                  </label>
                </>
              ) : null}
              <label className="rec-field rec-wide">
                <span className="rec-field-label">
                  {tr(`Kontostand heute (${formatDay(today, fullDay)}) laut Trade-Republic-App (€, optional)`, `Balance today (${formatDay(today, fullDay)}) in the Trade Republic app (€, optional)`)}
                </span>
                <input
                  type="text" inputMode="decimal" value={balanceText} aria-invalid={balanceInvalid || undefined}
                  aria-describedby={balanceInvalid ? 'broker-balance-error' : 'broker-balance-hint'}
                  onChange={(e) => {
                    setTakeBalance(takeBalanceAfterEdit(balanceText, e.target.value, takeBalance));
                    setBalanceText(e.target.value);
                  }}
                />
                {balanceInvalid ? (
                  <span className="rec-field-error" id="broker-balance-error">
                    {tr('Bitte einen gültigen Euro-Betrag eingeben (z. B. 1.250,00) oder das Feld leer lassen.', 'Please enter a valid euro amount (e.g. 1,250.00) or leave the field empty.')}
                  </span>
                ) : null}
                {typeof balance !== 'number' && !balanceInvalid ? (
                  <span className="rec-field-hint" id="broker-balance-hint">
                    {tr('Trade Republic liefert keinen Saldo in der Datei – Kontostand oben optional eintippen', 'Trade Republic puts no balance in the file – optionally type the balance above')}
                  </span>
                ) : null}
              </label>
              {typeof balance === 'number' ? (
                <div className="rec-check rec-wide">
                  <label>
                    <input type="checkbox" checked={takeBalance} onChange={(e) => setTakeBalance(e.target.checked)} />
                    {tr(
                      `Kontostand ${formatAmount(balance)} übernehmen: er enthält die heutigen Buchungen und gilt ab morgen.`,
                      `Take over the balance ${formatAmount(balance)}: it includes today's bookings and holds from tomorrow.`,
                    )}
                  </label>
                </div>
              ) : null}
            </div>
          </div>
        ) : null}

        {step === 1 ? (
          <div className="broker-step">
            <p className="muted">
              {tr(
                'Käufe, Sparpläne und Verkäufe werden als Übertrag zwischen Konto und Depot gebucht, nie als Einnahme oder Ausgabe. Marktwerte werden hier nicht abgerufen.',
                'Purchases, savings plans and sales are booked as a transfer between account and depot, never as income or spending. Market values are not fetched here.',
              )}
            </p>
            <div className="rec-check">
              <label>
                <input type="checkbox" checked={importHoldings} onChange={(e) => setImportHoldings(e.target.checked)} />
                {tr('Depot-Positionen im Plan speichern', 'Save depot positions in the plan')}
              </label>
            </div>
            {parsed.positions.length > 0 ? (
              <div className="broker-table-wrap">
                <table className="broker-table">
                  <thead>
                    <tr>
                      <th scope="col">{tr('Wertpapier', 'Security')}</th>
                      <th scope="col">{tr('Stückzahl', 'Quantity')}</th>
                      <th scope="col">{tr('Einstand', 'Cost basis')}</th>
                      <th scope="col">{tr('Aktueller Wert (optional)', 'Current value (optional)')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {parsed.positions.map((p) => {
                      const text = valueTexts[p.isin] ?? '';
                      const invalid = readOptionalAmount(text, false) === null;
                      return (
                        <tr key={p.isin}>
                          <td><strong>{p.name}</strong><br /><small className="muted">{p.isin}</small></td>
                          <td className="num">{formatShares(p.sharesMicros)}</td>
                          <td className="num">
                            {p.costBasisCents === null ? tr('Unvollständig', 'Incomplete') : formatAmount(p.costBasisCents)}
                            {p.feesCents > 0 ? <><br /><small className="muted">{tr('Gebühren', 'Fees')} {formatAmount(p.feesCents)}</small></> : null}
                          </td>
                          <td>
                            {p.sharesMicros === 0 ? tr('Verkauft', 'Sold') : (
                              <input
                                type="text" inputMode="decimal" value={text} aria-invalid={invalid || undefined}
                                aria-label={tr(`Aktueller Wert von ${p.name}`, `Current value of ${p.name}`)}
                                onChange={(e) => setValueTexts((prev) => ({ ...prev, [p.isin]: e.target.value }))}
                              />
                            )}
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </div>
            ) : <p className="muted">{tr('Die Datei enthält keine Wertpapier-Vorgänge.', 'The file holds no securities transactions.')}</p>}
            {valuesInvalid ? (
              <p className="rec-field-error" role="alert">
                {tr('Mindestens ein eingegebener Depotwert ist ungültig – bitte Betrag ab 0,00 eingeben oder leer lassen.', 'At least one entered depot value is invalid – please enter an amount from 0.00 or leave it empty.')}
              </p>
            ) : null}
            {parsed.depotTransfers.length > 0 ? (
              <details className="broker-errors">
                <summary>{tr(`${parsed.depotTransfers.length} Depot-Überträge`, `${parsed.depotTransfers.length} depot transfers`)}</summary>
                <ul>
                  {parsed.depotTransfers.map((t) => (
                    <li key={t.id + t.line}>
                      {formatDay(t.date, fullDay)} · {t.name} · {formatShares(t.sharesMicros)} {tr('Stk.', 'sh.')} · {t.direction === 'to-depot' ? '−' : '+'}{formatAmount(t.amountCents)}
                    </li>
                  ))}
                </ul>
              </details>
            ) : null}
          </div>
        ) : null}

        {step === 2 ? (
          <div className="broker-step">
            {suggestions.length === 0 ? <p className="muted">{tr('In der Datei wurden keine Sparpläne gefunden.', 'No savings plans were found in the file.')}</p> : (
              <ul className="broker-plans">
                {suggestions.map((s) => (
                  <li key={s.isin} className="rec-check">
                    <label>
                      <input type="checkbox" checked={accepted[s.isin] === true} onChange={(e) => setAccepted((prev) => ({ ...prev, [s.isin]: e.target.checked }))} />
                      <span><strong>{s.name}</strong> · {formatAmount(s.amountCents)} · {s.rhythmLabel}</span>
                    </label>
                    <small className="muted">
                      {s.isin} · {tr('nächste Ausführung', 'next execution')} {formatDay(s.nextDate, fullDay)} · {s.basis}
                      {s.amountVaries ? tr(' · Betrag schwankte (letzter Betrag vorgeschlagen)', ' · amount varied (latest amount suggested)') : ''}
                    </small>
                  </li>
                ))}
              </ul>
            )}
          </div>
        ) : null}

        {step === 3 ? (
          <div className="broker-step">
            <dl className="broker-summary">
              <div><dt>{tr('Zielkonto', 'Target account')}</dt><dd>{target === newAccountValue ? tr(`Neu: ${newName.trim() || brokerName}`, `New: ${newName.trim() || brokerName}`) : accounts.find((a) => a.id === target)?.name}</dd></div>
              <div>
                <dt>{tr('Neue Buchungen', 'New bookings')}</dt>
                <dd>{preview.ok ? preview.addedTransactions : bookingCount + parsed.depotTransfers.length}{preview.ok && preview.skippedDuplicates > 0 ? tr(` (${preview.skippedDuplicates} schon vorhanden, übersprungen)`, ` (${preview.skippedDuplicates} already there, skipped)`) : ''}</dd>
              </div>
              <div>
                <dt>{tr('Kontostand', 'Balance')}</dt>
                <dd>{options.takeBalance && typeof balance === 'number'
                  ? tr(`${formatAmount(balance)}, gilt ab ${formatDay(addDays(today, 1), fullDay)} (inkl. heutiger Buchungen)`, `${formatAmount(balance)}, holds from ${formatDay(addDays(today, 1), fullDay)} (incl. today's bookings)`)
                  : tr('bleibt unverändert', 'stays unchanged')}</dd>
              </div>
              <div>
                <dt>{tr('Depot-Positionen', 'Depot positions')}</dt>
                <dd>{importHoldings
                  ? tr(`${parsed.positions.length}, davon ${Object.keys(typed).length} mit eingetragenem Wert`, `${parsed.positions.length}, ${Object.keys(typed).length} of them with an entered value`)
                  : tr('werden nicht übernommen', 'are not taken over')}</dd>
              </div>
              <div><dt>{tr('Geplante Sparpläne', 'Planned savings plans')}</dt><dd>{preview.ok ? preview.addedSavingsPlans : Object.values(accepted).filter(Boolean).length}</dd></div>
              <div><dt>{tr('Nicht übernommene Zeilen', 'Lines not taken over')}</dt><dd>{parsed.errors.length}</dd></div>
            </dl>
            {!preview.ok ? <p className="rec-field-error" role="alert">{preview.error}</p> : null}
            {failure ? <p className="rec-field-error" role="alert">{failure}</p> : null}
            {busy ? <p role="status" className="muted">{tr('Import läuft …', 'Importing …')}</p> : null}
          </div>
        ) : null}

        <div className="rec-actions">
          {step > 0 ? <button type="button" className="button ghost" onClick={() => setStep(step - 1)}>{tr('Zurück', 'Back')}</button> : null}
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
          {step < 3 ? (
            <button type="button" className="button primary" disabled={nextDisabled} onClick={() => setStep(step + 1)}>{tr('Weiter', 'Next')}</button>
          ) : (
            <button type="button" className="button primary" disabled={blocked || !preview.ok || busy} onClick={() => { void onImport(); }}>{tr('Importieren', 'Import')}</button>
          )}
        </div>
      </div>
    </Sheet>
  );
}
