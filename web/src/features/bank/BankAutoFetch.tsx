'use client';
// The frame's part of the automatic bank fetch: the run once per page load (its code loads only
// when a connection is due), and the pill that leads to the bank page while a fetched preview waits.
import Link from 'next/link';
import { Landmark } from 'lucide-react';
import { useEffect, useSyncExternalStore } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { claimAutoFetchRun, getPendingPreview, subscribePendingPreview, type BankDataAlert } from './autoFetchState';
import './autofetch.css';

export interface BankAutoFetchOptions {
  plan: Plan;
  ready: boolean;
  update: (transform: (plan: Plan) => Plan) => Promise<boolean>;
  /** The notification queue; it filters, de-duplicates and sends. */
  notify: (alerts: BankDataAlert[]) => unknown;
}

/** Starts the automatic fetch when the plan is ready and a connection is due; evaluated again after every plan change. */
export function useBankAutoFetch({ plan, ready, update, notify }: BankAutoFetchOptions): void {
  useEffect(() => {
    const now = new Date().toISOString();
    const due = claimAutoFetchRun(plan, ready, now);
    if (!due) return;
    void Promise.all([import('./autoFetch'), import('./select')])
      .then(([{ runAutoFetch }, { chooseBankProvider }]) => runAutoFetch(plan, due, now, { provider: chooseBankProvider, update, notify }))
      .catch(() => undefined);
  }, [plan, ready, update, notify]);
}

/** The text of the pill for a preview of the plan's connection. */
export function pillText(plan: Plan, preview: { connectionId: string; accounts: { newBookings: unknown[] }[] }): string {
  const n = preview.accounts.reduce((sum, a) => sum + a.newBookings.length, 0);
  const bank = (plan.bankConnections ?? []).find((c) => c.id === preview.connectionId)?.institutionName ?? tr('deiner Bank', 'your bank');
  if (n === 0) return tr(`Neuer Kontostand von ${bank}`, `New balance from ${bank}`);
  return tr(`${n} neue ${n === 1 ? 'Buchung' : 'Buchungen'} von ${bank}`, `${n} new ${n === 1 ? 'booking' : 'bookings'} from ${bank}`);
}

export function BankAutoFetchPill({ plan }: { plan: Plan }) {
  const preview = useSyncExternalStore(subscribePendingPreview, getPendingPreview, () => null);
  if (!preview) return null;
  return (
    <Link href="/banks/#bank-real-title" className="bank-autofetch-pill">
      <Landmark size={16} aria-hidden />
      <span className="bank-autofetch-text">{pillText(plan, preview)}</span>
      <strong>{tr('Prüfen', 'Check')}</strong>
    </Link>
  );
}
