'use client';
import { X } from 'lucide-react';
import { useEffect, useId, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { trackEntries, type EntryTracker } from './entries';
import { firstField, focusedElement, returnFocus } from './focus';

export interface SheetProps {
  title: ReactNode;
  close: () => void;
  children?: ReactNode;
  /** The entries were taken out (saved, copied, printed): closing loses nothing, so it never asks. */
  entriesTaken?: boolean;
}

/**
 * The record editors' dialog: the browser's modal dialog element, shown while mounted. It opens with
 * focus on the first field of its body and gives focus back to its opener when it is unmounted.
 * Escape, the close button and a click on the backdrop ask before discarding more than one changed field.
 */
export function Sheet({ title, close, children, entriesTaken = false }: SheetProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const headingId = useId();
  const closeRef = useRef(close);
  const takenRef = useRef(entriesTaken);
  // Read while the sheet is first drawn, before anything inside it can take focus.
  const [opener] = useState(focusedElement);
  const entries = useRef<EntryTracker | null>(null);
  useEffect(() => { closeRef.current = close; takenRef.current = entriesTaken; });

  /** Closes unless the user keeps entries they would lose; true when it closes. */
  const requestClose = () => {
    const keep = !takenRef.current && (entries.current?.changed() ?? 0) > 1
      && !window.confirm(tr('Deine Eingaben gehen verloren. Trotzdem schließen?', 'Your entries will be lost. Close anyway?'));
    if (!keep) closeRef.current();
    return !keep;
  };

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (!dialog.open) dialog.showModal();
    const body = dialog.querySelector<HTMLElement>('.rec-sheet-body');
    firstField(body)?.focus();
    entries.current = body ? trackEntries(body) : null;
    const onCancel = (event: Event) => {
      event.preventDefault();
      // A cancel the browser does not let us refuse closes the dialog anyway: it is shown again.
      if (!requestClose() && !event.cancelable) requestAnimationFrame(() => { if (dialog.isConnected && !dialog.open) dialog.showModal(); });
    };
    dialog.addEventListener('cancel', onCancel);
    return () => {
      entries.current?.dispose();
      dialog.removeEventListener('cancel', onCancel);
      // The owner unmounts the dialog to close it, which the browser does not count as closing it:
      // focus goes back to the opener by hand.
      if (dialog.open) dialog.close();
      returnFocus(opener, dialog);
    };
  }, [opener]);

  const onClick = (event: MouseEvent<HTMLDialogElement>) => {
    if (event.target !== ref.current) return;
    const box = ref.current.getBoundingClientRect();
    const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!inside) requestClose();
  };

  return (
    <dialog ref={ref} className="rec-sheet" aria-labelledby={headingId} onClick={onClick}>
      <div className="rec-sheet-head">
        <h2 id={headingId}>{title}</h2>
        <button type="button" className="icon-button" onClick={() => requestClose()} aria-label={tr('Schließen', 'Close')} title={tr('Schließen', 'Close')}>
          <X size={18} strokeWidth={1.75} aria-hidden />
        </button>
      </div>
      <div className="rec-sheet-body">{children}</div>
    </dialog>
  );
}
