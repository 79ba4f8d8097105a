// The subscription editor's rules: the form from a record or a prefill, the catalogue hint and its
// take-over, the editor's own checks with bilingual sentences, and the record and plan change.
import { ZodError } from 'zod';
import { isValidDate, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { parseAmount } from '@/lib/money';
import {
  createSubscription, nowTimestamp, type BillingFrequency, type BillingPlatform, type Plan, type PricePhase, type Subscription,
  type SubscriptionClassification, type SubscriptionPurpose, type SubscriptionStatus,
} from '@/lib/plan';
import { moneyInputText } from '@/components/ui/kit';
import { detectPaymentPlatform, matchMerchant, purposeLabels, type MerchantEntry } from '@/features/merchants';
import type { Importance, Usage } from './labels';

export const maxServiceNameLength = 120;
export const maxDescriptionLength = 500;
export const maxManageUrlLength = 500;
export const maxNoticeDays = 3650;

export interface SubscriptionPrefill {
  serviceName?: string;
  amountCents?: number;
  billingFrequency?: BillingFrequency;
  nextBillingDate?: PlanDate;
}

export interface PhaseRow {
  /** Stable key of the row while the editor is open. */
  key: string;
  kind: PricePhase['kind'];
  label: '' | 'promotion' | 'increase';
  amount: string;
  start: string;
  end: string;
}

export interface SubscriptionForm {
  serviceName: string;
  planName: string;
  amount: string;
  billingFrequency: BillingFrequency;
  nextBillingDate: string;
  category: string;
  account: string;
  status: SubscriptionStatus;
  cancellationEffectiveDate: string;
  contractStartDate: string;
  minimumContractEndDate: string;
  cancellationNoticeDays: string;
  cancellationDeadline: string;
  notes: string;
  description: string;
  billingPlatform: '' | BillingPlatform;
  manageUrl: string;
  purpose: '' | SubscriptionPurpose;
  importance: '' | Importance;
  usage: '' | Usage;
  workRelevant: boolean;
  educationRelevant: boolean;
  merchantKey: string | null;
  phases: PhaseRow[];
}

export type SubscriptionField =
  | 'serviceName' | 'planName' | 'amount' | 'nextBillingDate' | 'cancellationEffectiveDate' | 'cancellationNoticeDays'
  | 'description' | 'manageUrl' | `phase:${string}:amount` | `phase:${string}:start` | `phase:${string}:end`;

export type SubscriptionBuild =
  | { ok: true; subscription: Subscription }
  | { ok: false; field: SubscriptionField | null; message: string };

export const subscriptionMessages = {
  serviceName: () => tr('Bitte gib den Namen des Anbieters ein.', 'Please enter the provider\u2019s name.'),
  nameLength: () => tr(`Der Name darf höchstens ${maxServiceNameLength} Zeichen lang sein.`, `The name may be at most ${maxServiceNameLength} characters long.`),
  nextBilling: () => tr('Bitte gib den nächsten Abrechnungstermin ein.', 'Please enter the next billing date.'),
  confirmedEnd: () =>
    tr(
      'Bitte gib das bestätigte Vertragsende ein. Bis dahin werden fällige Beiträge berücksichtigt.',
      'Please enter the confirmed contract end. Fees due until then are included.',
    ),
  endAfterMinimum: () =>
    tr(
      'Der erste zahlungsfreie Tag muss nach dem eingetragenen Mindestvertragsende liegen. Bitte prüfe die Angaben.',
      'The first payment-free day must be after the entered minimum term end. Please check the details.',
    ),
  noticeDays: () => tr(`Bitte gib eine ganze Zahl von 0 bis ${maxNoticeDays} ein oder lass das Feld leer.`, `Please enter a whole number from 0 to ${maxNoticeDays} or leave the field empty.`),
  descriptionLength: () => tr(`Die Beschreibung darf höchstens ${maxDescriptionLength} Zeichen lang sein.`, `The description may be at most ${maxDescriptionLength} characters long.`),
  urlLength: () => tr(`Der Link darf höchstens ${maxManageUrlLength} Zeichen lang sein.`, `The link may be at most ${maxManageUrlLength} characters long.`),
  https: () => tr('Der Verwaltungslink muss mit https:// beginnen.', 'The manage link must start with https://.'),
  phaseStart: () => tr('Bitte gib an, ab wann die Preisregel gilt.', 'Please enter from when the price rule applies.'),
  phaseEnd: () => tr('Das Ende der Preisregel darf nicht vor ihrem Beginn liegen.', 'The end of the price rule must not be before its start.'),
  failed: () => tr('Bitte prüfe die Vertragsdaten und Zeiträume.', 'Please check the contract data and periods.'),
  deleteQuestion: () => tr('Dieses Abonnement aus deiner Planung löschen?', 'Delete this subscription from your plan?'),
};

let rowCounter = 0;
const rowKey = () => `row-${++rowCounter}`;

function phaseRow(phase: PricePhase): PhaseRow {
  return {
    key: rowKey(),
    kind: phase.kind,
    label: phase.label ?? '',
    amount: moneyInputText(phase.amountCents),
    start: phase.startDate,
    end: phase.endDate ?? '',
  };
}

/** A new price rule: recurring, from the main account's balance date, amount 0. */
export function newPhaseRow(plan: Plan): PhaseRow {
  return { key: rowKey(), kind: 'recurring', label: '', amount: moneyInputText(0), start: plan.account.balanceAsOfDate, end: '' };
}

export function subscriptionFormFor(plan: Plan, record: Subscription | null, prefill: SubscriptionPrefill | null = null): SubscriptionForm {
  const c = record?.classification;
  const amountCents = record?.amountCents ?? prefill?.amountCents;
  return {
    serviceName: record?.serviceName ?? prefill?.serviceName ?? '',
    planName: record?.planName ?? '',
    amount: amountCents === undefined ? '' : moneyInputText(amountCents),
    billingFrequency: record?.billingFrequency ?? prefill?.billingFrequency ?? 'monthly',
    nextBillingDate: record?.nextBillingDate ?? prefill?.nextBillingDate ?? plan.account.balanceAsOfDate,
    category: record?.category ?? '',
    account: record?.accountId ?? plan.account.id,
    status: record?.status ?? 'active',
    cancellationEffectiveDate: record?.cancellationEffectiveDate ?? '',
    contractStartDate: record?.contractStartDate ?? '',
    minimumContractEndDate: record?.minimumContractEndDate ?? '',
    cancellationNoticeDays: record?.cancellationNoticeDays === null || record?.cancellationNoticeDays === undefined ? '' : String(record.cancellationNoticeDays),
    cancellationDeadline: record?.cancellationDeadline ?? '',
    notes: record?.notes ?? '',
    description: record?.description ?? '',
    billingPlatform: record?.billingPlatform ?? '',
    manageUrl: record?.manageUrl ?? '',
    purpose: c?.purpose ?? '',
    importance: c?.importance ?? '',
    usage: c?.usage ?? '',
    workRelevant: c?.workRelevant === true,
    educationRelevant: c?.educationRelevant === true,
    merchantKey: record?.merchantKey ?? null,
    phases: (record?.pricePhases ?? []).map(phaseRow),
  };
}

export interface CatalogueHint {
  entry: MerchantEntry;
  /** "Erkannt: <name> · <purpose label>" */
  text: string;
  /** The one-off note of a mixed entry, else null. */
  mixed: string | null;
}

/** The catalogue entry recognised in the typed provider name, unless it is already taken over. */
export function catalogueHint(form: Pick<SubscriptionForm, 'serviceName' | 'merchantKey'>): CatalogueHint | null {
  const entry = matchMerchant(form.serviceName);
  if (!entry || entry.key === form.merchantKey) return null;
  return {
    entry,
    text: `${tr('Erkannt:', 'Recognised:')} ${entry.name} · ${purposeLabels[entry.purpose]}`,
    mixed: entry.kind === 'mixed'
      ? tr(
        `Bei ${entry.name} sind viele Zahlungen Einmalkäufe. Nur als Abo erfassen, wenn regelmäßig abgebucht wird.`,
        `At ${entry.name} many payments are one-off purchases. Only add as a subscription if it is charged regularly.`,
      )
      : null,
  };
}

/** The form after "Übernehmen": key, name (subscription entries only), and the empty fields filled. */
export function applyCatalogue(form: SubscriptionForm, entry: MerchantEntry): SubscriptionForm {
  const next = { ...form, merchantKey: entry.key };
  if (entry.kind === 'subscription') next.serviceName = entry.name;
  if (form.description.trim() === '') next.description = entry.description;
  if (form.manageUrl.trim() === '' && entry.manageUrl) next.manageUrl = entry.manageUrl;
  if (form.billingPlatform === '') {
    const platform = detectPaymentPlatform(form.serviceName);
    if (platform) next.billingPlatform = platform;
  }
  if (form.purpose === '') next.purpose = entry.purpose;
  return next;
}

const fail = (field: SubscriptionField | null, message: string): SubscriptionBuild => ({ ok: false, field, message });
const dateOrNull = (text: string) => (text.trim() === '' ? null : text.trim());

export function buildSubscription(plan: Plan, record: Subscription | null, form: SubscriptionForm, now: string = nowTimestamp()): SubscriptionBuild {
  let amountCents: number;
  try {
    amountCents = form.amount.trim() === '' ? 0 : parseAmount(form.amount);
  } catch (error) {
    return fail('amount', (error as Error).message);
  }
  const serviceName = form.serviceName.trim();
  if (serviceName === '') return fail('serviceName', subscriptionMessages.serviceName());
  if (serviceName.length > maxServiceNameLength) return fail('serviceName', subscriptionMessages.nameLength());
  if (form.planName.trim().length > maxServiceNameLength) return fail('planName', subscriptionMessages.nameLength());
  const effective = dateOrNull(form.cancellationEffectiveDate);
  const minimum = dateOrNull(form.minimumContractEndDate);
  if (form.status === 'cancelled' && !effective) return fail('cancellationEffectiveDate', subscriptionMessages.confirmedEnd());
  if (minimum && effective && effective <= minimum) return fail('cancellationEffectiveDate', subscriptionMessages.endAfterMinimum());
  if (!isValidDate(form.nextBillingDate.trim())) return fail('nextBillingDate', subscriptionMessages.nextBilling());
  const noticeText = form.cancellationNoticeDays.trim();
  let noticeDays: number | null = null;
  if (noticeText !== '') {
    noticeDays = /^\d{1,4}$/.test(noticeText) ? Number(noticeText) : Number.NaN;
    if (!(noticeDays >= 0 && noticeDays <= maxNoticeDays)) return fail('cancellationNoticeDays', subscriptionMessages.noticeDays());
  }
  const description = form.description.trim();
  if (description.length > maxDescriptionLength) return fail('description', subscriptionMessages.descriptionLength());
  const manageUrl = form.manageUrl.trim();
  if (manageUrl.length > maxManageUrlLength) return fail('manageUrl', subscriptionMessages.urlLength());

  const pricePhases: PricePhase[] = [];
  for (const row of form.phases) {
    let cents: number;
    try {
      cents = row.amount.trim() === '' ? 0 : parseAmount(row.amount);
    } catch (error) {
      return fail(`phase:${row.key}:amount`, (error as Error).message);
    }
    if (!isValidDate(row.start.trim())) return fail(`phase:${row.key}:start`, subscriptionMessages.phaseStart());
    const end = dateOrNull(row.end);
    if (end && end < row.start.trim()) return fail(`phase:${row.key}:end`, subscriptionMessages.phaseEnd());
    pricePhases.push({ kind: row.kind, startDate: row.start.trim(), endDate: end, amountCents: cents, label: row.label === '' ? null : row.label });
  }

  const nextBillingDate = form.nextBillingDate.trim();
  const keepAnchor = !!record && record.nextBillingDate === nextBillingDate && record.billingFrequency === form.billingFrequency;
  const stored = record?.classification;
  const classification: Omit<SubscriptionClassification, 'confirmedAt'> = {
    purpose: form.purpose === '' ? null : form.purpose,
    importance: form.importance === '' ? null : form.importance,
    usage: form.usage === '' ? null : form.usage,
    workRelevant: form.workRelevant ? true : null,
    educationRelevant: form.educationRelevant ? true : null,
  };
  const changedClassification = !!stored && (Object.keys(classification) as (keyof typeof classification)[])
    .some((key) => (stored[key] ?? null) !== classification[key]);
  const known = new Set([plan.account.id, ...plan.accounts.map((a) => a.id)]);
  const account = known.has(form.account) ? form.account : record?.accountId ?? plan.account.id;
  const fields = {
    serviceName,
    planName: form.planName.trim(),
    amountCents,
    billingFrequency: form.billingFrequency,
    nextBillingDate,
    billingAnchorDate: keepAnchor ? record.billingAnchorDate : nextBillingDate,
    category: form.category.trim() || 'Abonnements',
    accountId: account === plan.account.id ? null : account,
    status: form.status,
    cancellationEffectiveDate: effective,
    contractStartDate: dateOrNull(form.contractStartDate),
    minimumContractEndDate: minimum,
    cancellationNoticeDays: noticeDays,
    cancellationDeadline: dateOrNull(form.cancellationDeadline),
    notes: form.notes,
    description,
    billingPlatform: form.billingPlatform === '' ? null : form.billingPlatform,
    manageUrl: manageUrl === '' ? null : manageUrl,
    classification: { ...(stored ?? {}), ...classification, confirmedAt: changedClassification ? now : stored?.confirmedAt ?? null },
    merchantKey: form.merchantKey,
    pricePhases,
    updatedAt: now,
  };
  try {
    return { ok: true, subscription: createSubscription(record ? { ...record, ...fields } : fields) };
  } catch (error) {
    if (error instanceof ZodError) {
      if (manageUrl !== '' && !manageUrl.startsWith('https://')) return fail('manageUrl', subscriptionMessages.https());
      return fail(null, subscriptionMessages.failed());
    }
    return fail(null, error instanceof Error ? error.message : String(error));
  }
}

/** The plan with the subscription replaced by id, or appended. */
export function saveSubscription(plan: Plan, subscription: Subscription): Plan {
  const exists = plan.subscriptions.some((s) => s.id === subscription.id);
  return {
    ...plan,
    subscriptions: exists ? plan.subscriptions.map((s) => (s.id === subscription.id ? subscription : s)) : [...plan.subscriptions, subscription],
  };
}

/** The plan without the subscription and the payments generated from it. */
export function removeSubscription(plan: Plan, subscriptionId: string): Plan {
  return {
    ...plan,
    subscriptions: plan.subscriptions.filter((s) => s.id !== subscriptionId),
    events: plan.events.filter((e) => e.sourceSubscriptionId !== subscriptionId),
  };
}
