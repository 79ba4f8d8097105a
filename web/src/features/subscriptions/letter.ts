// The German letter of ordinary cancellation and the list of cancellation deadlines due soon.
// The letter is German whatever the interface language: German providers expect it.
import { addDays, dayNumber, todayBerlin, type PlanDate } from '@/lib/dates';
import type { Subscription } from '@/lib/plan';
import { saveFile, type SaveResult } from '@/platform';
import { longDate } from './format';
import { earliestEnd } from './terms';

export interface LetterForm {
  senderName: string;
  senderAddress: string;
  customerNumber: string;
  contractNumber: string;
  cancelToDate: string;
  recipientAddress: string;
  includeGdprNote: boolean;
}

/** Longest text each form field takes. */
export const letterFieldLimits = {
  senderName: 120,
  senderAddress: 200,
  customerNumber: 80,
  contractNumber: 80,
  cancelToDate: 80,
  recipientAddress: 200,
} as const satisfies Record<Exclude<keyof LetterForm, 'includeGdprNote'>, number>;

export const nextPossibleDate = 'nächstmöglichen Zeitpunkt';
const namePlaceholder = '[Dein Vor- und Nachname]';

/** The last contract day before the effective date, never before today. */
export function letterCancelDate(effectiveDate: PlanDate, today: PlanDate): PlanDate {
  const lastDay = addDays(effectiveDate, -1);
  return lastDay < today ? today : lastDay;
}

/** The computed cancellation date as a long date, or null when the earliest end has no date. */
function computedCancelDate(subscription: Subscription, today: PlanDate): string | null {
  const earliest = earliestEnd(subscription, today);
  if (earliest.status !== 'active' || !earliest.effectiveDate) return null;
  return longDate(letterCancelDate(earliest.effectiveDate, today));
}

/** A fresh form: empty fields, the computed date when there is one, the GDPR note ticked. */
export function initialLetterForm(subscription: Subscription, today: PlanDate = todayBerlin()): LetterForm {
  return {
    senderName: '',
    senderAddress: '',
    customerNumber: '',
    contractNumber: '',
    cancelToDate: computedCancelDate(subscription, today) ?? '',
    recipientAddress: '',
    includeGdprNote: true,
  };
}

/** The letter as text with "\n" line ends. */
export function cancellationLetter(subscription: Subscription, form: LetterForm, today: PlanDate = todayBerlin()): string {
  const service = subscription.serviceName;
  const planName = subscription.planName.trim();
  const dateText = form.cancelToDate.trim() || computedCancelDate(subscription, today) || nextPossibleDate;
  const name = form.senderName.trim() || namePlaceholder;
  const customerNumber = form.customerNumber.trim();
  const contractNumber = form.contractNumber.trim();

  const lines: string[] = [
    name,
    form.senderAddress.trim() || '[Deine Straße Hausnummer, PLZ Ort]',
    '',
    service,
    form.recipientAddress.trim() || '[Kundenservice / Anschrift des Anbieters]',
    '',
    `Datum: ${longDate(today)}`,
    '',
    `Betreff: Ordentliche Kündigung \u2013 ${service}${planName ? ` (${planName})` : ''}`,
  ];
  if (customerNumber) lines.push(`Kundennummer: ${customerNumber}`);
  if (contractNumber) lines.push(`Vertragsnummer: ${contractNumber}`);
  if (planName) lines.push(`Tarif: ${planName}`);
  lines.push(
    '',
    'Sehr geehrte Damen und Herren,',
    '',
    `hiermit kündige ich meinen oben genannten Vertrag bei ${service} ordentlich zum ${dateText}, hilfsweise zum nächstmöglichen vertraglichen Zeitpunkt.`,
    '',
    'Bitte senden Sie mir zeitnah eine schriftliche Kündigungsbestätigung unter Angabe des genauen Beendigungsdatums zu.',
    '',
    'Zugleich widerrufe ich ein eventuell erteiltes SEPA-Lastschriftmandat mit Wirkung zum Vertragsende.',
  );
  if (form.includeGdprNote) {
    lines.push(
      '',
      'Bitte löschen Sie meine personenbezogenen Daten nach Ablauf der gesetzlichen Aufbewahrungsfristen gemäß Art. 17 DSGVO und verzichten Sie auf weitere werbliche Kontaktaufnahme (Art. 21 Abs. 2 DSGVO).',
    );
  }
  lines.push('', 'Mit freundlichen Grüßen', '', name);
  return lines.join('\n');
}

/** "Kuendigung-<slug>-<date>.txt"; the slug keeps a–z and 0–9 of the service name, else "vertrag". */
export function letterFileName(serviceName: string, asOf: PlanDate): string {
  const slug = serviceName.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'vertrag';
  return `Kuendigung-${slug}-${asOf}.txt`;
}

/** Saves the letter as a text file through the host's save dialog or a download. */
export function saveCancellationLetter(subscription: Subscription, letter: string, asOf: PlanDate): Promise<SaveResult> {
  return saveFile(letterFileName(subscription.serviceName, asOf), letter, 'text/plain;charset=utf-8');
}

export interface CancellationDeadline {
  subscription: Subscription;
  deadline: PlanDate;
  /** Whole days from today to the deadline; negative once it has passed. */
  daysLeft: number;
  overdue: boolean;
}

/** How long a passed deadline stays listed. */
export const overdueDeadlineDays = 14;

/** Active subscriptions whose cancellation deadline lies from 14 days ago to `days` days ahead, soonest first. */
export function upcomingCancellationDeadlines(
  subscriptions: readonly Subscription[],
  today: PlanDate = todayBerlin(),
  days = 30,
): CancellationDeadline[] {
  const start = dayNumber(today);
  const entries: CancellationDeadline[] = [];
  for (const subscription of subscriptions) {
    const deadline = subscription.cancellationDeadline;
    if (subscription.status !== 'active' || !deadline) continue;
    const daysLeft = dayNumber(deadline) - start;
    if (!Number.isFinite(daysLeft) || daysLeft < -overdueDeadlineDays || daysLeft > days) continue;
    entries.push({ subscription, deadline, daysLeft, overdue: daysLeft < 0 });
  }
  return entries.sort((a, b) => a.daysLeft - b.daysLeft);
}
