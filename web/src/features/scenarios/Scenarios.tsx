'use client';
// The scenarios page: the stress-test lab, the comparison of saved scenarios and the list with its
// rename, copy, apply and delete.
import { FlaskConical, MoreHorizontal } from 'lucide-react';
import Link from 'next/link';
import { useRouter } from 'next/navigation';
import { useEffect, useId, useMemo, useRef, useState, type FormEvent } from 'react';
import { todayBerlin, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import type { Plan, Scenario } from '@/lib/plan';
import { CheckedField, EmptyState, Sheet } from '@/components/ui';
import { usePlan } from '@/features/store';
import { describeScenarioChange, handOverScenario } from '@/features/future';
import {
  applyConflicts, applyRestoreReason, applyScenarioToPlan, balanceIn12Months, compareScenarios, deleteScenario, duplicateScenario,
  horizonText, listMessages, renameScenario,
} from './list';
import { stressStart } from './stress';
import { StressTestLab } from './StressTestLab';
import './scenarios.css';

type Action = 'rename' | 'apply' | 'delete';

function RowMenu({ scenario, onAction, onDuplicate }: { scenario: Scenario; onAction: (a: Action) => void; onDuplicate: () => void }) {
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const root = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => { if (!root.current?.contains(e.target as Node)) setOpen(false); };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [open]);
  const item = (label: string, run: () => void) => (
    <li><button type="button" className="scenario-menu-item" onClick={() => { setOpen(false); toggle.current?.focus(); run(); }}>{label}</button></li>
  );
  return (
    <div className="scenario-menu" ref={root} onKeyDown={(e) => { if (e.key === 'Escape' && open) { e.stopPropagation(); setOpen(false); } }}>
      <button ref={toggle} type="button" className="icon-button" aria-expanded={open} aria-controls={menuId}
        aria-label={tr(`Aktionen für ${scenario.name}`, `Actions for ${scenario.name}`)} title={tr('Aktionen', 'Actions')} onClick={() => setOpen((o) => !o)}>
        <MoreHorizontal size={18} aria-hidden />
      </button>
      <ul id={menuId} className="scenario-menu-list" hidden={!open}>
        {item(tr('Umbenennen', 'Rename'), () => onAction('rename'))}
        {item(tr('Duplizieren', 'Duplicate'), onDuplicate)}
        {item(tr('In meinen Plan übernehmen', 'Apply to my plan'), () => onAction('apply'))}
        {item(tr('Löschen', 'Delete'), () => onAction('delete'))}
      </ul>
    </div>
  );
}

