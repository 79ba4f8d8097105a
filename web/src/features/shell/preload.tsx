'use client';
// Components whose code loads on demand but can be fetched ahead of their first use. Once the code
// has arrived the component renders at once; only before that does it suspend, so a page whose code
// came early never waits behind a placeholder.
import { lazy, type ComponentType } from 'react';

export interface Preloadable<P> {
  /** The component itself when its code has arrived, else a lazy stand-in that suspends until it has. */
  Component: ComponentType<P>;
  /** Starts fetching the code, once; a failed fetch may be started again. */
  preload: () => Promise<void>;
}

export function preloadable<P extends object>(load: () => Promise<ComponentType<P>>): Preloadable<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const fetchOnce = (): Promise<ComponentType<P>> => (pending ??= load().then(
    (component) => (loaded = component),
    (error: unknown) => {
      pending = null;
      throw error;
    },
  ));
  const Lazy = lazy(() => fetchOnce().then((component) => ({ default: component })));
  function Component(props: P) {
    const Loaded = loaded;
    return Loaded ? <Loaded {...props} /> : <Lazy {...props} />;
  }
  return { Component, preload: () => fetchOnce().then(() => undefined) };
}
