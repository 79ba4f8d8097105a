'use client';
// The five collapsible explanation panels. They only lay out what the builders in panels.ts return.
import Link from 'next/link';
import { ChevronRight } from 'lucide-react';
import { useId, useMemo, useState, type ReactNode } from 'react';
import type { PlanDate } from '@/lib/dates';
import type { Goal, Plan } from '@/lib/plan';
import type { GoalForecast, Projection } from '@/lib/balances';
import type { ContributionGroup } from './groups';
import {
  balanceExplanation, contributionList, goalDateExplanation, safeToSpendExplanation, scenarioDiffExplanation,
  safeToSpendSummary, subscriptionEquivalentExplanation, type PanelLine, type Tone,
} from './panels';
import './explain.css';

const toneClass: Record<Tone, string | undefined> = { positive: 'rec-positive', negative: 'rec-negative', neutral: undefined };

function amountClass(tone: Tone, extra?: string): string {
  return ['explain-amount', toneClass[tone], extra].filter(Boolean).join(' ');
}

/** A closed section with a summary line; a lazy body is built only while open. */
function Panel({ summary, children, testId, lazy = false }: { summary: string; children: ReactNode; testId: string; lazy?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <details className="explain" data-testid={testId} open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>
        <ChevronRight size={15} aria-hidden className="explain-chevron" />
        <span>{summary}</span>
      </summary>
      {open || !lazy ? <div className="explain-body">{children}</div> : null}
    </details>
  );
}

function Lines({ lines }: { lines: readonly PanelLine[] }) {
  if (lines.length === 0) return null;
  return (
    <dl className="explain-lines">
      {lines.map((line) => (
        <div key={line.key} className={line.total ? 'explain-total' : undefined}>
          <dt>
            {line.label}
            {line.detail ? <small>{line.detail}</small> : null}
          </dt>
          <dd className={amountClass(line.tone)}>{line.amount}</dd>
        </div>
      ))}
    </dl>
  );
}

function Contributions({ groups, currency, onNavigate }: { groups: readonly ContributionGroup[]; currency: string; onNavigate?: () => void }) {
  const [expanded, setExpanded] = useState(false);
  const listId = useId();
  const list = contributionList(groups, expanded, currency);
  return (
    <>
      <ul className="explain-list" id={listId}>
        {list.rows.map((row) => (
          <li key={row.key}>
            <Link href={row.href} onClick={onNavigate}>{row.title}</Link>
            <span className={amountClass(row.tone)}>{row.amount}</span>
            <small>{row.detail}</small>
          </li>
        ))}
      </ul>
      {list.toggleLabel ? (
        <button type="button" className="link-button explain-toggle" aria-expanded={expanded} aria-controls={listId} onClick={() => setExpanded((v) => !v)}>
          {list.toggleLabel}
        </button>
      ) : null}
    </>
  );
}

export interface BalanceExplainProps {
  plan: Plan;
  date: PlanDate;
  /** The projection the day belongs to; the plan's 12-month projection when absent. */
  forecast?: Projection | null;
}

/** How a day's balance comes about. Nothing when the day is not in the projection. */
export function BalanceExplain({ plan, date, forecast }: BalanceExplainProps) {
  const model = useMemo(() => balanceExplanation(plan, date, forecast), [plan, date, forecast]);
  if (!model) return null;
  return (
    <Panel summary={model.summary} testId="balance-explain">
      <Lines lines={[...model.lines, model.total]} />
      {model.emptyText ? <p className="explain-note">{model.emptyText}</p> : <Contributions groups={model.groups} currency={model.currency} />}
      <ul className="explain-assumptions">
        {model.assumptions.map((text) => <li key={text}>{text}</li>)}
      </ul>
    </Panel>
  );
}

export interface SafeToSpendExplainProps {
  plan: Plan;
  fromDate?: PlanDate | null;
  /** Called when a link in the panel is followed (e.g. to close the surrounding drawer). */
  onNavigate?: () => void;
}

