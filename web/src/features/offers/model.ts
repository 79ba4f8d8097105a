// The offer model shared by the offer comparison and the contract scanner: the form of 19 text
// fields, its validation into an offer, the offer's cost over a period and the offer as a scenario.
import { addDays, addMonths, isValidDate, type PlanDate } from '@/lib/dates';
import { labelTable, tr } from '@/lib/i18n';
import { createScenario, createSubscription, maxPlanDate, minPlanDate, type BillingFrequency, type PricePhase, type Scenario, type ScenarioChange } from '@/lib/plan';
import { parseAmount } from '@/lib/money';
import { occurrenceDates, occurrencesBetween, type Occurrence } from '@/lib/occurrences';
import { createEmptyPlan } from '@/lib/store/demo';
import { uuidV5 } from './uuid5';

export const offerFields = [
  'provider', 'plan', 'price', 'frequency', 'promo', 'promoMonths', 'setup', 'extra', 'start', 'firstBilling', 'term', 'increase',
  'changes', 'fixedMonths', 'end', 'deadline', 'renewal', 'notice', 'clauses',
] as const;
export type OfferField = (typeof offerFields)[number];
export type OfferForm = Record<OfferField, string>;
export const maxOfferFieldLength = 800;

export const contractFieldLabels: Readonly<Record<OfferField, string>> = labelTable({
  provider: ['Anbieter', 'Provider'],
  plan: ['Tarif', 'Plan'],
  price: ['Regulärer Preis je Abrechnung (€)', 'Regular price per billing (€)'],
  frequency: ['Abrechnung', 'Billing'],
  promo: ['Aktionspreis je Abrechnung (€)', 'Promo price per billing (€)'],
  promoMonths: ['Aktionsdauer (Monate)', 'Promo length (months)'],
  setup: ['Einmalige Gebühren (€)', 'One-off fees (€)'],
  extra: ['Pflichtzuschlag je Abrechnung (€)', 'Mandatory surcharge per billing (€)'],
  start: ['Vertragsbeginn', 'Contract start'],
  firstBilling: ['Erste geplante Abrechnung', 'First planned billing'],
  term: ['Mindestlaufzeit (Monate)', 'Minimum term (months)'],
  increase: ['Regulärer Preis ab', 'Regular price from'],
  changes: ['Weitere Preisänderungen (Datum | Preis in €)', 'More price changes (date | price in €)'],
  fixedMonths: ['Befristete Gesamtlaufzeit (Monate)', 'Fixed total term (months)'],
  end: ['Letzter Vertragstag', 'Last contract day'],
  deadline: ['Kündigung spätestens am', 'Cancel by'],
  renewal: ['Verlängerung', 'Renewal'],
  notice: ['Kündigungsfrist', 'Notice period'],
  clauses: ['Weitere Kostenklauseln', 'More cost clauses'],
});

export const offerFrequencies: readonly BillingFrequency[] = ['weekly', 'monthly', 'quarterly', 'yearly'];
export const offerFrequencyLabels: Readonly<Record<BillingFrequency, string>> = labelTable({
  weekly: ['Wöchentlich', 'Weekly'],
  monthly: ['Monatlich', 'Monthly'],
  quarterly: ['Vierteljährlich', 'Quarterly'],
  yearly: ['Jährlich', 'Yearly'],
});

/** The names of fields in validation messages. */
const messageNames = labelTable({
  price: ['Regulärer Preis', 'Regular price'],
  promo: ['Aktionspreis', 'Promo price'],
  setup: ['Einmalige Gebühren', 'One-off fees'],
  extra: ['Pflichtzuschlag', 'Mandatory surcharge'],
  further: ['Weiterer Preis', 'Further price'],
  term: ['Mindestlaufzeit', 'Minimum term'],
  promoMonths: ['Aktionsdauer', 'Promo length'],
  fixedMonths: ['Befristete Gesamtlaufzeit', 'Fixed total term'],
});

export function emptyOfferForm(fields: Partial<OfferForm> = {}): OfferForm {
  const form = Object.fromEntries(offerFields.map((f) => [f, ''])) as OfferForm;
  return { ...form, ...fields };
}

