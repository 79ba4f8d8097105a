// Pure steps of the quick-capture dialog: the empty draft, the notes shown above the review form,
// the draft of a read receipt and the text of the saved-booking toast.
import { todayBerlin } from '@/lib/dates';
import { formatAmount } from '@/lib/format';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import type { ReceiptText } from '@/features/readers';
import { captureKindLabel, type CaptureDraft } from './booking';
import type { SentenceParse } from './parser';

/** The form's starting draft; the main account is chosen when it is the only account. */
export function emptyDraft(plan: Plan, today: string = todayBerlin()): CaptureDraft {
  return {
    kind: null,
    amountCents: null,
    date: today,
    description: '',
    category: '',
    accountId: (plan.accounts ?? []).length === 0 ? plan.account.id : null,
    toAccountId: null,
    counterparty: '',
    dueDate: null,
    loanId: null,
    status: 'done',
    alreadyInBalance: null,
    currency: null,
    source: 'manual',
  };
}

/** Fields a caller may preset when opening the dialog (a preset with a kind opens the form). */
export type CapturePreset = Partial<Pick<CaptureDraft, 'kind' | 'loanId' | 'counterparty' | 'accountId' | 'date' | 'source' | 'amountCents' | 'description' | 'category' | 'toAccountId' | 'dueDate'>>;

export function draftFromPreset(plan: Plan, preset: CapturePreset, today: string = todayBerlin()): CaptureDraft {
  const draft = emptyDraft(plan, today);
  const defined = Object.fromEntries(Object.entries(preset).filter(([, v]) => v !== undefined)) as CapturePreset;
  return { ...draft, ...defined };
}

/** "2,30": the amount as the form's text, empty without one. */
export function amountText(cents: number | null): string {
  if (cents == null) return '';
  const whole = Math.trunc(cents / 100);
  const rest = String(Math.abs(cents % 100)).padStart(2, '0');
  return `${whole},${rest}`;
}

/** The notes of an understood sentence: assumptions, missing items, a foreign currency. */
export function parseNotes(parse: SentenceParse): string[] {
  const notes: string[] = [];
  for (const a of parse.assumed) {
    if (a === 'date-today') notes.push(tr('Datum: heute (nicht genannt)', 'Date: today (not mentioned)'));
    if (a === 'amount-without-currency') notes.push(tr('Betrag ohne Währungsangabe erkannt', 'Amount found without a currency'));
  }
  for (const m of parse.missing) {
    if (m === 'amount') notes.push(tr('Betrag fehlt', 'Amount missing'));
    if (m === 'kind') notes.push(tr('Art fehlt', 'Type missing'));
    if (m === 'date') notes.push(tr('Datum fehlt', 'Date missing'));
    if (m === 'counterparty') notes.push(tr('Name fehlt', 'Name missing'));
  }
  if (parse.currency !== 'EUR') {
    notes.push(tr(
      `Währung ${parse.currency} erkannt – nur Konten gleicher Währung möglich`,
      `Currency ${parse.currency} found – only accounts in the same currency`,
    ));
  }
  return notes;
}

/** The expense draft of a receipt read on this device (or by the gateway's local fallback). */
export function receiptDraft(plan: Plan, read: Pick<ReceiptText, 'totalCents' | 'date' | 'merchant' | 'category'>, today: string = todayBerlin()): CaptureDraft {
  return {
    ...emptyDraft(plan, today),
    kind: 'expense',
    amountCents: read.totalCents,
    date: read.date ?? today,
    description: read.merchant ?? '',
    category: read.category ?? '',
    accountId: null,
    source: 'receipt',
  };
}

/** The notes of a receipt: total found or not, date found or not; without text the one hint. */
export function receiptNotes(hasText: boolean, read: Pick<ReceiptText, 'totalCents' | 'date'> | null): string[] {
  if (!hasText || !read) {
    return [tr(
      'Auf dem Beleg war kein Text lesbar – bitte Werte eingeben oder mit KI auslesen.',
      'No text was readable on the receipt – enter the values or read it with AI.',
    )];
  }
  const notes = [read.totalCents != null
    ? tr('Summe vom Beleg – bitte prüfen', 'Total from the receipt – please check')
    : tr('Summe nicht lesbar – bitte eingeben', 'Total not readable – please enter it')];
  if (!read.date) notes.push(tr('Datum nicht gefunden – heute angenommen', 'Date not found – assumed today'));
  return notes;
}

/** Amount text of the toast: the account's currency, in the language of the screen. */
export function savedText(draft: CaptureDraft, accountName: string, currency: string): string {
  const what = draft.description.trim() || (draft.kind ? captureKindLabel(draft.kind) : '');
  const amount = formatAmount(draft.amountCents ?? 0, currency);
  return tr(`Gespeichert: ${what} ${amount} (${accountName}).`, `Saved: ${what} ${amount} (${accountName}).`);
}
