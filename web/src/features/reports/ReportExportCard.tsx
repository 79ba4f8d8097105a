'use client';
// The settings card that saves the financial report as a workbook, a Word document or a CSV of dates.
import { useState } from 'react';
import { tr } from '@/lib/i18n';
import { saveFile, saveResultMessage } from '@/platform/files';
import { usePlan } from '@/features/store';
import { reportFile, type ReportFormat } from './exports';
import './reports.css';

export const exportFailedMessage = () => tr('Der Export ist fehlgeschlagen. Bitte versuche es erneut.', 'The export failed. Please try again.');

const fileLabel = (format: ReportFormat): string =>
  format === 'xlsx' ? tr('Excel-Arbeitsmappe', 'Excel workbook') : format === 'docx' ? tr('Word-Bericht', 'Word report') : tr('CSV-Datei', 'CSV file');

export function ReportExportCard() {
  const { plan } = usePlan();
  const [busy, setBusy] = useState<ReportFormat | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  async function save(format: ReportFormat) {
    setBusy(format);
    setMessage(null);
    try {
      // Building is synchronous; let the busy state paint first.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const file = reportFile(plan, format, new Date());
      setMessage(saveResultMessage(await saveFile(file.name, file.data, file.mimeType), fileLabel(format)));
    } catch {
      setMessage(exportFailedMessage());
    } finally {
      setBusy(null);
    }
  }

  return (
    <section className="rec-card settings-card" aria-labelledby="export-title" aria-busy={busy !== null}>
      <h2 id="export-title">{tr('Bericht exportieren', 'Export report')}</h2>
      <p className="muted">
        {tr(
          'Für Excel, Word, LibreOffice, Numbers oder Google Tabellen. Enthält Übersicht, Monatsprognose, alle Termine der nächsten 12 Monate, Zahlungen, Abos und Sparziele. Wird nur auf diesem Gerät erstellt.',
          'For Excel, Word, LibreOffice, Numbers or Google Sheets. Contains overview, monthly forecast, all dates of the next 12 months, payments, subscriptions and savings goals. Created only on this device.',
        )}
      </p>
      <div className="settings-actions">
        <button type="button" className="button" disabled={busy !== null} onClick={() => void save('xlsx')}>Excel (.xlsx)</button>
        <button type="button" className="button" disabled={busy !== null} onClick={() => void save('docx')}>
          {tr('Word-Bericht (.docx)', 'Word report (.docx)')}
        </button>
        <button type="button" className="button" disabled={busy !== null} onClick={() => void save('csv')}>
          {tr('Termine als CSV', 'Dates as CSV')}
        </button>
      </div>
      {busy ? <p className="export-status muted" role="status">{tr('Bericht wird erstellt …', 'Creating the report …')}</p> : null}
      {!busy && message ? <p className="export-status" role="status">{message}</p> : null}
    </section>
  );
}
