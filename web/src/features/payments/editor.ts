// The payment editor's rules: its own checks with bilingual sentences, then the record built by the
// factory from the edited record overlaid with the form, then the plan change.
import { ZodError } from 'zod';
import { isValidDate, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { parseAmount } from '@/lib/money';
import { createEvent, nowTimestamp, type CustomRecurrence, type Plan, type PlanEvent, type RecurrenceType } from '@/lib/plan';
import { moneyInputText } from '@/components/ui/kit';
import { deletePayment, replacePayment } from '@/features/capture';

export const maxTitleLength = 120;
export const maxNoteLength = 500;

export type PaymentField = 'title' | 'amount' | 'start' | 'end' | 'interval' | 'category' | 'note';

/** The form as typed; dates empty when not given. */
export interface PaymentForm {
  direction: 'income' | 'expense';
  title: string;
  amount: string;
  start: string;
  recurrence: RecurrenceType;
  interval: string;
  unit: CustomRecurrence['unit'];
  /** The chosen account id; ignored unless it names an account of the plan. */
  account: string | null;
  category: string;
  end: string;
  confidence: 'confirmed' | 'estimated';
  note: string;
}

export type PaymentBuild =
  | { ok: true; event: PlanEvent }
  | { ok: false; field: PaymentField | null; message: string };

export const paymentMessages = {
  title: () => tr('Bitte gib eine Bezeichnung ein.', 'Please enter a name.'),
  titleLength: () => tr(`Die Bezeichnung darf höchstens ${maxTitleLength} Zeichen lang sein.`, `The name may be at most ${maxTitleLength} characters long.`),
  amount: () => tr('Der Betrag muss größer als null sein.', 'The amount must be greater than zero.'),
  start: () => tr('Bitte gib das Datum der ersten Zahlung ein.', 'Please enter the date of the first payment.'),
  end: () => tr('Das Enddatum muss am oder nach dem Startdatum liegen.', 'The end date must be on or after the start date.'),
  endDate: () => tr('Bitte gib ein gültiges Datum ein oder lass das Feld leer.', 'Please enter a valid date or leave the field empty.'),
  interval: () => tr('Bitte gib eine ganze Zahl von 1 bis 999 ein.', 'Please enter a whole number from 1 to 999.'),
  category: () => tr('Bitte gib eine Kategorie ein.', 'Please enter a category.'),
  note: () => tr(`Die Notiz darf höchstens ${maxNoteLength} Zeichen lang sein.`, `The note may be at most ${maxNoteLength} characters long.`),
  failed: () => tr('Die Zahlung konnte nicht gespeichert werden.', 'The payment could not be saved.'),
  deleteQuestion: () => tr('Diese Zahlung und alle künftigen Wiederholungen löschen?', 'Delete this payment and all future repeats?'),
};

/** The form's start values for a record, or for a new payment on the date. */
export function paymentFormFor(record: PlanEvent | null, date: PlanDate): PaymentForm {
  const direction = record?.direction ?? 'expense';
  return {
    direction,
    title: record?.title ?? '',
    amount: record ? moneyInputText(record.amountCents) : '',
    start: record?.startDate ?? date,
    recurrence: record?.recurrenceType ?? 'once',
    interval: String(record?.customRecurrenceConfiguration?.interval ?? 2),
    unit: record?.customRecurrenceConfiguration?.unit ?? 'weeks',
    account: record?.accountId ?? null,
    category: record?.category ?? (direction === 'income' ? 'Einkommen' : 'Sonstiges'),
    end: record?.endDate ?? '',
    confidence: record?.confidence ?? 'confirmed',
    note: record?.description ?? '',
  };
}

const failure = (field: PaymentField | null, message: string): PaymentBuild => ({ ok: false, field, message });

/**
 * Checks the form and builds the payment. The editor's own rules come first, each with its field;
 * a failure of the record schema gives the editor's general message.
 */
export function buildPayment(plan: Plan, record: PlanEvent | null, form: PaymentForm, now: string = nowTimestamp()): PaymentBuild {
  const title = form.title.trim();
  const start = form.start.trim();
  const end = form.recurrence === 'once' ? '' : form.end.trim();
  let amountCents: number;
  try {
    amountCents = form.amount.trim() === '' ? 0 : parseAmount(form.amount);
  } catch (error) {
    return failure('amount', (error as Error).message);
  }
  if (title === '') return failure('title', paymentMessages.title());
  if (title.length > maxTitleLength) return failure('title', paymentMessages.titleLength());
  if (!(amountCents > 0)) return failure('amount', paymentMessages.amount());
  if (!isValidDate(start)) return failure('start', paymentMessages.start());
  if (end !== '' && !isValidDate(end)) return failure('end', paymentMessages.endDate());
  if (end !== '' && end < start) return failure('end', paymentMessages.end());
  let custom: CustomRecurrence | null = null;
  if (form.recurrence === 'custom') {
    const interval = /^\d{1,3}$/.test(form.interval.trim()) ? Number(form.interval.trim()) : Number.NaN;
    if (!(interval >= 1 && interval <= 999)) return failure('interval', paymentMessages.interval());
    custom = { interval, unit: form.unit };
  }
  const category = form.category.trim();
  if (category === '') return failure('category', paymentMessages.category());
  if (form.note.length > maxNoteLength) return failure('note', paymentMessages.note());

  const known = new Set([plan.account.id, ...plan.accounts.map((a) => a.id)]);
  const accountId = form.account && known.has(form.account) ? form.account : record && known.has(record.accountId) ? record.accountId : plan.account.id;
  const fields = {
    title,
    amountCents,
    startDate: start,
    nextOccurrenceDate: record && record.startDate === start ? record.nextOccurrenceDate : start,
    endDate: end === '' ? null : end,
    category,
    description: form.note,
    recurrenceType: form.recurrence,
    customRecurrenceConfiguration: custom,
    direction: form.direction,
    confidence: form.confidence,
    accountId,
    updatedAt: now,
  };
  try {
    return { ok: true, event: createEvent(record ? { ...record, ...fields } : fields) };
  } catch (error) {
    if (error instanceof ZodError) return failure(null, paymentMessages.failed());
    return failure(null, error instanceof Error ? error.message : String(error));
  }
}

/** The plan with the payment saved: an edited one replaced with its corrections re-applied, a new one appended. */
export function savePayment(plan: Plan, event: PlanEvent, isNew: boolean, now: string = nowTimestamp()): Plan {
  if (isNew) return { ...plan, events: [...plan.events, event] };
  return replacePayment(plan, event, now);
}

/** The plan without the payment and the balance corrections it made. */
export function removePayment(plan: Plan, eventId: string, now: string = nowTimestamp()): Plan {
  return deletePayment(plan, eventId, now);
}
