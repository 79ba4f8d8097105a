'use client';
// One bank connection: its state, facts, provider accounts with their mapping, and its actions.
import { Landmark, LoaderCircle, RefreshCw, Unlink } from 'lucide-react';
import { useId, useState } from 'react';
import { tr } from '@/lib/i18n';
import type { BankAccountLink, BankConnection, Plan } from '@/lib/plan';
import { Modal } from '@/components/ui';
import { accountKindLabels } from '@/features/accounts';
import { consentDaysLeft, consentLapsed, fixedTargetOf } from './bookkeeping';
import { bankCodeText, bankStatusLabels, type BankStatusKey } from './errors';
import { formatDateTime, formatLongDate } from './format';

export interface BankConnectionCardProps {
  connection: BankConnection;
  plan: Plan;
  now: string;
  busy: boolean;
  onSync: () => void;
  onReauth: () => void;
  onReconnect: () => void;
  onMap: (providerAccountId: string, target: { existing: string } | null) => void;
  onDisconnect: (deleteBookings: boolean) => void;
}

/** The status the card shows: a lapsed consent counts as expired whatever is stored. */
export function effectiveStatus(connection: BankConnection, now: string): BankStatusKey {
  return consentLapsed(connection, now) ? 'expired' : connection.status;
}

function linkKind(link: BankAccountLink): string {
  if (link.kind === 'savings') return tr('Sparkonto', 'Savings account');
  if (link.kind === 'checking') return tr('Girokonto', 'Current account');
  return tr('Konto', 'Account');
}

const fixedHint = () =>
  tr(
    'Nach dem ersten Abruf ist die Zuordnung fest. Zum Ändern die Verbindung trennen und neu verbinden.',
    'After the first fetch the mapping is fixed. To change it, disconnect and connect again.',
  );

function MappingChoice({ link, plan, busy, onMap }: { link: BankAccountLink; plan: Plan; busy: boolean; onMap: BankConnectionCardProps['onMap'] }) {
  const id = useId();
  const fixed = fixedTargetOf(plan, link);
  const accounts = [plan.account, ...(plan.accounts ?? [])].filter((a) => a.kind !== 'cash' && (a.currency ?? 'EUR') === link.currency);
  return (
    <div className="bank-map">
      <label htmlFor={id}>
        {tr('Importieren nach', 'Import to')}
        {fixed ? tr(' · fest seit dem ersten Abruf', ' · fixed since the first fetch') : ''}
      </label>
      <select id={id} value={link.accountId ?? ''} disabled={busy || !!fixed} title={fixedHint()}
        onChange={(event) => onMap(link.providerAccountId, event.target.value ? { existing: event.target.value } : null)}>
        <option value="">{tr('Nicht importieren', 'Do not import')}</option>
        {accounts.map((a) => <option key={a.id} value={a.id}>{`${a.name} (${accountKindLabels[a.kind]})`}</option>)}
      </select>
    </div>
  );
}

