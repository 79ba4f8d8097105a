'use client';
import { Suspense, useEffect } from 'react';
import { isRouteKey } from '@/features/shell/routes';
import { routeLoaders, routePages } from '../routePages';

export function RoutePage({ route }: { route: string }) {
  const key = isRouteKey(route) ? route : null;
  // Start fetching an on-demand page at once; it is drawn when the plan is open.
  useEffect(() => { if (key) void routeLoaders[key]?.().catch(() => {}); }, [key]);
  const Page = key ? routePages[key] : null;
  if (!Page) return null;
  return (
    <Suspense fallback={<div className="busy" aria-busy="true" />}>
      <Page />
    </Suspense>
  );
}
