'use client';
// The forecast chart with the charting library, loaded apart from the pages that show it; the
// dashboard and the future page start fetching it as soon as they are drawn.
import { Suspense } from 'react';
import { preloadable } from '@/features/shell/preload';
import type { BalanceForecastChartProps } from './BalanceForecastChart';

export const forecastChart = preloadable<BalanceForecastChartProps>(
  () => import('./BalanceForecastChart').then((m) => m.BalanceForecastChart),
);

export function LazyForecastChart(props: BalanceForecastChartProps) {
  return (
    <Suspense fallback={<div className="card chart-card chart-skeleton" aria-busy="true" />}>
      <forecastChart.Component {...props} />
    </Suspense>
  );
}
