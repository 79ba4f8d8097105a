// Focus handling shared by the kit's dialogs: where focus goes when one opens and where it returns.

const fieldSelector = [
  '[data-autofocus]',
  'input:not([type="hidden"]):not(:disabled)',
  'select:not(:disabled)',
  'textarea:not(:disabled)',
].join(', ');

/** The element to focus when a dialog with a form opens: one marked `data-autofocus`, else its first field. */
export function firstField(root: ParentNode | null | undefined): HTMLElement | null {
  if (!root) return null;
  return root.querySelector<HTMLElement>('[data-autofocus]') ?? root.querySelector<HTMLElement>(fieldSelector);
}

/** The element that has focus now (the opener of a dialog about to open), if it is a real control. */
export function focusedElement(): HTMLElement | null {
  const el = globalThis.document?.activeElement;
  return el instanceof HTMLElement && el !== document.body ? el : null;
}

/**
 * Puts focus back on the opener of a closed dialog; when the opener is gone (its row was deleted, its
 * sheet closed), on the page's main area, so focus never falls to the document body. Focus that the
 * owner has already moved elsewhere (outside the dialog) stays where it is.
 */
export function returnFocus(opener: HTMLElement | null, dialog?: Element | null): void {
  const active = document.activeElement;
  if (active && active !== document.body && !dialog?.contains(active)) return;
  const target = opener?.isConnected ? opener : document.getElementById('main');
  target?.focus({ preventScroll: true });
}
