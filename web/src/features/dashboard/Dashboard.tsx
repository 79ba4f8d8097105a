'use client';
// The start page: its head, then the widgets, which load apart from the first load of the frame.
import Link from 'next/link';
import { Plus } from 'lucide-react';
import { useMemo } from 'react';
import { formatDay } from '@/lib/format';
import { tr } from '@/lib/i18n';
import { usePlan } from '@/features/store';
import { navLabel } from '@/features/shell/routes';
import { EditLayoutButton } from '@/features/workspace/WorkspaceGrid';
import { forecastChart } from '@/features/chart/lazy';
import { preloadable } from '@/features/shell/preload';
import type { DashboardBodyProps } from './DashboardBody';
import { dashboardAnchor } from './model';
import './dashboard.css';

const loadingBody = <div className="dash-loading" aria-busy="true" />;
const dashboardBody = preloadable<DashboardBodyProps>(() => import('./DashboardBody').then((m) => m.default), loadingBody);

/** Starts fetching the widgets' code and the chart's together, while the plan still opens. */
export function preloadDashboard(): void {
  if (typeof window === 'undefined') return;
  void dashboardBody.preload().catch(() => {});
  void forecastChart.preload().catch(() => {});
}

export function Dashboard() {
  const { plan, ready } = usePlan();

  const anchor = useMemo(() => dashboardAnchor(plan), [plan]);
  return (
    <div className="dashboard-page">
      <header className="dash-head">
        <div>
          <h1>{navLabel('dashboard')}</h1>
          <p>{formatDay(anchor, { weekday: 'long', day: 'numeric', month: 'long' })}</p>
        </div>
        <div className="dash-head-actions">
          <EditLayoutButton />
          <Link href="/payments/?new=1" className="button small primary">
            <Plus size={15} aria-hidden />{tr('Zahlung erfassen', 'Add payment')}
          </Link>
        </div>
      </header>
      {ready ? <dashboardBody.Component anchor={anchor} /> : loadingBody}
    </div>
  );
}
