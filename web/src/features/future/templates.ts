// The what-if templates: one form, ten kinds of change, turned into scenario changes.
import { addDays, addMonths, isValidDate, type PlanDate } from '@/lib/dates';
import { labelTable, tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import { newId } from '@/lib/ids';
import { AmountError, parseAmount } from '@/lib/money';
import { createEvent, createSubscription, type Plan, type PlanEvent, type ScenarioChange } from '@/lib/plan';

export const scenarioTemplateTypes = [
  'purchase', 'postpone', 'expense', 'income', 'lowerIncome', 'reduce', 'annual', 'subscription', 'cancel', 'pause',
] as const;
export type ScenarioTemplateType = (typeof scenarioTemplateTypes)[number];

const labelTexts: Record<ScenarioTemplateType, readonly [string, string]> = {
  purchase: ['Einmaliger Kauf', 'One-off purchase'],
  postpone: ['Geplanten Kauf verschieben', 'Postpone a planned purchase'],
  expense: ['Monatliche Ausgabe', 'Monthly expense'],
  income: ['Höheres Einkommen', 'Higher income'],
  lowerIncome: ['Geringeres Einkommen', 'Lower income'],
  reduce: ['Ausgaben reduzieren', 'Reduce spending'],
  annual: ['Jährliche Zahlung', 'Yearly payment'],
  subscription: ['Neues Abonnement', 'New subscription'],
  cancel: ['Abonnement beenden', 'End a subscription'],
  pause: ['Einkommen unterbrechen', 'Pause income'],
};

/** Label of each template type in the current language (read when used). */
export const scenarioTemplateLabels: Readonly<Record<ScenarioTemplateType, string>> = labelTable(labelTexts);

/** Types that act on an existing payment or subscription. */
export const entryTemplateTypes: ReadonlySet<ScenarioTemplateType> = new Set(['postpone', 'lowerIncome', 'reduce', 'cancel', 'pause']);
/** Types without an amount field. */
export const amountlessTemplateTypes: ReadonlySet<ScenarioTemplateType> = new Set(['postpone', 'cancel', 'pause']);

/** The simulator form; never stored. */
export interface ScenarioTemplateInput {
  type: ScenarioTemplateType;
  title: string;
  /** As typed, German notation ("899", "12,50"). */
  amount: string;
  date: PlanDate;
  /** End of an income pause. */
  until: PlanDate;
  /** The payment or subscription acted on; "" for none. */
  recordId: string;
  /** Id of a payment or subscription the change creates. */
  draftId: string;
  /** The payment a handed-over draft was built from; its fields are kept. */
  originalEvent?: PlanEvent;
}

export const builderMessages = {
  date: () => tr('Wähle ein Datum ab dem Planstand.', 'Choose a date from the plan\u2019s balance date.'),
  subscription: () => tr('Wähle ein Abonnement.', 'Choose a subscription.'),
  minimumTerm: () =>
    tr('Der erste zahlungsfreie Tag muss nach dem erfassten Mindestvertragsende liegen.', 'The first payment-free day must be after the recorded minimum term end.'),
  income: () => tr('Wähle ein Einkommen.', 'Choose an income.'),
  pauseEnd: () => tr('Prüfe das Ende der Unterbrechung.', 'Check the end of the interruption.'),
  purchase: () => tr('Wähle einen geplanten Kauf.', 'Choose a planned purchase.'),
  postponeDate: () => tr('Wähle einen Termin nach dem bisherigen Kaufdatum.', 'Choose a date after the previous purchase date.'),
  amount: () => tr('Gib einen Betrag über 0 € ein.', 'Enter an amount above 0 €.'),
  monthly: () =>
    tr(
      'Wähle eine monatliche Zahlung. Die Verringerung darf ihren bisherigen Betrag nicht übersteigen.',
      'Choose a monthly payment. The reduction must not exceed its previous amount.',
    ),
  ended: () => tr('Diese Ausgabe ist zu diesem Zeitpunkt bereits beendet.', 'This expense has already ended at that point.'),
};

/** The page's start date: today when it lies after the main account's balance date, else that date. */
export function simulationStart(plan: Plan, today: PlanDate): PlanDate {
  const balanceDate = plan.account.balanceAsOfDate;
  return today > balanceDate ? today : balanceDate;
}

/** The form as the page starts it (and as reset restores it). */
export function defaultTemplateInput(plan: Plan, today: PlanDate, amount = ''): ScenarioTemplateInput {
  const date = simulationStart(plan, today);
  return {
    type: 'purchase',
    title: tr('Geplanter Kauf', 'Planned purchase'),
    amount,
    date,
    until: addMonths(date, 1),
    recordId: '',
    draftId: newId(),
  };
}

/** The form after choosing another type: new draft id, the type's label as title, no entry. */
export function withTemplateType(input: ScenarioTemplateInput, type: ScenarioTemplateType): ScenarioTemplateInput {
  const next: ScenarioTemplateInput = { ...input, type, title: scenarioTemplateLabels[type], recordId: '', draftId: newId() };
  delete next.originalEvent;
  return next;
}

/** Cents of an amount text, or NaN where `parseAmount` would throw. */
export function tryParseAmount(text: string): number {
  try {
    return parseAmount(text);
  } catch {
    return Number.NaN;
  }
}

// A signed number of digits, dots and commas not preceded by a digit, dot, comma, plus or minus,
// then optional blanks and "€" or the word "Euro".
const euroAmount = /(?<![\d.,+-])[+-]?\d[\d.,]*\s*(?:€|\beuro\b)/giu;

/** The amount text of the one euro amount in a sentence, or null (none, several, or not above 0). */
export function amountTextIn(text: string): string | null {
  const matches = [...text.matchAll(euroAmount)];
  if (matches.length !== 1) return null;
  const amount = matches[0][0].replace(/\s*(?:€|euro)$/iu, '').trim();
  return tryParseAmount(amount) > 0 ? amount : null;
}

const onMain = (plan: Plan, accountId: string | null | undefined) => !accountId || accountId === plan.account.id;

/** The entries a template can act on, all of the main account, in stored order. */
export function entryChoices(plan: Plan, type: ScenarioTemplateType): { id: string; label: string }[] {
  const balanceDate = plan.account.balanceAsOfDate;
  const events = plan.events.filter((e) => onMain(plan, e.accountId));
  const label = (e: PlanEvent) => e.title;
  switch (type) {
    case 'cancel':
      return plan.subscriptions
        .filter((s) => s.status === 'active' && onMain(plan, s.accountId))
        .map((s) => ({ id: s.id, label: s.serviceName }));
    case 'postpone':
      return events
        .filter((e) => e.direction === 'expense' && e.recurrenceType === 'once' && e.startDate >= balanceDate && !e.sourceSubscriptionId)
        .map((e) => ({ id: e.id, label: label(e) }));
    case 'lowerIncome':
      return events.filter((e) => e.direction === 'income' && e.recurrenceType === 'monthly').map((e) => ({ id: e.id, label: label(e) }));
    case 'pause':
      return events.filter((e) => e.direction === 'income').map((e) => ({ id: e.id, label: label(e) }));
    case 'reduce':
      return events.filter((e) => e.direction === 'expense' && e.recurrenceType === 'monthly').map((e) => ({ id: e.id, label: label(e) }));
    default:
      return [];
  }
}

/** The form after choosing an entry; a postponed purchase moves one month past its date by default. */
export function withEntry(plan: Plan, input: ScenarioTemplateInput, recordId: string): ScenarioTemplateInput {
  const next = { ...input, recordId };
  if (input.type === 'postpone') {
    const event = plan.events.find((e) => e.id === recordId);
    if (event) next.date = addMonths(event.startDate, 1);
  }
  return next;
}

export type BuilderField = 'date' | 'until' | 'entry' | 'amount';

/** A failed check of the simulator form, with the field it concerns. */
export class BuilderError extends Error {
  constructor(message: string, readonly field: BuilderField) {
    super(message);
    this.name = 'BuilderError';
  }
}

function fail(message: string, field: BuilderField): never {
  throw new BuilderError(message, field);
}

/** The field a thrown builder message belongs to; null for a failure of the record factories. */
export function builderErrorField(error: unknown): BuilderField | null {
  if (error instanceof BuilderError) return error.field;
  if (error instanceof AmountError) return 'amount';
  return null;
}

/**
 * The scenario changes of the form. Throws an error whose message is one of `builderMessages`,
 * a message of `parseAmount`, or a message of the record factories.
 */
export function buildScenarioChanges(plan: Plan, input: ScenarioTemplateInput): ScenarioChange[] {
  const { type, date } = input;
  const balanceDate = plan.account.balanceAsOfDate;
  if (!isValidDate(date) || date < balanceDate) fail(builderMessages.date(), 'date');

  if (type === 'cancel') {
    const subscription = plan.subscriptions.find((s) => s.id === input.recordId);
    if (!subscription) fail(builderMessages.subscription(), 'entry');
    if (subscription.minimumContractEndDate && date <= subscription.minimumContractEndDate) fail(builderMessages.minimumTerm(), 'date');
    return [{ type: 'cancel', subscriptionId: subscription.id, effectiveDate: date }];
  }
  if (type === 'pause') {
    const event = plan.events.find((e) => e.id === input.recordId && e.direction === 'income');
    if (!event) fail(builderMessages.income(), 'entry');
    if (!isValidDate(input.until) || input.until < date) fail(builderMessages.pauseEnd(), 'until');
    return [{ type: 'pauseIncome', eventId: event.id, startDate: date, endDate: input.until }];
  }
  if (type === 'postpone') {
    const event = plan.events.find((e) => e.id === input.recordId);
    if (!event || event.direction !== 'expense' || event.recurrenceType !== 'once' || event.sourceSubscriptionId) fail(builderMessages.purchase(), 'entry');
    if (!(date > event.startDate)) fail(builderMessages.postponeDate(), 'date');
    const endDate = event.endDate && event.endDate < date ? date : event.endDate;
    return [{ type: 'event', event: { ...event, startDate: date, nextOccurrenceDate: date, endDate } }];
  }

  // An empty field counts as no amount; other text that is no amount keeps the parser's message.
  const cents = input.amount.trim() === '' ? 0 : parseAmount(input.amount);
  if (!(cents > 0)) fail(builderMessages.amount(), 'amount');

  if (type === 'reduce' || type === 'lowerIncome') {
    const direction = type === 'reduce' ? 'expense' : 'income';
    const event = plan.events.find((e) => e.id === input.recordId);
    if (!event || event.direction !== direction || event.recurrenceType !== 'monthly' || event.sourceSubscriptionId || cents > event.amountCents) {
      fail(builderMessages.monthly(), event && cents > event.amountCents ? 'amount' : 'entry');
    }
    if (event.endDate && event.endDate < date) fail(builderMessages.ended(), 'date');
    const amountCents = event.amountCents - cents;
    if (date <= event.startDate) return [{ type: 'event', event: { ...event, amountCents } }];
    const copy: Partial<PlanEvent> = { ...event };
    delete copy.balanceCorrections;
    const lowered = createEvent({
      ...copy,
      id: input.draftId || newId(),
      amountCents,
      nextOccurrenceDate: date > event.nextOccurrenceDate ? date : event.nextOccurrenceDate,
    });
    return [
      { type: 'event', event: { ...event, endDate: addDays(date, -1) } },
      { type: 'event', event: lowered },
    ];
  }

  const title = input.title.trim() || scenarioTemplateLabels[type];
  if (type === 'subscription') {
    return [{
      type: 'subscription',
      subscription: createSubscription({ id: input.draftId, serviceName: title, amountCents: cents, nextBillingDate: date, billingFrequency: 'monthly' }),
    }];
  }
  const original = input.originalEvent;
  const event = createEvent({
    ...(original ?? {}),
    id: input.draftId,
    accountId: plan.account.id,
    title,
    direction: type === 'income' ? 'income' : 'expense',
    amountCents: cents,
    startDate: date,
    nextOccurrenceDate: date,
    source: original?.source ?? 'scenario',
    recurrenceType: type === 'purchase' ? 'once' : type === 'annual' ? 'yearly' : 'monthly',
  });
  return [{ type: 'event', event }];
}

/** Amount text of cents in the German form the form uses: 89900 → "899,00". */
export function germanAmountText(cents: number): string {
  const abs = Math.abs(Math.round(cents));
  return `${cents < 0 ? '-' : ''}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')}`;
}

/** One line of text describing a scenario change. */
export function describeScenarioChange(change: ScenarioChange, currency = 'EUR'): string {
  const money = (cents: number) => formatAmount(cents, currency);
  switch (change.type) {
    case 'event':
      return `${change.event.title} · ${money(change.event.amountCents)}${tr(' · ab ', ' · from ')}${formatDay(change.event.nextOccurrenceDate)}`;
    case 'subscription':
      return `${change.subscription.serviceName} · ${money(change.subscription.amountCents)}${tr(' je Abrechnung', ' per billing')}`;
    case 'cancel':
      return tr('Abonnement beenden zum ', 'End subscription on ') + formatDay(change.effectiveDate);
    case 'goal':
      return `${change.goal.title} · ${money(change.goal.monthlyContributionCents)}${tr(' monatlich', ' monthly')}`;
    case 'pauseIncome':
      return tr('Einkommen unterbrechen bis ', 'Pause income until ') + formatDay(change.endDate);
  }
}
