'use client';
// Quick capture: one real-world booking from a spoken or typed German sentence, a receipt or a
// form, reviewed before it is saved, with a short-lived undo.
import { createContext, lazy, Suspense, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { usePlan } from '@/features/store';
import { whenIdle } from '@/features/shell/idle';
import { undoBooking, type CreatedRef } from './booking';
import type { CapturePreset } from './draft';

// The dialog and its readers load on first opening, so the frame's own script stays small.
const loadDialog = () => import('./CaptureDialog');
const CaptureDialog = lazy(loadDialog);

export type { CapturePreset } from './draft';

type OpenCapture = (preset?: CapturePreset) => void;
const CaptureContext = createContext<OpenCapture | null>(null);
const ignore: OpenCapture = () => {};

/** Opens the quick-capture dialog; outside the provider the returned function does nothing. */
export function useQuickCapture(): OpenCapture {
  return useContext(CaptureContext) ?? ignore;
}

export const toastMilliseconds = 12_000;

interface Toast { serial: number; text: string; created: CreatedRef[] }

function focusInsideField(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el) return false;
  const tag = el.tagName.toLowerCase();
  return tag === 'input' || tag === 'textarea' || tag === 'select' || el.isContentEditable;
}

function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"], dialog[open], [role="alertdialog"]') !== null;
}

const presetKeys = ['kind', 'loanId', 'counterparty', 'accountId', 'date', 'source', 'amountCents', 'description', 'category', 'toAccountId', 'dueDate'] as const;

/** Only the draft fields of a preset count (an opener used as a click handler hands over its event). */
function presetFrom(value: unknown): CapturePreset {
  if (!value || typeof value !== 'object') return {};
  const source = value as Record<string, unknown>;
  const preset: Record<string, unknown> = {};
  for (const key of presetKeys) if (source[key] !== undefined) preset[key] = source[key];
  return preset as CapturePreset;
}

export function QuickCaptureProvider({ children }: { children: ReactNode }) {
  const { update } = usePlan();
  const [preset, setPreset] = useState<CapturePreset | null>(null);
  const [toast, setToast] = useState<Toast | null>(null);
  const [undoing, setUndoing] = useState(false);
  const serial = useRef(0);

  const open = useCallback<OpenCapture>((p) => setPreset(presetFrom(p)), []);
  useEffect(() => whenIdle(() => { void loadDialog(); }), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!event.altKey || event.ctrlKey || event.metaKey || event.key.toLowerCase() !== 'e') return;
      if (dialogOpen() || focusInsideField()) return;
      event.preventDefault();
      setPreset({});
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  // The toast hides itself; the timer waits while an undo runs and starts again afterwards.
  useEffect(() => {
    if (!toast || undoing) return;
    const timer = window.setTimeout(() => setToast((t) => (t && t.serial === toast.serial ? null : t)), toastMilliseconds);
    return () => window.clearTimeout(timer);
  }, [toast, undoing]);

  const saved = useCallback((text: string, created: CreatedRef[]) => {
    serial.current += 1;
    setToast({ serial: serial.current, text, created });
  }, []);

  const undo = async () => {
    if (!toast || undoing) return;
    const current = toast;
    setUndoing(true);
    const ok = await update((plan) => undoBooking(plan, current.created), { undo: true });
    setUndoing(false);
    if (ok) setToast((t) => (t && t.serial === current.serial ? null : t));
  };

  return (
    <CaptureContext.Provider value={open}>
      {children}
      {preset ? <Suspense fallback={null}><CaptureDialog preset={preset} close={() => setPreset(null)} onSaved={saved} /></Suspense> : null}
      {toast ? (
        <div className="capture-toast" role="status">
          <span>{toast.text}</span>
          <button type="button" className="button small" onClick={() => void undo()} disabled={undoing}>
            {undoing ? tr('Wird rückgängig gemacht …', 'Undoing …') : tr('Rückgängig', 'Undo')}
          </button>
        </div>
      ) : null}
    </CaptureContext.Provider>
  );
}

