'use client';
// The goals page: every savings goal with its progress, forecast and a way to reach it sooner.
import { Pencil } from 'lucide-react';
import { useRouter } from 'next/navigation';
import { useId, useMemo, useState } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Goal, Plan } from '@/lib/plan';
import { EmptyState, Metric, PageHeader, QueryParamHandler, useFocusReturn } from '@/components/ui';
import { usePlan } from '@/features/store';
import { GoalDateExplain } from '@/features/insights';
import { longDate, simulateCancellation } from '@/features/subscriptions';
import { GoalEditor } from './GoalEditor';
import {
  boosterCandidates, boosterOutcome, expectedReach, goalMetrics, goalMoney, goalViews, savedLocationText, todaysMoney,
  type GoalView,
} from './goals';
import './goals.css';

const priorityText: Record<Goal['priority'], readonly [string, string]> = { low: ['niedrig', 'low'], medium: ['mittel', 'medium'], high: ['hoch', 'high'] };

/** A progress bar clamped to 0–100 %. */
export function GoalProgressBar({ percent, label, complete }: { percent: number; label: string; complete: boolean }) {
  const value = Math.max(0, Math.min(100, Math.round(percent)));
  return (
    <div className="goal-progress" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={value}
      aria-valuetext={tr(`${value} % erreicht`, `${value} % reached`)} data-complete={complete ? 'true' : undefined}>
      <span style={{ transform: `scaleX(${value / 100})` }} />
    </div>
  );
}

