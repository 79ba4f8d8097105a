// Options of the personal profile: life situation, priorities and how income arrives. Labels are
// read in the language current at the moment they are read.
import { labelPair } from '@/lib/i18n';
import type { IncomeFrequency, LifeSituation, ProfilePriority } from '@/lib/plan';

export const lifeSituationOptions: ReadonlyArray<readonly [LifeSituation, string]> = [
  labelPair('student', 'Studium oder Schule', 'Studies or school'),
  labelPair('apprentice', 'Ausbildung', 'Apprenticeship'),
  labelPair('employed', 'Angestellt', 'Employed'),
  labelPair('self-employed', 'Selbstständig oder freiberuflich', 'Self-employed or freelance'),
  labelPair('parental-leave', 'Elternzeit', 'Parental leave'),
  labelPair('job-seeking', 'Auf Jobsuche', 'Looking for a job'),
  labelPair('retired', 'Im Ruhestand', 'Retired'),
  labelPair('other', 'Etwas anderes', 'Something else'),
];

export const priorityOptions: ReadonlyArray<readonly [ProfilePriority, string]> = [
  labelPair('buffer', 'Finanzielles Polster aufbauen', 'Build a financial cushion'),
  labelPair('debt', 'Schulden abbauen', 'Pay off debt'),
  labelPair('saving', 'Für ein Ziel sparen', 'Save for a goal'),
  labelPair('big-purchase', 'Größere Anschaffung planen', 'Plan a bigger purchase'),
  labelPair('reduce-costs', 'Laufende Kosten senken', 'Cut running costs'),
  labelPair('investing', 'Vermögen aufbauen', 'Build wealth'),
];

export const incomeFrequencyLabels: ReadonlyArray<readonly [IncomeFrequency, string]> = [
  labelPair('monthly', 'Monatlich', 'Monthly'),
  labelPair('biweekly', 'Alle zwei Wochen', 'Every two weeks'),
  labelPair('weekly', 'Wöchentlich', 'Weekly'),
  labelPair('irregular', 'Unregelmäßig', 'Irregular'),
  labelPair('none', 'Derzeit kein Einkommen', 'No income at the moment'),
];

function labelOf<K extends string>(options: ReadonlyArray<readonly [K, string]>, id: string | null | undefined): string | null {
  const found = options.find(([key]) => key === id);
  return found ? found[1] : null;
}

export function lifeSituationLabel(id: string | null | undefined): string | null {
  return labelOf(lifeSituationOptions, id);
}

export function priorityLabel(id: string | null | undefined): string | null {
  return labelOf(priorityOptions, id);
}

export function incomeFrequencyLabel(id: string | null | undefined): string | null {
  return labelOf(incomeFrequencyLabels, id);
}
