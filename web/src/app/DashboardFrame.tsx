'use client';
import dynamic from 'next/dynamic';
import { useMemo, useState } from 'react';
import { usePlan } from '@/features/store';
import { navLabel } from '@/features/shell/routes';
import { AlertsPanel, alertAnchor, alertProjection } from '@/features/alerts';
import type { ChartRange } from '@/features/chart/model';

// The charting library is loaded right after the page is interactive, outside the first load.
const BalanceForecastChart = dynamic(
  () => import('@/features/chart/BalanceForecastChart').then((m) => m.BalanceForecastChart),
  { ssr: false, loading: () => <div className="card chart-card chart-skeleton" aria-busy="true" /> },
);

/** The start page until the dashboard's widgets exist: its headings, the notices and the balance forecast. */
export function DashboardFrame() {
  const { plan } = usePlan();
  const [range, setRange] = useState<ChartRange>(30);
  const notices = useMemo(() => {
    const anchor = alertAnchor(plan);
    try {
      return { anchor, projection: alertProjection(plan, anchor) };
    } catch {
      return null;
    }
  }, [plan]);
  return (
    <div className="page-placeholder">
      <header className="dash-head">
        <div>
          <h1>{navLabel('headline')}</h1>
          <p>{navLabel('intro')}</p>
        </div>
      </header>
      {notices ? <AlertsPanel plan={plan} projection={notices.projection} anchor={notices.anchor} /> : null}
      <BalanceForecastChart plan={plan} large hero range={range} setRange={setRange} />
    </div>
  );
}
