'use client';
import Link from 'next/link';
import { useId, useMemo, useState } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { findSavingsHints } from '@/features/insights';

function HintList({ plan }: { plan: Plan }) {
  // Computed only while the panel is open.
  const hints = useMemo(() => findSavingsHints(plan), [plan]);
  if (hints.length === 0) return <p className="muted">{tr('Aktuell gibt es keine auffälligen Einträge.', 'There are no striking entries right now.')}</p>;
  return (
    <ul className="future-hints">
      {hints.map((hint) => (
        <li key={hint.id}>
          <strong>{hint.title}</strong>
          <p>{hint.reason}</p>
          <p className="muted num">{hint.calculation}</p>
          <Link href={hint.route}>{tr('Einträge ansehen', 'View entries')}</Link>
        </li>
      ))}
    </ul>
  );
}

/** The savings hints behind a toggle. */
export function SavingsDetective({ plan }: { plan: Plan }) {
  const [open, setOpen] = useState(false);
  const panelId = useId();
  return (
    <section className="rec-card future-detective" aria-labelledby={`${panelId}-title`}>
      <div className="card-head">
        <h2 id={`${panelId}-title`}>{tr('Spar-Detektiv', 'Savings detective')}</h2>
        <button type="button" className="button small" aria-expanded={open} aria-controls={panelId} onClick={() => setOpen((v) => !v)}>
          {open ? tr('Schließen', 'Close') : tr('Hinweise ansehen', 'Show hints')}
        </button>
      </div>
      <div id={panelId} hidden={!open}>{open ? <HintList plan={plan} /> : null}</div>
    </section>
  );
}
