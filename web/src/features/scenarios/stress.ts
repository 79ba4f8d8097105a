// The stress-test lab's model: shocks, their presets, the changes they make to the plan and the
// measures of twelve months with and without them.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { labelTable, tr } from '@/lib/i18n';
import { createEvent, type Plan, type PlanEvent, type PricePhase, type ScenarioChange, type Subscription } from '@/lib/plan';
import { applyScenario, occurrencesBetween, primaryAccountView } from '@/lib/occurrences';
import type { DayBalance, Projection } from '@/lib/balances';
import { projectFrom } from '@/features/future';

export type StressShock =
  | { kind: 'expense'; amountCents: number; date: PlanDate; label?: string }
  | { kind: 'delay'; eventId: string; days: number; from: PlanDate }
  | { kind: 'reduce'; eventId: string; percent: number; months: number; from: PlanDate }
  | { kind: 'interrupt'; eventId: string; months: number; from: PlanDate }
  | { kind: 'costs'; subscriptionIds: 'all' | string[]; percent: number; from: PlanDate };

export type StressKind = StressShock['kind'];
export const stressKinds: readonly StressKind[] = ['expense', 'delay', 'reduce', 'interrupt', 'costs'];
export const incomeKinds: ReadonlySet<StressKind> = new Set(['delay', 'reduce', 'interrupt']);

export const stressKindLabels: Readonly<Record<StressKind, string>> = labelTable({
  expense: ['Unerwartete Ausgabe', 'Unexpected expense'],
  delay: ['Einkommen verspätet', 'Income delayed'],
  reduce: ['Weniger Einkommen', 'Less income'],
  interrupt: ['Einkommensausfall', 'Income loss'],
  costs: ['Höhere Abokosten', 'Higher subscription costs'],
});

export type StressPresetId = 'small' | 'major' | 'late' | 'loss' | 'reduced' | 'costs';

export interface StressPreset {
  id: StressPresetId;
  name: string;
  description: string;
  needsIncome: boolean;
}

const presetTexts: readonly (readonly [StressPresetId, boolean, string, string, string, string])[] = [
  ['small', false, 'Kleiner Notfall', 'Small emergency', '300 € Reparatur morgen', '300 € repair tomorrow'],
  ['major', false, 'Große unerwartete Rechnung', 'Large unexpected bill', '1.500 € in 14 Tagen', '1,500 € in 14 days'],
  ['late', true, 'Einkommen kommt später', 'Income comes later', 'Nächstes Haupteinkommen 14 Tage verspätet', 'Next main income 14 days late'],
  ['loss', true, 'Vorübergehender Einkommensausfall', 'Temporary loss of income', 'Haupteinkommen fällt 2 Monate aus', 'No main income for 2 months'],
  ['reduced', true, 'Weniger Einkommen', 'Less income', '−20 % für 3 Monate', '−20 % for 3 months'],
  ['costs', false, 'Höhere laufende Kosten', 'Higher running costs', 'Alle Abos +10 % ab nächstem Monat', 'All subscriptions +10 % from next month'],
];

/** The six presets in their order, in the current language. */
export function stressPresets(): StressPreset[] {
  return presetTexts.map(([id, needsIncome, de, en, deText, enText]) => ({ id, needsIncome, name: tr(de, en), description: tr(deText, enText) }));
}

/** The shocks a preset appends; the income-bound ones add nothing without a main income. */
export function presetShocks(id: StressPresetId, from: PlanDate, mainIncome: string | null): StressShock[] {
  switch (id) {
    case 'small':
      return [{ kind: 'expense', amountCents: 30_000, date: addDays(from, 1), label: 'Reparatur' }];
    case 'major':
      return [{ kind: 'expense', amountCents: 150_000, date: addDays(from, 14), label: tr('Unerwartete Rechnung', 'Unexpected bill') }];
    case 'late':
      return mainIncome ? [{ kind: 'delay', eventId: mainIncome, days: 14, from }] : [];
    case 'loss':
      return mainIncome ? [{ kind: 'interrupt', eventId: mainIncome, months: 2, from }] : [];
    case 'reduced':
      return mainIncome ? [{ kind: 'reduce', eventId: mainIncome, percent: 20, months: 3, from }] : [];
    case 'costs':
      return [{ kind: 'costs', subscriptionIds: 'all', percent: 10, from: addMonths(from, 1) }];
  }
}

/** The shock the "add" select appends, with its defaults. */
export function defaultShock(kind: StressKind, from: PlanDate, mainIncome: string | null): StressShock {
  const eventId = mainIncome ?? '';
  switch (kind) {
    case 'expense':
      return { kind, amountCents: 80_000, date: from, label: tr('Unerwartete Ausgabe', 'Unexpected expense') };
    case 'delay':
      return { kind, eventId, days: 14, from };
    case 'reduce':
      return { kind, eventId, percent: 20, months: 3, from };
    case 'interrupt':
      return { kind, eventId, months: 1, from };
    case 'costs':
      return { kind, subscriptionIds: 'all', percent: 10, from };
  }
}

