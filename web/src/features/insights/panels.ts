// The texts and lines of the five explanation panels, ready to render. Each builder returns null
// where its panel shows nothing.
import { addDays, addMonths, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay, formatSignedAmount } from '@/lib/format';
import type { Account, Goal, Plan } from '@/lib/plan';
import { primaryAccountView } from '@/lib/occurrences';
import { projectThrough, type GoalForecast, type Projection } from '@/lib/balances';
import { findAccount } from '@/features/accounts/lookup';
import type { ContributionGroup } from './groups';
import {
  balanceBreakdown, bufferSensitivity, categorySplit, goalDateEstimate, safeToSpendBreakdown, scenarioDiff, subscriptionEquivalents,
  type ScenarioSide,
} from './explain';

/** The sign a shown amount carries: positive with "+", negative marked negative. */
export type Tone = 'positive' | 'negative' | 'neutral';

export interface PanelLine {
  key: string;
  label: string;
  /** Text below or beside the label. */
  detail?: string;
  amount: string;
  tone: Tone;
  /** A total line ("= …"). */
  total?: boolean;
}

export interface ContributionRow {
  key: string;
  title: string;
  href: string;
  detail: string;
  amount: string;
  tone: Tone;
}

export interface ContributionList {
  rows: ContributionRow[];
  /** All groups; the list shows the first `collapsedCount` until expanded. */
  total: number;
  /** "Alle n anzeigen" / "Weniger anzeigen", or null when every group fits. */
  toggleLabel: string | null;
}

/** Groups shown before "show all". */
export const collapsedCount = 6;

export function toneOf(cents: number): Tone {
  return cents > 0 ? 'positive' : cents < 0 ? 'negative' : 'neutral';
}

/** Money with "+" for positive amounts; negative ones carry their minus. */
export function signedMoney(cents: number, currency = 'EUR'): string {
  return formatSignedAmount(cents, currency);
}

function shortDate(date: PlanDate): string {
  return formatDay(date);
}

function longDate(date: PlanDate): string {
  return formatDay(date, { day: 'numeric', month: 'long', year: 'numeric' });
}

const kindRoutes: Record<ContributionGroup['kind'], string> = {
  subscription: '/subscriptions/',
  goal: '/goals/',
  event: '/payments/',
};

/** The rows of a contribution list: the first six unless expanded. */
export function contributionList(groups: readonly ContributionGroup[], expanded: boolean, currency = 'EUR'): ContributionList {
  const shown = expanded ? groups : groups.slice(0, collapsedCount);
  const rows = shown.map((group): ContributionRow => {
    const span = group.count > 1 ? `${group.count}× · ${shortDate(group.firstDate)} – ${shortDate(group.lastDate)}` : shortDate(group.firstDate);
    return {
      key: group.key,
      title: group.title,
      href: kindRoutes[group.kind],
      detail: span + (group.estimated ? tr(' · geschätzt', ' · estimated') : ''),
      amount: signedMoney(group.totalCents, currency),
      tone: toneOf(group.totalCents),
    };
  });
  const toggleLabel =
    groups.length <= collapsedCount ? null : expanded ? tr('Weniger anzeigen', 'Show less') : tr(`Alle ${groups.length} anzeigen`, `Show all ${groups.length}`);
  return { rows, total: groups.length, toggleLabel };
}

/** A balance (not a flow): unsigned, marked only when below zero. */
function balanceLine(key: string, label: string, cents: number, currency: string, total = false): PanelLine {
  return { key, label, amount: formatAmount(cents, currency), tone: cents < 0 ? 'negative' : 'neutral', total: total || undefined };
}

// ---------------------------------------------------------------------------------------------

export interface BalanceExplanation {
  summary: string;
  lines: PanelLine[];
  total: PanelLine;
  groups: ContributionGroup[];
  currency: string;
  /** Shown instead of the list when no payment falls on or before the day. */
  emptyText: string | null;
  assumptions: string[];
}

