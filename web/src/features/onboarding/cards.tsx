'use client';
// The new user's welcome card with its four ways to start, and the first-steps checklist.
import dynamic from 'next/dynamic';
import Link from 'next/link';
import { useRouter } from 'next/navigation';
import { Check, Compass, FileUp, FlaskConical, Landmark, X } from 'lucide-react';
import { useEffect, useRef, useState, useSyncExternalStore, type MouseEvent, type ReactNode } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { createDemoPlan } from '@/lib/store/demo';
import { LegalDialog } from '@/features/legal/LegalDialog';
import { acceptTerms, hasAcceptedTerms } from '@/features/legal/terms';
import { usePlan } from '@/features/store';
import { setAppMode, useAppMode } from '@/features/workspace/store';
import {
  hideSetupChecklist, setupChecklistItems, setupHiddenServerSnapshot, setupHiddenSnapshot, subscribeSetupHidden,
} from './setup';

const SetupWizard = dynamic(() => import('./SetupWizard').then((m) => m.SetupWizard), { ssr: false });

/** Loads the demo plan in place of the current one. */
export async function loadDemoPlan(replace: ReturnType<typeof usePlan>['replace']): Promise<boolean> {
  return replace(createDemoPlan(todayBerlin()), 'Vor dem Laden des Demoplans', { bulk: 'reset', source: 'onboarding' });
}

function Option({ icon, title, text, href, onClick }: {
  icon: ReactNode; title: string; text?: string; href?: string; onClick: (event: MouseEvent) => void;
}) {
  const body = (
    <>
      <span className="welcome-option-icon" aria-hidden>{icon}</span>
      <span className="welcome-option-text"><b>{title}</b>{text ? <small>{text}</small> : null}</span>
    </>
  );
  return href
    ? <Link href={href} className="welcome-option" onClick={onClick}>{body}</Link>
    : <button type="button" className="welcome-option" onClick={onClick}>{body}</button>;
}

