// Pure rules of the settings page: the page messages, the main-account and calculation-basis edits,
// the personal-details summary and the three replacing dialogs.
import { tr } from '@/lib/i18n';
import type { Plan, Profile } from '@/lib/plan';
import { appVersion, createDemoPlan, createEmptyPlan, type UpdateMeta } from '@/lib/store';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import { incomeFrequencyLabel, lifeSituationLabel, priorityLabel } from '@/features/onboarding';

/** The version written into backups and sync files. */
export const currentAppVersion = appVersion;

export const settingsMessages = {
  saved: () => tr('Deine Einstellungen wurden übernommen.', 'Your settings were saved.'),
  invalid: () => tr(
    'Diese Datei enthält keinen gültigen VELLANORDA-Finanzplan. Bitte prüfe das Format und mögliche doppelte Einträge.',
    'This file does not contain a valid VELLANORDA plan. Please check the format and possible duplicate entries.',
  ),
  imported: () => tr('Der importierte Finanzplan wurde übernommen.', 'The imported plan was applied.'),
  cleared: () => tr('Die lokalen Finanzdaten wurden entfernt.', 'Your local financial data was removed.'),
  reset: () => tr('Das Demoprofil wurde wiederhergestellt.', 'The demo profile was restored.'),
};

/** Raised by the editors' readers; the message is shown in the open dialog. */
export class SettingsInputError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'SettingsInputError';
  }
}

export const invalidInputFallback = () => tr('Die Eingaben sind ungültig.', 'The entries are not valid.');

/** The message of an error raised while reading a form, or the fallback. */
export function inputErrorMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : invalidInputFallback();
}

export interface AccountEdit {
  name: string;
  openingBalanceCents: number;
  balanceAsOfDate: string;
}

export const maxAccountNameLength = 120;

export function checkAccountEdit(edit: AccountEdit): AccountEdit {
  const name = edit.name.trim();
  if (!name) throw new SettingsInputError(tr('Bitte gib einen Kontonamen ein.', 'Please enter an account name.'));
  if (Array.from(name).length > maxAccountNameLength) {
    throw new SettingsInputError(tr('Der Kontoname darf höchstens 120 Zeichen lang sein.', 'The account name can be at most 120 characters long.'));
  }
  if (!/^\d{4}-\d{2}-\d{2}$/.test(edit.balanceAsOfDate)) {
    throw new SettingsInputError(tr('Bitte gib das Datum des Kontostands an.', 'Please enter the date of the balance.'));
  }
  return { ...edit, name };
}

/**
 * Writes the main account's name, balance and date. A new balance or date is the new starting truth:
 * the balance corrections booked against the main account are dropped from every record.
 */
export function applyAccountEdit(plan: Plan, edit: AccountEdit, now: string = new Date().toISOString()): Plan {
  const main = plan.account;
  const reanchored = main.openingBalanceCents !== edit.openingBalanceCents || main.balanceAsOfDate !== edit.balanceAsOfDate;
  const next: Plan = {
    ...plan,
    account: { ...main, name: edit.name, openingBalanceCents: edit.openingBalanceCents, balanceAsOfDate: edit.balanceAsOfDate, updatedAt: now },
  };
  return reanchored ? dropBalanceCorrections(next, main.id) : next;
}

export interface BasisEdit {
  bufferCents: number;
  reserveIrregularCosts: boolean;
  /** Absent: the inflation display is off. */
  inflationBasisPoints: number | null;
  optimisticPercent: number;
  conservativePercent: number;
}

const inflationPattern = /^\d{1,2}(?:\.\d{1,2})?$/;

/**
 * The inflation field as basis points: "2,5" → 250; empty and 0 switch the display off (null).
 * Anything else than one or two digits with up to two decimals, or above 20, is refused.
 */
export function parseInflation(text: string): number | null {
  const value = text.trim().replace(',', '.');
  if (value === '') return null;
  const number = Number(value);
  if (!inflationPattern.test(value) || !(number <= 20)) {
    throw new SettingsInputError(tr('Bitte einen Wert zwischen 0 und 20 % angeben, z. B. 2,0.', 'Please enter a value between 0 and 20 %, e.g. 2,0.'));
  }
  const basisPoints = Math.round(number * 100);
  return basisPoints === 0 ? null : basisPoints;
}

/** Basis points as the field shows them: 250 → "2,5"; none → "". */
export function inflationFieldText(basisPoints: number | null | undefined): string {
  if (!basisPoints) return '';
  return String(basisPoints / 100).replace('.', ',');
}

