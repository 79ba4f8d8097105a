// Applying a parsed broker export to a plan: target account, balance, bookings, holdings and savings plans.
import { findAccount } from '@/features/accounts';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import { addDays, todayBerlin } from '@/lib/dates';
import { hash64 } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import { newId } from '@/lib/ids';
import { maxAmountCents } from '@/lib/money';
import { accountSchema, createEvent, type Account, type BankTransaction, type Holding, type Plan, type PlanEvent } from '@/lib/plan';
import { validatePlan } from '@/lib/store';
import { brokerName } from './parse';
import { detectSavingsPlans, formatShares } from './savings';
import type { BrokerImportOptions, BrokerParseResult, DepotTransfer } from './types';

export const maxFurtherAccounts = 20;
export const maxPlanTransactions = 20_000;
export const maxPlanEvents = 3_000;

export interface BrokerImportResult {
  plan: Plan;
  addedTransactions: number;
  skippedDuplicates: number;
  updatedHoldings: number;
  addedSavingsPlans: number;
  targetAccountId: string;
}

export type BrokerImportAttempt =
  | (BrokerImportResult & { ok: true; error: '' })
  | { ok: false; plan: null; addedTransactions: 0; skippedDuplicates: 0; updatedHoldings: 0; addedSavingsPlans: 0; targetAccountId: ''; error: string };

function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  const part = text.slice(0, max);
  const last = part.charCodeAt(part.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? part.slice(0, -1) : part;
}

function isAmount(cents: unknown): cents is number {
  return typeof cents === 'number' && Number.isSafeInteger(cents) && cents >= 0 && cents <= maxAmountCents;
}

const tradeWords: Record<DepotTransfer['kind'], string> = { buy: 'Kauf', sell: 'Verkauf', 'savings-plan': 'Sparplan' };

/** The account of a holding: a holding without account belongs to the main account. */
function holdingAccount(plan: Plan, holding: Holding): string {
  return holding.accountId ?? plan.account.id;
}

function resolveTarget(plan: Plan, options: BrokerImportOptions, now: string): { plan: Plan; account: Account } {
  const target = options.target;
  if (target.mode === 'existing') {
    const account = findAccount(plan, target.accountId);
    if (!account) throw new Error(tr('Das gewählte Zielkonto existiert nicht.', 'The chosen target account does not exist.'));
    if (account.currency !== 'EUR') {
      throw new Error(tr(
        `Trade Republic (EUR) kann nicht in ein ${account.currency}-Konto importiert werden.`,
        `Trade Republic (EUR) cannot be imported into a ${account.currency} account.`,
      ));
    }
    if (account.kind === 'cash') throw new Error(tr('Trade Republic kann nicht in eine Bargeldkasse importiert werden.', 'Trade Republic cannot be imported into a cash box.'));
    return { plan, account };
  }
  if ((plan.accounts ?? []).length >= maxFurtherAccounts) {
    throw new Error(tr('Es können höchstens 20 weitere Konten angelegt werden.', 'At most 20 further accounts can be created.'));
  }
  const account = accountSchema.parse({
    id: newId(),
    name: target.name.trim() || brokerName,
    kind: target.kind === 'cash' ? 'checking' : target.kind,
    currency: 'EUR',
    openingBalanceCents: 0,
    balanceAsOfDate: plan.account.balanceAsOfDate,
    createdAt: now,
    updatedAt: now,
  }) as Account;
  return { plan: { ...plan, accounts: [...(plan.accounts ?? []), account] }, account };
}

function withAccount(plan: Plan, account: Account): Plan {
  if (plan.account.id === account.id) return { ...plan, account };
  return { ...plan, accounts: (plan.accounts ?? []).map((a) => (a.id === account.id ? account : a)) };
}

/**
 * Applies the export to the plan and returns the validated plan with its counts. Throws with the
 * message of the current language; the given plan is never changed.
 */
