'use client';
// Everything of the dashboard below its head: the welcome card for an empty plan, otherwise the
// notices, the first steps, the cards, the widget area and the spending ring.
import { useRouter } from 'next/navigation';
import { useMemo, useState, type ReactNode } from 'react';
import { todayBerlin, type PlanDate } from '@/lib/dates';
import { formatAmount } from '@/lib/format';
import { tr } from '@/lib/i18n';
import { createScenario, type Plan } from '@/lib/plan';
import { hasRealBankWithDemo, stripDemoData } from '@/lib/store/demo';
import type { ChartRange } from '@/features/chart/model';
import { LazyForecastChart } from '@/features/chart/lazy';
import { AccountsCard } from '@/features/accounts/AccountsCard';
import { AlertsPanel } from '@/features/alerts/AlertsPanel';
import { DepotCard } from '@/features/depot/DepotCard';
import { handOverScenario } from '@/features/future/draft';
import { SetupChecklistCard, WelcomeCard } from '@/features/onboarding/cards';
import { isEmptyPlan } from '@/features/onboarding/setup';
import { usePlan } from '@/features/store';
import { WorkspaceGrid, type WidgetRenderers } from '@/features/workspace/WorkspaceGrid';
import { isClassicUnchanged } from '@/features/workspace/layout';
import { useWorkspaceLayout } from '@/features/workspace/store';
import { DayDetailDrawer, LoansCard, SafeToSpendDrawer, SpendingCard } from './cards';
import {
  balanceAtAnchor, balanceOutlook, closingOn, dashboardBase, dashboardProjection, goalRows, horizonEndOf, keyFigures, subscriptionsMonthlyCents,
  upcomingPayments, upcomingSubscriptionCharges, whatIfChanges, whatIfValid, type WhatIfInput,
} from './model';
import {
  BalanceWidget, GoalsWidget, InsightsWidget, PaymentsWidget, SafeWidget, SubscriptionsWidget, WhatIfWidget,
} from './widgets';

export interface DashboardBodyProps { anchor: PlanDate }

export default function DashboardBody({ anchor }: DashboardBodyProps) {
  const { plan } = usePlan();
  if (isEmptyPlan(plan)) return <WelcomeCard />;
  return <Filled plan={plan} anchor={anchor} />;
}

