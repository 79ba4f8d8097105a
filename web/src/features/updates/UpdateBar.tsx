'use client';
// The bar at the top of every page while an update is waiting (desktop app only).
import { Download, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { tr } from '@/lib/i18n';
import { hasNativeBridge } from '@/platform';
import { checkForUpdate, type UpdateInfo } from './bridge';
import { UpdateProgress } from './UpdateProgress';
import { useUpdateInstall } from './useUpdateInstall';
import './updates.css';

/** First check after mounting, then every six hours. */
export const firstCheckDelayMs = 8000;
export const checkIntervalMs = 21_600_000;

export function UpdateBar() {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const { installing, error, progress, canInstall, install } = useUpdateInstall();

  useEffect(() => {
    if (!hasNativeBridge()) return;
    let alive = true;
    const run = () => {
      checkForUpdate().then((found) => { if (alive) setUpdate(found); }, () => { /* the bar stays quiet */ });
    };
    let interval: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      run();
      interval = setInterval(run, checkIntervalMs);
    }, firstCheckDelayMs);
    return () => {
      alive = false;
      clearTimeout(first);
      if (interval !== undefined) clearInterval(interval);
    };
  }, []);

  if (!update || dismissed) return null;
  const dismiss = () => {
    setDismissed(true);
    // The button goes away with the bar: keyboard focus goes on with the page, not the document.
    document.getElementById('main')?.focus();
  };
  const { version } = update;
  return (
    <div className="app-update-bar" role="status">
      <Download size={17} aria-hidden className="app-update-icon" />
      <span className="app-update-text">
        {installing
          ? tr(`VELLANORDA ${version} wird geladen. Die App startet gleich neu.`, `VELLANORDA ${version} is loading. The app restarts in a moment.`)
          : tr(`VELLANORDA ${version} ist verfügbar. Vorher wird automatisch ein Wiederherstellungspunkt angelegt.`,
            `VELLANORDA ${version} is available. A restore point is created automatically first.`)}
        {error ? <span className="app-update-error"> {error}</span> : null}
      </span>
      {installing ? <UpdateProgress progress={progress} /> : null}
      <button type="button" className="button small primary app-update-action" disabled={!canInstall} onClick={() => install(update)}>
        {installing ? tr('Wird geladen …', 'Loading …') : tr('Jetzt aktualisieren', 'Update now')}
      </button>
      {installing ? null : (
        <button type="button" className="icon-button app-update-close" aria-label={tr('Später erinnern', 'Remind me later')}
          title={tr('Später erinnern', 'Remind me later')} onClick={dismiss}>
          <X size={16} aria-hidden />
        </button>
      )}
    </div>
  );
}
