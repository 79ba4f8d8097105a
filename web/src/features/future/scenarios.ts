// Saving a simulation as a scenario of the plan: a new one, or over the one handed over, but only
// while nobody changed that one meanwhile.
import { tr } from '@/lib/i18n';
import { createScenario, nowTimestamp, scenarioSchema, type Plan, type Scenario, type ScenarioChange } from '@/lib/plan';

export const maxScenarioNameLength = 150;

/** The check of the name field; null when it is fine. */
export function scenarioNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return tr('Bitte gib einen Namen ein.', 'Please enter a name.');
  if (trimmed.length > maxScenarioNameLength) {
    return tr(`Der Name darf höchstens ${maxScenarioNameLength} Zeichen lang sein.`, `The name may be at most ${maxScenarioNameLength} characters long.`);
  }
  return null;
}

/** The record to store; raises the schema's error for changes it does not accept. */
export function scenarioRecord(edited: Scenario | null, name: string, changes: readonly ScenarioChange[], now: string = nowTimestamp()): Scenario {
  const trimmed = name.trim();
  if (!edited) return createScenario(trimmed, changes);
  return scenarioSchema.parse({ ...edited, name: trimmed, changes, description: '', updatedAt: now });
}

/** The plan with the record stored: replacing the edited scenario in place, or appended. */
export function storeScenario(plan: Plan, record: Scenario, edited: Scenario | null): Plan {
  if (!edited) return { ...plan, scenarios: [...plan.scenarios, record] };
  const index = plan.scenarios.findIndex((s) => s.id === edited.id);
  if (index < 0 || plan.scenarios[index].updatedAt !== edited.updatedAt) {
    throw new Error(tr('Szenario wurde inzwischen geändert.', 'The scenario was changed in the meantime.'));
  }
  return { ...plan, scenarios: plan.scenarios.map((s, i) => (i === index ? record : s)) };
}
