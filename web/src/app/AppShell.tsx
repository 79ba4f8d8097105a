'use client';
// The frame as this application puts it together: the shell with the route pages' preloading.
import type { ReactNode } from 'react';
import { Shell } from '@/features/shell/Shell';
import { preloadRoute } from './routePages';

export function AppShell({ children }: { children: ReactNode }) {
  return <Shell preloadRoute={preloadRoute}>{children}</Shell>;
}