/** A value of the right shape: every field a text of at most 800 characters. */
export function isOfferForm(value: unknown): value is OfferForm {
  if (!value || typeof value !== 'object') return false;
  const record = value as Record<string, unknown>;
  return offerFields.every((f) => typeof record[f] === 'string' && (record[f] as string).length <= maxOfferFieldLength);
}

export interface PriceChange { date: PlanDate; cents: number }

export interface Offer {
  title: string;
  plan: string;
  price: number;
  frequency: BillingFrequency;
  promo: number | null;
  promoUntil: PlanDate | null;
  setup: number;
  extra: number;
  start: PlanDate;
  contractStart: PlanDate | null;
  term: number | null;
  end: PlanDate | null;
  deadline: PlanDate | null;
  changes: PriceChange[];
  notice: string;
  renewal: string;
  clauses: string;
}

export class OfferError extends Error {}

const maxOfferCents = 100_000_000;

function readAmount(text: string, name: keyof typeof messageNames, optional: boolean): number {
  const trimmed = text.trim();
  if (optional && trimmed === '') return 0;
  let cents = NaN;
  try {
    cents = parseAmount(trimmed);
  } catch {
    /* reported below */
  }
  if (!Number.isInteger(cents) || cents < 0 || cents > maxOfferCents) {
    const label = messageNames[name];
    throw new OfferError(tr(`Bitte prüfe den Betrag im Feld „${label}“ (0 bis 1.000.000 €).`, `Please check the amount in the field “${label}” (0 to 1.000.000 €).`));
  }
  return cents;
}

function readMonths(text: string, name: 'term' | 'promoMonths' | 'fixedMonths'): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = /^\d{1,3}$/.test(trimmed) ? Number(trimmed) : NaN;
  if (!(value >= 1 && value <= 600)) {
    const label = messageNames[name];
    throw new OfferError(tr(`„${label}“ muss zwischen 1 und 600 Monaten liegen.`, `“${label}” must be between 1 and 600 months.`));
  }
  return value;
}

const fail = (german: string, english: string): never => {
  throw new OfferError(tr(german, english));
};

const changesMessage = () => fail(
  'Gib jede weitere Preisänderung als JJJJ-MM-TT | Betrag innerhalb der Laufzeit an.',
  'Enter each further price change as YYYY-MM-DD | amount within the term.',
);

/** A calendar date within the years a plan record may hold. */
const isOfferDate = (text: string): boolean => isValidDate(text) && text >= minPlanDate && text <= maxPlanDate;

