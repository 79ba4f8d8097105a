'use client';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan, ScenarioChange } from '@/lib/plan';
import { formatShortDate } from '@/components/ui';
import { ScenarioDiffExplain } from '@/features/insights';
import { goalChanges, goalCounts, type Horizon, type WhatIfResult } from './whatIf';

const horizonLabel = (h: Horizon) =>
  h === 30 ? tr('In 30 Tagen', 'In 30 days') : h === 6 ? tr('In 6 Monaten', 'In 6 months') : tr('In 12 Monaten', 'In 12 months');

function toneOf(cents: number): 'positive' | 'negative' | 'neutral' {
  return cents > 0 ? 'positive' : cents < 0 ? 'negative' : 'neutral';
}

/** What the changes do to the plan: three differences, the lowest balance, the buffer and the goals. */
export function ScenarioImpactCard({ plan, changes, result }: { plan: Plan; changes: readonly ScenarioChange[]; result: WhatIfResult }) {
  const currency = plan.account.currency || 'EUR';
  const money = (cents: number) => formatAmount(cents, currency);
  const buffer = plan.bufferCents;
  const below = result.lowestCents < buffer;
  const sim = goalCounts(result.sim);
  const base = goalCounts(result.base);
  const changed = goalChanges(plan, result.base, result.sim, changes);
  return (
    <section className="rec-card future-impact" aria-labelledby="impact-title">
      <h2 id="impact-title">{tr('Auswirkung auf deinen Plan', 'Effect on your plan')}</h2>
      <div className="future-tiles">
        {result.deltas.map(({ horizon, delta }) => (
          <div key={horizon} className="rec-metric" data-tone={toneOf(delta)}>
            <span>{horizonLabel(horizon)}</span>
            <strong className={delta === 0 ? undefined : `rec-${toneOf(delta)}`}>{delta > 0 ? '+' : ''}{money(delta)}</strong>
          </div>
        ))}
      </div>
      <dl className="future-facts">
        <div>
          <dt>{tr('Tiefster Kontostand mit Änderung · ', 'Lowest balance with the change · ')}{formatShortDate(result.lowestDate, true)}</dt>
          <dd className="num">{money(result.lowestCents)}</dd>
        </div>
        <div>
          <dt>{tr('Reserve · ', 'Buffer · ')}{money(buffer)}</dt>
          <dd className={below ? 'rec-warning' : undefined}>
            {below ? `${money(buffer - result.lowestCents)}${tr(' unterschritten', ' below')}` : tr('Eingehalten', 'Kept')}
          </dd>
        </div>
        {sim.total > 0 ? (
          <div>
            <dt>{tr('Erreichbare Sparziele', 'Reachable savings goals')}</dt>
            <dd>
              {tr(
                `${sim.feasible} von ${sim.total} (aktueller Plan: ${base.feasible} von ${base.total})`,
                `${sim.feasible} of ${sim.total} (current plan: ${base.feasible} of ${base.total})`,
              )}
            </dd>
          </div>
        ) : null}
      </dl>
      {changed.length ? (
        <ul className="future-goal-lines">
          {changed.map((g) => <li key={g.id}>{g.text}</li>)}
        </ul>
      ) : null}
      <ScenarioDiffExplain plan={plan} base={result.base} sim={result.sim} />
    </section>
  );
}
