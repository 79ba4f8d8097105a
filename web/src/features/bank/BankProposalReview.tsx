'use client';
// A fetched bank suggestion, account by account, with boxes for what to take over.
import { useId, useState } from 'react';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { bankCodeText } from './errors';
import type { PreviewAccount, SyncPreview } from './fetch';
import { formatPlanDate, signedAmount } from './format';

export interface BankProposalReviewProps {
  preview: SyncPreview;
  busy: boolean;
  onConfirm: (choice: { applyBalanceIds: string[]; importBookingIds: string[] }) => void;
  onDiscard: () => void;
}

const shownBookings = 6;

function offersSomething(account: PreviewAccount): boolean {
  return !account.error && (account.proposedBalance !== null || account.newBookings.length > 0);
}

function AccountProposal({ account, balanceTicked, bookingsTicked, onBalance, onBookings }: {
  account: PreviewAccount; balanceTicked: boolean; bookingsTicked: boolean; onBalance: (on: boolean) => void; onBookings: (on: boolean) => void;
}) {
  const headingId = useId();
  const n = account.newBookings.length;
  const balance = account.proposedBalance;
  return (
    <section className="bank-proposal-account" aria-labelledby={headingId}>
      <h4 id={headingId}>{account.accountName}</h4>
      <p className="bank-hint">
        {tr(
          `Aktuell im Plan: ${formatAmount(account.currentBalanceCents, account.currency)} (Stand ${formatPlanDate(account.currentBalanceDate)})`,
          `Currently in plan: ${formatAmount(account.currentBalanceCents, account.currency)} (as of ${formatPlanDate(account.currentBalanceDate)})`,
        )}
      </p>
      {account.error ? (
        <p className="bank-warn-text" role="note">{bankCodeText(account.error)}</p>
      ) : (
        <>
          {balance ? (
            <label className="bank-check">
              <input type="checkbox" checked={balanceTicked} onChange={(event) => onBalance(event.target.checked)} />
              <span>
                {tr('Kontostand der Bank übernehmen:', 'Apply bank balance:')} <strong>{formatAmount(balance.amountCents, account.currency)}</strong>{' '}
                {tr(
                  `(Stand ${formatPlanDate(balance.asOfDate)}${balance.unchanged ? ' · unverändert' : ''})`,
                  `(as of ${formatPlanDate(balance.asOfDate)}${balance.unchanged ? ' · unchanged' : ''})`,
                )}
              </span>
            </label>
          ) : (
            <p className="bank-hint">
              {account.complete
                ? bankCodeText('no-balance')
                : tr('Buchungsliste unvollständig – Kontostand wird nicht angeboten.', 'Booking list incomplete – balance is not offered.')}
            </p>
          )}
          {n > 0 ? (
            <>
              <label className="bank-check">
                <input type="checkbox" checked={bookingsTicked} onChange={(event) => onBookings(event.target.checked)} />
                <span>
                  {tr(
                    `${n} neue ${n === 1 ? 'Buchung' : 'Buchungen'} als Vorschlag übernehmen`,
                    `Apply ${n} new ${n === 1 ? 'booking' : 'bookings'} as a suggestion`,
                  )}
                </span>
              </label>
              <ul className="bank-bookings">
                {account.newBookings.slice(0, shownBookings).map((b) => (
                  <li key={b.id}>
                    <span className="bank-booking-date">{formatPlanDate(b.date)}</span>
                    <span className="bank-booking-name">{b.counterparty || tr('Buchung', 'Booking')}</span>
                    {b.status === 'pending' ? <span className="bank-chip bank-chip-pending">{tr('vorgemerkt', 'pending')}</span> : null}
                    <span className={b.amountCents < 0 ? 'bank-amount bank-out' : 'bank-amount bank-in'}>{signedAmount(b.amountCents, b.currency)}</span>
                  </li>
                ))}
              </ul>
              {n > shownBookings ? (
                <p className="bank-hint">{tr(`… und ${n - shownBookings} weitere Buchungen`, `… and ${n - shownBookings} more bookings`)}</p>
              ) : null}
            </>
          ) : (
            <p className="bank-hint">{tr('Keine neuen Buchungen für dieses Konto.', 'No new bookings for this account.')}</p>
          )}
          {account.suggestedMatches.length > 0 ? (
            <p className="bank-hint">
              {tr(
                `${account.suggestedMatches.length} mögliche Zuordnungen zu geplanten Zahlungen werden nach der Übernahme unter „Bitte prüfen“ angeboten (keine automatische Abbuchung).`,
                `${account.suggestedMatches.length} possible matches to planned payments are offered under “Please check” after applying (no automatic deduction).`,
              )}
            </p>
          ) : null}
        </>
      )}
    </section>
  );
}

export function BankProposalReview({ preview, busy, onConfirm, onDiscard }: BankProposalReviewProps) {
  const [balances, setBalances] = useState<ReadonlySet<string>>(() => new Set());
  const [bookings, setBookings] = useState<ReadonlySet<string>>(
    () => new Set(preview.accounts.filter((a) => !a.error && a.newBookings.length > 0).map((a) => a.providerAccountId)),
  );
  const toggle = (set: ReadonlySet<string>, id: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  };
  const offered = preview.accounts.some(offersSomething);
  const ticked = balances.size + bookings.size > 0;
  return (
    <section className="rec-card bank-proposal" aria-label={tr('Bankvorschlag prüfen', 'Check bank suggestion')}>
      <h3>
        {tr('Bankvorschlag prüfen – nichts wurde bisher übernommen', 'Check bank suggestion – nothing has been applied yet')}
      </h3>
      <p className="bank-hint">
        {tr(
          'Wähle aus, welche Kontostände und Buchungen in den Plan übernommen werden sollen. Geplante Zahlungen bleiben bis zu deiner Bestätigung belastet.',
          'Choose which balances and bookings to apply to the plan. Planned payments stay deducted until you confirm.',
        )}
      </p>
      {preview.accounts.map((account) => (
        <AccountProposal key={account.providerAccountId} account={account}
          balanceTicked={balances.has(account.providerAccountId)} bookingsTicked={bookings.has(account.providerAccountId)}
          onBalance={(on) => setBalances((s) => toggle(s, account.providerAccountId, on))}
          onBookings={(on) => setBookings((s) => toggle(s, account.providerAccountId, on))} />
      ))}
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" disabled={busy} onClick={onDiscard}>{tr('Verwerfen', 'Discard')}</button>
        {offered ? (
          <button type="button" className="button primary" disabled={busy || !ticked}
            onClick={() => onConfirm({ applyBalanceIds: [...balances], importBookingIds: [...bookings] })}>
            {tr('Auswahl übernehmen', 'Apply selection')}
          </button>
        ) : null}
      </div>
    </section>
  );
}
