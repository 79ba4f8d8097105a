// The gateway's document result as values for quick capture and the subscription editor. The result
// comes from outside: every field is checked for its type, and what does not fit stays empty.
import type { BillingFrequency } from '@/lib/plan';
import { isValidDate, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { categoryFor } from '@/lib/categoryWords';

export interface AiReceiptDraft {
  amountCents: number | null;
  date: PlanDate | null;
  description: string;
  category: string;
  methodHint: 'cash' | 'card' | null;
  vatCents: number | null;
  notes: string[];
}

export interface AiSubscriptionPrefill {
  serviceName: string;
  amountCents: number | null;
  billingFrequency: BillingFrequency | null;
  nextBillingDate: PlanDate | null;
  currencyMismatch: boolean;
}

function fields(value: unknown): Record<string, unknown> {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string' && item.trim() !== '') : [];
}

function planDate(value: unknown): PlanDate | null {
  return isValidDate(value) ? value : null;
}

const aiAmount = /^(\d{1,9})(?:\.(\d{1,2}))?$/;

/** Cents of an amount text with a decimal point ("12.40", "12.4", "12"); anything else is null. */
export function parseAiAmount(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const m = aiAmount.exec(value.trim());
  if (!m) return null;
  const cents = 100 * Number(m[1]) + Number((m[2] ?? '').padEnd(2, '0'));
  return Number.isSafeInteger(cents) && cents > 0 ? cents : null;
}

export function aiReceiptDraft(result: unknown, accountCurrency = 'EUR'): AiReceiptDraft {
  const r = fields(result);
  const notes = [tr('Werte von der KI gelesen – bitte jeden Wert prüfen', 'Values read by the AI – please check every value')];
  let amountCents = parseAiAmount(r.totalAmount);
  if (r.readable !== true) notes.push(tr('Die KI konnte das Dokument nicht sicher lesen', 'The AI could not read the document reliably'));
  const currency = text(r.currency);
  const foreign = currency !== '' && currency !== accountCurrency;
  if (foreign) {
    const shown = text(r.totalAmount) || '?';
    notes.push(tr(
      `Beleg in ${currency} (${shown}) – Betrag bitte in ${accountCurrency} eintragen`,
      `Receipt in ${currency} (${shown}) – please enter the amount in ${accountCurrency}`,
    ));
    amountCents = null;
  } else if (amountCents === null) {
    notes.push(tr('Summe nicht lesbar – bitte eingeben', 'Total not readable – please enter it'));
  }
  const date = planDate(r.date);
  if (!date) notes.push(tr('Datum nicht gefunden – heute angenommen', 'Date not found – today assumed'));
  const merchant = text(r.merchant);
  const hint = text(r.categoryHint);
  const items = Array.isArray(r.lineItems) ? r.lineItems.map((item) => text(fields(item).description)) : [];
  const categoryText = [merchant, hint, ...items].filter(Boolean).join(' ');
  const category = categoryFor(categoryText, 'expense') ?? hint;
  const method = r.paymentMethod === 'cash' || r.paymentMethod === 'card' ? r.paymentMethod : null;
  return {
    amountCents,
    date,
    description: merchant,
    category,
    methodHint: method,
    vatCents: parseAiAmount(r.vatAmount),
    notes: [...notes, ...texts(r.warnings).slice(0, 3)],
  };
}

const frequencies: readonly BillingFrequency[] = ['weekly', 'monthly', 'quarterly', 'yearly'];

export function aiSubscriptionPrefill(result: unknown): AiSubscriptionPrefill {
  const r = fields(result);
  const s = fields(r.subscription);
  const period = s.billingPeriod;
  const currency = text(r.currency);
  return {
    serviceName: text(s.serviceName) || text(r.merchant),
    amountCents: parseAiAmount(s.amount) ?? parseAiAmount(r.totalAmount),
    billingFrequency: frequencies.includes(period as BillingFrequency) ? (period as BillingFrequency) : null,
    nextBillingDate: planDate(s.nextBillingDate),
    currencyMismatch: currency !== '' && currency !== 'EUR',
  };
}
