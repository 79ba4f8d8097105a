// Occurrence lists of single-account plans, with the marks of what-if changes.
import { tr } from '@/lib/i18n';
import type { Plan, ScenarioChange } from '@/lib/plan';
import { parseDay } from './calendar';
import { collectOccurrences, indexSettled, materialize, type Occurrence } from './engine';
import { applyScenario } from './views';

export function invalidDate(): Error {
  return new Error(tr('Bitte ein gültiges Datum eingeben.', 'Please enter a valid date.'));
}

/** Day number of a window bound; raises for text that is no calendar day. */
export function windowDay(date: string): number {
  const day = parseDay(date);
  if (Number.isNaN(day)) throw invalidDate();
  return day;
}

/**
 * Occurrences of a single-account plan in [fromDay, toDay], with the scenario marks set.
 * `settled` ids are left out of the result (the comparison run does not need them).
 */
export function viewOccurrences(
  view: Plan,
  fromDay: number,
  toDay: number,
  changes: readonly ScenarioChange[] | null | undefined,
  percent: number,
  settled: ReadonlySet<string> | null,
): Occurrence[] {
  const settledIndex = settled ? indexSettled(settled) : null;
  const changed = changes && changes.length > 0;
  const result = materialize(collectOccurrences(changed ? applyScenario(view, changes) : view, fromDay, toDay, percent, settledIndex));
  if (changed) markScenario(result, materialize(collectOccurrences(view, fromDay, toDay, percent, settledIndex)));
  return result;
}

/** Marks occurrences that exist only with the changes, or differ there in amount or direction. */
export function markScenario(withChanges: Occurrence[], without: readonly Occurrence[]): void {
  const base = new Map<string, Occurrence>();
  for (const occurrence of without) base.set(occurrence.id, occurrence);
  for (const occurrence of withChanges) {
    const before = base.get(occurrence.id);
    occurrence.scenario = !before || before.amountCents !== occurrence.amountCents || before.direction !== occurrence.direction;
  }
}

