'use client';
// Small pieces several settings cards repeat.
import { Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';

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
