'use client';
import { useCallback, useSyncExternalStore } from 'react';
import { usePlan } from '@/features/store';
import type { UpdateInfo } from './bridge';
import { updateInstall, type InstallState } from './installState';

export interface UpdateInstall extends InstallState {
  /** False until the plan is loaded: the restore point needs it, so nothing installs before. */
  canInstall: boolean;
  install(update: UpdateInfo): void;
}

/** The shared installation state and its start, with a restore point of the loaded plan first. */
export function useUpdateInstall(): UpdateInstall {
  const { plan, ready } = usePlan();
  const state = useSyncExternalStore(updateInstall.subscribe, updateInstall.getState, updateInstall.getState);
  const install = useCallback((update: UpdateInfo) => {
    if (!ready) return;
    void updateInstall.start(update, plan);
  }, [plan, ready]);
  return { ...state, canInstall: ready && !state.installing, install };
}