/** The offer of the form's values; throws an `OfferError` with the first rule it breaks. */
export function validateOffer(form: OfferForm): Offer {
  const title = form.provider.trim();
  if (!title) fail('Bitte ergänze einen Anbieter oder Angebotsnamen.', 'Please add a provider or offer name.');
  const frequency = form.frequency.trim() as BillingFrequency;
  if (!offerFrequencies.includes(frequency)) fail('Bitte wähle den Abrechnungsrhythmus.', 'Please choose the billing rhythm.');
  const start = form.firstBilling.trim();
  if (!isOfferDate(start)) fail('Bitte gib das Datum der ersten Abrechnung an.', 'Please enter the date of the first billing.');
  const contractText = form.start.trim();
  const contractStart = contractText === '' ? null : contractText;
  if (contractStart !== null && (!isOfferDate(contractStart) || contractStart > start)) {
    fail('Der Vertragsbeginn muss am oder vor dem ersten geplanten Abrechnungstag liegen.', 'The contract start must be on or before the first planned billing day.');
  }
  const anchor = contractStart ?? start;
  const term = readMonths(form.term, 'term');
  const promoMonths = readMonths(form.promoMonths, 'promoMonths');
  const promo = form.promo.trim() === '' ? null : readAmount(form.promo, 'promo', false);
  const increaseText = form.increase.trim();
  const increase = increaseText === '' ? null : increaseText;
  if (increase !== null && (!isOfferDate(increase) || increase <= anchor)) {
    fail('Die Preisänderung muss nach Beginn der Aktion liegen.', 'The price change must be after the promo starts.');
  }
  const promoUntil = increase ?? (promoMonths !== null ? addMonths(anchor, promoMonths) : null);
  if (increase !== null && promoMonths !== null && addMonths(anchor, promoMonths) !== increase) {
    fail('Aktionsdauer und Datum der Preisänderung widersprechen sich. Bitte prüfe beide Angaben.', 'Promo length and price change date contradict each other. Please check both.');
  }
  if ((promo !== null) !== (promoUntil !== null)) {
    fail('Für einen Preiswechsel werden ein Aktionspreis und ein Enddatum oder eine Aktionsdauer benötigt.', 'A price change needs a promo price and an end date or promo length.');
  }
  const fixedMonths = readMonths(form.fixedMonths, 'fixedMonths');
  const fixedEnd = fixedMonths !== null ? addDays(addMonths(anchor, fixedMonths), -1) : null;
  const endText = form.end.trim();
  const end = endText === '' ? fixedEnd : endText;
  // The day after the end is stored too (the first payment-free day).
  if (end !== null && (!isOfferDate(end) || end >= maxPlanDate || end < start || (endText !== '' && fixedEnd !== null && endText !== fixedEnd))) {
    fail('Bitte prüfe Vertragsende, Gesamtlaufzeit und ersten Abrechnungstag.', 'Please check contract end, total term and first billing day.');
  }
  const deadlineText = form.deadline.trim();
  const deadline = deadlineText === '' ? null : deadlineText;
  if (deadline !== null && !isOfferDate(deadline)) fail('Bitte prüfe den Kündigungsstichtag.', 'Please check the cancellation date.');

  const changes: PriceChange[] = [];
  for (const line of form.changes.split(/\r?\n/)) {
    if (line.trim() === '') continue;
    const parts = line.split('|').map((p) => p.trim());
    if (parts.length !== 2 || parts[1] === '') changesMessage();
    const month = /^monat ([1-9]\d{0,2})$/i.exec(parts[0]);
    const date = month ? addMonths(anchor, Number(month[1]) - 1) : parts[0];
    if (!isOfferDate(date) || date <= anchor || (promoUntil !== null && date < promoUntil) || (end !== null && date > end)) changesMessage();
    changes.push({ date, cents: readAmount(parts[1], 'further', false) });
  }
  changes.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  for (let i = 1; i < changes.length; i++) {
    if (changes[i].date === changes[i - 1].date) fail('Für einen Tag sind mehrere Preisänderungen angegeben.', 'Several price changes are given for one day.');
  }
  const price = readAmount(form.price, 'price', false);
  const setup = readAmount(form.setup, 'setup', true);
  const extra = readAmount(form.extra, 'extra', true);
  return {
    title, plan: form.plan.trim(), price, frequency, promo, promoUntil, setup, extra, start, contractStart, term, end, deadline, changes,
    notice: form.notice.trim(), renewal: form.renewal.trim(), clauses: form.clauses.trim(),
  };
}

/** The message of a failed validation, or the general one. */
export function offerProblem(error: unknown): string {
  return error instanceof OfferError ? error.message : tr('Bitte prüfe die Eingaben.', 'Please check the inputs.');
}

/** The id every copy of the same offer gets. */
export function offerSubscriptionId(offer: Offer): string {
  return uuidV5(JSON.stringify([
    offer.title.trim().toLowerCase(), offer.plan.trim().toLowerCase(), offer.start, offer.contractStart ?? offer.start, offer.price,
    offer.frequency, offer.promo, offer.promoUntil, offer.setup, offer.extra, offer.end, offer.changes,
  ]));
}

export interface OldContract { subscriptionId: string; effectiveDate: PlanDate }