export function applyBrokerImport(
  original: Plan, parsed: BrokerParseResult, options: BrokerImportOptions, now: string = new Date().toISOString(),
  sourceName: string = brokerName,
): BrokerImportResult {
  const resolved = resolveTarget(original, options, now);
  let plan = resolved.plan;
  let account = resolved.account;
  const accountId = account.id;

  if (options.takeBalance && options.todayBalance) {
    const { cents, date } = options.todayBalance;
    if (!Number.isSafeInteger(cents) || Math.abs(cents) > maxAmountCents) {
      throw new Error(tr('Der eingegebene Kontostand ist ungültig.', 'The entered balance is invalid.'));
    }
    account = { ...account, openingBalanceCents: cents, balanceAsOfDate: addDays(date, 1), updatedAt: now };
    plan = dropBalanceCorrections(withAccount(plan, account), accountId);
  }

  const source = cut(sourceName || brokerName, 200);
  const seen = new Set(plan.transactions.map((t) => t.id));
  const added: BankTransaction[] = [];
  let skippedDuplicates = 0;
  const add = (tx: BankTransaction) => {
    if (seen.has(tx.id)) {
      skippedDuplicates += 1;
      return;
    }
    seen.add(tx.id);
    added.push(tx);
  };
  const base = { currency: 'EUR', importedAt: now, sourceName: source, accountId };
  for (const row of [...parsed.cashTxs, ...parsed.dividendTxs, ...parsed.feeAndTaxTxs]) {
    add({
      ...base, id: row.id, date: row.date, amountCents: row.amountCents, counterparty: cut(row.counterparty, 200),
      purpose: cut(row.purpose, 500), bankReference: row.reference ? cut(row.reference, 120) : null,
      ...(row.counterpartyIban ? { counterpartyIban: cut(row.counterpartyIban, 40) } : {}),
    });
  }
  for (const t of parsed.depotTransfers) {
    add({
      ...base, id: t.id, date: t.date, amountCents: t.direction === 'to-depot' ? -t.amountCents : t.amountCents,
      counterparty: cut(t.name, 200),
      purpose: cut(`Depot-Übertrag (${tradeWords[t.kind]}) · ${t.isin} · ${formatShares(t.sharesMicros)} Stk.`, 500),
      bankReference: t.reference ? cut(t.reference, 120) : null, transfer: true,
    });
  }
  if (plan.transactions.length + added.length > maxPlanTransactions) {
    throw new Error(tr('Der Import überschreitet das Limit von 20.000 Buchungen im Plan.', 'The import exceeds the limit of 20,000 bookings in the plan.'));
  }
  plan = { ...plan, transactions: [...plan.transactions, ...added] };

  let updatedHoldings = 0;
  if (options.importHoldings) {
    const valueDate = options.typedValueDate ?? options.todayBalance?.date ?? todayBerlin(new Date(now));
    let holdings = [...(plan.holdings ?? [])];
    for (const position of parsed.positions) {
      const matchedIndex = holdings.findIndex((h) => h.isin === position.isin && holdingAccount(plan, h) === accountId);
      const matched = matchedIndex >= 0 ? holdings[matchedIndex] : null;
      if (position.sharesMicros === 0) {
        if (matched) {
          holdings = holdings.filter((_, i) => i !== matchedIndex);
          updatedHoldings += 1;
        }
        continue;
      }
      const typed = Object.prototype.hasOwnProperty.call(options.typedValues, position.isin) ? options.typedValues[position.isin] : undefined;
      if (typed !== undefined && !isAmount(typed)) {
        throw new Error(tr(`Ungültiger Depotwert für ${position.name}.`, `Invalid depot value for ${position.name}.`));
      }
      const holding: Holding = {
        ...(matched ?? {}),
        id: matched?.id ?? 'tr-hold-' + hash64(accountId + '|' + position.isin),
        isin: position.isin,
        name: position.name,
        assetClass: cut(position.assetClass, 40),
        sharesMicros: position.sharesMicros,
        costBasisCents: position.costBasisCents,
        feesCents: position.feesCents,
        currentValueCents: typed !== undefined ? typed : matched?.currentValueCents ?? null,
        currentValueAsOfDate: typed !== undefined ? valueDate : matched?.currentValueAsOfDate ?? null,
        accountId,
        incompleteHistory: position.incompleteHistory,
        currency: 'EUR',
        createdAt: matched?.createdAt ?? now,
        updatedAt: now,
      };
      if (matched) holdings[matchedIndex] = holding;
      else holdings.push(holding);
      updatedHoldings += 1;
    }
    plan = { ...plan, holdings };
  }

  let addedSavingsPlans = 0;
  const accepted = detectSavingsPlans(parsed).filter((s) => options.acceptedSavingsPlans[s.isin] === true);
  if (accepted.length > 0) {
    const events: PlanEvent[] = [...plan.events];
    for (const suggestion of accepted) {
      const title = cut('Sparplan · ' + suggestion.name, 120);
      const exists = events.some((e) => e.accountId === accountId && e.direction === 'expense' && e.title === title && e.amountCents === suggestion.amountCents);
      if (exists) continue;
      events.push(createEvent({
        title,
        description: `Trade Republic Sparplan (${suggestion.isin})`,
        category: 'Sparplan',
        direction: 'expense',
        amountCents: suggestion.amountCents,
        recurrenceType: suggestion.recurrenceType,
        customRecurrenceConfiguration: suggestion.custom,
        startDate: suggestion.nextDate,
        accountId,
        createdAt: now,
        updatedAt: now,
      }));
      addedSavingsPlans += 1;
    }
    if (events.length > maxPlanEvents) {
      throw new Error(tr('Der Import überschreitet das Limit von 3.000 geplanten Zahlungen.', 'The import exceeds the limit of 3,000 planned payments.'));
    }
    plan = { ...plan, events };
  }

  return {
    plan: validatePlan(plan), addedTransactions: added.length, skippedDuplicates, updatedHoldings, addedSavingsPlans, targetAccountId: accountId,
  };
}

/** `applyBrokerImport` without throwing: a failure comes back as `ok` false with its message. */
export function tryApplyBrokerImport(...args: Parameters<typeof applyBrokerImport>): BrokerImportAttempt {
  try {
    return { ok: true, error: '', ...applyBrokerImport(...args) };
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : tr('Import nicht möglich.', 'Import not possible.');
    return {
      ok: false, plan: null, addedTransactions: 0, skippedDuplicates: 0, updatedHoldings: 0, addedSavingsPlans: 0, targetAccountId: '',
      error: message,
    };
  }
}

export function removeHolding(plan: Plan, holdingId: string): Plan {
  const holdings = plan.holdings ?? [];
  if (!holdings.some((h) => h.id === holdingId)) return plan;
  return { ...plan, holdings: holdings.filter((h) => h.id !== holdingId) };
}

/** Sets or clears a holding's current value; the value date is the given day (today by default). */
export function setHoldingValue(
  plan: Plan, holdingId: string, cents: number | null, date: string = todayBerlin(), now: string = new Date().toISOString(),
): Plan {
  if (cents !== null && !isAmount(cents)) throw new Error(tr('Bitte einen gültigen Wert ab 0 € eingeben.', 'Please enter a valid value from €0.'));
  return {
    ...plan,
    holdings: (plan.holdings ?? []).map((h) => (h.id === holdingId
      ? { ...h, currentValueCents: cents, currentValueAsOfDate: cents === null ? null : date, updatedAt: now }
      : h)),
  };
}
