'use client';
// The frame as this application puts it together: the shell with its overlays and the route pages' preloading.
import { useEffect, type ReactNode } from 'react';
import { Shell } from '@/features/shell/Shell';
import { whenIdle } from '@/features/shell/idle';
import { navGroups } from '@/features/shell/routes';
import { shellOverlays } from './overlays';
import { preloadRoute } from './routePages';

export function AppShell({ children }: { children: ReactNode }) {
  // Once the first page is drawn, the pages of the first navigation group load when the browser has time.
  useEffect(() => whenIdle(() => { for (const key of navGroups[0].keys) preloadRoute(key); }), []);
  return <Shell overlays={shellOverlays} preloadRoute={preloadRoute}>{children}</Shell>;
}
