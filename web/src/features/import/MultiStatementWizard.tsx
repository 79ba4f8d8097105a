'use client';
// The multi-file statement import: accounts with their balance checks and targets, transfers
// between own accounts, recurring suggestions and a summary that replaces the plan.
import { useEffect, useMemo, useState } from 'react';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import { todayBerlin } from '@/lib/dates';
import type { Account, AccountKind, Plan } from '@/lib/plan';
import { PagedList, Sheet } from '@/components/ui';
import { usePlan } from '@/features/store';
import { rhythmLabels } from './recurring';
import {
  analyseStatementFiles, applicableClosing, defaultTarget, pairKey, previewMultiFileImport, reconciliationText, rowKey,
  suggestionKey, suggestionReasonText, type AccountGroup, type BalanceEntry, type GroupTarget, type MultiFileChoices,
  type StatementFileInput,
} from './multiFile';
import { StepList, SignedAmount, WizardActions, bookingPageSize } from './wizardParts';
import { confirmMultiFileImport } from './confirm';

export interface MultiStatementWizardProps {
  files: readonly StatementFileInput[];
  done: (message: string) => void;
  close: () => void;
}

const fullDate = (date: string) => (date ? formatDay(date, { day: '2-digit', month: '2-digit', year: 'numeric' }) : '–');

const kindLabels = (): [AccountKind, string][] => [
  ['checking', tr('Girokonto', 'Current account')],
  ['savings', tr('Sparkonto / Tagesgeld', 'Savings / instant access')],
  ['household', tr('Haushaltskonto', 'Household account')],
  ['business', tr('Geschäftskonto', 'Business account')],
];

function importableAccounts(plan: Plan): Account[] {
  return [plan.account, ...(plan.accounts ?? [])].filter((a) => a.kind !== 'cash' && a.currency === 'EUR');
}

/** Today in Berlin, read again every 30 s, on focus and when the page becomes visible. */
function useToday(): [string, () => void] {
  const [today, setToday] = useState(() => todayBerlin());
  useEffect(() => {
    const read = () => setToday(todayBerlin());
    const timer = setInterval(read, 30_000);
    window.addEventListener('focus', read);
    document.addEventListener('visibilitychange', read);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', read);
      document.removeEventListener('visibilitychange', read);
    };
  }, []);
  return [today, () => setToday(todayBerlin())];
}

