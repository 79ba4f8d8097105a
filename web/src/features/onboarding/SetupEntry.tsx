'use client';
// The settings page's way into the guided setup: the profile card's button, and the page address
// with "setup" (the frame's demo badge links there).
import dynamic from 'next/dynamic';
import { useSyncExternalStore } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';

const SetupWizard = dynamic(() => import('./SetupWizard').then((m) => m.SetupWizard), { ssr: false });

let open = false;
const listeners = new Set<() => void>();
const emit = () => { for (const l of [...listeners]) l(); };
const subscribe = (l: () => void) => { listeners.add(l); return () => { listeners.delete(l); }; };

/** Opens the guided setup of the mounted entry (the settings page calls it for "?setup=1"). */
export function requestSetupWizard(): void {
  open = true;
  emit();
}

function closeWizard(): void {
  open = false;
  emit();
}

export function SetupEntry({ plan, disabled = false }: { plan: Plan; disabled?: boolean }) {
  const isOpen = useSyncExternalStore(subscribe, () => open, () => false);
  return (
    <>
      <button type="button" className="button" disabled={disabled} onClick={requestSetupWizard}>
        {plan.isDemo ? tr('Eigenen Plan einrichten', 'Set up your own plan') : tr('Neu einrichten', 'Set up again')}
      </button>
      {isOpen && !disabled ? <SetupWizard close={closeWizard} /> : null}
    </>
  );
}
