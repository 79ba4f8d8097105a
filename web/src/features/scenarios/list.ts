// Operations on the saved scenarios: duplicate, rename, delete, compare, and applying one to the
// plan without silently undoing what was edited after it was saved.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { createScenario, nowTimestamp, type Plan, type PlanEvent, type Scenario, type ScenarioChange } from '@/lib/plan';
import { applyScenario } from '@/lib/occurrences';
import { projectHorizon, projectThrough } from '@/lib/balances';
import { projectFrom } from '@/features/future';

/** The stored reason of the restore point made before a scenario is applied. */
export const applyRestoreReason = 'Vor dem Übernehmen eines Szenarios';

export const listMessages = {
  changed: () => tr('Das Szenario wurde inzwischen geändert.', 'The scenario was changed in the meantime.'),
  applied: () => tr('Änderungen in deinen Plan übernommen.', 'Changes applied to your plan.'),
  updated: () => 'Szenarien aktualisiert.',
  failed: () => tr('Änderung fehlgeschlagen. Prüfe den gespeicherten Stand.', 'The change failed. Check the saved state.'),
  copied: () => tr('Kopie gespeichert.', 'Copy saved.'),
};

/** The scenario by id as it was shown; throws when it is gone or was changed since. */
function shownScenario(plan: Plan, shown: Scenario): number {
  const index = plan.scenarios.findIndex((s) => s.id === shown.id);
  if (index < 0 || plan.scenarios[index].updatedAt !== shown.updatedAt) throw new Error(listMessages.changed());
  return index;
}

/** Name of a copy: the first 235 characters and " (Kopie)", so it stays within the record's 250. */
export function copyName(name: string): string {
  return `${name.slice(0, 235)} (Kopie)`;
}

export function duplicateScenario(plan: Plan, shown: Scenario): Plan {
  return { ...plan, scenarios: [...plan.scenarios, createScenario(copyName(shown.name), shown.changes)] };
}

export function renameScenario(plan: Plan, shown: Scenario, name: string, now: string = nowTimestamp()): Plan {
  const index = shownScenario(plan, shown);
  return { ...plan, scenarios: plan.scenarios.map((s, i) => (i === index ? { ...s, name: name.trim(), updatedAt: now } : s)) };
}

export function deleteScenario(plan: Plan, shown: Scenario): Plan {
  const index = shownScenario(plan, shown);
  return { ...plan, scenarios: plan.scenarios.filter((_, i) => i !== index) };
}

export type RecordKind = 'event' | 'subscription' | 'goal';

/** A record the scenario carries a copy of, changed in the plan after that copy was taken. */
export interface ApplyConflict {
  kind: RecordKind;
  id: string;
  title: string;
  liveUpdatedAt: string;
  copyUpdatedAt: string;
}

function carried(change: ScenarioChange): { kind: RecordKind; id: string; title: string; updatedAt: string } | null {
  switch (change.type) {
    case 'event':
      return { kind: 'event', id: change.event.id, title: change.event.title, updatedAt: change.event.updatedAt };
    case 'subscription':
      return { kind: 'subscription', id: change.subscription.id, title: change.subscription.serviceName, updatedAt: change.subscription.updatedAt };
    case 'goal':
      return { kind: 'goal', id: change.goal.id, title: change.goal.title, updatedAt: change.goal.updatedAt };
    default:
      return null;
  }
}

/** Live records whose `updatedAt` differs from the scenario's copy of them. */
export function applyConflicts(plan: Plan, scenario: Scenario): ApplyConflict[] {
  const live: Record<RecordKind, Map<string, string>> = {
    event: new Map(plan.events.map((r) => [r.id, r.updatedAt])),
    subscription: new Map(plan.subscriptions.map((r) => [r.id, r.updatedAt])),
    goal: new Map(plan.goals.map((r) => [r.id, r.updatedAt])),
  };
  const seen = new Set<string>();
  const conflicts: ApplyConflict[] = [];
  for (const change of scenario.changes) {
    const copy = carried(change);
    if (!copy) continue;
    const key = `${copy.kind}:${copy.id}`;
    const liveUpdatedAt = live[copy.kind].get(copy.id);
    if (liveUpdatedAt === undefined || liveUpdatedAt === copy.updatedAt || seen.has(key)) continue;
    seen.add(key);
    conflicts.push({ kind: copy.kind, id: copy.id, title: copy.title, liveUpdatedAt, copyUpdatedAt: copy.updatedAt });
  }
  return conflicts;
}

