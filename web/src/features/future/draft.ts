// The hand-over of one scenario from another page to the future page, through session storage,
// and what the future page makes of it.
import { addDays, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import { scenarioSchema, type Plan, type Scenario, type ScenarioChange, type Subscription } from '@/lib/plan';
import { subscriptionPriceOn } from '@/lib/occurrences';
import { recurrenceLabels } from '@/components/ui/kit';
import { germanAmountText, type ScenarioTemplateInput } from './templates';

export const draftStorageKey = 'vellanorda-draft';
export const futurePath = '/future/';

function sessionStore(): Storage | null {
  try {
    return typeof globalThis.sessionStorage === 'undefined' ? null : globalThis.sessionStorage;
  } catch {
    return null;
  }
}

/** Stores the scenario for the future page; a storage failure is ignored (the page then opens plain). */
export function writeScenarioDraft(scenario: Scenario, storage: Storage | null = sessionStore()): void {
  try {
    storage?.setItem(draftStorageKey, JSON.stringify(scenario));
  } catch {
    /* full or blocked storage: the future page opens without it */
  }
}

/** Writes the draft, then opens the future page. */
export function handOverScenario(navigate: (path: string) => void, scenario: Scenario, storage: Storage | null = sessionStore()): void {
  writeScenarioDraft(scenario, storage);
  navigate(futurePath);
}

export type DraftRead =
  | { kind: 'none' }
  | { kind: 'broken'; message: string }
  | { kind: 'scenario'; scenario: Scenario };

/** Reads the draft once: it is removed at once; a damaged value gives the message, an invalid one is ignored. */
export function takeScenarioDraft(storage: Storage | null = sessionStore()): DraftRead {
  let raw: string | null;
  try {
    raw = storage?.getItem(draftStorageKey) ?? null;
    if (raw !== null) storage?.removeItem(draftStorageKey);
  } catch {
    return { kind: 'none' };
  }
  if (raw === null) return { kind: 'none' };
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return { kind: 'broken', message: tr('Das Szenario konnte nicht geladen werden.', 'The scenario could not be loaded.') };
  }
  const parsed = scenarioSchema.safeParse(value);
  return parsed.success ? { kind: 'scenario', scenario: parsed.data } : { kind: 'none' };
}

export type DraftForm =
  | { kind: 'form'; patch: Partial<ScenarioTemplateInput> & Pick<ScenarioTemplateInput, 'type'> }
  | { kind: 'imported' };

/** Whether the simulator form can show the draft, and with which values; otherwise it is shown read-only. */
export function draftToForm(scenario: Scenario): DraftForm {
  if (scenario.changes.length !== 1) return { kind: 'imported' };
  const change = scenario.changes[0];
  if (change.type === 'event') {
    const event = change.event;
    const rhythm = event.recurrenceType;
    const fits =
      (event.direction === 'expense' || rhythm === 'monthly') &&
      (event.startDate === event.nextOccurrenceDate || rhythm === 'once') &&
      (rhythm === 'once' || rhythm === 'monthly' || rhythm === 'yearly') &&
      !event.endDate &&
      (event.pauses ?? []).length === 0;
    if (!fits) return { kind: 'imported' };
    return {
      kind: 'form',
      patch: {
        type: event.direction === 'income' ? 'income' : rhythm === 'once' ? 'purchase' : rhythm === 'yearly' ? 'annual' : 'expense',
        draftId: event.id,
        originalEvent: event,
        title: event.title,
        amount: germanAmountText(event.amountCents),
        date: event.nextOccurrenceDate,
      },
    };
  }
  if (change.type === 'cancel') {
    return { kind: 'form', patch: { type: 'cancel', title: scenario.name, recordId: change.subscriptionId, date: change.effectiveDate } };
  }
  if (change.type === 'pauseIncome') {
    return {
      kind: 'form',
      patch: { type: 'pause', title: scenario.name, recordId: change.eventId, date: change.startDate, until: change.endDate },
    };
  }
  return { kind: 'imported' };
}

const mediumDate = (date: PlanDate) => formatDay(date, { dateStyle: 'medium' });

export interface ScheduleLine {
  key: string;
  label: string;
  amount: string | null;
}

/** The price steps of a subscription change: each tariff date, one-off fees and the last contract day. */
export function contractSchedule(subscription: Subscription, currency = 'EUR'): ScheduleLine[] {
  const start = subscription.nextBillingDate;
  const end = subscription.cancellationEffectiveDate;
  const phases = subscription.pricePhases ?? [];
  const dates = new Set<string>([start]);
  for (const phase of phases) {
    if (phase.kind !== 'recurring') continue;
    dates.add(phase.startDate);
    if (phase.endDate) dates.add(addDays(phase.endDate, 1));
  }
  const frequency = recurrenceLabels[subscription.billingFrequency].toLowerCase();
  const lines: ScheduleLine[] = [...dates]
    .filter((d) => d >= start && (!end || d < end))
    .sort()
    .map((d) => ({
      key: `tariff:${d}`,
      label: tr('Tarif ab ', 'Plan from ') + mediumDate(d),
      amount: `${formatAmount(subscriptionPriceOn(subscription, d), currency)} ${frequency}`,
    }));
  phases.forEach((phase, index) => {
    if (phase.kind !== 'once') return;
    lines.push({ key: `once:${index}`, label: tr('Einmalig am ', 'One-off on ') + mediumDate(phase.startDate), amount: formatAmount(phase.amountCents, currency) });
  });
  if (end) lines.push({ key: 'end', label: tr('Letzter Vertragstag', 'Last contract day'), amount: mediumDate(addDays(end, -1)) });
  return lines;
}

/** The text of a `cancel` change of an imported draft. */
export function cancelLine(plan: Plan, change: Extract<ScenarioChange, { type: 'cancel' }>): string {
  const name = plan.subscriptions.find((s) => s.id === change.subscriptionId)?.serviceName ?? tr('Altvertrag', 'Old contract');
  return `${name}${tr(' · zahlungsfrei ab ', ' · no payments from ')}${mediumDate(change.effectiveDate)}`;
}
