'use client';
// The frame as this application puts it together: the shell with its overlays and the route pages' preloading.
import { useEffect, type ReactNode } from 'react';
import { Shell } from '@/features/shell/Shell';
import { whenIdle } from '@/features/shell/idle';
import { activeRouteKey, navGroups } from '@/features/shell/routes';
import { shellOverlays } from './overlays';
import { preloadRoute } from './routePages';

export function AppShell({ children }: { children: ReactNode }) {
  // The opened page's code loads while the plan opens; the first navigation group's pages follow
  // when the browser has time.
  useEffect(() => {
    const key = activeRouteKey(window.location.pathname);
    if (key) preloadRoute(key);
    return whenIdle(() => { for (const other of navGroups[0].keys) preloadRoute(other); });
  }, []);
  return <Shell overlays={shellOverlays} preloadRoute={preloadRoute}>{children}</Shell>;
}