/** How a day's balance comes about; null when the date is not a day of the projection. */
export function balanceExplanation(plan: Plan, date: PlanDate, forecast?: Projection | null): BalanceExplanation | null {
  const breakdown = forecast ? balanceBreakdown(plan, date, forecast) : balanceBreakdown(plan, date);
  if (!breakdown) return null;
  const currency = primaryAccountView(plan).account.currency;
  const split = categorySplit(breakdown);
  const parts: [string, string, number][] = [
    ['income', tr('Einnahmen', 'Income'), split.incomeCents],
    ['expense', tr('Ausgaben', 'Spending'), split.expenseCents],
    ['subscription', tr('Abonnements', 'Subscriptions'), split.subscriptionCents],
    ['transfer', tr('Sparüberträge', 'Savings transfers'), split.transferCents],
    ['internal', tr('Umbuchungen & Darlehen', 'Transfers & loans'), split.internalCents],
  ];
  const lines: PanelLine[] = [
    balanceLine('opening', tr('Kontostand am ', 'Balance on ') + shortDate(breakdown.asOf), breakdown.openingCents, currency),
  ];
  for (const [key, label, cents] of parts) {
    if (cents !== 0) lines.push({ key, label, amount: signedMoney(cents, currency), tone: toneOf(cents) });
  }
  return {
    summary: tr('Wie entsteht dieser Stand?', 'How does this balance come about?'),
    lines,
    total: balanceLine('closing', tr('= Stand am ', '= Balance on ') + shortDate(date), breakdown.closingCents, currency, true),
    groups: breakdown.contributions,
    currency,
    emptyText: breakdown.contributions.length === 0 ? tr('Keine Zahlungen bis zu diesem Tag.', 'No payments up to this day.') : null,
    assumptions: split.assumptions,
  };
}

// ---------------------------------------------------------------------------------------------

export interface SensitivityRow {
  key: string;
  buffer: string;
  amount: string;
  current: boolean;
}

export interface SafeToSpendExplanation {
  summary: string;
  lead: string;
  opening: PanelLine;
  groups: ContributionGroup[];
  currency: string;
  /** Goal reservations, then irregular reserves. */
  deductions: PanelLine[];
  lowest: PanelLine;
  buffer: PanelLine;
  result: PanelLine;
  /** Why the result is 0, when the lowest balance is below the buffer. */
  zeroNote: string | null;
  /** Shown only when safe-to-spend has an amount. */
  sensitivity: { caption: string; bufferHeading: string; amountHeading: string; rows: SensitivityRow[] } | null;
}

export function safeToSpendSummary(): string {
  return tr('Woraus setzt sich das zusammen?', 'How is this made up?');
}

/** What safe-to-spend from the given day is made of, on one projection of the primary account. */
export function safeToSpendExplanation(plan: Plan, fromDate?: PlanDate | null): SafeToSpendExplanation {
  const view = primaryAccountView(plan);
  const currency = view.account.currency;
  const balanceDate = view.account.balanceAsOfDate;
  const start = fromDate && fromDate > balanceDate ? fromDate : balanceDate;
  // One projection for the breakdown and every row of the buffer table.
  const projection = projectThrough(view, addDays(addMonths(start, 12), -1));
  const b = safeToSpendBreakdown(plan, projection, fromDate);
  const money = (cents: number) => formatAmount(cents, currency);

  const ignored =
    b.ignoredIncomeCents > 0
      ? tr(` (${money(b.ignoredIncomeCents)} bis ${shortDate(b.endDate)} nicht eingerechnet)`, ` (${money(b.ignoredIncomeCents)} until ${shortDate(b.endDate)} not included)`)
      : '';
  const lead =
    tr(
      `Vom Kontostand am ${shortDate(b.startDate)} wird alles abgezogen, was bis zum tiefsten Stand am ${shortDate(b.lowestDate)} abgeht. Einnahmen zählen nicht mit`,
      `Everything going out until the lowest balance on ${shortDate(b.lowestDate)} is taken off the balance on ${shortDate(b.startDate)}. Income does not count`,
    ) + ignored + '.';

  const deductions: PanelLine[] = [];
  for (const r of b.reservations) {
    const parts: string[] = [];
    if (r.savedCents > 0) parts.push(tr('schon gespart', 'already saved'));
    if (r.installmentCents > 0) parts.push(tr('Raten', 'instalments'));
    deductions.push({
      key: 'goal:' + r.goalId,
      label: tr(`Für „${r.title}“ reserviert`, `Reserved for “${r.title}”`),
      detail: parts.join(' + '),
      amount: '−' + money(r.savedCents + r.installmentCents),
      tone: 'negative',
    });
  }
  for (const item of b.irregularReserves) {
    deductions.push({
      key: 'reserve:' + item.recordId,
      label: tr(`Rücklage für „${item.title}“`, `Reserve for “${item.title}”`),
      detail: money(item.amountCents) + tr(' fällig am ', ' due on ') + shortDate(item.dueDate) + tr(', anteilig angespart', ', saved up in parts'),
      amount: '−' + money(item.reservedCents),
      tone: 'negative',
    });
  }

  const sensitivity =
    b.amountCents === null
      ? null
      : {
          caption: tr('So ändert die Reserve das Ergebnis', 'How the safety buffer changes the result'),
          bufferHeading: tr('Reserve', 'Buffer'),
          amountHeading: tr('Frei verfügbar', 'Safe-to-spend'),
          rows: bufferSensitivity(plan, projection, fromDate).map((row) => ({
            key: String(row.bufferCents),
            buffer: money(row.bufferCents) + (row.current ? tr(' (deiner)', ' (yours)') : ''),
            amount: row.amountCents === null ? '–' : money(row.amountCents),
            current: row.current,
          })),
        };

  return {
    summary: safeToSpendSummary(),
    lead,
    opening: balanceLine('opening', tr('Kontostand', 'Balance'), b.openingCents, currency),
    groups: b.contributions,
    currency,
    deductions,
    lowest: balanceLine('lowest', tr('= Tiefster Stand', '= Lowest balance'), b.lowestCents, currency, true),
    buffer: { key: 'buffer', label: tr('− Reserve', '− Safety buffer'), amount: money(b.bufferCents), tone: 'neutral' },
    result: {
      key: 'result',
      label: tr('= Frei verfügbar', '= Safe-to-spend'),
      amount: b.amountCents === null ? tr('Einkommen fehlt', 'Income missing') : money(b.amountCents),
      tone: 'neutral',
      total: true,
    },
    zeroNote:
      b.amountCents === 0 && b.lowestCents < b.bufferCents
        ? tr('Unter der Reserve gibt es keinen Spielraum, daher 0 €.', 'Below the buffer there is no room, so 0 €.')
        : null,
    sensitivity,
  };
}