/** The figures of `SafeToSpendExplain`, mounted once the panel is opened. */
export function SafeToSpendBody({ plan, fromDate, onNavigate }: SafeToSpendExplainProps) {
  const model = useMemo(() => safeToSpendExplanation(plan, fromDate), [plan, fromDate]);
  return (
    <>
      <p className="explain-lead">{model.lead}</p>
      <Lines lines={[model.opening]} />
      <Contributions groups={model.groups} currency={model.currency} onNavigate={onNavigate} />
      <Lines lines={[...model.deductions, model.lowest, model.buffer, model.result]} />
      {model.zeroNote ? <p className="explain-note">{model.zeroNote}</p> : null}
      {model.sensitivity ? (
        <table className="explain-table">
          <caption>{model.sensitivity.caption}</caption>
          <thead>
            <tr><th scope="col">{model.sensitivity.bufferHeading}</th><th scope="col">{model.sensitivity.amountHeading}</th></tr>
          </thead>
          <tbody>
            {model.sensitivity.rows.map((row) => (
              <tr key={row.key} aria-current={row.current ? 'true' : undefined} data-current={row.current ? 'true' : undefined}>
                <td>{row.buffer}</td>
                <td>{row.amount}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
    </>
  );
}

/** What safe-to-spend is made of and how the buffer changes it. */
export function SafeToSpendExplain(props: SafeToSpendExplainProps) {
  // The summary is a fixed text; the figures are computed only once the panel is opened.
  return (
    <Panel summary={safeToSpendSummary()} testId="safe-to-spend-explain" lazy>
      <SafeToSpendBody {...props} />
    </Panel>
  );
}

export interface GoalDateExplainProps {
  plan: Plan;
  goal: Goal;
  /** The goal's forecast, or a projection holding it. */
  forecast?: GoalForecast | Pick<Projection, 'goals'> | null;
}

/** How a goal's completion date is estimated. */
export function GoalDateExplain({ plan, goal, forecast }: GoalDateExplainProps) {
  const model = useMemo(() => goalDateExplanation(plan, goal, forecast), [plan, goal, forecast]);
  return (
    <Panel summary={model.summary} testId="goal-date-explain">
      <Lines lines={model.lines} />
      <p className={model.warning ? 'explain-note rec-warning' : 'explain-note'}>{model.verdict}</p>
    </Panel>
  );
}

export interface ScenarioDiffExplainProps {
  plan: Plan;
  base: Projection;
  sim: Projection;
}

/** Where the difference between a scenario and the plan comes from. Nothing without a change. */
export function ScenarioDiffExplain({ plan, base, sim }: ScenarioDiffExplainProps) {
  const model = useMemo(() => scenarioDiffExplanation(plan, base, sim), [plan, base, sim]);
  if (!model) return null;
  return (
    <Panel summary={model.summary} testId="scenario-diff-explain">
      <table className="explain-table">
        <caption>{model.caption}</caption>
        <thead>
          <tr>{model.headings.map((h) => <th key={h} scope="col">{h}</th>)}</tr>
        </thead>
        <tbody>
          {model.rows.map((row) => (
            <tr key={row.key}><th scope="row">{row.label}</th><td>{row.base}</td><td>{row.sim}</td></tr>
          ))}
        </tbody>
      </table>
      <p className="explain-subhead">{model.changesHeading}</p>
      <ul className="explain-list">
        {model.changes.map((c) => (
          <li key={c.key}>
            <span>{c.title}</span>
            <span className={amountClass(c.tone)}>{c.amount}</span>
            <small>{c.date} · {c.status}</small>
          </li>
        ))}
      </ul>
      {model.more ? <p className="explain-note">{model.more}</p> : null}
      <Lines lines={[model.net]} />
      <p className="explain-note">{model.note}</p>
    </Panel>
  );
}

export interface SubscriptionEquivalentExplainProps {
  plan: Plan;
  asOf: PlanDate;
}

/** How the subscriptions become one monthly value. Nothing without subscriptions. */
export function SubscriptionEquivalentExplain({ plan, asOf }: SubscriptionEquivalentExplainProps) {
  const model = useMemo(() => subscriptionEquivalentExplanation(plan, asOf), [plan, asOf]);
  if (!model) return null;
  return (
    <Panel summary={model.summary} testId="subscription-equivalent-explain">
      <p className="explain-lead">{model.lead}</p>
      <Lines lines={[...model.lines, model.total]} />
    </Panel>
  );
}
