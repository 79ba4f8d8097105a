// The motion switch: an attribute on <html>, a storage key and a window event for live updates.
'use client';
import { useSyncExternalStore } from 'react';

export const motionStorageKey = 'vellanorda-motion';
export const motionChangeEvent = 'vellanorda-motion-change';

export function isMotionOff(): boolean {
  try { return window.localStorage.getItem(motionStorageKey) === 'off'; } catch { return false; }
}

export function setMotionOff(off: boolean): boolean {
  const root = document.documentElement;
  if (off) root.setAttribute('data-motion', 'off');
  else root.removeAttribute('data-motion');
  window.dispatchEvent(new Event(motionChangeEvent));
  try {
    if (off) window.localStorage.setItem(motionStorageKey, 'off');
    else window.localStorage.removeItem(motionStorageKey);
    return true;
  } catch { return false; }
}

export interface MotionEnvironment {
  hasMatchMedia: boolean;
  webdriver: boolean;
  userAgent: string;
  motionAttribute: string | null;
  systemReduced: boolean;
}

/** Whether decorative motion may run in the given environment. */
export function motionAllowedIn(env: MotionEnvironment): boolean {
  if (!env.hasMatchMedia || env.webdriver || env.userAgent.includes('jsdom')) return false;
  if (env.motionAttribute === 'off') return false;
  return !env.systemReduced;
}

function snapshot(): boolean {
  const hasMatchMedia = typeof window.matchMedia === 'function';
  return motionAllowedIn({
    hasMatchMedia,
    webdriver: navigator.webdriver === true,
    userAgent: navigator.userAgent,
    motionAttribute: document.documentElement.getAttribute('data-motion'),
    systemReduced: hasMatchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches,
  });
}

function subscribe(onChange: () => void): () => void {
  window.addEventListener(motionChangeEvent, onChange);
  const query = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  query?.addEventListener('change', onChange);
  return () => {
    window.removeEventListener(motionChangeEvent, onChange);
    query?.removeEventListener('change', onChange);
  };
}

/** False before hydration, then follows the system preference and the switch live. */
export function useMotionAllowed(): boolean {
  return useSyncExternalStore(subscribe, snapshot, () => false);
}