// ---------------------------------------------------------------------------------------------

export interface GoalDateExplanation {
  summary: string;
  lines: PanelLine[];
  /** The closing sentence: no rate, already reached, or before / after the target date. */
  verdict: string;
  /** True when the estimate lands after the target date or the cash runs short. */
  warning: boolean;
}

function goalAccount(plan: Plan, goal: Goal): Account {
  return findAccount(plan, goal.accountId) ?? plan.account;
}

/** The goal's forecast, whether given on its own or inside a projection. */
function goalForecasts(forecast: GoalForecast | Pick<Projection, 'goals'> | null | undefined): Pick<Projection, 'goals'> | null {
  if (!forecast) return null;
  return 'goals' in forecast ? forecast : { goals: [forecast] };
}

/** How a goal's completion date is estimated, counted from its account's balance date. */
export function goalDateExplanation(plan: Plan, goal: Goal, forecast?: GoalForecast | Pick<Projection, 'goals'> | null): GoalDateExplanation {
  const account = goalAccount(plan, goal);
  const money = (cents: number) => formatAmount(cents, account.currency);
  const e = goalDateEstimate(goal, account.balanceAsOfDate, goalForecasts(forecast));
  const lines: PanelLine[] = [
    { key: 'remaining', label: tr('Noch offen', 'Still to save'), amount: money(e.remainingCents), tone: 'neutral' },
    { key: 'rate', label: tr('Monatliche Sparrate', 'Monthly saving'), amount: money(e.rateCents), tone: 'neutral' },
  ];
  let verdict: string;
  let warning = false;
  if (e.installments === null) {
    verdict = tr('Ohne Sparrate lässt sich kein Datum schätzen.', 'Without a monthly saving no date can be estimated.');
  } else if (e.installments === 0) {
    verdict = tr('Das Ziel ist bereits erreicht.', 'The goal is already reached.');
  } else {
    lines.push(
      { key: 'installments', label: tr('Benötigte Raten (aufgerundet)', 'Instalments needed (rounded up)'), amount: String(e.installments), tone: 'neutral' },
      {
        key: 'completion',
        label: tr('Erste Rate ', 'First instalment ') + shortDate(e.firstInstallment!) + tr(' → erreicht', ' → reached'),
        amount: longDate(e.completion!),
        tone: 'neutral',
      },
    );
    verdict = e.beforeTarget
      ? tr('Vor deinem Zieldatum.', 'Before your target date.')
      : tr('Nach deinem Zieldatum – Rate erhöhen oder Datum anpassen.', 'After your target date – raise the amount or change the date.');
    if (e.cashAvailable === false) {
      verdict += tr(' Achtung: Der Kontostand reicht laut Prognose nicht für alle Raten.', ' Careful: the forecast balance is not enough for all instalments.');
    }
    warning = !e.beforeTarget || e.cashAvailable === false;
  }
  return { summary: tr('So wird das Datum geschätzt', 'How the date is estimated'), lines, verdict, warning };
}

// ---------------------------------------------------------------------------------------------

export interface ScenarioDiffExplanation {
  summary: string;
  caption: string;
  headings: [string, string, string];
  rows: { key: string; label: string; base: string; sim: string }[];
  changesHeading: string;
  changes: { key: string; date: string; title: string; status: string; amount: string; tone: Tone }[];
  /** "… und n weitere." beyond the first twelve. */
  more: string | null;
  net: PanelLine;
  note: string;
}

