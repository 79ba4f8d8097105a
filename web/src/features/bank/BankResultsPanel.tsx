'use client';
// What the fetched data means: safe-to-spend and balances, open items, suggested matches and cash
// withdrawals, with the user's decisions handed to the caller as plan changes.
import { useMemo } from 'react';
import { addDays } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { ActivityBankEvent } from '@/lib/activity';
import type { Account, BankConnection, Plan } from '@/lib/plan';
import { accountView, type Occurrence } from '@/lib/occurrences';
import { projectHorizon, safeToSpend } from '@/lib/balances';
import { confirmMatch, rejectMatch, skipOccurrence } from '@/features/reconciliation';
import { isBankBalanceStale, moveWithdrawalToCash, openCashWithdrawals } from './bookkeeping';
import type { SafeToSpendMark } from './fetch';
import { formatDateTime, formatPlanDate } from './format';
import type { SyncReport } from './merge';

/** The simulated bank's day and clock (for the real card: today and now). */
export interface BankClock {
  anchor: string;
  step: number;
  clock: string;
}

export interface BankResultsView {
  plan: Plan;
  sandbox: BankClock;
  before: SafeToSpendMark | null;
  lastReport: SyncReport | null;
}

export type BankDecision = (plan: Plan, now: string) => Plan;

export interface BankResultsPanelProps {
  view: BankResultsView;
  busy: boolean;
  liveMode: boolean;
  onDecide: (change: BankDecision, event: ActivityBankEvent | null, connection: BankConnection | null) => void;
}

function recordTitle(plan: Plan, recordId: string): string {
  const event = plan.events.find((e) => e.id === recordId);
  if (event) return event.title;
  const subscription = plan.subscriptions.find((s) => s.id === recordId);
  if (subscription) return subscription.serviceName;
  return recordId.startsWith('xfer-') ? 'Umbuchung' : tr('Zahlung', 'Payment');
}

function Tile({ label, value, lines, stale, chip }: { label: string; value: string; lines: string[]; stale: boolean; chip?: string }) {
  return (
    <div className="bank-tile" data-stale={stale || undefined}>
      <span className="bank-tile-label">
        {label}
        {chip ? <span className="bank-chip">{chip}</span> : null}
      </span>
      <strong>{value}</strong>
      {lines.map((line) => <span key={line} className="bank-hint">{line}</span>)}
    </div>
  );
}

