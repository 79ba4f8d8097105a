'use client';
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { firstField, focusedElement, returnFocus } from './focus';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  variant?: 'modal' | 'drawer';
  /** False: Escape and outside clicks do nothing and there is no close button (the content offers its own way out). */
  dismissible?: boolean;
  className?: string;
  children?: ReactNode;
}

/**
 * A controlled dialog; every request to close (button, Escape, outside click) calls onClose, unless it is
 * not dismissible. It opens
 * with focus on the first field of its body (or its first control) and gives focus back to the element
 * that had it before opening.
 */
export function Modal({ open, onClose, title, description, variant = 'modal', dismissible = true, className, children }: ModalProps) {
  const descriptionProps = description ? {} : { 'aria-describedby': undefined };
  const guard = dismissible ? {} : { onEscapeKeyDown: (e: Event) => e.preventDefault(), onPointerDownOutside: (e: Event) => e.preventDefault() };
  const opener = useRef<HTMLElement | null>(null);
  const body = useRef<HTMLDivElement>(null);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => { if (!next) onClose(); }}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" data-variant={variant} />
        <Dialog.Content className={className ? `dialog-sheet ${className}` : 'dialog-sheet'} data-variant={variant} {...descriptionProps} {...guard}
          onOpenAutoFocus={(event) => {
            // Runs before focus moves in, so the focused element is still the opener.
            opener.current = focusedElement();
            const field = firstField(body.current);
            if (field) { event.preventDefault(); field.focus(); }
          }}
          onCloseAutoFocus={(event) => { event.preventDefault(); returnFocus(opener.current, event.target as Element); }}>
          <div className="dialog-top">
            <Dialog.Title className="dialog-title">{title}</Dialog.Title>
            {dismissible ? (
              <Dialog.Close className="icon-button" aria-label={tr('Schließen', 'Close')} title={tr('Schließen', 'Close')}>
                <X size={18} strokeWidth={1.75} aria-hidden />
              </Dialog.Close>
            ) : null}
          </div>
          {description ? <Dialog.Description className="dialog-description">{description}</Dialog.Description> : null}
          <div className="dialog-body" ref={body}>{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
