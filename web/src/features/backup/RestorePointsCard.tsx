'use client';
// The restore points card: the local copies of the plan, one made on demand, and a restore after
// the differences were shown. Restoring saves the current plan as a new restore point first.
import { useCallback, useEffect, useState } from 'react';
import { localeTag, tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import {
  createRestorePoint, listRestorePoints, loadRestorePoint, restorePointLimit, type BackupImportResult, type RestorePointSummary,
} from '@/lib/backup';
import { Sheet } from '@/components/ui';
import { usePlan } from '@/features/store';
import { BackupDiffView } from './BackupDiffView';
import { translateRestoreReason } from './backupFiles';
import './backup.css';

/** A restore point's time in the interface language: medium date, short time. */
export function formatRestoreTime(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return new Intl.DateTimeFormat(localeTag(), { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

function summaryLine(point: RestorePointSummary): string {
  const { events, subscriptions, goals } = point.counts;
  return tr(
    `${translateRestoreReason(point.reason)}${point.isDemo ? ' · Demoplan' : ''} · ${events} Zahlungen, ${subscriptions} Abos, ${goals} Ziele`,
    `${translateRestoreReason(point.reason)}${point.isDemo ? ' · demo plan' : ''} · ${events} payments, ${subscriptions} subscriptions, ${goals} goals`,
  );
}

interface Chosen {
  point: RestorePointSummary;
  plan: Plan;
  /** The plan the differences were computed from. */
  against: Plan;
}

export function RestorePointsCard() {
  const { plan, ready, replace } = usePlan();
  const [points, setPoints] = useState<RestorePointSummary[] | null>(null);
  const [chosen, setChosen] = useState<Chosen | null>(null);
  const [success, setSuccess] = useState('');
  const [error, setError] = useState('');

  const reload = useCallback(() => {
    listRestorePoints().then(setPoints, () => setPoints([]));
  }, []);
  // Read again whenever the plan changes: every replacement adds a restore point.
  useEffect(() => {
    if (ready) reload();
  }, [ready, plan, reload]);

  const saveNow = async () => {
    try {
      await createRestorePoint(plan, 'Manuell gesichert');
      setError('');
      setSuccess(tr('Wiederherstellungspunkt angelegt.', 'Restore point created.'));
      reload();
    } catch {
      setSuccess('');
      setError(tr(
        'Der Wiederherstellungspunkt konnte nicht gespeichert werden. Prüfe den verfügbaren Speicher.',
        'The restore point could not be saved. Check the available storage.',
      ));
    }
  };

  const choose = async (point: RestorePointSummary) => {
    try {
      const loaded = await loadRestorePoint(point.id);
      setError('');
      setChosen({ point, plan: loaded, against: plan });
    } catch (e) {
      setSuccess('');
      setError(e instanceof Error && e.message ? e.message : tr('Dieser Stand kann nicht gelesen werden.', 'This state cannot be read.'));
    }
  };

  const restore = async () => {
    if (!chosen) return;
    const { point, plan: next, against } = chosen;
    setChosen(null);
    const time = formatRestoreTime(point.createdAt);
    let ok: boolean;
    try {
      ok = await replace(next, 'Vor dem Wiederherstellen vom ' + time, { bulk: 'restore', source: 'restore-point' }, against);
    } catch {
      ok = false;
    }
    if (ok) {
      setError('');
      setSuccess(tr(`Der Stand vom ${time} wurde wiederhergestellt.`, `The state of ${time} was restored.`));
    }
  };

  const result: BackupImportResult | null = chosen
    ? { plan: chosen.plan, legacy: false, exportedAt: null, appVersion: null, warnings: [] }
    : null;

  return (
    <section className="rec-card backup-card" aria-labelledby="restore-title">
      <div className="backup-card-head">
        <h2 id="restore-title">{tr('Wiederherstellungspunkte', 'Restore points')}</h2>
        <button type="button" className="button small" disabled={!ready} onClick={() => void saveNow()}>{tr('Jetzt sichern', 'Save now')}</button>
      </div>
      <p className="muted">
        {tr(
          `Lokale Sicherungen auf diesem Gerät. Die letzten ${restorePointLimit} werden aufbewahrt. Auch beim Wiederherstellen wird dein aktueller Stand vorher gesichert.`,
          `Local backups on this device. The last ${restorePointLimit} are kept. Restoring also saves your current state first.`,
        )}
      </p>
      {success ? <p role="status" className="backup-status">{success}</p> : null}
      {error ? <p role="alert" className="backup-error">{error}</p> : null}
      {points && points.length === 0 ? <p className="muted">{tr('Noch keine Wiederherstellungspunkte.', 'No restore points yet.')}</p> : null}
      {points && points.length > 0 ? (
        <ul className="restore-list">
          {points.map((point) => {
            const time = formatRestoreTime(point.createdAt);
            return (
              <li key={point.id}>
                <div>
                  <strong>{time}</strong>
                  <span className="muted">{summaryLine(point)}</span>
                </div>
                <button
                  type="button"
                  className="button small"
                  aria-label={tr(`Stand vom ${time} ansehen und wiederherstellen`, `View and restore state of ${time}`)}
                  onClick={() => void choose(point)}
                >
                  {tr('Wiederherstellen', 'Restore')}
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
      {chosen && result ? (
        <Sheet title={tr('Diesen Stand wiederherstellen?', 'Restore this state?')} close={() => setChosen(null)}>
          <p className="backup-sheet-text">
            {tr(
              `Stand vom ${formatRestoreTime(chosen.point.createdAt)} (${translateRestoreReason(chosen.point.reason)}). Dein aktueller Plan wird vorher als neuer Wiederherstellungspunkt gesichert.`,
              `State of ${formatRestoreTime(chosen.point.createdAt)} (${translateRestoreReason(chosen.point.reason)}). Your current plan is saved as a new restore point first.`,
            )}
          </p>
          <BackupDiffView current={chosen.against} result={result} />
          <div className="rec-actions">
            <span className="rec-actions-spacer" />
            <button type="button" className="button ghost" onClick={() => setChosen(null)}>{tr('Abbrechen', 'Cancel')}</button>
            <button type="button" className="button primary" onClick={() => void restore()}>{tr('Wiederherstellen', 'Restore')}</button>
          </div>
        </Sheet>
      ) : null}
    </section>
  );
}
