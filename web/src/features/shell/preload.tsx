'use client';
// Components whose code loads on demand but can be fetched ahead of their first use. A place that
// shows one renders it at once when its code has arrived and its own placeholder until then, without
// suspending: a boundary that showed a fallback holds the arrived content back for a while.
import { useSyncExternalStore, type ComponentType, type ReactNode } from 'react';

export interface Preloadable<P> {
  /** The component once its code has arrived, else the placeholder; rendering it starts the fetch. */
  Component: ComponentType<P>;
  /** Starts fetching the code, once; a failed fetch may be started again. */
  preload: () => Promise<void>;
}

const notYet = () => null;

export function preloadable<P extends object>(load: () => Promise<ComponentType<P>>, placeholder: ReactNode): Preloadable<P> {
  let loaded: ComponentType<P> | null = null;
  let failed: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const listeners = new Set<() => void>();
  const settle = () => { for (const listener of [...listeners]) listener(); };
  const fetchOnce = (): Promise<ComponentType<P>> => (pending ??= load().then(
    (component) => {
      loaded = component;
      failed = null;
      settle();
      return component;
    },
    (error: unknown) => {
      pending = null;
      // Drawn, the stand-in raises the error for the nearest error boundary, as a lazy page did.
      failed = () => { throw error; };
      settle();
      throw error;
    },
  ));
  const current = () => loaded ?? failed;
  const subscribe = (onChange: () => void) => {
    listeners.add(onChange);
    void fetchOnce().catch(() => {});
    return () => { listeners.delete(onChange); };
  };
  function Component(props: P) {
    // Draws again when the fetch ends; the component itself is read from the closure.
    useSyncExternalStore(subscribe, current, notYet);
    const Arrived = loaded ?? failed;
    return Arrived ? <Arrived {...props} /> : placeholder;
  }
  return { Component, preload: () => fetchOnce().then(() => undefined) };
}
