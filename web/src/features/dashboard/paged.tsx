'use client';
// A disclosure that renders its content only once opened.
import { useState, type ReactNode } from 'react';

/** A disclosure whose content is rendered only while it is open. */
export function LazyDetails({ className, summary, children }: { className?: string; summary: ReactNode; children: () => ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <details className={className} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>{summary}</summary>
      {open ? children() : null}
    </details>
  );
}
