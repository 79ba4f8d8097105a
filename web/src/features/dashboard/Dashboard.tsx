'use client';
// The start page: its head, then the widgets, which load apart from the first load of the frame.
import dynamic from 'next/dynamic';
import Link from 'next/link';
import { Plus } from 'lucide-react';
import { useMemo } from 'react';
import { formatDay } from '@/lib/format';
import { tr } from '@/lib/i18n';
import { usePlan } from '@/features/store';
import { navLabel } from '@/features/shell/routes';
import { EditLayoutButton } from '@/features/workspace/WorkspaceGrid';
import { dashboardAnchor } from './model';
import './dashboard.css';

const DashboardBody = dynamic(() => import('./DashboardBody'), {
  ssr: false,
  loading: () => <div className="dash-loading" aria-busy="true" />,
});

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
      {ready ? <DashboardBody anchor={anchor} /> : <div className="dash-loading" aria-busy="true" />}
    </div>
  );
}
