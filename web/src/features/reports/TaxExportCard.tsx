'use client';
// The settings card that saves one year's tax-relevant bookings as a workbook or CSV.
import { useMemo, useState } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { saveFile, saveResultMessage } from '@/platform/files';
import { usePlan } from '@/features/store';
import { readCategoryRules } from '@/features/categories';
import { csvTable } from './csv';
import { csvMimeType, xlsxMimeType } from './exports';
import { exportFailedMessage } from './ReportExportCard';
import { collectTaxRows, taxGroups, taxTable } from './tax';
import { worksheetXml, xlsxWorkbook } from './xlsx';
import './reports.css';

export function TaxExportCard() {
  const { plan } = usePlan();
  const current = Number(todayBerlin().slice(0, 4));
  const [year, setYear] = useState(current - 1);
  const [message, setMessage] = useState<string | null>(null);
  const rows = useMemo(() => collectTaxRows(plan, year, readCategoryRules()), [plan, year]);
  const currency = plan.account.currency;
  const summary = taxGroups
    .map((group) => {
      const own = rows.filter((row) => row.group === group.id);
      return { group, count: own.length, cents: own.reduce((sum, row) => sum + row.cents, 0) };
    })
    .filter((entry) => entry.count > 0);

  async function save(format: 'xlsx' | 'csv') {
    setMessage(null);
    try {
      const table = taxTable(year, rows);
      const name = `VELLANORDA-Steuer-${year}.${format}`;
      const result =
        format === 'xlsx'
          ? await saveFile(name, xlsxWorkbook(table.title, new Date().toISOString(), currency, [{ name: table.title, xml: worksheetXml(table) }]), xlsxMimeType)
          : await saveFile(name, csvTable(table), csvMimeType);
      setMessage(saveResultMessage(result, format === 'xlsx' ? tr('Excel-Datei', 'Excel file') : tr('CSV-Datei', 'CSV file')));
    } catch {
      setMessage(exportFailedMessage());
    }
  }

  const further = plan.accounts ?? [];
  return (
    <section className="rec-card settings-card" aria-labelledby="tax-export-title">
      <h2 id="tax-export-title">{tr('Steuer-Export', 'Tax export')}</h2>
      <p className="muted">
        {tr(
          'Sammelt gebuchte Zahlungen eines Jahres, die für die Steuererklärung oft wichtig sind – Spenden, Handwerker, Arzt und Apotheke, Versicherungen, Weiterbildung, Kinderbetreuung. Als Datei für Excel oder dein Steuerprogramm. Das ist eine Sortierhilfe, keine Steuerberatung: Was du absetzen kannst, entscheidest du.',
          'Collects booked payments of a year that often matter for the German tax return – donations, tradespeople, doctor and pharmacy, insurance, training, childcare. As a file for Excel or your tax software. This is a sorting aid, not tax advice: you decide what you can deduct.',
        )}
      </p>
      <div role="group" aria-label={tr('Steuerjahr', 'Tax year')} className="export-years">
        {[current, current - 1].map((y) => (
          <button key={y} type="button" aria-pressed={year === y} onClick={() => { setYear(y); setMessage(null); }}>{y}</button>
        ))}
      </div>
      {summary.length === 0 ? (
        <p className="muted">
          {tr(
            `Für ${year} wurden keine passenden gebuchten Zahlungen gefunden. Der Export braucht eingelesene Kontoauszüge oder Bankbuchungen.`,
            `No matching booked payments were found for ${year}. The export needs imported statements or bank bookings.`,
          )}
        </p>
      ) : (
        <ul className="tax-summary">
          {summary.map(({ group, count, cents }) => (
            <li key={group.id}>
              <span className="tax-summary-label">{tr(group.label, group.english[0])}</span>
              <span className="tax-summary-sum">{formatAmount(cents, currency)}</span>
              <span className="tax-summary-hint muted">{tr(group.hint, group.english[1])}</span>
              <span className="tax-summary-count muted">
                {count === 1 ? tr('1 Zahlung', '1 payment') : tr(`${count} Zahlungen`, `${count} payments`)}
              </span>
            </li>
          ))}
        </ul>
      )}
      {further.length > 0 ? (
        <p className="muted">
          {tr(
            `Gezählt wird nur dein Hauptkonto „${plan.account.name}“. Zahlungen von anderen Konten fehlen hier.`,
            `Only your main account “${plan.account.name}” is counted. Payments from other accounts are missing here.`,
          )}
        </p>
      ) : null}
      <div className="settings-actions">
        <button type="button" className="button" disabled={rows.length === 0} onClick={() => void save('xlsx')}>Excel (.xlsx)</button>
        <button type="button" className="button" disabled={rows.length === 0} onClick={() => void save('csv')}>CSV</button>
      </div>
      {message ? <p className="export-status" role="status">{message}</p> : null}
    </section>
  );
}
