// The broker wizard's form rules and what it does on "Importieren".
import { tr } from '@/lib/i18n';
import { parseTypedAmount } from '@/lib/money';
import type { Plan } from '@/lib/plan';
import type { ImportOutcome, ReplacePlan } from '@/features/import';
import { tryApplyBrokerImport } from './apply';
import type { BrokerImportOptions, BrokerParseResult } from './types';

/** Reads an optional euro amount: undefined when empty, null when unreadable. */
export function readOptionalAmount(text: string, allowNegative: boolean): number | null | undefined {
  if (text.trim() === '') return undefined;
  const cents = parseTypedAmount(text);
  if (cents === null || (!allowNegative && cents < 0)) return null;
  return cents;
}

/**
 * Whether the "take balance" box is ticked after the balance text changed: an edit that turns the
 * text into a valid amount ticks it; edits between two valid amounts keep the user's choice.
 */
export function takeBalanceAfterEdit(previousText: string, nextText: string, ticked: boolean): boolean {
  const valid = (text: string) => typeof readOptionalAmount(text, true) === 'number';
  return valid(nextText) && !valid(previousText) ? true : ticked;
}

export function importReport(result: { addedTransactions: number; updatedHoldings: number; addedSavingsPlans: number }): string {
  let text = tr(`${result.addedTransactions} Buchungen aus Trade Republic importiert`, `${result.addedTransactions} bookings imported from Trade Republic`);
  if (result.updatedHoldings > 0) {
    text += tr(`, ${result.updatedHoldings} Depot-Position(en) aktualisiert`, `, ${result.updatedHoldings} depot position(s) updated`);
  }
  if (result.addedSavingsPlans > 0) {
    text += result.addedSavingsPlans === 1
      ? tr(', 1 Sparplan eingeplant', ', 1 savings plan scheduled')
      : tr(`, ${result.addedSavingsPlans} Sparpläne eingeplant`, `, ${result.addedSavingsPlans} savings plans scheduled`);
  }
  return text + '.';
}

/** Builds the import afresh and stores it over the plan the wizard was opened with. */
export async function confirmBrokerImport(input: {
  plan: Plan;
  parsed: BrokerParseResult;
  options: BrokerImportOptions;
  sourceName: string;
  now: string;
  replace: ReplacePlan;
}): Promise<ImportOutcome> {
  const fresh = tryApplyBrokerImport(input.plan, input.parsed, input.options, input.now, input.sourceName);
  if (!fresh.ok) return { ok: false, failure: fresh.error };
  const ok = await input.replace(fresh.plan, 'Vor dem Trade-Republic-Import', { bulk: 'import', source: 'csv' }, input.plan).catch(() => false);
  if (!ok) return { ok: false, failure: tr('Der Import wurde nicht gespeichert. Der Plan ist unverändert.', 'The import was not saved. The plan is unchanged.') };
  return { ok: true, message: importReport(fresh) };
}
