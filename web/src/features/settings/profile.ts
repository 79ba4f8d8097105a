// The profile editor's entries turned into the plan's profile.
import { tr } from '@/lib/i18n';
import { parseAmount } from '@/lib/money';
import { profileSchema, type IncomeFrequency, type LifeSituation, type Plan, type Profile, type ProfilePriority } from '@/lib/plan';
import { incomeFrequencyLabels, lifeSituationOptions, priorityOptions } from '@/features/onboarding';
import { SettingsInputError } from './basis';

export interface ProfileEntries {
  lifeSituation: string;
  professionCategory: string;
  incomeFrequency: string;
  incomeText: string;
  priorities: readonly string[];
}

const known = <K extends string>(options: ReadonlyArray<readonly [K, string]>, value: string): K | null =>
  options.find(([id]) => id === value)?.[0] ?? null;

/** The new profile; raises a message for a negative income or entries the profile schema refuses. */
export function profileFromEntries(entries: ProfileEntries, previous: Profile, now: string = new Date().toISOString()): Profile {
  const incomeText = entries.incomeText.trim();
  let approxMonthlyIncomeCents: number | null = null;
  if (incomeText !== '') {
    approxMonthlyIncomeCents = parseAmount(incomeText);
    if (approxMonthlyIncomeCents < 0) {
      throw new SettingsInputError(tr('Bitte gib ein Einkommen von mindestens 0 € an.', 'Please enter an income of at least 0 €.'));
    }
  }
  const chosen = new Set(entries.priorities);
  const profession = entries.professionCategory.trim();
  const candidate = {
    ...previous,
    lifeSituation: known<LifeSituation>(lifeSituationOptions, entries.lifeSituation),
    professionCategory: profession === '' ? null : profession,
    incomeFrequency: known<IncomeFrequency>(incomeFrequencyLabels, entries.incomeFrequency),
    approxMonthlyIncomeCents,
    priorities: priorityOptions.map(([id]) => id).filter((id): id is ProfilePriority => chosen.has(id)),
    completedAt: previous.completedAt ?? now,
  };
  const parsed = profileSchema.safeParse(candidate);
  if (!parsed.success) throw new SettingsInputError(tr('Bitte prüfe deine Angaben.', 'Please check your details.'));
  return parsed.data as Profile;
}

export function withProfile(plan: Plan, profile: Profile): Plan {
  return { ...plan, profile };
}
