// The offer comparison's state: rows of offers over one period, stored in the tab, the hand-over
// of a reviewed offer from the scanner, and what each row costs against an existing contract.
import { addDays, addMonths, isValidDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan, Subscription } from '@/lib/plan';
import { maxPlanDate } from '@/lib/plan';
import { accountView, occurrencesBetween } from '@/lib/occurrences';
import { emptyOfferForm, isOfferForm, offerCost, offerProblem, validateOffer, type Offer, type OfferCost, type OfferForm } from './model';

export const comparisonStorageKey = 'VELLANORDA-comparison-v1';
export const reviewedOfferKey = 'VELLANORDA-reviewed-offer';
export const maxRows = 6;
export const durations = [6, 12, 24] as const;
export type Duration = (typeof durations)[number];
/** The last year a comparison may start in: plan dates end with 2199. */
export const maxStartYear = Number(maxPlanDate.slice(0, 4));

export interface ComparisonRow { key: number; values: OfferForm; scanned?: boolean; example?: boolean }

export interface Comparison {
  rows: ComparisonRow[];
  duration: Duration;
  start: string;
  oldId: string;
  end: string;
  isExample: boolean;
}

export function sessionStore(): Storage | null {
  try {
    return typeof globalThis.sessionStorage === 'undefined' ? null : globalThis.sessionStorage;
  } catch {
    return null;
  }
}

/** The two example offers, compared over 24 months from the day after the balance date. */
export function exampleComparison(plan: Plan): Comparison {
  return {
    rows: [
      { key: 0, example: true, values: emptyOfferForm({ provider: 'Angebot A', price: '26,99', frequency: 'monthly', term: '24', promo: '9,99', promoMonths: '6', setup: '30' }) },
      { key: 1, example: true, values: emptyOfferForm({ provider: 'Angebot B', price: '21,99', frequency: 'monthly', term: '24' }) },
    ],
    duration: 24,
    start: addDays(plan.account.balanceAsOfDate, 1),
    oldId: '',
    end: '',
    isExample: true,
  };
}

function isRow(value: unknown): value is ComparisonRow {
  if (!value || typeof value !== 'object') return false;
  const row = value as Record<string, unknown>;
  return Number.isInteger(row.key) && (row.key as number) >= 0 && isOfferForm(row.values)
    && (row.scanned === undefined || typeof row.scanned === 'boolean') && (row.example === undefined || typeof row.example === 'boolean');
}

/** A stored value of the comparison's shape, or null. */
export function parseComparison(value: unknown): Comparison | null {
  if (!value || typeof value !== 'object') return null;
  const c = value as Record<string, unknown>;
  if (!Array.isArray(c.rows) || c.rows.length < 1 || c.rows.length > maxRows || !c.rows.every(isRow)) return null;
  if (!durations.includes(c.duration as Duration)) return null;
  if (typeof c.start !== 'string' || typeof c.oldId !== 'string' || typeof c.end !== 'string' || typeof c.isExample !== 'boolean') return null;
  if (new Set((c.rows as ComparisonRow[]).map((r) => r.key)).size !== c.rows.length) return null;
  return { rows: c.rows as ComparisonRow[], duration: c.duration as Duration, start: c.start, oldId: c.oldId, end: c.end, isExample: c.isExample };
}

export function readComparison(storage: Storage | null): Comparison | null {
  try {
    const raw = storage?.getItem(comparisonStorageKey);
    return raw ? parseComparison(JSON.parse(raw)) : null;
  } catch {
    return null;
  }
}

/** Stores the comparison; false when the tab's storage refused it. */
export function writeComparison(storage: Storage | null, comparison: Comparison): boolean {
  try {
    if (!storage) return false;
    storage.setItem(comparisonStorageKey, JSON.stringify(comparison));
    return true;
  } catch {
    return false;
  }
}

export const handOverMessage = () => tr('Das übernommene Angebot konnte nicht gelesen werden.', 'The applied offer could not be read.');

const sameValues = (a: OfferForm, b: OfferForm) => Object.keys(a).every((k) => a[k as keyof OfferForm] === b[k as keyof OfferForm]);

/**
 * The comparison with a reviewed offer taken in: into the row of the slot, else a scanned row with
 * the same values, else the first example row not scanned, else appended. Throws when it is
 * unreadable or no row is free.
 */
