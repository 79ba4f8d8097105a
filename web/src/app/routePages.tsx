'use client';
import type { ComponentType } from 'react';
import type { RouteKey } from '@/features/shell/routes';
import { preloadable, type Preloadable } from '@/features/shell/preload';
import { forecastChart } from '@/features/chart/lazy';
import { Dashboard, preloadDashboard } from '@/features/dashboard/Dashboard';

type Page = ComponentType<object>;

/**
 * Pages other than the dashboard are loaded on demand, so the first load of every route carries only
 * the frame, the dashboard and its own page. The route fetches its page while the plan opens, the
 * pages of the first navigation group follow when the browser is idle, and any other page as soon as
 * the pointer or the focus reaches its link.
 */
const pageLoaders: Record<Exclude<RouteKey, 'dashboard'>, () => Promise<Page>> = {
  budgets: () => import('@/features/budgets').then((m) => m.Budgets),
  banks: () => import('@/features/bank').then((m) => m.BankConnections),
  settings: () => import('@/features/settings').then((m) => m.Settings),
  future: () => {
    void forecastChart.preload().catch(() => {});
    return import('@/features/future').then((m) => m.Future);
  },
  payments: () => import('@/features/payments').then((m) => m.Payments),
  goals: () => import('@/features/goals').then((m) => m.Goals),
  subscriptions: () => import('@/features/subscriptions').then((m) => m.Subscriptions),
  scenarios: () => import('@/features/scenarios').then((m) => m.Scenarios),
  cards: () => import('@/features/cards').then((m) => m.LoyaltyCards),
  activity: () => import('@/features/activity').then((m) => m.ActivityLog),
  offers: () => import('@/features/offers').then((m) => m.KostenKompass),
  scanner: () => import('@/features/scanner').then((m) => m.Scanner),
};

const lazyPages = Object.fromEntries(
  Object.entries(pageLoaders).map(([key, load]) => [key, preloadable(load, <div className="busy" aria-busy="true" />)]),
) as Record<Exclude<RouteKey, 'dashboard'>, Preloadable<object>>;

/** The page of a route key: the dashboard, else the on-demand page drawn once its code has arrived. */
export function RouteContent({ route }: { route: RouteKey }) {
  if (route === 'dashboard') return <Dashboard />;
  const Page = lazyPages[route].Component;
  return <Page />;
}

/** Starts fetching the code of a route's page (and of the chart it shows). */
export function preloadRoute(key: RouteKey): void {
  if (key === 'dashboard') preloadDashboard();
  else void lazyPages[key].preload().catch(() => {});
}