/** The offer as a scenario: its subscription added, and the old contract ended when one is given. */
export function offerToScenario(offer: Offer, old: OldContract | null = null): Scenario {
  const id = offerSubscriptionId(offer);
  if (old && old.subscriptionId === id) fail('Dieses Angebot ist bereits der ausgewählte Altvertrag.', 'This offer is already the selected old contract.');
  const phases: PricePhase[] = [];
  if (offer.promo !== null && offer.promoUntil !== null && offer.promoUntil > offer.start) {
    phases.push({ startDate: offer.start, endDate: addDays(offer.promoUntil, -1), amountCents: offer.promo + offer.extra, kind: 'recurring', label: 'promotion' });
  }
  for (const change of offer.changes) {
    phases.push({ startDate: change.date, endDate: null, amountCents: change.cents + offer.extra, kind: 'recurring', label: 'increase' });
  }
  if (offer.setup > 0) phases.push({ startDate: offer.start, endDate: null, amountCents: offer.setup, kind: 'once', label: null });
  const notes = [
    offer.notice ? tr(`Kündigungsfrist: ${offer.notice}`, `Notice period: ${offer.notice}`) : '',
    offer.renewal ? tr(`Verlängerung: ${offer.renewal}`, `Renewal: ${offer.renewal}`) : '',
    offer.clauses,
  ].filter(Boolean).join('\n');
  const subscription = createSubscription({
    id,
    serviceName: offer.title,
    planName: offer.plan,
    amountCents: offer.price + offer.extra,
    billingFrequency: offer.frequency,
    nextBillingDate: offer.start,
    contractStartDate: offer.contractStart,
    cancellationDeadline: offer.deadline,
    cancellationEffectiveDate: offer.end ? addDays(offer.end, 1) : null,
    minimumContractEndDate: offer.term !== null ? addDays(addMonths(offer.contractStart ?? offer.start, offer.term), -1) : null,
    notes,
    pricePhases: phases,
  });
  const changes: ScenarioChange[] = [{ type: 'subscription', subscription }];
  if (old) changes.push({ type: 'cancel', subscriptionId: old.subscriptionId, effectiveDate: old.effectiveDate });
  return createScenario(offer.plan ? `${offer.title} · ${offer.plan}` : offer.title, changes);
}

export interface OfferCost {
  monthly: { date: PlanDate; cents: number }[];
  payments: Occurrence[];
  total: number;
  promotionalSavings: number;
  mandatoryFees: number;
  oneTimeFees: number;
  effectiveMonthly: number;
}

const cycleOf: Record<BillingFrequency, 'weekly' | 'monthly' | 'quarterly' | 'yearly'> = {
  weekly: 'weekly', monthly: 'monthly', quarterly: 'quarterly', yearly: 'yearly',
};

/** What the offer costs over the months from the date: per month, in all, and its parts. */
export function offerCost(offer: Offer, from: PlanDate, months: number): OfferCost {
  const periodEnd = addMonths(from, months);
  const last = addDays(periodEnd, -1);
  const monthly = Array.from({ length: months }, (_, n) => ({ date: addMonths(from, n), cents: 0 }));
  const plan = createEmptyPlan(from);
  const payments = occurrencesBetween(plan, from, last, offerToScenario(offer).changes);
  let total = 0;
  let oneTimeFees = 0;
  let mandatoryFees = 0;
  for (const payment of payments) {
    let bucket = -1;
    for (let i = 0; i < monthly.length && monthly[i].date <= payment.date; i++) bucket = i;
    if (bucket >= 0) monthly[bucket].cents += payment.amountCents;
    total += payment.amountCents;
    if (payment.fee) oneTimeFees += payment.amountCents;
    else mandatoryFees += offer.extra;
  }
  let promotionalSavings = 0;
  if (offer.promo !== null && offer.promoUntil !== null) {
    const limits = [last, addDays(offer.promoUntil, -1), offer.end ?? periodEnd].sort();
    const until = limits[0];
    if (until >= from) promotionalSavings = occurrenceDates(offer.start, cycleOf[offer.frequency], from, until).length * (offer.price - offer.promo);
  }
  return { monthly, payments, total, promotionalSavings, mandatoryFees, oneTimeFees, effectiveMonthly: Math.round(total / months) };
}
