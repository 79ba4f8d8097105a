'use client';
// Long lists and tables in pages: the first rows, then a button that shows the next page. The first row
// of a new page takes the focus, so the keyboard goes on where the list grew.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';

export interface Paging {
  /** Rows to show: the first pages (may exceed the number of rows). */
  count: number;
  pageSize: number;
  /** Spread onto the element whose children are the rows: a list, a table body. */
  rowsProps: { 'data-paged-rows': string };
  /** Shows the next page and focuses its first row. */
  more: () => void;
}

export function usePaging(pageSize: number): Paging {
  const id = useId();
  const [count, setCount] = useState(pageSize);
  const [focusRow, setFocusRow] = useState<number | null>(null);
  useEffect(() => {
    if (focusRow === null) return;
    const element = document.querySelector(`[data-paged-rows="${CSS.escape(id)}"]`)?.children[focusRow];
    if (element instanceof HTMLElement) {
      element.setAttribute('tabindex', '-1');
      element.focus();
    }
  }, [focusRow, id]);
  return {
    count,
    pageSize,
    rowsProps: { 'data-paged-rows': id },
    more: () => {
      setFocusRow(count);
      setCount(count + pageSize);
    },
  };
}

/** "{n} weitere anzeigen ({shown} von {total})", or nothing once all rows are shown. */
export function ShowMore({ paging, total }: { paging: Paging; total: number }) {
  const rest = total - paging.count;
  if (rest <= 0) return null;
  const next = Math.min(paging.pageSize, rest);
  return (
    <button type="button" className="button small ghost paged-more" onClick={paging.more}>
      {tr(`${next} weitere anzeigen`, `Show ${next} more`)}
      <span className="muted"> {tr(`(${paging.count} von ${total})`, `(${paging.count} of ${total})`)}</span>
    </button>
  );
}

export interface PagedListProps<T> {
  items: readonly T[];
  pageSize: number;
  className?: string;
  /** One row: an `li` element with its key. */
  row: (item: T) => ReactNode;
}

/** A list's first rows and the button that shows the next page. */
export function PagedList<T>({ items, pageSize, className, row }: PagedListProps<T>) {
  const paging = usePaging(pageSize);
  return (
    <>
      <ul className={className} {...paging.rowsProps}>{items.slice(0, paging.count).map(row)}</ul>
      <ShowMore paging={paging} total={items.length} />
    </>
  );
}
