// Savings-plan suggestions from the executions in the export, and share counts as text.
import { addDays, addMonths, dayNumber } from '@/lib/dates';
import { formatDay } from '@/lib/format';
import { tr } from '@/lib/i18n';
import type { BrokerParseResult, DepotTransfer, SavingsPlanSuggestion } from './types';

const fullDay: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };

type Rhythm = Pick<SavingsPlanSuggestion, 'recurrenceType' | 'custom' | 'rhythmLabel'> & { next: (date: string) => string };

function rhythmOfGap(days: number | null): Rhythm {
  const monthly = (label: string): Rhythm => ({ recurrenceType: 'monthly', custom: null, rhythmLabel: label, next: (d) => addMonths(d, 1) });
  if (days === null) return monthly(tr('Monatlich', 'Monthly'));
  if (days >= 5 && days <= 9) return { recurrenceType: 'weekly', custom: null, rhythmLabel: tr('Wöchentlich', 'Weekly'), next: (d) => addDays(d, 7) };
  if (days >= 12 && days <= 17) {
    return { recurrenceType: 'custom', custom: { unit: 'weeks', interval: 2 }, rhythmLabel: tr('Alle 2 Wochen', 'Every 2 weeks'), next: (d) => addDays(d, 14) };
  }
  if (days >= 25 && days <= 35) return monthly(tr('Monatlich', 'Monthly'));
  if (days >= 80 && days <= 100) {
    return { recurrenceType: 'quarterly', custom: null, rhythmLabel: tr('Vierteljährlich', 'Quarterly'), next: (d) => addMonths(d, 3) };
  }
  return monthly(tr('Monatlich (Annahme)', 'Monthly (assumed)'));
}

/** One suggestion per ISIN with savings-plan executions, largest amount first. */
export function detectSavingsPlans(parsed: Pick<BrokerParseResult, 'depotTransfers'>): SavingsPlanSuggestion[] {
  const byIsin = new Map<string, DepotTransfer[]>();
  for (const t of parsed.depotTransfers) {
    if (t.kind !== 'savings-plan') continue;
    const list = byIsin.get(t.isin) ?? [];
    list.push(t);
    byIsin.set(t.isin, list);
  }
  const suggestions: SavingsPlanSuggestion[] = [];
  for (const [isin, list] of byIsin) {
    const runs = [...list].sort((a, b) => (a.date !== b.date ? (a.date < b.date ? -1 : 1) : a.line - b.line));
    const latest = runs[runs.length - 1];
    const dates = [...new Set(runs.map((t) => t.date))];
    const first = dates[0];
    const last = dates[dates.length - 1];
    let gap: number | null = null;
    let basis: string;
    if (dates.length >= 2) {
      const gaps = dates.slice(1).map((d, i) => dayNumber(d) - dayNumber(dates[i])).sort((a, b) => a - b);
      gap = gaps[Math.floor(gaps.length / 2)];
      basis = tr(
        `${runs.length} Ausführungen (${formatDay(first, fullDay)} bis ${formatDay(last, fullDay)})`,
        `${runs.length} executions (${formatDay(first, fullDay)} to ${formatDay(last, fullDay)})`,
      );
    } else {
      basis = runs.length === 1
        ? tr(`1 Ausführung am ${formatDay(last, fullDay)} – Rhythmus bitte prüfen`, `1 execution on ${formatDay(last, fullDay)} – please check the rhythm`)
        : tr(`${runs.length} Ausführungen am ${formatDay(last, fullDay)} – Rhythmus bitte prüfen`, `${runs.length} executions on ${formatDay(last, fullDay)} – please check the rhythm`);
    }
    const rhythm = rhythmOfGap(gap);
    suggestions.push({
      isin, name: latest.name, assetClass: latest.assetClass, amountCents: latest.amountCents,
      amountVaries: new Set(runs.map((t) => t.amountCents)).size > 1,
      recurrenceType: rhythm.recurrenceType, custom: rhythm.custom, rhythmLabel: rhythm.rhythmLabel,
      lastDate: last, nextDate: rhythm.next(last), executions: runs.length, basis,
    });
  }
  return suggestions.sort((a, b) => b.amountCents - a.amountCents || (a.isin < b.isin ? -1 : a.isin > b.isin ? 1 : 0));
}

/** Share millionths as "1.234,5": German grouping, the fraction without trailing zeros. */
export function formatShares(sharesMicros: number): string {
  const negative = sharesMicros < 0;
  const abs = Math.abs(sharesMicros);
  const whole = Math.floor(abs / 1_000_000);
  const fraction = String(abs % 1_000_000).padStart(6, '0').replace(/0+$/, '');
  const grouped = String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return (negative ? '−' : '') + grouped + (fraction ? ',' + fraction : '');
}