export function BankConnectionCard({ connection, plan, now, busy, onSync, onReauth, onReconnect, onMap, onDisconnect }: BankConnectionCardProps) {
  const status = effectiveStatus(connection, now);
  const disconnected = connection.status === 'disconnected';
  const daysLeft = consentDaysLeft(connection, now);
  const [confirming, setConfirming] = useState(false);
  const [deleteBookings, setDeleteBookings] = useState(false);
  const titleId = useId();
  const mapped = connection.accounts.some((l) => !!l.accountId);

  return (
    <article className="bank-connection" data-status={status} aria-labelledby={titleId}>
      <div className="bank-connection-head">
        <span className="bank-connection-icon" aria-hidden><Landmark size={18} strokeWidth={1.7} /></span>
        <h3 id={titleId}>{connection.institutionName}</h3>
        <span className={`bank-chip bank-status-${status}`}>{bankStatusLabels[status]}</span>
        {connection.sandbox ? <span className="bank-chip bank-chip-demo">{tr('Testverbindung', 'Test connection')}</span> : null}
      </div>
      <dl className="bank-facts">
        <div>
          <dt>{tr('Letzter erfolgreicher Abruf', 'Last successful fetch')}</dt>
          <dd>{formatDateTime(connection.lastSyncAt)}</dd>
        </div>
        <div>
          <dt>{tr('Freigabe gültig bis', 'Authorisation valid until')}</dt>
          <dd>
            {formatLongDate(connection.consentValidUntil)}
            {daysLeft !== null && daysLeft >= 0 && daysLeft <= 14 ? tr(` · noch ${daysLeft} Tage`, ` · ${daysLeft} days left`) : ''}
          </dd>
        </div>
        {connection.lastError ? (
          <div>
            <dt>{tr('Hinweis', 'Notice')}</dt>
            <dd>{bankCodeText(connection.lastError)}</dd>
          </div>
        ) : null}
      </dl>
      {!disconnected && connection.accounts.length > 0 ? (
        <ul className="bank-links">
          {connection.accounts.map((link) => (
            <li key={link.providerAccountId}>
              <div className="bank-link-name">
                <strong>{link.name || tr('Konto', 'Account')}</strong>
                <span>
                  {linkKind(link)} · ••{link.ibanLast4} · {link.currency}
                  {link.lastError ? ` · ${bankCodeText(link.lastError)}` : ''}
                </span>
              </div>
              <MappingChoice link={link} plan={plan} busy={busy} onMap={onMap} />
            </li>
          ))}
        </ul>
      ) : null}
      <div className="bank-actions">
        {status === 'expired' || status === 'authorization-required' ? (
          <button type="button" className="button primary" disabled={busy} onClick={onReauth}>{tr('Erneut freigeben', 'Authorise again')}</button>
        ) : disconnected ? (
          <button type="button" className="button primary" disabled={busy} onClick={onReconnect}>{tr('Neu verbinden', 'Reconnect')}</button>
        ) : (
          <button type="button" className="button primary" disabled={busy || !mapped} onClick={onSync} aria-busy={busy || undefined}>
            {busy ? <LoaderCircle size={16} className="bank-spin" aria-hidden /> : <RefreshCw size={16} aria-hidden />}
            {busy ? tr('Wird abgerufen …', 'Fetching …') : tr('Abrufen & prüfen', 'Fetch & check')}
          </button>
        )}
        {!disconnected ? (
          <button type="button" className="button ghost" disabled={busy} onClick={() => { setDeleteBookings(false); setConfirming(true); }}>
            <Unlink size={16} aria-hidden />
            {tr('Trennen', 'Disconnect')}
          </button>
        ) : null}
      </div>
      <Modal open={confirming} onClose={() => setConfirming(false)} title={tr('Bankverbindung trennen?', 'Disconnect bank?')}
        description={tr(
          'Die Freigabe wird beim Anbieter widerrufen und die Zuordnung aufgehoben. Die Konten bleiben mit ihrem letzten Stand als manuelle Konten erhalten.',
          'The authorisation is revoked at the provider and the mapping removed. The accounts stay with their last balance as manual accounts.',
        )}>
        <label className="bank-check">
          <input type="checkbox" checked={deleteBookings} onChange={(event) => setDeleteBookings(event.target.checked)} />
          {tr('Abgerufene Buchungen dieser Verbindung löschen', 'Delete fetched bookings of this connection')}
        </label>
        <p className="bank-hint">
          {tr(
            'Bereits gebuchte Zahlungen bleiben als bezahlt markiert, damit nichts doppelt abgezogen wird.',
            'Payments already booked stay marked as paid, so nothing is deducted twice.',
          )}
        </p>
        <div className="rec-actions">
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={() => setConfirming(false)}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="button" className="button danger" disabled={busy} onClick={() => { setConfirming(false); onDisconnect(deleteBookings); }}>
            {tr('Trennen', 'Disconnect')}
          </button>
        </div>
      </Modal>
    </article>
  );
}