export const shockBounds = {
  days: [1, 90],
  reducePercent: [1, 100],
  months: [1, 24],
  costsPercent: [1, 200],
} as const satisfies Record<string, readonly [number, number]>;

/** A typed number rounded and clamped into its range; empty or invalid counts as 0. */
export function clampShockNumber(text: string, [min, max]: readonly [number, number]): number {
  const value = Number(text.trim() === '' ? 0 : text);
  const rounded = Number.isFinite(value) ? Math.round(value) : 0;
  return Math.min(max, Math.max(min, rounded));
}

/** The lab's start: today when later than the main account's balance date, else the balance date. */
export function stressStart(plan: Plan, today: PlanDate): PlanDate {
  const balanceDate = plan.account.balanceAsOfDate;
  return today > balanceDate ? today : balanceDate;
}

/** The recurring income payments of the main account that pay within 24 months, largest first. */
export function mainIncomeCandidates(plan: Plan, from: PlanDate): PlanEvent[] {
  const view = primaryAccountView(plan);
  const ids = new Set(
    occurrencesBetween(view, from, addMonths(from, 24))
      .filter((o) => o.direction === 'income' && !o.fee)
      .map((o) => o.recordId),
  );
  return view.events
    .filter((e) => e.direction === 'income' && e.recurrenceType !== 'once' && ids.has(e.id))
    .sort((a, b) => b.amountCents - a.amountCents);
}

/** Id of a payment the stress test adds: "stress-" and its parts, at most 160 characters. */
export function stressEventId(...parts: (string | number)[]): string {
  return `stress-${parts.join('-')}`.slice(0, 160);
}

/** The subscription's phases with a raise from the date on, or null when the raise changes no amount. */
export function raisedPricePhases(subscription: Subscription, from: PlanDate, percent: number): PricePhase[] | null {
  const raise = (cents: number) => Math.round((cents * (100 + percent)) / 100);
  const phases = subscription.pricePhases ?? [];
  if (raise(subscription.amountCents) === subscription.amountCents && phases.every((p) => raise(p.amountCents) === p.amountCents)) {
    return null;
  }
  const fromNow: { phase: PricePhase; start: PlanDate; index: number }[] = [];
  const rest: PricePhase[] = [];
  phases.forEach((phase, index) => {
    if (phase.kind === 'once' || (phase.endDate !== null && phase.endDate < from)) {
      rest.push(phase);
    } else if (phase.startDate === from) {
      fromNow.push({ phase: { ...phase, amountCents: raise(phase.amountCents) }, start: phase.startDate, index });
    } else if (phase.startDate > from) {
      rest.push({ ...phase, amountCents: raise(phase.amountCents) });
    } else {
      fromNow.push({ phase: { ...phase, startDate: from, amountCents: raise(phase.amountCents) }, start: phase.startDate, index });
      rest.push({ ...phase, endDate: addDays(from, -1) });
    }
  });
  fromNow.sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : a.index - b.index));
  const increase: PricePhase = { startDate: from, endDate: null, amountCents: raise(subscription.amountCents), kind: 'recurring', label: 'increase' };
  return [increase, ...fromNow.map((f) => f.phase), ...rest];
}

function incomeOccurrences(view: Plan, eventId: string, from: PlanDate, to: PlanDate) {
  if (from > to) return [];
  return occurrencesBetween(view, from, to).filter((o) => o.recordId === eventId && o.direction === 'income' && !o.fee);
}

