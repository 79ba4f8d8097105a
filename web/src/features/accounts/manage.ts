// Editing the further accounts and the display rates: what the accounts card and the settings
// section hand to the plan store. Plain functions over plain plans; every result is a new plan.
import { ZodError } from 'zod';
import { tr } from '@/lib/i18n';
import { newId } from '@/lib/ids';
import { formatMoneyIn } from '@/lib/money';
import { parseRateMicros } from '@/lib/rates';
import { accountSchema, type Account, type AccountKind, type ExchangeRate, type Plan } from '@/lib/plan';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';

export const accountCurrencies = ['EUR', 'USD', 'CHF', 'GBP', 'PLN', 'SEK', 'DKK', 'CZK'] as const;
export const maxFurtherAccounts = 20;
export const maxAccountName = 80;

/** Cents as a de-DE currency text of the currency: 123456 → "1.234,56 €". */
export function formatCents(cents: number, currency: string = 'EUR'): string {
  return formatMoneyIn('de-DE', cents, currency);
}

/** True while any record of the plan points at the account. */
export function isAccountInUse(plan: Plan, id: string): boolean {
  const uses = (record: { accountId?: string | null }) => record.accountId === id;
  return plan.events.some(uses)
    || plan.subscriptions.some(uses)
    || plan.goals.some(uses)
    || (plan.transfers ?? []).some((t) => t.fromAccountId === id || t.toAccountId === id)
    || (plan.loans ?? []).some((loan) => uses(loan) || loan.repayments.some(uses))
    || (plan.transactions ?? []).some(uses)
    || (plan.holdings ?? []).some(uses)
    || (plan.reconciliations ?? []).some(uses)
    || (plan.bankConnections ?? []).some((c) => c.accounts.some(uses));
}

export function accountInUseMessage(name: string): string {
  return tr(
    `„${name}“ wird noch von Zahlungen, Abos, Sparzielen, Darlehen, Buchungen oder Umbuchungen genutzt. Ordne sie zuerst einem anderen Konto zu.`,
    `“${name}” is still used by payments, subscriptions, savings goals, loans, bookings or transfers. Assign them to another account first.`,
  );
}

/** The plan without the further account; throws the in-use message while records still use it. */
export function removeAccount(plan: Plan, id: string): Plan {
  const account = (plan.accounts ?? []).find((a) => a.id === id);
  if (!account) throw new Error(tr('Unbekanntes Konto.', 'Unknown account.'));
  if (isAccountInUse(plan, id)) throw new Error(accountInUseMessage(account.name));
  return { ...plan, accounts: plan.accounts.filter((a) => a.id !== id) };
}

export interface AccountFields {
  name: string;
  kind: AccountKind;
  openingBalanceCents: number;
  currency: string;
  /** Null: no buffer of its own. */
  bufferCents: number | null;
  transferLeadDays: number;
  restricted: boolean;
}

export const accountEditMessages = {
  noName: () => tr('Bitte gib dem Konto einen Namen.', 'Please give the account a name.'),
  invalid: () => tr('Bitte prüfe die Angaben.', 'Please check the details.'),
};

/**
 * The account as it will be stored: a new one gets an id, `createdAt` and the main account's balance
 * date; an existing one keeps its id, creation time, balance date and every field not edited here.
 * Throws a bilingual message.
 */
export function buildAccount(plan: Plan, existing: Account | null, fields: AccountFields, now: string): Account {
  if (!fields.name.trim()) throw new Error(accountEditMessages.noName());
  if (fields.name.trim().length > maxAccountName) throw new Error(accountEditMessages.invalid());
  const base = existing ?? { id: newId(), createdAt: now, balanceAsOfDate: plan.account.balanceAsOfDate };
  try {
    return accountSchema.parse({
      ...base,
      name: fields.name,
      kind: fields.kind,
      openingBalanceCents: fields.openingBalanceCents,
      currency: fields.currency,
      bufferCents: fields.bufferCents,
      transferLeadDays: fields.transferLeadDays,
      restricted: fields.restricted,
      updatedAt: now,
    }) as Account;
  } catch (error) {
    if (error instanceof ZodError) throw new Error(accountEditMessages.invalid(), { cause: error });
    throw error;
  }
}

/**
 * The plan with the account stored in place or appended. A changed balance drops the account's
 * balance corrections: the entered balance already contains them.
 */
export function saveAccount(plan: Plan, account: Account): Plan {
  const stored = (plan.accounts ?? []).find((a) => a.id === account.id);
  if (!stored) {
    if ((plan.accounts ?? []).length >= maxFurtherAccounts) throw new Error(accountEditMessages.invalid());
    return { ...plan, accounts: [...(plan.accounts ?? []), account] };
  }
  const next = { ...plan, accounts: plan.accounts.map((a) => (a.id === account.id ? account : a)) };
  return stored.openingBalanceCents !== account.openingBalanceCents ? dropBalanceCorrections(next, account.id) : next;
}

/**
 * The rates after the form: rates of currencies not in the form stay; an empty field removes its
 * rate; an unchanged rate keeps its date, a changed one is dated today. Throws on the first field
 * that is no valid rate, so that nothing is saved.
 */
export function applyRates(plan: Plan, entries: readonly { currency: string; text: string }[], today: string): Plan {
  const stored = new Map((plan.exchangeRates ?? []).map((r) => [r.currency, r]));
  const formCurrencies = new Set(entries.map((e) => e.currency));
  const rates: ExchangeRate[] = (plan.exchangeRates ?? []).filter((r) => !formCurrencies.has(r.currency));
  for (const { currency, text } of entries) {
    if (!text.trim()) continue;
    const micros = parseRateMicros(text);
    if (micros === null) {
      throw new Error(tr(`Bitte einen gültigen Kurs für ${currency} angeben, z. B. 0,92.`, `Please enter a valid rate for ${currency}, e.g. 0,92.`));
    }
    const before = stored.get(currency);
    rates.push({ currency, eurMicrosPerUnit: micros, asOf: before && before.eurMicrosPerUnit === micros ? before.asOf : today });
  }
  const next: Plan = { ...plan, exchangeRates: rates };
  if (rates.length === 0) delete next.exchangeRates;
  return next;
}