function CompareCard({ plan, from }: { plan: Plan; from: PlanDate }) {
  const [firstId, setFirstId] = useState(plan.scenarios[0]?.id ?? '');
  const [secondId, setSecondId] = useState('');
  const firstSel = useId();
  const secondSel = useId();
  const first = plan.scenarios.find((s) => s.id === firstId) ?? plan.scenarios[0] ?? null;
  const second = plan.scenarios.find((s) => s.id === secondId) ?? null;
  const lines = useMemo(() => compareScenarios(plan, from, first, second), [plan, from, first, second]);
  const currency = plan.account.currency || 'EUR';
  return (
    <section className="rec-card scenario-compare" aria-labelledby="compare-title">
      <h2 id="compare-title">{tr('Szenarien vergleichen', 'Compare scenarios')}</h2>
      <div className="scenario-compare-selects">
        <div>
          <label htmlFor={firstSel}>{tr('Szenario', 'Scenario')}</label>
          <select id={firstSel} value={first?.id ?? ''} onChange={(e) => setFirstId(e.target.value)}>
            {plan.scenarios.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
        </div>
        <div>
          <label htmlFor={secondSel}>{tr('Vergleich', 'Compare with')}</label>
          <select id={secondSel} value={second?.id ?? ''} onChange={(e) => setSecondId(e.target.value)}>
            <option value="">{tr('Aktueller Plan', 'Current plan')}</option>
            {plan.scenarios.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
        </div>
      </div>
      <ul className="scenario-compare-lines">
        {lines.map(({ horizon, cents }) => (
          <li key={horizon}>
            <span>{tr('Differenz in', 'Difference in')} {horizonText(horizon)}</span>
            <strong className={`num ${cents < 0 ? 'rec-negative' : 'rec-positive'}`}>{cents > 0 ? '+' : ''}{formatAmount(cents, currency)}</strong>
          </li>
        ))}
      </ul>
    </section>
  );
}

interface Dialog { action: Action; scenario: Scenario; plan: Plan }

export function Scenarios() {
  const { plan, update, replace } = usePlan();
  const router = useRouter();
  const today = todayBerlin();
  const from = stressStart(plan, today);
  const currency = plan.account.currency || 'EUR';
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [name, setName] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);

  const in12 = useMemo(() => new Map(plan.scenarios.map((s) => [s.id, balanceIn12Months(plan, from, s.changes)])), [plan, from]);
  const conflicts = useMemo(() => (dialog?.action === 'apply' ? applyConflicts(dialog.plan, dialog.scenario) : []), [dialog]);

  const open = (action: Action, scenario: Scenario) => {
    setDialog({ action, scenario, plan });
    setName(scenario.name);
    setOverwrite(false);
    setMessage(null);
  };
  const close = () => setDialog(null);

  const duplicate = async (scenario: Scenario) => {
    const ok = await update((p) => duplicateScenario(p, scenario));
    setMessage(ok ? { text: listMessages.copied(), ok } : { text: listMessages.failed(), ok });
  };

  const confirm = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!dialog || busy) return;
    const { action, scenario } = dialog;
    if (action === 'rename' && name.trim() === '') return;
    if (action === 'apply' && conflicts.length > 0 && !overwrite) return;
    setBusy(true);
    let ok: boolean;
    try {
      if (action === 'apply') {
        // A restore point first; the plan is replaced only while it is still the one the dialog showed.
        const next = applyScenarioToPlan(dialog.plan, scenario, overwrite);
        ok = await replace(next, applyRestoreReason, { source: 'manual' }, dialog.plan);
      } else {
        ok = await update((p) => (action === 'delete' ? deleteScenario(p, scenario) : renameScenario(p, scenario, name)));
      }
    } catch {
      ok = false;
    }
    setBusy(false);
    setDialog(null);
    setMessage(ok ? { text: action === 'apply' ? listMessages.applied() : listMessages.updated(), ok } : { text: listMessages.failed(), ok });
  };

  const titles: Record<Action, string> = {
    rename: tr('Szenario umbenennen', 'Rename scenario'),
    apply: tr('In deinen Plan übernehmen?', 'Apply to your plan?'),
    delete: tr('Szenario löschen?', 'Delete scenario?'),
  };
  const confirmLabels: Record<Action, string> = {
    rename: tr('Speichern', 'Save'),
    apply: tr('Verbindlich übernehmen', 'Apply for good'),
    delete: tr('Löschen', 'Delete'),
  };

  return (
    <div className="rec-page scenarios-page">
      <header className="rec-page-head">
        <div>
          <h1>{tr('Deine Szenarien', 'Your scenarios')}</h1>
          <p>{tr('Gespeicherte Szenarien im Vergleich zu deinem aktuellen Plan.', 'Saved scenarios compared with your current plan.')}</p>
        </div>
        <Link className="button primary" href="/future/">{tr('Neue Simulation', 'New simulation')}</Link>
      </header>

      <StressTestLab plan={plan} from={from} save={(transform) => update(transform)} />

      {message ? <p role="status" className={`scenario-message ${message.ok ? 'rec-positive' : 'rec-warning'}`}>{message.text}</p> : null}

      {plan.scenarios.length ? <CompareCard plan={plan} from={from} /> : null}

      <section className="scenario-list" aria-labelledby="scenario-list-title">
        <h2 id="scenario-list-title" className="visually-hidden">{tr('Gespeicherte Szenarien', 'Saved scenarios')}</h2>
        {plan.scenarios.length === 0 ? (
          <EmptyState>
            {tr('Du hast noch keine Szenarien gespeichert.', 'You have not saved any scenarios yet.')}{' '}
            <Link href="/future/">{tr('Erste Entscheidung simulieren', 'Simulate a first decision')}</Link>
          </EmptyState>
        ) : (
          <ul className="scenario-cards">
            {plan.scenarios.map((scenario) => (
              <li key={scenario.id} className="rec-card scenario-card">
                <span className="rec-icon rec-neutral" aria-hidden><FlaskConical size={19} strokeWidth={1.65} /></span>
                <div className="scenario-card-text">
                  <h3>{scenario.name}</h3>
                  <p className="muted">{scenario.description || (scenario.changes[0] ? describeScenarioChange(scenario.changes[0], currency) : '')}</p>
                </div>
                <div className="scenario-card-balance">
                  <span className="muted">{tr('In 12 Monaten', 'In 12 months')}</span>
                  <strong className="num">{formatAmount(in12.get(scenario.id) ?? 0, currency)}</strong>
                </div>
                <div className="scenario-card-actions">
                  <button type="button" className="button small" onClick={() => handOverScenario((path) => router.push(path), scenario)}
                    aria-label={tr(`${scenario.name} ansehen`, `View ${scenario.name}`)}>
                    {tr('Ansehen', 'View')}
                  </button>
                  <RowMenu scenario={scenario} onAction={(a) => open(a, scenario)} onDuplicate={() => void duplicate(scenario)} />
                </div>
              </li>
            ))}
          </ul>
        )}
      </section>

      {dialog ? (
        <Sheet title={titles[dialog.action]} close={close}>
          <form onSubmit={confirm} noValidate className="rec-form">
            {dialog.action === 'rename' ? (
              <CheckedField label="Name" wide>
                {(a11y) => <input type="text" name="name" required maxLength={150} value={name} onChange={(e) => setName(e.target.value)} {...a11y} />}
              </CheckedField>
            ) : null}
            {dialog.action === 'apply' ? (
              <div className="rec-wide scenario-apply">
                <p>{tr(`Diese Änderungen aus „${dialog.scenario.name}“ werden ab jetzt in deinem Plan berücksichtigt.`, `These changes from “${dialog.scenario.name}” will count in your plan from now on.`)}</p>
                <ul>{dialog.scenario.changes.map((c, i) => <li key={i}>{describeScenarioChange(c, currency)}</li>)}</ul>
                <p className="muted">{tr('Vorher wird ein Wiederherstellungspunkt angelegt. Erfasste Kontostand-Korrekturen deines Plans bleiben erhalten.', 'A restore point is made first. The balance corrections recorded in your plan are kept.')}</p>
                {conflicts.length ? (
                  <div className="scenario-conflicts" role="alert">
                    <p><strong>{tr('Seit dem Speichern des Szenarios hast du diese Einträge geändert:', 'You changed these entries after the scenario was saved:')}</strong></p>
                    <ul>
                      {conflicts.map((c) => (
                        <li key={`${c.kind}:${c.id}`}>
                          {tr(`„${c.title}“ – im Plan geändert am ${formatDay(c.liveUpdatedAt.slice(0, 10), { dateStyle: 'medium' })}`,
                            `“${c.title}” – changed in the plan on ${formatDay(c.liveUpdatedAt.slice(0, 10), { dateStyle: 'medium' })}`)}
                        </li>
                      ))}
                    </ul>
                    <label className="scenario-overwrite">
                      <input type="checkbox" checked={overwrite} onChange={(e) => setOverwrite(e.target.checked)} />
                      <span>{tr('Trotzdem die Fassung aus dem Szenario übernehmen und meine späteren Änderungen an diesen Einträgen ersetzen.', 'Apply the scenario’s version anyway and replace my later changes to these entries.')}</span>
                    </label>
                  </div>
                ) : null}
              </div>
            ) : null}
            {dialog.action === 'delete' ? (
              <p className="rec-wide">{tr(`„${dialog.scenario.name}“ wird aus den gespeicherten Szenarien entfernt.`, `“${dialog.scenario.name}” will be removed from the saved scenarios.`)}</p>
            ) : null}
            <div className="rec-actions rec-wide">
              <span className="rec-actions-spacer" />
              <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="submit" className={dialog.action === 'delete' ? 'button danger' : 'button primary'}
                disabled={busy || (dialog.action === 'apply' && conflicts.length > 0 && !overwrite)}>
                {confirmLabels[dialog.action]}
              </button>
            </div>
          </form>
        </Sheet>
      ) : null}
    </div>
  );
}
