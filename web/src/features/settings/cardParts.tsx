'use client';
// Small pieces several settings cards repeat.
import { Check, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import type { MessagePlace, SettingsPageApi } from './page';

/** The small bin button next to a saved, named entry. */
export function DeleteNamedButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="button ghost small" aria-label={label} onClick={onClick}>
      <Trash2 size={15} aria-hidden />
    </button>
  );
}

/** A settings checkbox with the hint below it that describes the current choice. */
export function CheckWithHint({ hintId, label, checked, disabled, onChange, hint }: {
  hintId: string;
  label: string;
  checked: boolean;
  disabled: boolean;
  onChange: (checked: boolean) => void;
  hint: ReactNode;
}) {
  return (
    <>
      <label className="settings-check">
        <input type="checkbox" disabled={disabled} checked={checked} onChange={(e) => onChange(e.target.checked)} aria-describedby={hintId} />
        <span>{label}</span>
      </label>
      <p id={hintId} className="settings-hint">{hint}</p>
    </>
  );
}

/**
 * A card's row of buttons with the page message they caused below it, where the user acted: the
 * buttons above keep their place. The status region is always there, so a new text is announced.
 */
export function CardActions({ page, place, children }: { page: SettingsPageApi; place: MessagePlace; children: ReactNode }) {
  const message = page.message?.place === place ? page.message : null;
  return (
    <div className="settings-card-actions">
      <div className="settings-actions">{children}</div>
      <div role="status" className="settings-message-slot">
        {message && !message.error ? <p className="settings-status"><Check size={17} strokeWidth={2} aria-hidden />{message.text}</p> : null}
      </div>
      {message?.error && !page.dialogOpen ? <p role="alert" className="settings-error">{message.text}</p> : null}
    </div>
  );
}
