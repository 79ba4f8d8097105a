'use client';
import { X } from 'lucide-react';
import { useEffect, useId, useRef, type MouseEvent, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';

export interface SheetProps { title: ReactNode; close: () => void; children?: ReactNode }

/** The record editors' dialog: the browser's modal dialog element, shown while mounted. */
export function Sheet({ title, close, children }: SheetProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const headingId = useId();
  const closeRef = useRef(close);
  useEffect(() => { closeRef.current = close; });

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    // The owner unmounts the dialog to close it, which the browser does not count as closing it:
    // focus goes back to the opener by hand.
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    const onCancel = (event: Event) => { event.preventDefault(); closeRef.current(); };
    dialog.addEventListener('cancel', onCancel);
    return () => {
      dialog.removeEventListener('cancel', onCancel);
      if (dialog.open) dialog.close();
      const active = document.activeElement;
      if (opener?.isConnected && (!active || active === document.body || dialog.contains(active))) opener.focus();
    };
  }, []);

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
