'use client';
// The settings card for checking for updates by hand (desktop app only).
import { useState } from 'react';
import { tr } from '@/lib/i18n';
import { useNativeBridge } from '@/platform';
import { checkForUpdate, installedVersion, type UpdateInfo } from './bridge';
import { UpdateProgress } from './UpdateProgress';
import { useUpdateInstall } from './useUpdateInstall';
import './updates.css';

export function UpdateSettingsCard() {
  const native = useNativeBridge();
  const [checking, setChecking] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [message, setMessage] = useState('');
  const [checkFailed, setCheckFailed] = useState(false);
  const { installing, error, progress, canInstall, install } = useUpdateInstall();

  if (!native) return null;

  const check = async () => {
    setChecking(true);
    setMessage('');
    setCheckFailed(false);
    try {
      const found = await checkForUpdate();
      setUpdate(found);
      setMessage(found
        ? tr(`Version ${found.version} ist verfügbar.`, `Version ${found.version} is available.`)
        : tr('Du hast die neueste Version.', 'You have the latest version.'));
    } catch (failure) {
      setCheckFailed(true);
      setMessage(failure instanceof Error ? failure.message : tr('Die Suche nach Updates ist fehlgeschlagen.', 'Searching for updates failed.'));
    } finally {
      setChecking(false);
    }
  };

  const alert = error || (checkFailed ? message : '');
  return (
    <section id="updates" className="rec-card settings-card" aria-labelledby="updates-title">
      <h2 id="updates-title">{tr('App-Updates', 'App updates')}</h2>
      <p className="muted">
        {tr('Installierte Version:', 'Installed version:')} <strong>{installedVersion}</strong>
        {tr(
          '. Updates werden nur installiert, wenn sie mit dem VELLANORDA-Schlüssel signiert sind. Vor jedem Update entsteht ein Wiederherstellungspunkt.',
          '. Updates are only installed if they are signed with the VELLANORDA key. A restore point is created before every update.',
        )}
      </p>
      {update?.notes ? <p className="app-update-notes">{update.notes}</p> : null}
      <div className="settings-actions">
        <button type="button" className="button" disabled={checking || installing} onClick={() => void check()}>
          {checking ? tr('Suche …', 'Checking …') : tr('Nach Updates suchen', 'Check for updates')}
        </button>
        {update ? (
          <button type="button" className="button primary" disabled={!canInstall} onClick={() => install(update)}>
            {installing ? tr('Wird geladen …', 'Loading …') : tr(`Auf ${update.version} aktualisieren`, `Update to ${update.version}`)}
          </button>
        ) : null}
      </div>
      {installing ? (
        <>
          <p role="status" className="app-update-status">
            {tr('Das Update wird geladen. VELLANORDA schließt sich kurz und startet danach neu.',
              'The update is loading. VELLANORDA closes briefly and then restarts.')}
          </p>
          <UpdateProgress progress={progress} />
        </>
      ) : null}
      {alert ? <p role="alert" className="settings-error">{alert}</p>
        : !installing && message ? <p role="status" className="app-update-status">{message}</p> : null}
    </section>
  );
}
