// What the statement wizards do when the user confirms: build the new plan, store it through the
// plan store's `replace` (a restore point first, and only over the plan the wizard showed), and say
// what happened. The wizards show the outcome; on failure they stay open with every choice.
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import type { MultiFileResult } from './multiFile';
import { applyStatementImport, type RecurringSeries } from './recurring';
import type { StatementRow } from './types';
import { planChangedMessage } from './wizardParts';

/** The plan store's `replace`: true when the plan was stored. */
export type ReplacePlan = (plan: Plan, reason: string, meta: { bulk: 'import'; source: 'csv' }, expected: Plan) => Promise<boolean>;

export type ImportOutcome = { ok: true; message: string } | { ok: false; failure: string };

const importMeta = { bulk: 'import', source: 'csv' } as const;

/** The report after a single statement was imported. */
export function statementImportReport(booked: number, planned: number): string {
  return (
    tr(`${booked} ${booked === 1 ? 'Buchung' : 'Buchungen'} importiert`, `${booked} ${booked === 1 ? 'booking' : 'bookings'} imported`) +
    (planned
      ? tr(`, ${planned} wiederkehrende ${planned === 1 ? 'Zahlung' : 'Zahlungen'} eingeplant`,
        `, ${planned} recurring ${planned === 1 ? 'payment' : 'payments'} planned`)
      : '') + '.'
  );
}

/** Imports the chosen rows and ticked series of one statement into the plan the wizard showed. */
export async function confirmStatementImport(input: {
  plan: Plan;
  rows: readonly StatementRow[];
  series: readonly RecurringSeries[];
  sourceName: string;
  now: string;
  replace: ReplacePlan;
  storeError?: string | null;
}): Promise<ImportOutcome> {
  let next: Plan;
  try {
    next = applyStatementImport(input.plan, [...input.series], null, input.now, { txs: [...input.rows], sourceName: input.sourceName });
  } catch (error) {
    return { ok: false, failure: error instanceof Error ? error.message : tr('Import nicht möglich.', 'Import not possible.') };
  }
  let failure = '';
  let ok = false;
  try {
    ok = await input.replace(next, 'Vor dem Import eines Kontoauszugs', importMeta, input.plan);
  } catch (error) {
    failure = error instanceof Error ? error.message : planChangedMessage();
  }
  if (!ok) return { ok: false, failure: failure || input.storeError || planChangedMessage() };
  return { ok: true, message: statementImportReport(input.rows.length, input.series.length) };
}

/** Stores the previewed multi-file import over the plan the wizard showed. */
export async function confirmMultiFileImport(input: {
  plan: Plan;
  result: MultiFileResult;
  replace: ReplacePlan;
  storeError?: string | null;
}): Promise<ImportOutcome> {
  let failure = '';
  let ok = false;
  try {
    ok = await input.replace(input.result.plan, 'Vor dem Import mehrerer Kontoauszüge', importMeta, input.plan);
  } catch (error) {
    failure = error instanceof Error && error.message ? error.message : tr('Import nicht möglich.', 'Import not possible.');
  }
  if (!ok) return { ok: false, failure: failure || input.storeError || planChangedMessage() };
  const { addedTransactions: n, accounts: m, addedRecurring: k } = input.result;
  return {
    ok: true,
    message: tr(`${n} Buchungen aus ${m} Konten importiert`, `${n} bookings from ${m} accounts imported`) +
      (k ? tr(`, ${k} wiederkehrende Zahlungen eingeplant`, `, ${k} recurring payments planned`) : '') + '.',
  };
}
