'use client';
// The frame as this application puts it together: the shell with its overlays and the route pages' preloading.
import { useEffect, type ReactNode } from 'react';
import { Shell } from '@/features/shell/Shell';
import { whenIdle } from '@/features/shell/idle';
import { activeRouteKey, navGroups } from '@/features/shell/routes';
import { usePlan } from '@/features/store';
import { appVersionKey, onStoredPlanFound } from '@/lib/store';
import { shellOverlays } from './overlays';
import { preloadRoute } from './routePages';

/** Whether the application has started on this device before, so that a plan is stored. */
function startedBefore(): boolean {
  try {
    return window.localStorage.getItem(appVersionKey) !== null;
  } catch {
    return false;
  }
}

export function AppShell({ children }: { children: ReactNode }) {
  // The opened page's code loads while the plan opens. The dashboard's stage is in the frame's code;
  // on a first start its widgets and chart wait until a stored plan is found, so that a new user's
  // empty plan draws its stage without them competing.
  useEffect(() => {
    const key = activeRouteKey(window.location.pathname);
    if (key !== 'dashboard' || startedBefore()) {
      if (key) preloadRoute(key);
      return undefined;
    }
    const stop = onStoredPlanFound(() => { stop(); preloadRoute(key); });
    return stop;
  }, []);
  return (
    <>
      <Shell overlays={shellOverlays} preloadRoute={preloadRoute}>{children}</Shell>
      <PreloadAfterStage />
    </>
  );
}

/**
 * After the stage's first paint: the opened page's code if not yet started, then, when the browser
 * has time, the first navigation group's pages. Kept apart from the frame, which a plan change
 * would otherwise draw again.
 */
function PreloadAfterStage() {
  const { ready } = usePlan();
  useEffect(() => {
    if (!ready) return undefined;
    let task = 0;
    let cancelIdle = () => {};
    const frame = requestAnimationFrame(() => {
      task = window.setTimeout(() => {
        const key = activeRouteKey(window.location.pathname);
        if (key) preloadRoute(key);
        cancelIdle = whenIdle(() => { for (const other of navGroups[0].keys) preloadRoute(other); });
      });
    });
    return () => { cancelAnimationFrame(frame); clearTimeout(task); cancelIdle(); };
  }, [ready]);
  return null;
}
