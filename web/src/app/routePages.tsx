'use client';
import type { ComponentType } from 'react';
import { PageHeader } from '@/components/ui/forms';
import { navLabel, type RouteKey } from '@/features/shell/routes';
import { Budgets } from '@/features/budgets';
import { DashboardFrame } from './DashboardFrame';

function Heading({ route }: { route: RouteKey }) {
  return <PageHeader title={navLabel(route)} />;
}

const heading = (route: RouteKey): ComponentType => {
  const Page = () => <Heading route={route} />;
  Page.displayName = `Route(${route})`;
  return Page;
};

/** The page component of every route key; pages not built yet show their heading inside the frame. */
export const routePages: Record<RouteKey, ComponentType> = {
  dashboard: DashboardFrame,
  future: heading('future'),
  scenarios: heading('scenarios'),
  payments: heading('payments'),
  subscriptions: heading('subscriptions'),
  goals: heading('goals'),
  budgets: Budgets,
  cards: heading('cards'),
  scanner: heading('scanner'),
  offers: heading('offers'),
  banks: heading('banks'),
  activity: heading('activity'),
  settings: heading('settings'),
};
