import { tr } from '@/lib/i18n';
import type { Occurrence, OccurrenceDirection, OccurrenceKind } from '@/lib/occurrences';

/** The occurrences of one record and direction summed up (fees apart). */
export interface ContributionGroup {
  key: string;
  recordId: string;
  title: string;
  kind: OccurrenceKind;
  direction: OccurrenceDirection;
  count: number;
  firstDate: string;
  lastDate: string;
  /** Income positive, expenses and transfers negative. */
  totalCents: number;
  estimated: boolean;
}

export function signedAmount(occurrence: Pick<Occurrence, 'direction' | 'amountCents'>): number {
  return occurrence.direction === 'income' ? occurrence.amountCents : -occurrence.amountCents;
}

export function feeTitle(occurrence: Pick<Occurrence, 'title' | 'fee'>): string {
  return occurrence.fee ? occurrence.title + tr(' (Gebühr)', ' (fee)') : occurrence.title;
}

/** Groups by record, fee and direction; largest total first, then by first date. */
export function groupOccurrences(occurrences: Iterable<Occurrence>): ContributionGroup[] {
  const groups = new Map<string, ContributionGroup>();
  for (const occurrence of occurrences) {
    const key = occurrence.recordId + (occurrence.fee ? ':fee' : '') + ':' + occurrence.direction;
    const amount = signedAmount(occurrence);
    const group = groups.get(key);
    if (group) {
      group.count += 1;
      if (occurrence.date < group.firstDate) group.firstDate = occurrence.date;
      if (occurrence.date > group.lastDate) group.lastDate = occurrence.date;
      group.totalCents += amount;
      group.estimated ||= occurrence.estimated;
    } else {
      groups.set(key, {
        key,
        recordId: occurrence.recordId,
        title: feeTitle(occurrence),
        kind: occurrence.kind,
        direction: occurrence.direction,
        count: 1,
        firstDate: occurrence.date,
        lastDate: occurrence.date,
        totalCents: amount,
        estimated: occurrence.estimated,
      });
    }
  }
  return [...groups.values()].sort(
    (a, b) => Math.abs(b.totalCents) - Math.abs(a.totalCents) || (a.firstDate < b.firstDate ? -1 : a.firstDate > b.firstDate ? 1 : 0),
  );
}
