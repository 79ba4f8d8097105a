'use client';
// True once the page runs in the browser: device settings read from web storage are shown only then,
// so the exported markup and the first render in the browser agree.
import { useSyncExternalStore } from 'react';

const noSubscription = () => () => {};

export function useOnClient(): boolean {
  return useSyncExternalStore(noSubscription, () => true, () => false);
}