/** A whole percentage within the bounds, else the message. */
export function parsePercent(text: string, min: number, max: number, message: () => string): number {
  const value = text.trim();
  if (!/^\d{1,3}$/.test(value) || Number(value) < min || Number(value) > max) throw new SettingsInputError(message());
  return Number(value);
}

export function checkBufferCents(cents: number): number {
  if (cents < 0) throw new SettingsInputError(tr('Die Reserve kann nicht negativ sein.', 'The buffer cannot be negative.'));
  return cents;
}

export function applyBasisEdit(plan: Plan, edit: BasisEdit): Plan {
  const { inflationBasisPoints: _old, ...rest } = plan;
  return {
    ...rest,
    bufferCents: edit.bufferCents,
    reserveIrregularCosts: edit.reserveIrregularCosts,
    ...(edit.inflationBasisPoints ? { inflationBasisPoints: edit.inflationBasisPoints } : {}),
    optimisticPercent: edit.optimisticPercent,
    conservativePercent: edit.conservativePercent,
  } as Plan;
}

export interface DetailLine {
  label: string;
  value: string;
}

/** The lines of the personal-details summary, each only when set. */
export function personalDetailLines(profile: Profile): DetailLine[] {
  const lines: DetailLine[] = [];
  const situation = lifeSituationLabel(profile.lifeSituation);
  if (situation) lines.push({ label: tr('Lebenssituation', 'Life situation'), value: situation });
  const profession = profile.professionCategory?.trim();
  if (profession) lines.push({ label: tr('Beruf', 'Occupation'), value: profession });
  const income = incomeFrequencyLabel(profile.incomeFrequency);
  if (income) lines.push({ label: tr('Einkommen', 'Income'), value: income });
  const priorities = profile.priorities.map((id) => priorityLabel(id)).filter((label): label is string => !!label);
  if (priorities.length) lines.push({ label: tr('Wichtig', 'Important'), value: priorities.join(', ') });
  return lines;
}

export type ReplaceVariant = 'clear' | 'reset' | 'import';

export interface ReplaceDialogText {
  title: string;
  text: string;
  confirm: string;
  /** Reason of the restore point made before the replacement (stored in German). */
  reason: string;
  meta: UpdateMeta;
  message: () => string;
}

export function replaceDialogText(variant: ReplaceVariant): ReplaceDialogText {
  switch (variant) {
    case 'clear':
      return {
        title: tr('Alle Finanzdaten löschen?', 'Delete all financial data?'),
        text: tr(
          'Kontodaten, Zahlungen, Abonnements, Sparziele und Szenarien werden aus deinem lokalen Plan entfernt.',
          'Account data, payments, subscriptions, savings goals and scenarios are removed from your local plan.',
        ),
        confirm: tr('Daten löschen', 'Delete data'),
        reason: 'Vor dem Leeren aller Daten',
        meta: { bulk: 'reset', source: 'settings' },
        message: settingsMessages.cleared,
      };
    case 'reset':
      return {
        title: tr('Demoprofil laden?', 'Load the demo profile?'),
        text: tr('Der aktuelle Plan wird durch die fiktiven Beispieldaten ersetzt.', 'The current plan is replaced by the fictional sample data.'),
        confirm: tr('Demo laden', 'Load demo'),
        reason: 'Vor dem Laden des Demoplans',
        meta: { bulk: 'reset', source: 'settings' },
        message: settingsMessages.reset,
      };
    case 'import':
      return {
        title: tr('Finanzplan importieren?', 'Import this plan?'),
        text: tr(
          'Die Sicherung ersetzt deinen aktuellen Plan. Vorher wird automatisch ein Wiederherstellungspunkt angelegt.',
          'The backup replaces your current plan. A restore point is created automatically first.',
        ),
        confirm: tr('Import bestätigen', 'Confirm import'),
        reason: 'Vor dem Import einer Sicherung',
        meta: { bulk: 'restore', source: 'backup-file' },
        message: settingsMessages.imported,
      };
  }
}

/** The plan that replaces the current one for "clear" and "reset". */
export function replacementPlan(variant: 'clear' | 'reset', today: string): Plan {
  return variant === 'clear' ? createEmptyPlan(today) : createDemoPlan(today);
}

/** Session hand-overs that belong to the plan being replaced. */
export const planHandOverKeys = ['vellanorda-draft', 'VELLANORDA-reviewed-offer'] as const;

export function dropPlanHandOvers(storage: Pick<Storage, 'removeItem'> | null): void {
  for (const key of planHandOverKeys) {
    try {
      storage?.removeItem(key);
    } catch {
      /* blocked storage holds no hand-over */
    }
  }
}