function Filled({ plan, anchor }: { plan: Plan; anchor: PlanDate }) {
  const { update } = usePlan();
  const router = useRouter();
  const { workspace, editing } = useWorkspaceLayout();
  const horizonEnd = horizonEndOf(anchor);
  const [range, setRange] = useState<ChartRange>(12);
  const [whatIf, setWhatIf] = useState<WhatIfInput>({ kind: 'buy', amountText: '899', date: anchor });
  const [active, setActive] = useState(false);
  const [safeOpen, setSafeOpen] = useState(false);
  const [day, setDay] = useState<PlanDate | null>(null);

  const base = useMemo(() => dashboardBase(plan, anchor), [plan, anchor]);
  const valid = whatIfValid(plan, whatIf);
  const changes = useMemo(() => whatIfChanges(plan, whatIf), [plan, whatIf]);
  const simulated = useMemo(() => {
    if (!active || changes.length === 0) return null;
    try {
      const days = dashboardProjection(plan, anchor, changes).days;
      return days.length ? days[days.length - 1].closingCents : null;
    } catch {
      return null;
    }
  }, [plan, anchor, changes, active]);

  if (!base) {
    return <p role="alert" className="settings-error">{tr('Die geplanten Gesamtsummen überschreiten den unterstützten Zahlenbereich.', 'The planned totals exceed the supported number range.')}</p>;
  }
  const { projection, safe } = base;
  const balance = balanceAtAnchor(plan, projection, anchor);
  const fixed = isClassicUnchanged(workspace) && !editing;

  const keepEditing = () => {
    if (changes.length === 0) return;
    handOverScenario((path) => router.push(path), createScenario(tr('Meine Simulation', 'My simulation'), changes));
  };

  const renderers: Record<string, () => ReactNode> = {
    balance: () => <BalanceWidget plan={plan} balance={balance} outlook={balanceOutlook(projection, anchor)} anchor={anchor} horizonEnd={horizonEnd} />,
    safe: () => <SafeWidget plan={plan} safe={safe} openDrawer={() => setSafeOpen(true)} />,
    forecast: () => (
      <LazyForecastChart plan={plan} hero={fixed} range={range} setRange={setRange} fromDate={anchor}
        changes={active && changes.length ? changes : undefined} />
    ),
    payments: () => <PaymentsWidget plan={plan} rows={upcomingPayments(projection, anchor)} openDay={setDay} />,
    whatif: () => (
      <WhatIfWidget plan={plan} input={whatIf} setInput={setWhatIf} valid={valid} active={active} setActive={setActive}
        withoutCents={closingOn(projection, horizonEnd)} withCents={simulated} keepEditing={keepEditing} />
    ),
    insights: () => (
      <section className="card dash-insights-card" aria-label={tr('Kennzahlen', 'Key figures')}>
        <InsightsWidget plan={plan} figures={keyFigures(plan, projection, anchor)} />
      </section>
    ),
    goals: () => <GoalsWidget plan={plan} rows={goalRows(plan, projection)} />,
    subscriptions: () => (
      <SubscriptionsWidget plan={plan} monthlyCents={subscriptionsMonthlyCents(plan, anchor)} rows={upcomingSubscriptionCharges(projection, anchor)} />
    ),
  };

  return (
    <>
      <AlertsPanel plan={plan} projection={projection} anchor={anchor} />
      <SetupChecklistCard plan={plan} />
      {hasRealBankWithDemo(plan) ? (
        <div role="status" className="card dash-demo-notice">
          <b>{tr('Hinweis: Fiktive Demo-Planungsdaten sind noch aktiv', 'Note: fictional demo planning data is still active')}</b>
          <p>{tr(
            `Dein echter Bankstand (${formatAmount(balance, plan.account.currency)}) ist verbunden, aber das fiktive Start-Gehalt (3.250 €), die Demo-Miete und die 9.000-€-Demo-Reserve verfälschen noch deine 12-Monats-Prognose.`,
            `Your real bank balance (${formatAmount(balance, plan.account.currency)}) is connected, but the fictional starting salary (€3,250), the demo rent and the €9,000 demo buffer still distort your 12-month forecast.`,
          )}</p>
          <button type="button" className="button small" onClick={() => void update(stripDemoData)}>
            {tr('Demo-Daten entfernen (Bankdaten behalten)', 'Remove demo data (keep bank data)')}
          </button>
        </div>
      ) : null}
      <AccountsCard />
      {(plan.holdings ?? []).length > 0 ? <DepotCard /> : null}
      <LoansCard plan={plan} today={todayBerlin()} update={update} />
      {fixed ? (
        <div className="vn-unified-canvas">
          <div className="vn-hero-stage metrics">
            <div data-widget="safe">{renderers.safe()}</div>
            <div data-widget="balance">{renderers.balance()}</div>
          </div>
          <div className="vn-ledger-stage">
            <div data-widget="payments">{renderers.payments()}</div>
            <aside className="vn-horizon-panel card" aria-label={tr('Finanzhorizont', 'Financial horizon')}>
              <h2>{tr('Ausblick', 'Outlook')}</h2>
              <div data-widget="insights"><InsightsWidget plan={plan} figures={keyFigures(plan, projection, anchor)} /></div>
            </aside>
          </div>
          <div className="vn-projection-stage">
            <div data-widget="forecast">{renderers.forecast()}</div>
            <div data-widget="whatif">{renderers.whatif()}</div>
          </div>
        </div>
      ) : (
        <WorkspaceGrid renderers={renderers as WidgetRenderers} />
      )}
      <SpendingCard plan={plan} anchor={anchor} />
      <SafeToSpendDrawer plan={plan} safe={safe} anchor={anchor} open={safeOpen} onClose={() => setSafeOpen(false)} />
      <DayDetailDrawer plan={plan} projection={projection} date={day} onClose={() => setDay(null)} />
    </>
  );
}
