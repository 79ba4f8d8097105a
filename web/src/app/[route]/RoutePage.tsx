'use client';
import { Suspense, useEffect } from 'react';
import { isRouteKey, navGroups } from '@/features/shell/routes';
import { whenIdle } from '@/features/shell/idle';
import { preloadRoute, routePages } from '../routePages';

export function RoutePage({ route }: { route: string }) {
  const key = isRouteKey(route) ? route : null;
  // Start fetching an on-demand page at once; it is drawn when the plan is open.
  useEffect(() => { if (key) preloadRoute(key); }, [key]);
  // Then the pages of the first navigation group, when the browser has time.
  useEffect(() => whenIdle(() => { for (const other of navGroups[0].keys) preloadRoute(other); }), []);
  const Page = key ? routePages[key] : null;
  if (!Page) return null;
  return (
    <Suspense fallback={<div className="busy" aria-busy="true" />}>
      <Page />
    </Suspense>
  );
}