/** The cancellation block of a goal card: which subscription's end brings the goal closer. */
export function GoalCancelBooster({ goal, plan, currency }: { goal: Goal; plan: Plan; currency: string }) {
  const router = useRouter();
  const candidates = useMemo(() => boosterCandidates(plan, goal), [plan, goal]);
  const [chosen, setChosen] = useState('');
  const selectId = useId();
  if (candidates.length === 0 || goal.alreadySavedCents >= goal.targetAmountCents) return null;
  const candidate = candidates.find((c) => c.subscription.id === chosen) ?? null;
  const outcome = candidate ? boosterOutcome(plan, goal, candidate, currency) : null;
  const onMain = (goal.accountId ?? plan.account.id) === plan.account.id;
  return (
    <div className="goal-booster">
      <label htmlFor={selectId}>{tr('Mit einer Abo-Kündigung schneller ans Ziel?', 'Reach the goal faster by cancelling a subscription?')}</label>
      <select id={selectId} value={chosen} onChange={(e) => setChosen(e.target.value)}>
        <option value="">{tr('Abo auswählen', 'Choose subscription')}</option>
        {candidates.map((c) => <option key={c.subscription.id} value={c.subscription.id}>{c.subscription.serviceName}</option>)}
      </select>
      {candidate && outcome ? (
        <div className="goal-booster-result">
          <p>{outcome.text}</p>
          <p className="muted">
            {[...candidate.basis, tr('Der Betrag zählt nur für dieses Ziel – für ein weiteres Ziel steht er nicht zusätzlich zur Verfügung.', 'The amount only counts for this goal – it is not available again for another goal.')].join(' ')}
          </p>
          {onMain ? (
            <button type="button" className="button small" onClick={() => simulateCancellation((path) => router.push(path), candidate.subscription, candidate.effectiveDate)}>
              {tr('Kündigung im Simulator prüfen', 'Check cancellation in simulator')}
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

function GoalCard({ view, plan, today, onEdit }: { view: GoalView; plan: Plan; today: string; onEdit: () => void }) {
  const { goal, currency, progress, complete, forecast } = view;
  const money = (cents: number) => goalMoney(cents, currency);
  const todays = todaysMoney(plan, goal, today);
  const reach = complete ? null : expectedReach(view);
  const headingId = useId();
  return (
    <article className="rec-card goal-card" aria-labelledby={headingId}>
      <div className="goal-card-head">
        <h2 id={headingId}>{goal.title}</h2>
        <button type="button" className="icon-button" aria-label={tr(`${goal.title} bearbeiten`, `Edit ${goal.title}`)} title={tr(`${goal.title} bearbeiten`, `Edit ${goal.title}`)} onClick={onEdit}>
          <Pencil size={16} aria-hidden />
        </button>
      </div>
      <p className="muted">
        {tr(`Bis ${longDate(goal.targetDate)} · Priorität ${tr(...priorityText[goal.priority])}`, `By ${longDate(goal.targetDate)} · Priority ${tr(...priorityText[goal.priority])}`)}
      </p>
      <p className="goal-amounts num">{money(goal.alreadySavedCents)} {tr('von', 'of')} {money(goal.targetAmountCents)}</p>
      {todays ? (
        <p className="muted goal-todays">
          {tr('Ziel in heutiger Kaufkraft ca.', 'Goal in today\u2019s money about')} {money(todays.cents)} {tr(`(Annahme ${todays.rate} p. a.)`, `(assuming ${todays.rate} a year)`)}
        </p>
      ) : null}
      <GoalProgressBar percent={progress} label={tr(`Fortschritt ${goal.title}`, `Progress ${goal.title}`)} complete={complete} />
      <p className="goal-progress-text">
        <span>{tr(`${progress} % erreicht`, `${progress} % reached`)}</span>
        <span className="muted">{complete ? tr('Kein Betrag offen', 'Nothing left to save') : tr(`${money(Math.max(0, goal.targetAmountCents - goal.alreadySavedCents))} offen`, `${money(Math.max(0, goal.targetAmountCents - goal.alreadySavedCents))} to go`)}</span>
      </p>
      <dl className="goal-facts">
        <div><dt>{tr('Monatliche Sparrate', 'Monthly saving')}</dt><dd className="num">{money(goal.monthlyContributionCents)}</dd></div>
        {forecast ? (
          <>
            <div><dt>{tr('Erforderliche Rate', 'Required saving')}</dt><dd className="num">{money(forecast.requiredMonthlyCents)}</dd></div>
            <div><dt>{tr('Verbleibende Spartermine', 'Remaining saving dates')}</dt><dd className="num">{forecast.monthsRemaining}</dd></div>
          </>
        ) : null}
        {!complete && reach ? (
          <div><dt>{tr('Voraussichtlich erreicht', 'Expected to reach')}</dt><dd>{reach.date ? longDate(reach.date) : tr('Ohne Sparrate offen', 'Open without a monthly saving')}</dd></div>
        ) : null}
        <div><dt>{tr('Übertrag vom Hauptkonto', 'Transfer from main account')}</dt><dd>{goal.transferEnabled ? tr('Eingeplant', 'Planned') : tr('Ausgeschaltet', 'Off')}</dd></div>
        {goal.alreadySavedCents > 0 ? <div><dt>{tr('Bereits Gespartes liegt', 'Money already saved is')}</dt><dd>{savedLocationText(goal)}</dd></div> : null}
      </dl>
      {!complete ? <GoalDateExplain plan={plan} goal={goal} forecast={forecast} /> : null}
      {forecast ? (
        <p className={complete || forecast.feasible ? 'goal-note rec-positive' : 'goal-note rec-warning'}>
          {complete ? tr('Ziel erreicht', 'Goal reached')
            : forecast.feasible ? tr('Nach aktueller Planung erreichbar', 'Reachable with the current plan')
              : tr('Rate, Termin oder verfügbare Mittel reichen voraussichtlich nicht aus.', 'Saving, date or available money will likely not be enough.')}
        </p>
      ) : null}
      <GoalCancelBooster goal={goal} plan={plan} currency={currency} />
      {forecast && goal.targetDate > forecast.cashEvaluatedThrough ? (
        <p className="muted goal-checked">{tr(`Verfügbare Mittel geprüft bis ${longDate(forecast.cashEvaluatedThrough)}.`, `Available money checked until ${longDate(forecast.cashEvaluatedThrough)}.`)}</p>
      ) : null}
    </article>
  );
}

export function Goals() {
  const { plan } = usePlan();
  const today = todayBerlin();
  const views = useMemo(() => goalViews(plan), [plan]);
  const metrics = useMemo(() => goalMetrics(plan), [plan]);
  const [editing, setEditing] = useState<{ id: string | null } | null>(null);
  const focus = useFocusReturn();
  const money = (cents: number) => goalMoney(cents, plan.account.currency || 'EUR');
  const open = (id: string | null) => {
    focus.remember();
    setEditing({ id });
  };
  const close = () => {
    setEditing(null);
    focus.restore();
  };
  const record = editing?.id ? plan.goals.find((g) => g.id === editing.id) ?? null : null;

  return (
    <div className="rec-page goals-page">
      <QueryParamHandler handle={(params) => { if (params.has('new') || params.has('add')) setEditing({ id: null }); }} />
      <PageHeader
        title={tr('Sparziele', 'Savings goals')}
        text={tr('Verfolge, wie viel dir bis zu deinen nächsten Zielen noch fehlt.', 'Track how much is still missing for your next goals.')}
        action={tr('Sparziel anlegen', 'Add savings goal')}
        onAction={() => open(null)}
      />
      <div className="goals-metrics">
        <Metric label={tr('Bereits zurückgelegt', 'Already put aside')} value={money(metrics.savedCents)} />
        <Metric label={tr('Summe der Zielbeträge', 'Total of target amounts')} value={money(metrics.targetCents)} />
        <Metric label={tr('Geplante Sparraten pro Monat', 'Planned saving per month')} value={money(metrics.monthlyCents)} />
      </div>
      {views.length ? (
        <div className="goals-grid">
          {views.map((view) => <GoalCard key={view.goal.id} view={view} plan={plan} today={today} onEdit={() => open(view.goal.id)} />)}
        </div>
      ) : (
        <EmptyState>{tr('Lege dein erstes Ziel mit einem Betrag und einem Zieldatum an.', 'Add your first goal with an amount and a target date.')}</EmptyState>
      )}
      {editing ? <GoalEditor key={editing.id ?? 'new'} record={record} close={close} /> : null}
    </div>
  );
}