/** Changes listed before "… and n more." */
export const shownChanges = 12;

/** Where a scenario's difference comes from; null when nothing changes. */
export function scenarioDiffExplanation(plan: Plan, base: Projection, sim: Projection): ScenarioDiffExplanation | null {
  const diff = scenarioDiff(plan, base, sim);
  if (diff.changes.length === 0) return null;
  const currency = primaryAccountView(plan).account.currency;
  const money = (cents: number) => formatAmount(cents, currency);
  const never = tr('keiner', 'never');
  const sides = (f: (s: ScenarioSide) => string) => ({ base: f(diff.base), sim: f(diff.sim) });
  const n = diff.changes.length;
  return {
    summary: tr('Woher kommt der Unterschied?', 'Where does the difference come from?'),
    caption: tr('Aktueller Plan und Änderung bis ', 'Current plan and change until ') + shortDate(diff.endDate),
    headings: [tr('Kennzahl', 'Figure'), tr('Aktueller Plan', 'Current plan'), tr('Mit Änderung', 'With change')],
    rows: [
      { key: 'end', label: tr('Stand am Ende', 'Balance at the end'), ...sides((s) => money(s.endCents)) },
      { key: 'lowest', label: tr('Tiefster Stand', 'Lowest balance'), ...sides((s) => money(s.lowestCents) + ' · ' + shortDate(s.lowestDate)) },
      { key: 'negative', label: tr('Erstmals unter 0 €', 'First below 0 €'), ...sides((s) => (s.firstNegative ? shortDate(s.firstNegative) : never)) },
      {
        key: 'buffer',
        label: tr('Erstmals unter der Reserve', 'First below emergency fund'),
        ...sides((s) => (s.firstBelowBuffer ? shortDate(s.firstBelowBuffer) : never)),
      },
    ],
    changesHeading: tr('Geänderte Zahlungen', 'Changed payments') + ` (${n}):`,
    changes: diff.changes.slice(0, shownChanges).map((c, i) => ({
      key: `${i}:${c.date}:${c.title}`,
      date: shortDate(c.date),
      title: c.title,
      status:
        (c.beforeCents === null ? tr('neu', 'new') : c.afterCents === null ? tr('entfällt', 'dropped') : tr('geändert', 'changed')) +
        (c.estimated ? tr(' · geschätzt', ' · estimated') : ''),
      amount: signedMoney(c.deltaCents, currency),
      tone: toneOf(c.deltaCents),
    })),
    more: n > shownChanges ? tr(`… und ${n - shownChanges} weitere.`, `… and ${n - shownChanges} more.`) : null,
    net: { key: 'net', label: tr('= Differenz am Ende', '= Difference at the end'), amount: signedMoney(diff.netCents, currency), tone: toneOf(diff.netCents), total: true },
    note:
      tr('Hypothetisch: Das Szenario ändert deinen Plan nicht.', 'Hypothetical: the scenario does not change your plan.') +
      (diff.estimatedChanges > 0
        ? tr(` ${diff.estimatedChanges} Position(en) beruhen auf Schätzungen.`, ` ${diff.estimatedChanges} item(s) are based on estimates.`)
        : ''),
  };
}

// ---------------------------------------------------------------------------------------------

export interface SubscriptionEquivalentExplanation {
  summary: string;
  lead: string;
  lines: PanelLine[];
  total: PanelLine;
}

/** How subscriptions become one monthly value; null without subscriptions. */
export function subscriptionEquivalentExplanation(plan: Plan, asOf: PlanDate): SubscriptionEquivalentExplanation | null {
  const result = subscriptionEquivalents(plan, asOf);
  if (result.rows.length === 0) return null;
  const currency = primaryAccountView(plan).account.currency;
  const money = (cents: number) => formatAmount(cents, currency);
  return {
    summary: tr('Wie entsteht der monatliche Gegenwert?', 'How is the monthly equivalent calculated?'),
    lead: tr(`Jedes Abo wird auf einen Monat umgerechnet (Stand ${shortDate(result.asOf)}).`, `Each subscription is converted to one month (as of ${shortDate(result.asOf)}).`),
    lines: result.rows.map((row) => ({
      key: row.id,
      label: row.name,
      detail: money(row.priceCents) + ' · ' + row.rule,
      amount: money(row.monthlyCents),
      tone: 'neutral',
    })),
    total: { key: 'total', label: tr('= Monatlicher Gegenwert', '= Monthly equivalent'), amount: money(result.totalCents), tone: 'neutral', total: true },
  };
}