export function takeReviewedOffer(comparison: Comparison, raw: string): Comparison {
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    throw new Error(handOverMessage());
  }
  const handed = parsed as { values?: unknown; slot?: unknown } | null;
  if (!handed || !isOfferForm(handed.values) || !(handed.slot === null || handed.slot === undefined || Number.isInteger(handed.slot))) {
    throw new Error(handOverMessage());
  }
  const values = handed.values;
  try {
    validateOffer(values);
  } catch {
    throw new Error(handOverMessage());
  }
  const rows = comparison.rows;
  const target = rows.find((r) => r.key === handed.slot)
    ?? rows.find((r) => r.scanned && sameValues(r.values, values))
    ?? rows.find((r) => r.example && !r.scanned)
    ?? null;
  if (!target && rows.length >= maxRows) throw new Error(handOverMessage());
  const touched = rows.some((r) => r.scanned || !r.example);
  const next: ComparisonRow = { key: target ? target.key : Math.max(...rows.map((r) => r.key)) + 1, values, scanned: true };
  return {
    ...comparison,
    rows: target ? rows.map((r) => (r === target ? next : r)) : [...rows, next],
    start: touched ? comparison.start : values.firstBilling.trim() || comparison.start,
    isExample: false,
  };
}

/** A valid date from the balance date on, in a year up to 2199. */
export function validComparisonStart(plan: Plan, start: string): boolean {
  return isValidDate(start) && start >= plan.account.balanceAsOfDate && Number(start.slice(0, 4)) <= maxStartYear;
}

/** Subscriptions that may be counted as the old contract: not paused, in the main account's currency. */
export function oldContractChoices(plan: Plan): Subscription[] {
  const currency = plan.account.currency || 'EUR';
  const currencyOf = new Map([[plan.account.id, currency], ...plan.accounts.map((a) => [a.id, a.currency || 'EUR'] as const)]);
  return plan.subscriptions.filter((s) => s.status !== 'paused' && currencyOf.get(s.accountId ?? plan.account.id) === currency);
}

export interface OldContractCost {
  subscription: Subscription;
  keepCents: number;
  overlapCents: number;
  error: string | null;
  /** True when it lies on another account than the main one. */
  further: boolean;
}

/** What keeping the chosen contract costs in the period, and the part due before its first payment-free day. */
export function oldContractCost(plan: Plan, comparison: Comparison): OldContractCost | null {
  const subscription = plan.subscriptions.find((s) => s.id === comparison.oldId);
  if (!subscription || !validComparisonStart(plan, comparison.start)) return null;
  const accountId = subscription.accountId ?? plan.account.id;
  const view = accountView(plan, accountId);
  const last = addDays(addMonths(comparison.start, comparison.duration), -1);
  const occurrences = occurrencesBetween(view, comparison.start, last).filter((o) => o.recordId === subscription.id);
  const end = comparison.end;
  let error: string | null = null;
  if (!isValidDate(end) || end < comparison.start || (subscription.minimumContractEndDate && end <= subscription.minimumContractEndDate)) {
    error = tr(
      'Bitte gib ein geprüftes Vertragsende an. Der erste zahlungsfreie Tag muss am oder nach dem Vergleichsbeginn und nach der Mindestlaufzeit liegen.',
      'Please enter a checked contract end. The first payment-free day must be on or after the comparison start and after the minimum term.',
    );
  } else if (subscription.cancellationEffectiveDate && end > subscription.cancellationEffectiveDate) {
    error = tr('Der Altvertrag endet laut Plan bereits früher. Bitte prüfe den ersten zahlungsfreien Tag.', 'According to the plan, the old contract already ends earlier. Please check the first payment-free day.');
  }
  const keepCents = occurrences.reduce((sum, o) => sum + o.amountCents, 0);
  const overlapCents = error ? 0 : occurrences.filter((o) => o.date < end).reduce((sum, o) => sum + o.amountCents, 0);
  return { subscription, keepCents, overlapCents, error, further: accountId !== plan.account.id };
}

export type RowResult =
  | { ok: true; offer: Offer; cost: OfferCost; total: number; overlap: number }
  | { ok: false; message: string };

/** One row's cost over the period from the comparison start, with the old contract's overlap. */
export function rowResult(plan: Plan, comparison: Comparison, row: ComparisonRow, old: OldContractCost | null): RowResult {
  if (!validComparisonStart(plan, comparison.start)) {
    return { ok: false, message: tr('Bitte wähle einen gültigen Vergleichsbeginn ab deinem Kontostichtag.', 'Please choose a valid comparison start from your balance date.') };
  }
  if (old?.error) return { ok: false, message: old.error };
  try {
    const values = row.values.firstBilling.trim() ? row.values : { ...row.values, firstBilling: comparison.start };
    const offer = validateOffer(values);
    const cost = offerCost(offer, comparison.start, comparison.duration);
    const overlap = old?.overlapCents ?? 0;
    return { ok: true, offer, cost, total: cost.total + overlap, overlap };
  } catch (error) {
    return { ok: false, message: offerProblem(error) };
  }
}
