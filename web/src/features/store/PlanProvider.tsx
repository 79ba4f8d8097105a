'use client';
// The plan provider: one PlanController per mount, exposed to every page through usePlan.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Plan } from '@/lib/plan';
import { createEmptyPlan, defaultReplaceLabel, PlanController, type PlanState, type UpdateMeta } from '@/lib/store';

export interface PlanContextValue extends PlanState {
  /** Queues a change; the transform must be synchronous and pure (it may run more than once). */
  update: (transform: (plan: Plan) => Plan, meta?: UpdateMeta) => Promise<boolean>;
  /** Replaces the whole plan after a restore point; an invalid plan raises before anything is queued. */
  replace: (plan: Plan, label?: string, meta?: UpdateMeta, expected?: Plan) => Promise<boolean>;
}

const PlanContext = createContext<PlanContextValue | null>(null);

/** True inside the desktop host, whose injected bridge object carries an invoke function. */
function desktopBridgePresent(): boolean {
  try {
    const bridge = (window as unknown as { __VELLANORDA__?: { invoke?: unknown } }).__VELLANORDA__;
    return typeof bridge?.invoke === 'function';
  } catch {
    return false;
  }
}

export interface ProviderProps {
  children?: ReactNode;
  /** Overrides the desktop detection (tests). */
  desktop?: boolean;
}

export function Provider({ children, desktop }: ProviderProps) {
  const [state, setState] = useState<PlanState>(() => ({ plan: createEmptyPlan(), ready: false, error: '' }));
  const controllerRef = useRef<PlanController | null>(null);

  useEffect(() => {
    const controller = new PlanController({ desktop: desktop ?? desktopBridgePresent() });
    controllerRef.current = controller;
    const unsubscribe = controller.subscribe(setState);
    void controller.start();
    return () => {
      unsubscribe();
      controller.stop();
      if (controllerRef.current === controller) controllerRef.current = null;
    };
  }, [desktop]);

  const update = useCallback<PlanContextValue['update']>((transform, meta) => {
    const controller = controllerRef.current;
    return controller ? controller.update(transform, meta) : Promise.resolve(false);
  }, []);

  const replace = useCallback<PlanContextValue['replace']>((plan, label = defaultReplaceLabel, meta, expected) => {
    const controller = controllerRef.current;
    return controller ? controller.replace(plan, label, meta, expected) : Promise.resolve(false);
  }, []);

  const value = useMemo<PlanContextValue>(() => ({ ...state, update, replace }), [state, update, replace]);
  return <PlanContext.Provider value={value}>{children}</PlanContext.Provider>;
}

export function usePlan(): PlanContextValue {
  const value = useContext(PlanContext);
  if (!value) throw new Error('Finanzplan fehlt');
  return value;
}

export function useOptionalPlan(): PlanContextValue | null {
  return useContext(PlanContext);
}