export function BankResultsPanel({ view, busy, liveMode, onDecide }: BankResultsPanelProps) {
  const { plan, sandbox, before, lastReport } = view;
  const day = addDays(sandbox.anchor, sandbox.step);
  const connections = plan.bankConnections ?? [];
  const connection = connections.find((c) => c.status !== 'disconnected') ?? connections[0] ?? null;
  const primary = plan.account;

  const computed = useMemo(() => {
    const primaryView = accountView(plan, primary.id);
    const projection = projectHorizon(primaryView, 12);
    const sts = safeToSpend(primaryView, projection);
    const tiles = [primary, ...(plan.accounts ?? [])].map((account) => {
      if (account.balanceSource === 'bank') return { account, amount: account.openingBalanceCents };
      const own = account.id === primary.id ? projection : projectHorizon(accountView(plan, account.id), 12);
      let amount = account.openingBalanceCents;
      for (const d of own.days) {
        if (d.date > day) break;
        amount = d.closingCents;
      }
      return { account, amount };
    });
    const open = projection.occurrences.filter((o) => o.overdue || o.pending);
    return { sts, tiles, open };
  }, [plan, primary, day]);

  const linkErrorOn = (account: Account) =>
    !!connection && connection.status !== 'disconnected' && connection.accounts.some((l) => l.accountId === account.id && !!l.lastError);
  const linkError = linkErrorOn(primary);
  const unknown = primary.balanceSource !== 'bank' && linkError;
  const stale = !unknown && (isBankBalanceStale(primary, sandbox.clock) || linkError);
  const currency = primary.currency ?? 'EUR';
  const amount = computed.sts.amountCents;

  const firstLines: string[] = [];
  if (unknown) firstLines.push(tr('Noch kein bestätigter Kontostand von der Bank.', 'No confirmed balance from the bank yet.'));
  else if (stale) firstLines.push(tr('Stand nicht aktuell – letzter Abruf ohne bestätigten Bankstand.', 'Balance not current – last fetch without a confirmed bank balance.'));
  const until = computed.sts.nextIncomeDate ? formatPlanDate(computed.sts.nextIncomeDate) : '–';
  const buffer = formatAmount(computed.sts.bufferCents, currency);
  firstLines.push(tr(`bis ${until} · nach Abzug der Reserve ${buffer}`, `until ${until} · after buffer ${buffer}`));
  if (before && before.amountCents !== null && before.amountCents !== amount) {
    firstLines.push(tr(`vor dem letzten Abruf: ${formatAmount(before.amountCents, currency)}`, `before the last fetch: ${formatAmount(before.amountCents, currency)}`));
  }

  const suggestions = (plan.reconciliations ?? []).filter((r) => r.status === 'suggested');
  const cash = (plan.accounts ?? []).find((a) => a.kind === 'cash') ?? null;
  const withdrawals = cash ? openCashWithdrawals(plan) : [];
  const decide = (change: BankDecision, event: ActivityBankEvent) => onDecide(change, event, connection);

  return (
    <section className="rec-card bank-results" aria-label={tr('Ergebnis der Abrufe', 'Result of the fetches')}>
      <div className="bank-tiles">
        <Tile label={tr('Frei verfügbar auf dem Girokonto', 'Safe to spend on the current account')} stale={stale || unknown}
          value={unknown ? tr('unbekannt', 'unknown') : amount === null ? '–' : formatAmount(amount, currency)} lines={firstLines} />
        {computed.tiles.map(({ account, amount: cents }) => {
          const bank = account.balanceSource === 'bank';
          const error = linkErrorOn(account);
          const line = bank
            ? tr(`Bankstand, abgerufen ${formatDateTime(account.balanceObservedAt)}`, `Bank balance, fetched ${formatDateTime(account.balanceObservedAt)}`)
            : tr(
              `laut Plan heute (manuell ab ${formatPlanDate(account.balanceAsOfDate)}: ${formatAmount(account.openingBalanceCents, account.currency)})`,
              `per plan today (manual from ${formatPlanDate(account.balanceAsOfDate)}: ${formatAmount(account.openingBalanceCents, account.currency)})`,
            );
          return (
            <Tile key={account.id} label={account.name} value={formatAmount(cents, account.currency)}
              chip={bank ? (liveMode ? tr('Bank (Live)', 'Bank (live)') : tr('Bank (Demo)', 'Bank (demo)')) : tr('manuell', 'manual')}
              stale={(bank && isBankBalanceStale(account, sandbox.clock)) || error}
              lines={[line + (error ? tr(' · nicht aktuell', ' · not current') : '')]} />
          );
        })}
      </div>
      {lastReport ? (
        <p className="bank-report">
          {tr(
            `Letzter Abruf: ${lastReport.imported} neue Buchungen · ${lastReport.alreadyKnown + lastReport.csvDuplicates} bereits bekannt (nicht doppelt gezählt) · ${lastReport.matched} geplanten Zahlungen zugeordnet · ${lastReport.suggested} zur Prüfung`,
            `Last fetch: ${lastReport.imported} new bookings · ${lastReport.alreadyKnown + lastReport.csvDuplicates} already known (not counted twice) · ${lastReport.matched} matched to planned payments · ${lastReport.suggested} to check`,
          )}
          {lastReport.partial ? tr(' · teilweise', ' · partial') : ''}
        </p>
      ) : null}
      <h4 id="bank-open">{tr('Noch offen – bei „Frei verfügbar“ schon abgezogen', 'Still open – deducted in safe-to-spend')}</h4>
      {computed.open.length === 0 ? (
        <p className="bank-hint">{tr('Nichts offen.', 'Nothing open.')}</p>
      ) : (
        <ul className="bank-items">
          {computed.open.map((o: Occurrence) => (
            <li key={o.id}>
              <div className="bank-link-name">
                <strong>{o.title}</strong>
                <span>
                  {o.pending
                    ? tr('vorgemerkt bei der Bank, noch nicht gebucht', 'pending at the bank, not booked yet')
                    : tr(`fällig am ${formatPlanDate(o.dueDate ?? o.date)}, noch keine Buchung gefunden`, `due on ${formatPlanDate(o.dueDate ?? o.date)}, no booking found yet`)}
                </span>
              </div>
              <span className="bank-amount bank-out">−{formatAmount(o.amountCents, currency)}</span>
              {o.overdue ? (
                <button type="button" className="button small ghost" disabled={busy}
                  onClick={() => decide((p, now) => skipOccurrence(p, o, p.account.id, now), 'payment-skipped')}>
                  {tr('Entfällt', 'Skip')}
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      {suggestions.length > 0 || withdrawals.length > 0 ? (
        <>
          <h4 id="bank-check">{tr('Bitte prüfen', 'Please check')}</h4>
          <ul className="bank-items">
            {suggestions.map((r) => {
              const booking = (plan.transactions ?? []).find((t) => t.id === r.transactionId);
              const bookingPart = booking ? `${formatPlanDate(booking.date)} · ${formatAmount(Math.abs(booking.amountCents), booking.currency ?? currency)}` : '';
              return (
                <li key={r.id}>
                  <div className="bank-link-name">
                    <strong>{`${booking?.counterparty || tr('Buchung', 'Booking')} → ${recordTitle(plan, r.recordId)}`}</strong>
                    <span>
                      {tr(
                        `Buchung ${bookingPart} · geplant ${formatPlanDate(r.dueDate)} · Übereinstimmung ${r.confidence} %`,
                        `Booking ${bookingPart} · planned ${formatPlanDate(r.dueDate)} · match ${r.confidence} %`,
                      )}
                    </span>
                  </div>
                  <button type="button" className="button small primary" disabled={busy} onClick={() => decide((p) => confirmMatch(p, r.id), 'match-confirmed')}>
                    {tr('Ist dieselbe Zahlung', 'Is the same payment')}
                  </button>
                  <button type="button" className="button small ghost" disabled={busy} onClick={() => decide((p) => rejectMatch(p, r.id), 'match-rejected')}>
                    {tr('Nein', 'No')}
                  </button>
                </li>
              );
            })}
            {cash
              ? withdrawals.map((t) => (
                <li key={t.id}>
                  <div className="bank-link-name">
                    <strong>{tr(`Bargeldabhebung ${formatAmount(-t.amountCents, t.currency)}`, `Cash withdrawal ${formatAmount(-t.amountCents, t.currency)}`)}</strong>
                    <span>
                      {tr(`${formatPlanDate(t.date)} · als Umbuchung ins Bargeld übernehmen (keine Ausgabe)`, `${formatPlanDate(t.date)} · apply as transfer to cash (not spending)`)}
                    </span>
                  </div>
                  <button type="button" className="button small primary" disabled={busy}
                    onClick={() => decide((p, now) => moveWithdrawalToCash(p, t.id, cash.id, now), 'cash-to-wallet')}>
                    {tr('Ins Bargeld', 'To cash')}
                  </button>
                </li>
              ))
              : null}
          </ul>
        </>
      ) : null}
    </section>
  );
}
