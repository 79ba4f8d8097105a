'use client';
// Long lists of the dashboard in pages: the first rows, then a button that shows the next page.
// The first row of a new page takes the focus, so the keyboard goes on where the list grew.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';

export interface PagedListProps<T> {
  items: readonly T[];
  pageSize: number;
  className: string;
  /** One row: an `li` element with its key. */
  row: (item: T) => ReactNode;
}

/** The list's first rows and a button that shows the next page (none once all are shown). */
export function PagedList<T>({ items, pageSize, className, row }: PagedListProps<T>) {
  const [count, setCount] = useState(pageSize);
  const listRef = useRef<HTMLUListElement>(null);
  const focusRow = useRef<number | null>(null);
  useEffect(() => {
    const index = focusRow.current;
    focusRow.current = null;
    const element = index === null ? null : listRef.current?.children[index];
    if (element instanceof HTMLElement) {
      element.tabIndex = -1;
      element.focus();
    }
  }, [count]);
  const rest = items.length - count;
  const next = Math.min(pageSize, rest);
  return (
    <>
      <ul className={className} ref={listRef}>{(rest > 0 ? items.slice(0, count) : items).map(row)}</ul>
      {rest > 0 ? (
        <button type="button" className="button small ghost paged-more" onClick={() => { focusRow.current = count; setCount(count + pageSize); }}>
          {tr(`${next} weitere anzeigen`, `Show ${next} more`)}
          <span className="muted"> {tr(`(${count} von ${items.length})`, `(${count} of ${items.length})`)}</span>
        </button>
      ) : null}
    </>
  );
}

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
