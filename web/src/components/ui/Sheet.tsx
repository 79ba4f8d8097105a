'use client';
import { X } from 'lucide-react';
import { useEffect, useId, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { firstField, focusedElement, returnFocus } from './focus';

export interface SheetProps { title: ReactNode; close: () => void; children?: ReactNode }

/**
 * The record editors' dialog: the browser's modal dialog element, shown while mounted. It opens with
 * focus on the first field of its body and gives focus back to its opener when it is unmounted.
 */
export function Sheet({ title, close, children }: SheetProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const headingId = useId();
  const closeRef = useRef(close);
  // Read while the sheet is first drawn, before anything inside it can take focus.
  const [opener] = useState(focusedElement);
  useEffect(() => { closeRef.current = close; });

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (!dialog.open) dialog.showModal();
    firstField(dialog.querySelector('.rec-sheet-body'))?.focus();
    const onCancel = (event: Event) => { event.preventDefault(); closeRef.current(); };
    dialog.addEventListener('cancel', onCancel);
    return () => {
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
    if (!inside) close();
  };

  return (
    <dialog ref={ref} className="rec-sheet" aria-labelledby={headingId} onClick={onClick}>
      <div className="rec-sheet-head">
        <h2 id={headingId}>{title}</h2>
        <button type="button" className="icon-button" onClick={close} aria-label={tr('Schließen', 'Close')} title={tr('Schließen', 'Close')}>
          <X size={18} strokeWidth={1.75} aria-hidden />
        </button>
      </div>
      <div className="rec-sheet-body">{children}</div>
    </dialog>
  );
}