/** The changes of the shocks in list order, each shock seeing the plan as the shocks before it changed it. */
export function buildStressChanges(plan: Plan, shocks: readonly StressShock[], from: PlanDate): ScenarioChange[] {
  const view = primaryAccountView(plan);
  const mainId = plan.account.id;
  const limit = addMonths(from, 24);
  const changes: ScenarioChange[] = [];
  const newIncome = (id: string, source: PlanEvent, title: string, cents: number, date: PlanDate): ScenarioChange => ({
    type: 'event',
    event: createEvent({
      id, title, direction: 'income', amountCents: cents, recurrenceType: 'once', startDate: date, nextOccurrenceDate: date,
      accountId: mainId, source: 'scenario', confidence: source.confidence, category: source.category,
    }),
  });
  shocks.forEach((shock, index) => {
    const changed = applyScenario(view, changes);
    switch (shock.kind) {
      case 'expense': {
        if (!(shock.amountCents > 0)) return;
        changes.push({
          type: 'event',
          event: createEvent({
            id: stressEventId('expense', index, shock.date), title: shock.label?.trim() || tr('Unerwartete Ausgabe', 'Unexpected expense'),
            direction: 'expense', amountCents: shock.amountCents, recurrenceType: 'once', startDate: shock.date, nextOccurrenceDate: shock.date,
            accountId: mainId, source: 'scenario',
          }),
        });
        return;
      }
      case 'costs': {
        for (const subscription of changed.subscriptions) {
          if (subscription.status === 'paused') continue;
          if (shock.subscriptionIds !== 'all' && !shock.subscriptionIds.includes(subscription.id)) continue;
          const phases = raisedPricePhases(subscription, shock.from, shock.percent);
          if (phases) changes.push({ type: 'subscription', subscription: { ...subscription, pricePhases: phases } });
        }
        return;
      }
      case 'delay': {
        const income = changed.events.find((e) => e.id === shock.eventId);
        if (!income || shock.days <= 0) return;
        const first = incomeOccurrences(changed, income.id, shock.from, limit)[0];
        if (!first) return;
        changes.push({ type: 'pauseIncome', eventId: income.id, startDate: first.date, endDate: first.date });
        changes.push(newIncome(stressEventId('delay', index, first.date), income, `${income.title} (verspätet)`, first.amountCents, addDays(first.date, shock.days)));
        return;
      }
      case 'reduce':
      case 'interrupt': {
        const income = changed.events.find((e) => e.id === shock.eventId);
        if (!income) return;
        const end = addDays(addMonths(shock.from, Math.max(1, shock.months)), -1);
        const inWindow = incomeOccurrences(changed, income.id, shock.from, end);
        if (inWindow.length === 0) return;
        changes.push({ type: 'pauseIncome', eventId: income.id, startDate: shock.from, endDate: end });
        if (shock.kind === 'reduce') {
          for (const occurrence of inWindow) {
            const cents = Math.round((occurrence.amountCents * (100 - shock.percent)) / 100);
            if (cents <= 0) continue;
            changes.push(newIncome(stressEventId('reduce', index, occurrence.date), income, `${income.title} (−${shock.percent} %)`, cents, occurrence.date));
          }
        }
        return;
      }
    }
  });
  return changes;
}

export interface StressMeasures {
  endCents: number;
  lowestCents: number;
  lowestDate: PlanDate;
  daysBelowBuffer: number;
  daysNegative: number;
  shortfallCents: number;
  recoveryDate: PlanDate | null;
  belowBufferAtAll: boolean;
}

export interface StressResult {
  changes: ScenarioChange[];
  base: Projection;
  stressed: Projection;
  before: StressMeasures;
  after: StressMeasures;
  hasIncome: boolean;
  endDate: PlanDate;
}

/** The projection from the date on: earlier days and occurrences dropped, the lowest balance taken anew. */
export function trimProjection(projection: Projection, from: PlanDate): Projection {
  const days = projection.days;
  const kept = days.filter((d) => d.date >= from);
  if (kept.length === 0 || kept.length === days.length) return projection;
  let lowest = kept[0];
  for (const day of kept) if (day.closingCents < lowest.closingCents) lowest = day;
  return {
    ...projection,
    days: kept,
    occurrences: projection.occurrences.filter((o) => o.date >= from),
    lowestCents: lowest.closingCents,
    lowestDate: lowest.date,
  };
}

export function stressMeasures(days: readonly DayBalance[], bufferCents: number): StressMeasures {
  let lowest = days[0];
  let below = 0;
  let negative = 0;
  for (const day of days) {
    if (day.closingCents < lowest.closingCents) lowest = day;
    if (day.closingCents < bufferCents) below++;
    if (day.closingCents < 0) negative++;
  }
  const lowestCents = lowest?.closingCents ?? 0;
  const lowestDate = lowest?.date ?? '';
  const recovery = below > 0 ? days.find((d) => d.date > lowestDate && d.closingCents >= bufferCents)?.date ?? null : null;
  return {
    endCents: days.length ? days[days.length - 1].closingCents : 0,
    lowestCents,
    lowestDate,
    daysBelowBuffer: below,
    daysNegative: negative,
    shortfallCents: Math.max(0, bufferCents - lowestCents),
    recoveryDate: recovery,
    belowBufferAtAll: below > 0,
  };
}

/** Twelve months of the main account without and with the shocks. */
export function evaluateStress(plan: Plan, shocks: readonly StressShock[], from: PlanDate): StressResult {
  const changes = buildStressChanges(plan, shocks, from);
  const base = projectFrom(plan, from, null);
  const stressed = changes.length ? projectFrom(plan, from, changes) : base;
  const trimmedBase = trimProjection(base, from);
  const trimmedStressed = trimProjection(stressed, from);
  const last = trimmedStressed.days[trimmedStressed.days.length - 1];
  return {
    changes,
    base,
    stressed,
    before: stressMeasures(trimmedBase.days, plan.bufferCents),
    after: stressMeasures(trimmedStressed.days, plan.bufferCents),
    hasIncome: trimmedStressed.occurrences.some((o) => o.direction === 'income' && !o.estimated),
    endDate: last?.date ?? from,
  };
}

/** The name of a saved stress test: its kinds joined, at most 120 characters. */
export function stressScenarioName(shocks: readonly StressShock[]): string {
  return `Stresstest: ${shocks.map((s) => stressKindLabels[s.kind]).join(' + ')}`.slice(0, 120);
}
