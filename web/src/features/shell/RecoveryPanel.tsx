'use client';
// Shown instead of any page while the stored plan cannot be opened: save the raw stored value,
// or load a restore point. Nothing is deleted here; restoring keeps the unreadable value aside.
import { Download, History, RotateCcw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { listRestorePoints, loadRestorePoint, type RestorePointSummary } from '@/lib/backup';
import { localeTag, tr } from '@/lib/i18n';
import { readRawPlan, restorePlan } from '@/lib/store';
import { saveFile, saveResultMessage } from '@/platform';
import { rawRescueFile } from './rescue';
import './recovery.css';

function createdText(createdAt: string): string {
  const instant = new Date(createdAt);
  if (Number.isNaN(instant.getTime())) return createdAt;
  return new Intl.DateTimeFormat(localeTag(), { dateStyle: 'medium', timeStyle: 'short' }).format(instant);
}

export function RecoveryPanel() {
  const [points, setPoints] = useState<RestorePointSummary[]>([]);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    listRestorePoints().then((list) => { if (live) setPoints(list); }, () => { if (live) setPoints([]); });
    return () => { live = false; };
  }, []);

  const saveRaw = async () => {
    let file;
    try {
      file = rawRescueFile(await readRawPlan());
    } catch {
      file = null;
    }
    if (!file) {
      setMessage(tr('Die Rohdaten konnten nicht gelesen werden.', 'The raw data could not be read.'));
      return;
    }
    try {
      setMessage(saveResultMessage(await saveFile(file.name, file.text, file.type), tr('Rohdaten', 'Raw data')));
    } catch (error) {
      setMessage(typeof error === 'string' ? error : error instanceof Error ? error.message : String(error));
    }
  };

  const load = async (id: number) => {
    setBusy(true);
    try {
      await restorePlan(await loadRestorePoint(id));
      window.location.reload();
    } catch {
      setMessage(tr('Dieser Wiederherstellungspunkt konnte nicht geladen werden.', 'This restore point could not be loaded.'));
      setBusy(false);
    }
  };

  return (
    <div className="recovery-wrap">
      <section className="rec-card recovery" aria-labelledby="recovery-title">
        <h2 id="recovery-title">{tr('So kommst du weiter', 'How to continue')}</h2>
        <p className="recovery-text">{tr(
          'Deine Daten werden nicht gelöscht. Sichere zuerst die Rohdaten als Datei, dann kannst du einen früheren Stand laden. Der nicht lesbare Stand bleibt zusätzlich in der Datenbank erhalten.',
          'Your data is not deleted. First save the raw data as a file, then you can load an earlier state. The unreadable state is also kept in the database.',
        )}</p>
        <div className="recovery-actions">
          <button type="button" className="button" onClick={() => window.location.reload()}>
            <RotateCcw size={16} aria-hidden />{tr('Erneut öffnen', 'Open again')}
          </button>
          <button type="button" className="button primary" onClick={() => void saveRaw()}>
            <Download size={16} aria-hidden />{tr('Rohdaten sichern', 'Save raw data')}
          </button>
        </div>
        {points.length > 0 ? (
          <>
            <h3 className="recovery-subtitle"><History size={15} aria-hidden />{tr('Wiederherstellungspunkte', 'Restore points')}</h3>
            <ul className="recovery-points">
              {points.map((point) => (
                <li key={point.id}>
                  <span className="recovery-point-text">
                    <strong>{createdText(point.createdAt)}</strong>
                    <span lang="de">{point.reason}</span>
                  </span>
                  <button type="button" className="button small" disabled={busy} onClick={() => void load(point.id)}>
                    {tr('Diesen Stand laden', 'Load this state')}
                  </button>
                </li>
              ))}
            </ul>
          </>
        ) : null}
      </section>
      <p className="recovery-status" role="status">{message}</p>
    </div>
  );
}
