'use client';
// The card of cancellation deadlines due soon, each with its cancellation letter.
import { FileText } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Subscription } from '@/lib/plan';
import { CancellationLetterDialog } from './CancellationLetterDialog';
import { longDate } from './format';
import { upcomingCancellationDeadlines, type CancellationDeadline } from './letter';
import './letter.css';

export function deadlineText(entry: Pick<CancellationDeadline, 'deadline' | 'daysLeft' | 'overdue'>): string {
  const date = longDate(entry.deadline);
  if (entry.overdue) return tr(`Frist am ${date} abgelaufen`, `Deadline passed on ${date}`);
  if (entry.daysLeft === 0) return tr(`Frist läuft heute ab (${date})`, `Deadline ends today (${date})`);
  return entry.daysLeft === 1
    ? tr(`Noch 1 Tag bis ${date}`, `1 day left until ${date}`)
    : tr(`Noch ${entry.daysLeft} Tage bis ${date}`, `${entry.daysLeft} days left until ${date}`);
}

export interface CancellationDeadlinesProps {
  subscriptions: readonly Subscription[];
  /** The page's as-of date; deadlines within 30 days of it (and up to 14 days past) are listed. */
  asOf: PlanDate;
}

/** Nothing when no deadline is due. */
export function CancellationDeadlines({ subscriptions, asOf }: CancellationDeadlinesProps) {
  const entries = useMemo(() => upcomingCancellationDeadlines(subscriptions, asOf, 30), [subscriptions, asOf]);
  const [open, setOpen] = useState<Subscription | null>(null);
  if (entries.length === 0) return null;
  return (
    <section className="card letter-deadlines" aria-label={tr('Anstehende Kündigungsfristen', 'Upcoming cancellation deadlines')}>
      <h2>{tr(`Kündigungsfristen im Blick (${entries.length})`, `Cancellation deadlines (${entries.length})`)}</h2>
      <ul>
        {entries.map((entry) => (
          <li key={entry.subscription.id} data-overdue={entry.overdue || undefined}>
            <span className="letter-deadline-text">
              <strong>{entry.subscription.serviceName}</strong>
              <span className="letter-deadline-when">{deadlineText(entry)}</span>
            </span>
            <button type="button" className="button small" onClick={() => setOpen(entry.subscription)}>
              <FileText size={15} aria-hidden />{tr('Kündigungsschreiben', 'Cancellation letter')}
            </button>
          </li>
        ))}
      </ul>
      {open ? <CancellationLetterDialog subscription={open} asOf={asOf} close={() => setOpen(null)} /> : null}
    </section>
  );
}