export function WelcomeCard() {
  const { replace } = usePlan();
  const router = useRouter();
  const mode = useAppMode();
  // Drawn only in the browser (the dashboard body is not prerendered): storage can be read at once.
  const [ticked, setTicked] = useState(hasAcceptedTerms);
  const [nudged, setNudged] = useState(false);
  const [legal, setLegal] = useState<'nutzung' | 'datenschutz' | null>(null);
  const [wizard, setWizard] = useState(false);
  const boxRef = useRef<HTMLInputElement>(null);

  useEffect(() => { if (mode === null) setAppMode('simple'); }, [mode]);

  /** True when the box is ticked (and the terms are then accepted); otherwise it nudges and cancels. */
  const gate = (event?: MouseEvent): boolean => {
    if (ticked) { acceptTerms(); return true; }
    event?.preventDefault();
    setNudged(true);
    boxRef.current?.focus();
    return false;
  };

  return (
    <section className="card welcome-card" aria-labelledby="welcome-title">
      <h2 id="welcome-title">{tr('Willkommen bei VELLANORDA', 'Welcome to VELLANORDA')}</h2>
      <p className="welcome-lead">{tr(
        'In wenigen Minuten zu deiner ersten Prognose: Wie viel kannst du ausgeben, ohne dass es später knapp wird? Alles bleibt auf diesem Gerät.',
        'Your first forecast in a few minutes: how much can you spend without running short later? Everything stays on this device.',
      )}</p>
      <div className={nudged && !ticked ? 'welcome-terms is-nudged' : 'welcome-terms'}>
        <input id="welcome-terms" type="checkbox" ref={boxRef} checked={ticked} onChange={(e) => { setTicked(e.target.checked); if (e.target.checked) setNudged(false); }} />
        <label htmlFor="welcome-terms">
          {tr('Ich akzeptiere die', 'I accept the')}{' '}
          <button type="button" className="link-button" onClick={() => setLegal('nutzung')}>{tr('Nutzungsbedingungen', 'Terms of Use (German)')}</button>{' '}
          {tr('und habe die', 'and have read the')}{' '}
          <button type="button" className="link-button" onClick={() => setLegal('datenschutz')}>{tr('Datenschutzerklärung', 'Privacy Policy (German)')}</button>
          {tr(' gelesen.', '.')}
        </label>
        {nudged && !ticked ? <p role="alert" className="welcome-nudge">{tr('Bitte setz zuerst das Häkchen.', 'Please tick the box first.')}</p> : null}
      </div>
      <div className="welcome-options">
        <Option icon={<Compass size={20} />} title={tr('Geführt einrichten', 'Guided setup')}
          text={tr('Kontostand, Einkommen und Fixkosten in 4 kurzen Schritten · ca. 3 Min.', 'Balance, income and fixed costs in 4 short steps · about 3 min')}
          onClick={(e) => { if (gate(e)) setWizard(true); }} />
        <Option icon={<FileUp size={20} />} title={tr('Kontoauszug importieren', 'Import a bank statement')} href="/settings/?import=csv"
          text={tr('CSV-Export aus dem Online-Banking (z. B. Sparkasse, ING, DKB, N26) · ca. 2 Min.', 'CSV export from online banking (e.g. Sparkasse, ING, DKB, N26) · about 2 min')}
          onClick={(e) => { gate(e); }} />
        <Option icon={<Landmark size={20} />} title={tr('Bank direkt verbinden', 'Connect your bank directly')} href="/banks/"
          text={tr('Automatischer Abruf über Enable Banking · einmalig ca. 10 Min.', 'Automatic fetch through Enable Banking · about 10 min once')}
          onClick={(e) => { gate(e); }} />
        <Option icon={<FlaskConical size={20} />} title={tr('Erst mal mit Beispieldaten umsehen', 'Look around with sample data first')}
          onClick={(e) => { if (gate(e)) void loadDemoPlan(replace).then((ok) => { if (ok) router.push('/dashboard/'); }); }} />
      </div>
      <LegalDialog open={legal !== null} initialTab={legal ?? 'nutzung'} onClose={() => setLegal(null)} />
      {wizard ? <SetupWizard close={() => setWizard(false)} /> : null}
    </section>
  );
}

export function SetupChecklistCard({ plan }: { plan: Plan }) {
  const hidden = useSyncExternalStore(subscribeSetupHidden, setupHiddenSnapshot, setupHiddenServerSnapshot);
  if (plan.isDemo || hidden) return null;
  const items = setupChecklistItems(plan);
  const done = items.filter((i) => i.done).length;
  if (done === items.length) return null;
  return (
    <section className="card setup-checklist" aria-labelledby="setup-checklist-title">
      <div className="card-head">
        <h2 id="setup-checklist-title">{tr('Erste Schritte', 'First steps')}</h2>
        <span className="muted">{tr(`${done} von ${items.length} erledigt`, `${done} of ${items.length} done`)}</span>
        <button type="button" className="icon-button" onClick={hideSetupChecklist}
          aria-label={tr('Erste Schritte ausblenden', 'Hide first steps')} title={tr('Ausblenden', 'Hide')}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="setup-progress" role="progressbar" aria-label={tr('Erste Schritte', 'First steps')}
        aria-valuemin={0} aria-valuemax={items.length} aria-valuenow={done}>
        <span style={{ width: `${(done / items.length) * 100}%` }} />
      </div>
      <ul className="setup-items">
        {items.map((item) => (
          <li key={item.id} data-done={item.done || undefined}>
            {item.done ? (
              <span className="setup-item-done"><Check size={16} aria-hidden />{item.label}<span className="visually-hidden"> {tr('(erledigt)', '(done)')}</span></span>
            ) : (
              <Link href={item.href} className="setup-item-link"><b>{item.label}</b><small>{item.hint}</small></Link>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
