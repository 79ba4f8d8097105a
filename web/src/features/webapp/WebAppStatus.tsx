'use client';
// The web edition's status line: offline notice and the ready update. Registers the service worker.
// Renders nothing in the desktop app, where no worker is registered.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { tr } from '@/lib/i18n';
import { isDesktopHost, isStandalone } from './environment';
import { requestPersistentStorage } from './storage';
import './webapp.css';

export const activateUpdateMessage = 'vellanorda-activate-update';

/** Set once the user asks for the update; only a worker change after that reloads the page. */
let updateRequested = false;
let reloading = false;
let persistenceAsked = false;

const noChanges = () => () => undefined;

function subscribeOnline(changed: () => void): () => void {
  window.addEventListener('online', changed);
  window.addEventListener('offline', changed);
  return () => {
    window.removeEventListener('online', changed);
    window.removeEventListener('offline', changed);
  };
}

const readOnline = () => navigator.onLine !== false;

export function WebAppStatus() {
  // Before the page runs in a browser, the desktop answer renders nothing.
  const desktop = useSyncExternalStore(noChanges, isDesktopHost, () => true);
  const online = useSyncExternalStore(subscribeOnline, readOnline, () => true);
  const [waiting, setWaiting] = useState<ServiceWorker | null>(null);

  useEffect(() => {
    if (desktop) return;
    const standalone = isStandalone();
    document.documentElement.dataset.webapp = standalone ? 'standalone' : 'browser';
    if (standalone && !persistenceAsked) {
      persistenceAsked = true;
      void requestPersistentStorage();
    }

    const cleanups: (() => void)[] = [];
    if (window.isSecureContext && 'serviceWorker' in navigator) {
      const workers = navigator.serviceWorker;
      let registration: ServiceWorkerRegistration | null = null;
      let disposed = false;
      const offer = (worker: ServiceWorker) => {
        if (disposed || !workers.controller) return;
        setWaiting(worker);
        worker.addEventListener('statechange', () => {
          if (worker.state === 'redundant') setWaiting((current) => (current === worker ? null : current));
        });
      };
      const follow = (worker: ServiceWorker) => {
        if (worker.state === 'installed') offer(worker);
        else worker.addEventListener('statechange', () => { if (worker.state === 'installed') offer(worker); });
      };
      const onControllerChange = () => {
        if (!updateRequested || reloading) return;
        reloading = true;
        window.location.reload();
      };
      const onVisibility = () => {
        if (document.visibilityState === 'visible') registration?.update().catch(() => undefined);
      };
      workers.addEventListener('controllerchange', onControllerChange);
      document.addEventListener('visibilitychange', onVisibility);
      workers.register('/sw.js', { scope: '/' }).then((found) => {
        if (disposed) return;
        registration = found;
        if (found.waiting) offer(found.waiting);
        if (found.installing) follow(found.installing);
        found.addEventListener('updatefound', () => { if (found.installing) follow(found.installing); });
      }).catch(() => undefined);
      cleanups.push(() => {
        disposed = true;
        workers.removeEventListener('controllerchange', onControllerChange);
        document.removeEventListener('visibilitychange', onVisibility);
      });
    }
    return () => {
      for (const cleanup of cleanups) cleanup();
    };
  }, [desktop]);

  if (desktop || (online && !waiting)) return null;
  const reload = () => {
    if (!waiting) return;
    updateRequested = true;
    waiting.postMessage(activateUpdateMessage);
  };
  return (
    <div className="webapp-status" role="status">
      {!online && (
        <p>
          {tr(
            'Offline – deine Daten und alle Berechnungen funktionieren weiter. Links zu Anbietern und die KI-Belegerkennung brauchen eine Verbindung.',
            'Offline – your data and all calculations keep working. Provider links and AI receipt reading need a connection.',
          )}
        </p>
      )}
      {waiting && (
        <p>
          <span>{tr('Eine neue VELLANORDA-Version ist bereit. Deine Daten bleiben erhalten.', 'A new VELLANORDA version is ready. Your data is kept.')}</span>
          <button type="button" className="button primary" onClick={reload}>{tr('Aktualisieren', 'Reload')}</button>
        </p>
      )}
    </div>
  );
}
