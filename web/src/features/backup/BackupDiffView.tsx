'use client';
// What a backup or restore point would change: counts per area, the balance, warnings.
import { useMemo } from 'react';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan } from '@/lib/plan';
import { backupDiff, type BackupImportResult } from '@/lib/backup';
import { formatShortDate } from '@/components/ui';

export interface BackupDiffViewProps {
  current: Plan | null;
  result: BackupImportResult;
}

export function BackupDiffView({ current, result }: BackupDiffViewProps) {
  const diff = useMemo(() => backupDiff(current, result.plan), [current, result.plan]);
  let head = result.legacy ? tr('Ältere Sicherung', 'Older backup') : tr('Geprüfte Sicherung (Prüfsumme stimmt)', 'Verified backup (checksum matches)');
  if (result.exportedAt) head += tr(' · exportiert am ', ' · exported on ') + formatShortDate(result.exportedAt.slice(0, 10), true);
  if (result.appVersion) head += ` · VELLANORDA ${result.appVersion}`;
  const currentBalance = diff.balance.current === null || !current ? '–' : formatAmount(diff.balance.current, current.account.currency);
  const incomingBalance = formatAmount(diff.balance.incoming, result.plan.account.currency);
  const asOf = formatShortDate(diff.asOf.incoming, true);

  return (
    <div className="backup-diff">
      <p className="backup-diff-head">{head}</p>
      {/* Scrolls sideways on narrow screens, so it takes focus for the keyboard. */}
      <div className="backup-diff-table" role="region" tabIndex={0} aria-label={tr('Änderungen je Bereich', 'Changes per area')}>
        <table>
          <caption className="visually-hidden">{tr('Änderungen durch die Wiederherstellung', 'Changes made by the restore')}</caption>
          <thead>
            <tr>
              <th scope="col">{tr('Bereich', 'Area')}</th>
              <th scope="col">{tr('Jetzt', 'Now')}</th>
              <th scope="col">{tr('Sicherung', 'Backup')}</th>
              <th scope="col">{tr('Neu', 'New')}</th>
              <th scope="col">{tr('Geändert', 'Changed')}</th>
              <th scope="col">{tr('Entfällt', 'Removed')}</th>
            </tr>
          </thead>
          <tbody>
            {diff.rows.map((row) => (
              <tr key={row.kind}>
                <th scope="row">{row.label}</th>
                <td className="num">{row.current}</td>
                <td className="num">{row.incoming}</td>
                <td className="num">{row.added}</td>
                <td className="num">{row.changed}</td>
                <td className="num">{row.removed}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p className="backup-diff-balance num">
        {tr(`Kontostand: ${currentBalance} → ${incomingBalance}  (Stand ${asOf})`, `Balance: ${currentBalance} → ${incomingBalance} (as of ${asOf})`)}
      </p>
      {diff.identical ? <p className="backup-diff-note">{tr('Die Sicherung entspricht genau deinem aktuellen Plan.', 'The backup matches your current plan exactly.')}</p> : null}
      {result.warnings.map((warning) => <p key={warning} className="backup-diff-warning">{warning}</p>)}
    </div>
  );
}
