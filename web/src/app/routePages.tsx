'use client';
import { lazy, type ComponentType } from 'react';
import type { RouteKey } from '@/features/shell/routes';
import { Dashboard } from '@/features/dashboard/Dashboard';

type PageModule = { default: ComponentType };

/**
 * Pages other than the dashboard are loaded on demand, so the first load of every route carries only
 * the frame, the dashboard and its own page. The route fetches its page while the plan opens.
 */
export const routeLoaders: Partial<Record<RouteKey, () => Promise<PageModule>>> = {
  budgets: () => import('@/features/budgets').then((m) => ({ default: m.Budgets })),
  banks: () => import('@/features/bank').then((m) => ({ default: m.BankConnections })),
  settings: () => import('@/features/settings').then((m) => ({ default: m.Settings })),
  future: () => import('@/features/future').then((m) => ({ default: m.Future })),
  payments: () => import('@/features/payments').then((m) => ({ default: m.Payments })),
  goals: () => import('@/features/goals').then((m) => ({ default: m.Goals })),
  subscriptions: () => import('@/features/subscriptions').then((m) => ({ default: m.Subscriptions })),
  scenarios: () => import('@/features/scenarios').then((m) => ({ default: m.Scenarios })),
  cards: () => import('@/features/cards').then((m) => ({ default: m.LoyaltyCards })),
  activity: () => import('@/features/activity').then((m) => ({ default: m.ActivityLog })),
  offers: () => import('@/features/offers').then((m) => ({ default: m.KostenKompass })),
  scanner: () => import('@/features/scanner').then((m) => ({ default: m.Scanner })),
};

const lazyPage = (route: RouteKey): ComponentType => lazy(routeLoaders[route]!);

/** The page component of every route key. */
export const routePages: Record<RouteKey, ComponentType> = {
  dashboard: Dashboard,
  future: lazyPage('future'),
  scenarios: lazyPage('scenarios'),
  payments: lazyPage('payments'),
  subscriptions: lazyPage('subscriptions'),
  goals: lazyPage('goals'),
  budgets: lazyPage('budgets'),
  cards: lazyPage('cards'),
  scanner: lazyPage('scanner'),
  offers: lazyPage('offers'),
  banks: lazyPage('banks'),
  activity: lazyPage('activity'),
  settings: lazyPage('settings'),
};
