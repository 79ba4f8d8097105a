'use client';
import { useSyncExternalStore } from 'react';
import { hasNativeBridge } from './invoke';

const subscribe = () => () => {};

/** True inside the desktop host; false while a static page hydrates, so that its markup matches. */
export function useNativeBridge(): boolean {
  return useSyncExternalStore(subscribe, hasNativeBridge, () => false);
}