export function MultiStatementWizard({ files, done, close }: MultiStatementWizardProps) {
  const { plan, replace, error: storeError } = usePlan();
  const [today, rereadToday] = useToday();
  const [step, setStep] = useState(1);
  const [entries, setEntries] = useState<Record<string, BalanceEntry>>({});
  const [excluded, setExcluded] = useState<ReadonlySet<string>>(new Set());
  const [targets, setTargets] = useState<Record<string, GroupTarget>>({});
  const [takeBalance, setTakeBalance] = useState<Record<string, boolean>>({});
  const [transfers, setTransfers] = useState<Record<string, boolean>>({});
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const [now] = useState(() => new Date().toISOString());

  const analysis = useMemo(() => analyseStatementFiles(files, plan, { entries, excluded, today }), [files, plan, entries, excluded, today]);
  const accounts = importableAccounts(plan);
  const choices: MultiFileChoices = useMemo(() => {
    const groups: Record<string, { target: GroupTarget; takeBalance: boolean }> = {};
    analysis.groups.forEach((g, i) => {
      const fallback = defaultTarget(g, plan, i === 0);
      const chosen = targets[g.key];
      const closing = applicableClosing(g);
      groups[g.key] = {
        target: chosen ?? fallback,
        takeBalance: closing !== null && (takeBalance[g.key] ?? g.today !== null),
      };
    });
    return { groups, transfers, suggestions: ticked };
  }, [analysis, plan, targets, takeBalance, transfers, ticked]);
  const sourceName = tr(`Kontoauszüge (${files.length} Dateien)`, `Kontoauszüge (${files.length} Dateien)`);
  const preview = useMemo(
    () => previewMultiFileImport(plan, analysis, choices, now, today, sourceName),
    [plan, analysis, choices, now, today, sourceName],
  );
  const chosenGroups = analysis.groups.filter((g) => choices.groups[g.key].target.kind !== 'skip');
  const tickedPairs = analysis.pairs.filter((p) => transfers[pairKey(p)] ?? p.certain);
  const nothingNew = preview.ok && !preview.result.changesPlan;
  const canImport = chosenGroups.length > 0 && preview.ok && !nothingNew && analysis.unreadableEntries.length === 0 && !busy;
  const duplicates = analysis.files.filter((f) => f.sameAs !== null).length;
  const repeats = useMemo(() => analysis.groups.flatMap((g) => g.repeats.map((row) => ({ key: rowKey(g.key, row), row }))), [analysis]);

  const setEntry = (key: string, field: keyof BalanceEntry, value: string) => {
    rereadToday();
    setEntries((current) => ({ ...current, [key]: { ...current[key], [field]: value } }));
    if (field === 'today') setTakeBalance(({ [key]: _dropped, ...rest }) => rest);
  };
  const toggle = (set: ReadonlySet<string>, key: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(key);
    else next.delete(key);
    return next;
  };

  const confirm = async () => {
    if (!canImport || !preview.ok) return;
    setBusy(true);
    setFailure('');
    const outcome = await confirmMultiFileImport({ plan, result: preview.result, replace, storeError });
    setBusy(false);
    if (outcome.ok) done(outcome.message);
    else setFailure(outcome.failure);
  };

  const groupTitle = (g: AccountGroup) =>
    (g.key.startsWith('file-') ? tr('Konto ohne IBAN in der Datei', 'Account without IBAN in the file') : tr(`Konto mit IBAN-Endung ${g.last4}`, `Account with IBAN ending ${g.last4}`)) +
    (g.formats.length ? ` · ${g.formats.join(', ')}` : '');

  return (
    <Sheet title={tr('Kontoauszüge prüfen und importieren', 'Check and import statements')} close={close}>
      <div className="import-wizard">
        <p className="muted import-hint">
          {tr('Alles bleibt auf diesem Gerät. Erst „Importieren“ verändert deinen Plan – vorher wird ein Wiederherstellungspunkt angelegt.',
            'Everything stays on this device. Only “Import” changes your plan – a restore point is created first.')}
        </p>
        <StepList steps={[tr('Konten', 'Accounts'), tr('Überträge', 'Transfers'), tr('Wiederkehrend', 'Recurring'), tr('Zusammenfassung', 'Summary')]} current={step} />

        {step === 1 ? (
          <section aria-label={tr('Konten', 'Accounts')} className="import-step">
            {duplicates ? (
              <p className="settings-hint">{tr(`${duplicates} Datei(en) doppelt ausgewählt – nur einmal berücksichtigt.`, `${duplicates} file(s) chosen twice – counted once.`)}</p>
            ) : null}
            {analysis.files.map((f) => (
              <div key={f.index} className="import-file-notes">
                {f.error ? <p className="settings-form-error">{f.name}: {f.error}</p> : null}
                {f.statement && f.statement.errors.length && !f.error ? (
                  <details>
                    <summary>{tr(`${f.name}: ${f.statement.errors.length} Zeile(n) nicht übernommen`, `${f.name}: ${f.statement.errors.length} line(s) not taken`)}</summary>
                    <ul>
                      {f.statement.errors.slice(0, 20).map((e) => <li key={e.line}>{tr(`Zeile ${e.line}: ${e.message}`, `Line ${e.line}: ${e.message}`)}</li>)}
                    </ul>
                  </details>
                ) : null}
                {f.balancesIgnored ? (
                  <p className="settings-hint">
                    {tr(`${f.name}: Kontostände der Datei nicht zugeordnet – das Konto ist nicht eindeutig (mehrere Konten oder unlesbare Zeilen).`,
                      `${f.name}: the file's balances were not assigned – the account is not clear (several accounts or unreadable lines).`)}
                  </p>
                ) : null}
                {f.balancesUnclear ? (
                  <p className="settings-hint">
                    {tr(`${f.name}: ${f.balancesUnclear} Kontostand/-stände nicht verwendet – Vorzeichen (Soll/Haben) oder Währung unklar.`,
                      `${f.name}: ${f.balancesUnclear} balance(s) not used – sign (debit/credit) or currency unclear.`)}
                  </p>
                ) : null}
              </div>
            ))}
            {analysis.groups.map((g) => {
              const entry = entries[g.key] ?? {};
              const choice = choices.groups[g.key];
              const closing = applicableClosing(g);
              const target = choice.target;
              const targetAccount = target.kind === 'existing' ? accounts.find((a) => a.id === target.accountId) : undefined;
              const id = (suffix: string) => `import-${g.key}-${suffix}`;
              return (
                <section key={g.key} className="import-group" aria-labelledby={id('title')}>
                  <h3 id={id('title')}>{groupTitle(g)}</h3>
                  <p>
                    {tr(`${g.txs.length} Buchungen · ${fullDate(g.from)} – ${fullDate(g.to)} · Saldo der Buchungen `,
                      `${g.txs.length} bookings · ${fullDate(g.from)} – ${fullDate(g.to)} · net of the bookings `)}
                    <SignedAmount cents={g.netCents} />
                    {g.overlapping ? tr(` · ${g.overlapping} doppelt in mehreren Dateien (einmal gezählt)`, ` · ${g.overlapping} in several files (counted once)`) : ''}
                  </p>
                  {preview.ok && preview.result.rows[g.key] ? (
                    <p>
                      {tr(`${preview.result.rows[g.key].added} neu · ${preview.result.rows[g.key].imported} schon importiert (werden nicht doppelt angelegt)`,
                        `${preview.result.rows[g.key].added} new · ${preview.result.rows[g.key].imported} already imported (not added twice)`)}
                    </p>
                  ) : null}
                  <p className={`import-check import-check-${g.reconciliation.status}`}>
                    {tr('Kontostand-Prüfung: ', 'Balance check: ')}
                    {reconciliationText(g.reconciliation, formatAmount, g.balances.length === 0)}
                  </p>
                  <label className="rec-field">
                    <span className="rec-field-label">{tr(`Kontostand heute (${fullDate(today)}) laut Banking-App (€)`, `Balance today (${fullDate(today)}) according to the banking app (€)`)}</span>
                    <input
                      inputMode="decimal"
                      value={entry.today ?? ''}
                      aria-invalid={analysis.unreadableEntries.includes(g.key) && (entry.today ?? '') !== '' ? true : undefined}
                      onChange={(e) => setEntry(g.key, 'today', e.target.value)}
                    />
                  </label>
                  {analysis.unreadableEntries.includes(g.key) ? (
                    <p role="alert" className="rec-field-error">
                      {tr('Ein eingegebener Kontostand ist kein Betrag – bitte z. B. 1.234,56 eingeben. So kann nicht importiert werden.',
                        'An entered balance is not an amount – please enter e.g. 1,234.56. The import cannot go ahead like this.')}
                    </p>
                  ) : null}
                  {g.today ? (
                    <div className="settings-hint import-today">
                      <p>{tr('Der Stand aus der Banking-App enthält die heutigen Buchungen; VELLANORDA rechnet ab morgen weiter. Steht heute noch eine Abbuchung aus, trag den Stand ein, nachdem sie gebucht ist.',
                        'The balance from the banking app includes today’s bookings; VELLANORDA continues from tomorrow. If a debit is still due today, enter the balance after it is booked.')}</p>
                      <p>
                        {g.today.fromFile ? tr('Laut Datei', 'According to the file') : tr('Zurückgerechnet', 'Computed back')}
                        {tr(`: Kontostand vor der ersten Buchung (${fullDate(g.from)}) = `, `: balance before the first booking (${fullDate(g.from)}) = `)}
                        {formatAmount(g.today.openingComputed)}
                      </p>
                      {g.today.conflict && g.today.sinceFileCents !== null ? (
                        <p>{tr(`Der heutige Stand weicht um ${formatAmount(g.today.sinceFileCents)} vom Endstand der Datei am selben Tag ab – bitte prüfen.`,
                          `Today’s balance differs by ${formatAmount(g.today.sinceFileCents)} from the file’s closing balance on the same day – please check.`)}</p>
                      ) : g.today.gap ? (
                        <p>{tr(`Die Datei endet am ${fullDate(g.today.fileEnd)}. Buchungen danach bis heute fehlen darin – der zurückgerechnete Stand stimmt nur, wenn in dieser Zeit nichts gebucht wurde. Der heutige Kontostand selbst stimmt.`,
                          `The file ends on ${fullDate(g.today.fileEnd)}. Bookings after that up to today are missing from it – the computed balance is only right if nothing was booked in that time. Today’s balance itself is right.`)}</p>
                      ) : g.today.sinceFileCents !== null ? (
                        <p>
                          {tr(`Seit dem Endstand der Datei hat sich der Kontostand um ${formatAmount(g.today.sinceFileCents)} verändert`, `Since the file’s closing balance the balance changed by ${formatAmount(g.today.sinceFileCents)}`)}
                          {g.today.sinceFileCents !== 0 ? tr(' (Buchungen nach dem Dateiende)', ' (bookings after the end of the file)') : ''}.
                        </p>
                      ) : null}
                    </div>
                  ) : null}
                  <details>
                    <summary>{tr('Anfangs- und Endstand des Auszugs eingeben (optional, zur Prüfung)', 'Enter the statement’s opening and closing balance (optional, for checking)')}</summary>
                    <div className="rec-form">
                      <label className="rec-field">
                        <span className="rec-field-label">{tr('Kontostand vor der ersten Buchung (€)', 'Balance before the first booking (€)')}</span>
                        <input inputMode="decimal" value={entry.opening ?? ''} onChange={(e) => setEntry(g.key, 'opening', e.target.value)} />
                      </label>
                      <label className="rec-field">
                        <span className="rec-field-label">{tr('Kontostand nach der letzten Buchung (€)', 'Balance after the last booking (€)')}</span>
                        <input inputMode="decimal" value={entry.closing ?? ''} onChange={(e) => setEntry(g.key, 'closing', e.target.value)} />
                      </label>
                    </div>
                  </details>
                  <div className="rec-form">
                    <label className="rec-field">
                      <span className="rec-field-label">{tr('Importieren nach', 'Import to')}</span>
                      <select
                        value={target.kind === 'existing' ? `a:${target.accountId}` : target.kind}
                        onChange={(e) => {
                          const value = e.target.value;
                          const next: GroupTarget =
                            value === 'new' ? { kind: 'new', name: tr(`Konto …${g.last4}`, `Account …${g.last4}`), accountKind: 'checking' }
                              : value === 'skip' ? { kind: 'skip' } : { kind: 'existing', accountId: value.slice(2) };
                          setTargets((current) => ({ ...current, [g.key]: next }));
                        }}
                      >
                        {accounts.map((a) => <option key={a.id} value={`a:${a.id}`}>{a.name}</option>)}
                        <option value="new">{tr('Neues Konto anlegen', 'Create new account')}</option>
                        <option value="skip">{tr('Nicht importieren', 'Do not import')}</option>
                      </select>
                    </label>
                    {target.kind === 'new' ? (
                      <>
                        <label className="rec-field">
                          <span className="rec-field-label">{tr('Name', 'Name')}</span>
                          <input value={target.name} maxLength={250} onChange={(e) => setTargets((c) => ({ ...c, [g.key]: { ...target, name: e.target.value } }))} />
                        </label>
                        <label className="rec-field">
                          <span className="rec-field-label">{tr('Art', 'Kind')}</span>
                          <select value={target.accountKind} onChange={(e) => setTargets((c) => ({ ...c, [g.key]: { ...target, accountKind: e.target.value as AccountKind } }))}>
                            {kindLabels().map(([kind, label]) => <option key={kind} value={kind}>{label}</option>)}
                          </select>
                        </label>
                      </>
                    ) : null}
                  </div>
                  <label className="settings-check">
                    <input
                      type="checkbox"
                      disabled={closing === null || target.kind === 'skip'}
                      checked={choice.takeBalance}
                      onChange={(e) => setTakeBalance((c) => ({ ...c, [g.key]: e.target.checked }))}
                    />
                    {closing === null
                      ? tr('Kein Kontostand zum Übernehmen – trag oben den heutigen ein', 'No balance to apply – enter today’s above')
                      : closing.source === 'today'
                        ? tr(`Heutigen Kontostand ${formatAmount(closing.cents)} übernehmen (enthält die heutigen Buchungen, gilt ab ${fullDate(closing.asOf)})`,
                          `Apply today’s balance ${formatAmount(closing.cents)} (includes today’s bookings, holds from ${fullDate(closing.asOf)})`)
                        : tr(`Kontostand ${formatAmount(closing.cents)} nach dem ${fullDate(closing.date)} übernehmen (gilt ab ${fullDate(closing.asOf)})`,
                          `Apply the balance ${formatAmount(closing.cents)} after ${fullDate(closing.date)} (holds from ${fullDate(closing.asOf)})`)}
                  </label>
                  {closing && targetAccount && closing.asOf < targetAccount.balanceAsOfDate ? (
                    <p className="settings-hint">
                      {tr('Der Plan hat für dieses Konto einen neueren Kontostand. Nur übernehmen, wenn der Stand im Plan nicht stimmt.',
                        'The plan has a newer balance for this account. Apply only if the balance in the plan is wrong.')}
                    </p>
                  ) : null}
                </section>
              );
            })}
          </section>
        ) : null}

        {step === 2 ? (
          <section aria-label={tr('Überträge', 'Transfers')} className="import-step">
            <h3>{tr(`Überträge zwischen deinen Konten (${analysis.pairs.length})`, `Transfers between your accounts (${analysis.pairs.length})`)}</h3>
            <p className="settings-hint">
              {tr('Gleicher Betrag, eigenes Konto als Gegenkonto, höchstens 5 Tage auseinander. Sie zählen nie als Einnahme oder Ausgabe.',
                'Same amount, own account as counterpart, at most 5 days apart. They never count as income or spending.')}
            </p>
            <PagedList items={analysis.pairs} pageSize={bookingPageSize} className="import-rows" row={(p) => {
              const key = pairKey(p);
              return (
                <li key={key}>
                  <label className="settings-check">
                    <input type="checkbox" checked={transfers[key] ?? p.certain} onChange={(e) => setTransfers((c) => ({ ...c, [key]: e.target.checked }))} />
                    <span>
                      {formatAmount(p.amountCents)} · …{p.out.account.slice(-4)} → …{p.in.account.slice(-4)} · {fullDate(p.out.tx.date)}
                      {p.days > 0 ? tr(` (Eingang ${p.days} Tag(e) später)`, ` (credit ${p.days} day(s) later)`) : p.days < 0 ? tr(' (Eingang 1 Tag früher)', ' (credit 1 day earlier)') : ''}
                      {!p.certain ? tr(' · eine Buchung nennt kein Konto – bitte prüfen', ' · one booking names no account – please check') : ''}
                    </span>
                  </label>
                </li>
              );
            }} />
            {analysis.unpaired.length ? (
              <>
                <h3>{tr(`Überträge ohne Gegenbuchung (${analysis.unpaired.length})`, `Transfers without counter-booking (${analysis.unpaired.length})`)}</h3>
                <p className="settings-hint">
                  {tr('Das Gegenkonto ist eines deiner Konten, aber die passende Buchung fehlt oder ist nicht eindeutig. Sie werden als normale Buchung importiert – bitte prüfen.',
                    'The counterpart is one of your accounts, but the matching booking is missing or not clear. They are imported as ordinary bookings – please check.')}
                </p>
                <PagedList items={analysis.unpaired} pageSize={bookingPageSize} row={(u) => (
                  <li key={rowKey(u.account, u.tx)}>
                    <SignedAmount cents={u.tx.amountCents} /> · …{u.account.slice(-4)} · {fullDate(u.tx.date)} ·{' '}
                    {u.reason === 'ambiguous' ? tr('mehrere mögliche Gegenbuchungen', 'several possible counter-bookings') : tr('keine Gegenbuchung', 'no counter-booking')}
                  </li>
                )} />
              </>
            ) : null}
            {repeats.length ? (
              <>
                <h3>{tr(`Gleiche Buchung mehrfach in einer Datei (${repeats.length})`, `Same booking several times in one file (${repeats.length})`)}</h3>
                <p className="settings-hint">
                  {tr('Zwei gleiche Käufe am selben Tag sind normal. Nur abhaken, wenn es ein Fehler der Datei ist.',
                    'Two equal purchases on the same day are normal. Only tick if it is a fault of the file.')}
                </p>
                <PagedList items={repeats} pageSize={bookingPageSize} className="import-rows" row={({ key, row }) => (
                  <li key={key}>
                    <label className="settings-check">
                      <input type="checkbox" checked={excluded.has(key)} onChange={(e) => setExcluded((c) => toggle(c, key, e.target.checked))} />
                      {tr('Weglassen: ', 'Leave out: ')}{formatAmount(row.amountCents)} · {row.counterparty || row.purpose} · {fullDate(row.date)}
                    </label>
                  </li>
                )} />
              </>
            ) : null}
          </section>
        ) : null}

        {step === 3 ? (
          <section aria-label={tr('Wiederkehrend', 'Recurring')} className="import-step">
            <h3>{tr(`Vermutlich wiederkehrend (${analysis.suggestions.length})`, `Probably recurring (${analysis.suggestions.length})`)}</h3>
            <p className="settings-hint">
              {tr('Nur Vermutungen aus Rhythmus und Betrag. Nichts wird eingeplant, was du nicht ankreuzt.',
                'Only guesses from rhythm and amount. Nothing is planned that you do not tick.')}
            </p>
            {analysis.suggestions.map((s) => {
              const key = suggestionKey(s);
              return (
                <label key={key} className="import-suggestion">
                  <input type="checkbox" checked={ticked.has(key)} onChange={(e) => setTicked((c) => toggle(c, key, e.target.checked))} />
                  <span>
                    <strong>{s.title}</strong>
                    <small className="muted">
                      {rhythmLabels[s.recurrence]} · {tr(`Konto …${s.account.slice(-4)}`, `Account …${s.account.slice(-4)}`)} · {tr(`${s.count}× zuletzt ${fullDate(s.lastDate)}`, `${s.count}× last ${fullDate(s.lastDate)}`)}
                      {s.estimated ? tr(' · Betrag schwankt', ' · amount varies') : ''}
                      {s.salary ? <span className="import-badge">{tr('Gehalt?', 'Salary?')}</span> : null}
                      {s.asSubscription ? <span className="import-badge">{tr('Abo', 'Subscription')}</span> : null}
                      {s.existing ? <span className="import-badge">{tr(`schon geplant: ${s.existing}`, `already planned: ${s.existing}`)}</span> : null}
                      {' · '}{suggestionReasonText(s.reason)}
                    </small>
                  </span>
                  <SignedAmount cents={s.direction === 'income' ? s.amountCents : -s.amountCents} />
                </label>
              );
            })}
          </section>
        ) : null}

        {step === 4 ? (
          <section aria-label={tr('Zusammenfassung', 'Summary')} className="import-step">
            <ul className="import-summary">
              <li>{tr(`${preview.ok ? preview.result.addedTransactions : 0} Buchungen aus ${chosenGroups.length} Konten`, `${preview.ok ? preview.result.addedTransactions : 0} bookings from ${chosenGroups.length} accounts`)}</li>
              <li>{tr(`${tickedPairs.length} Überträge zwischen eigenen Konten (keine Einnahme, keine Ausgabe)`, `${tickedPairs.length} transfers between own accounts (no income, no spending)`)}</li>
              <li>{tr(`${preview.ok ? preview.result.addedRecurring : 0} wiederkehrende Zahlungen werden eingeplant`, `${preview.ok ? preview.result.addedRecurring : 0} recurring payments are planned`)}</li>
              <li>
                {tr(`${preview.ok ? preview.result.closings.filter((c) => c.applied).length : 0} Kontostände werden übernommen`,
                  `${preview.ok ? preview.result.closings.filter((c) => c.applied).length : 0} balances are applied`)}
                {preview.ok && preview.result.closings.length ? (
                  <ul>
                    {preview.result.closings.map((c) => (
                      <li key={`${c.accountId}|${c.asOf}|${c.cents}`}>
                        {c.name}: {formatAmount(c.cents)} {tr('ab', 'from')} {fullDate(c.asOf)}
                        {!c.applied ? tr(' – nicht übernommen (ein neuerer Stand für dasselbe Konto gilt)', ' – not applied (a newer balance of the same account holds)') : ''}
                      </li>
                    ))}
                  </ul>
                ) : null}
              </li>
            </ul>
            {analysis.unreadableEntries.length ? (
              <p role="alert" className="settings-form-error">
                {tr('Ein eingegebener Kontostand ist kein gültiger Betrag – bitte in Schritt 1 korrigieren.', 'An entered balance is not a valid amount – please correct it in step 1.')}
              </p>
            ) : null}
            {!preview.ok ? <p role="alert" className="settings-form-error">{preview.error}</p> : null}
            {nothingNew ? (
              <p role="status" className="settings-hint">
                {tr('Nichts zu importieren: Alle Buchungen sind schon im Plan, und nichts ist zum Übernehmen oder Einplanen gewählt.',
                  'Nothing to import: every booking is already in the plan, and nothing is chosen to apply or plan.')}
              </p>
            ) : null}
            {chosenGroups.some((g) => g.reconciliation.status === 'mismatch') ? (
              <p className="settings-hint">
                {tr('Mindestens ein Konto besteht die Kontostand-Prüfung nicht. Du kannst trotzdem importieren, solltest die Stände aber prüfen.',
                  'At least one account fails the balance check. You can import anyway, but should check the balances.')}
              </p>
            ) : null}
          </section>
        ) : null}

        <WizardActions
          step={step} lastStep={4} setStep={setStep} close={close} failure={failure}
          confirmDisabled={!canImport} confirmLabel={tr('Importieren', 'Import')} busy={busy} onConfirm={() => void confirm()}
        />
      </div>
    </Sheet>
  );
}