function withCorrections(event: PlanEvent, corrections: PlanEvent['balanceCorrections']): PlanEvent {
  const next = { ...event };
  if (corrections && corrections.length) next.balanceCorrections = corrections;
  else delete next.balanceCorrections;
  return next;
}

/**
 * The plan with the scenario's changes made part of it. Records the scenario carries a copy of
 * keep the live balance corrections (a copy of a record that is no longer in the plan brings none
 * back), and every record that changes is stamped with the time. Records changed after the copy was
 * taken are only overwritten with `overwrite` (the user's answer); otherwise this throws.
 */
export function applyScenarioToPlan(plan: Plan, shown: Scenario, overwrite: boolean, now: string = nowTimestamp()): Plan {
  const index = shownScenario(plan, shown);
  const scenario = plan.scenarios[index];
  if (!overwrite && applyConflicts(plan, scenario).length > 0) throw new Error(listMessages.changed());
  const changed = applyScenario(plan, scenario.changes);
  const liveEvents = new Map(plan.events.map((e) => [e.id, e]));
  const liveSubscriptions = new Map(plan.subscriptions.map((s) => [s.id, s]));
  const liveGoals = new Map(plan.goals.map((g) => [g.id, g]));
  return {
    ...changed,
    events: changed.events.map((event) => {
      const live = liveEvents.get(event.id);
      if (live === event) return event;
      return { ...withCorrections(event, live?.balanceCorrections), updatedAt: now };
    }),
    subscriptions: changed.subscriptions.map((s) => (liveSubscriptions.get(s.id) === s ? s : { ...s, updatedAt: now })),
    goals: changed.goals.map((g) => (liveGoals.get(g.id) === g ? g : { ...g, updatedAt: now })),
  };
}

/** Closing balance of the last day of the twelve months with the scenario's changes. */
export function balanceIn12Months(plan: Plan, from: PlanDate, changes: readonly ScenarioChange[]): number {
  const days = projectFrom(plan, from, changes.length ? changes : null).days;
  return days.length ? days[days.length - 1].closingCents : 0;
}

export type CompareHorizon = 30 | 6 | 12;
export const compareHorizons: readonly CompareHorizon[] = [30, 6, 12];

function closingAt(plan: Plan, from: PlanDate, horizon: CompareHorizon, changes: readonly ScenarioChange[] | null): number {
  const projection = from === plan.account.balanceAsOfDate
    ? projectHorizon(plan, horizon, changes)
    : projectThrough(plan, horizon === 30 ? addDays(from, 29) : addDays(addMonths(from, horizon), -1), changes);
  const days = projection.days;
  return days.length ? days[days.length - 1].closingCents : 0;
}

/** Differences of the first choice against the second (null: the current plan) at 30 days, 6 and 12 months. */
export function compareScenarios(plan: Plan, from: PlanDate, first: Scenario | null, second: Scenario | null): { horizon: CompareHorizon; cents: number }[] {
  const changesOf = (s: Scenario | null) => (s && s.changes.length ? s.changes : null);
  return compareHorizons.map((horizon) => ({
    horizon,
    cents: closingAt(plan, from, horizon, changesOf(first)) - closingAt(plan, from, horizon, changesOf(second)),
  }));
}

/** "30 Tagen" or "N Monaten" of the compare line. */
export function horizonText(horizon: CompareHorizon): string {
  return horizon === 30 ? tr('30 Tagen', '30 days') : tr(`${horizon} Monaten`, `${horizon} months`);
}
