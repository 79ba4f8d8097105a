'use client';
// The forecast chart with the charting library, loaded apart from the pages that show it; the
// dashboard and the future page start fetching it before they are drawn.
import { preloadable } from '@/features/shell/preload';
import type { BalanceForecastChartProps } from './BalanceForecastChart';

export const forecastChart = preloadable<BalanceForecastChartProps>(
  () => import('./BalanceForecastChart').then((m) => m.BalanceForecastChart),
  <div className="card chart-card chart-skeleton" aria-busy="true" />,
);

export const LazyForecastChart = forecastChart.Component;
