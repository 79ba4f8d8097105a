// Balances built on the occurrences: the daily and monthly balances of a projection, the lowest
// balance and the runs below zero, goal forecasts, safe-to-spend with the irregular-cost reserve,
// and the monthly value of subscriptions. Pure functions; the clock is never read.
import { addDays, addMonths, fromDayNumber } from '@/lib/dates';
import { currentLanguage, tr } from '@/lib/i18n';
import type { Goal, Plan, PlanEvent, ScenarioChange, Subscription } from '@/lib/plan';
import { openItemOccurrences, openItemParts, subscriptionPriceOn, type Occurrence } from '@/lib/occurrences';
import { dateText, parseDay, wholeMonthsBetween } from './forecast/calendar';
import { KeptValues } from './forecast/kept';
import { EarmarkSchedule, earmarkedSaved, goalSavedOnAccount } from './forecast/earmarks';
import {
  collectOccurrences,
  compareOccurrences,
  firstAfter,
  indexSettled,
  joinCompact,
  materialize,
  streamAmount,
  streamDay,
  type CompactOccurrences,
} from './forecast/engine';
import { daySums, type DaySums, type OpenItemParts } from './forecast/daySums';
import { markScenario, windowDay } from './forecast/lists';
import { seriesStep } from './forecast/series';
import {
  applyScenario,
  internalEvents,
  internalTitles,
  isInternalRecordId,
  primaryAccountView,
  primaryViewWithoutFlows,
  settledOccurrenceIds,
} from './forecast/views';

export { goalSavedOnAccount } from './forecast/earmarks';

/** One day of a projection; all sums are positive cents. */
export interface DayBalance {
  date: string;
  openingCents: number;
  closingCents: number;
  incomeCents: number;
  expenseCents: number;
  subscriptionCents: number;
  transferCents: number;
  estimatedCents: number;
  recurringExpenseCents: number;
  oneTimeExpenseCents: number;
}

/** One calendar month of a projection as far as the window covers it; `date` is its last day there. */
export type MonthBalance = DayBalance;

/** A run of consecutive days whose closing balance is below 0. */
export interface NegativePeriod {
  startDate: string;
  endDate: string;
}

export interface GoalForecast {
  id: string;
  remainingCents: number;
  monthsRemaining: number;
  requiredMonthlyCents: number;
  projectedSavedCents: number;
  fundedByRate: boolean;
  cashAvailable: boolean;
  cashEvaluatedThrough: string;
  feasible: boolean;
}

export interface Projection {
  days: DayBalance[];
  months: MonthBalance[];
  /** The occurrences the days are built from, sorted by date and id (built on first read). */
  occurrences: Occurrence[];
  lowestCents: number;
  lowestDate: string;
  totalIncomeCents: number;
  totalExpensesCents: number;
  subscriptionCents: number;
  negativePeriods: NegativePeriod[];
  goals: GoalForecast[];
}

export interface IrregularReserve {
  recordId: string;
  title: string;
  category: string;
  dueDate: string;
  cycleStart: string;
  /** The coming payment. */
  amountCents: number;
  /** The part held back so far. */
  reservedCents: number;
}

export interface SafeToSpend {
  /** Null when no confirmed income falls within the twelve months from the start. */
  amountCents: number | null;
  startDate: string;
  endDate: string;
  lowestCents: number;
  lowestDate: string;
  openingCents: number;
  bufferCents: number;
  nextIncomeDate: string | null;
  scheduledCents: number;
  estimatedCents: number;
  transferCents: number;
  earmarkedCents: number;
  goalSavedCents: number;
  goalInstallmentCents: number;
  irregularReserves: IrregularReserve[];
  irregularReservedCents: number;
  assumedSavedLocation: boolean;
}

/** Longest projection in days. */
export const maxProjectionDays = 3660;

const maxSafe = Number.MAX_SAFE_INTEGER;
const maxSafeBig = BigInt(maxSafe);
// Below this, five terms of a day's balance cannot leave the exact integer range.
const fastLimit = 2 ** 50;

function overflow(): Error {
  return new Error(
    tr(
      'Die geplanten Gesamtsummen überschreiten den unterstützten Zahlenbereich.',
      'The planned totals exceed the supported number range.',
    ),
  );
}

/** Compact data of a projection made here, for safe-to-spend's fast path. */
interface ProjectionData {
  firstDay: number;
  compact: CompactOccurrences;
  /** 1 on days with a confirmed, non-internal income. */
  confirmedIncome: Uint8Array;
}

const projectionData = new WeakMap<Projection, ProjectionData>();

/** Amount held back on the account for a goal between two dates: its saved part and its instalments. */
export function goalEarmark(goal: Goal, from: string, to: string): { savedCents: number; installmentCents: number } {
  const savedCents = earmarkedSaved(goal);
  if (goal.transferEnabled || goal.monthlyContributionCents === 0) return { savedCents, installmentCents: 0 };
  const until = to < goal.targetDate ? to : goal.targetDate;
  const left = Math.max(0, goal.targetAmountCents - goal.alreadySavedCents);
  return { savedCents, installmentCents: Math.min(left, wholeMonthsBetween(from, until) * goal.monthlyContributionCents) };
}

// Projections of frozen plans without changes, by plan, end, percent and language (the titles of
// fees and transfer legs): the pages and the chart of one screen ask for the same twelve months.
const keptProjections = new KeptValues<Plan, Projection>();

function project(plan: Plan, endDay: number, changes: readonly ScenarioChange[] | null, percent: number): Projection {
  if (changes && changes.length > 0) return computeProjection(plan, endDay, changes, percent);
  return keptProjections.get(plan, `${endDay}:${percent}:${currentLanguage()}`, () => computeProjection(plan, endDay, null, percent));
}

function computeProjection(plan: Plan, endDay: number, changes: readonly ScenarioChange[] | null, percent: number): Projection {
  // Without changes, transfer legs and loan flows are summed from their records, and their
  // events are made only for the occurrence list. (Changes may replace or pause those events.)
  const changed = changes !== null && changes.length > 0;
  const { view, flows } = changed ? { view: primaryAccountView(plan), flows: null } : primaryViewWithoutFlows(plan);
  const scenarioView = applyScenario(view, changes);
  const account = view.account;
  const balanceDate = account.balanceAsOfDate;
  const firstDay = parseDay(balanceDate);
  let end = endDay;
  if (!(end <= firstDay + maxProjectionDays)) end = firstDay + maxProjectionDays;
  if (end <= firstDay) end = firstDay + 1;
  const lastDay = end - 1;
  const span = end - firstDay;

  const open = openItemParts(view, changes, percent, flows);
  const settled = indexSettled(settledOccurrenceIds(view));
  const compact = collectOccurrences(scenarioView, firstDay, lastDay, percent, settled, flows);
  const onceIds = () => onceEventIds(scenarioView.events, open);
  const sums = daySums(compact, open, onceIds, firstDay, span);
  const walk = walkDays(sums, account.openingBalanceCents, balanceDate, firstDay);
  const goals = goalForecasts(scenarioView.goals, walk.days, firstDay, balanceDate, scenarioView.bufferCents);

  // The list is built on first read, from the changes as they were now.
  const changeList = changes ? [...changes] : null;
  const base = changed ? () => collectOccurrences(view, firstDay, lastDay, percent, settled) : null;
  let list: Occurrence[] | null = null;
  // The events of transfers and loans are titled in the language of now, like the fees.
  const internalSource = flows ? { plan: flows, titles: internalTitles() } : null;
  const buildList = (): Occurrence[] => {
    if (!internalSource) return occurrenceList(compact, () => openItemOccurrences(view, changeList, percent), base, balanceDate);
    const internal = internalEvents(internalSource.plan, account.id, internalSource.titles);
    const flowsOnly = collectOccurrences({ ...view, events: internal, subscriptions: [], goals: [] }, firstDay, lastDay, percent, settled);
    const full: Plan = { ...view, events: view.events.concat(internal) };
    // The flows become occurrences of their own.
    const none = { days: new Int32Array(0), amounts: new Float64Array(0) };
    const all = joinCompact({ ...compact, flowsOut: none, flowsIn: none }, flowsOnly);
    return occurrenceList(all, () => openItemOccurrences(full, null, percent), null, balanceDate);
  };
  const projection: Projection = {
    days: walk.days,
    months: walk.months,
    get occurrences(): Occurrence[] {
      return (list ??= buildList());
    },
    set occurrences(value: Occurrence[]) {
      list = value;
    },
    lowestCents: walk.lowestCents,
    lowestDate: walk.lowestDate,
    totalIncomeCents: walk.totalIncomeCents,
    totalExpensesCents: walk.totalExpensesCents,
    subscriptionCents: walk.subscriptionCents,
    negativePeriods: walk.negativePeriods,
    goals,
  };
  projectionData.set(projection, { firstDay, compact, confirmedIncome: sums.confirmedIncome });
  return projection;
}

/** The ids among the open items' records that belong to a one-off event. */
function onceEventIds(events: readonly PlanEvent[], open: OpenItemParts): Set<string> {
  const wanted = new Set(open.pending.map((item) => item.recordId));
  for (const chunk of open.overdue) for (const stream of chunk.streams) wanted.add(stream.recordId);
  const ids = new Set<string>();
  for (const event of events) if (event.recurrenceType === 'once' && wanted.has(event.id)) ids.add(event.id);
  return ids;
}

type DayWalk = Omit<Projection, 'occurrences' | 'goals'>;

/** Closing balance of a day, exact or an overflow error. */
function closingOf(balance: number, income: number, internal: number, expense: number, transfer: number): number {
  if (income > maxSafe || internal > maxSafe || expense > maxSafe || transfer > maxSafe) throw overflow();
  if (balance < fastLimit && balance > -fastLimit && income < fastLimit && internal < fastLimit && expense < fastLimit && transfer < fastLimit) {
    return balance + income + internal - expense - transfer;
  }
  const exact = BigInt(balance) + BigInt(income) + BigInt(internal) - BigInt(expense) - BigInt(transfer);
  if (exact > maxSafeBig || exact < -maxSafeBig) throw overflow();
  return Number(exact);
}

/** Adds a day to its month record, or starts the next month with it; returns the current month. */
function addToMonth(months: MonthBalance[], month: MonthBalance | null, day: DayBalance): MonthBalance {
  const date = day.date;
  if (!month || (date.charCodeAt(8) === 48 && date.charCodeAt(9) === 49)) {
    const next = { ...day };
    months.push(next);
    return next;
  }
  month.date = date;
  month.closingCents = day.closingCents;
  month.incomeCents += day.incomeCents;
  month.expenseCents += day.expenseCents;
  month.subscriptionCents += day.subscriptionCents;
  month.transferCents += day.transferCents;
  month.estimatedCents += day.estimatedCents;
  month.recurringExpenseCents += day.recurringExpenseCents;
  month.oneTimeExpenseCents += day.oneTimeExpenseCents;
  return month;
}

/** Days and months of a projection from its day sums, with the lowest balance, the runs below zero and the totals. */
function walkDays(sums: DaySums, openingCents: number, balanceDate: string, firstDay: number): DayWalk {
  const span = sums.span;
  const days = new Array<DayBalance>(span);
  const months: MonthBalance[] = [];
  const negativePeriods: NegativePeriod[] = [];
  let balance = openingCents;
  let lowest = balance;
  let lowestDate = balanceDate;
  let totalIncome = 0;
  let totalExpenses = 0;
  let totalSubscriptions = 0;
  let lastNegative = -2;
  let month: MonthBalance | null = null;
  for (let i = 0; i < span; i++) {
    const date = dateText(firstDay + i);
    const closing = closingOf(balance, sums.income[i], sums.internalIncome[i], sums.expense[i], sums.transfer[i]);
    const day: DayBalance = {
      date,
      openingCents: balance,
      closingCents: closing,
      incomeCents: sums.income[i],
      expenseCents: sums.expense[i],
      subscriptionCents: sums.subscription[i],
      transferCents: sums.transfer[i],
      estimatedCents: sums.estimated[i],
      recurringExpenseCents: sums.recurring[i],
      oneTimeExpenseCents: sums.oneTime[i],
    };
    days[i] = day;
    balance = closing;
    if (closing < lowest) {
      lowest = closing;
      lowestDate = date;
    }
    if (closing < 0) {
      if (lastNegative === i - 1) negativePeriods[negativePeriods.length - 1].endDate = date;
      else negativePeriods.push({ startDate: date, endDate: date });
      lastNegative = i;
    }
    totalIncome += day.incomeCents;
    totalExpenses += day.expenseCents;
    totalSubscriptions += day.subscriptionCents;
    if (totalIncome > maxSafe || totalExpenses > maxSafe || totalSubscriptions > maxSafe) throw overflow();
    month = addToMonth(months, month, day);
  }
  return {
    days,
    months,
    lowestCents: lowest,
    lowestDate,
    totalIncomeCents: totalIncome,
    totalExpensesCents: totalExpenses,
    subscriptionCents: totalSubscriptions,
    negativePeriods,
  };
}

/** The first day on which the balance minus what the goals hold back falls below the buffer. */
function bufferBreach(goals: readonly Goal[], days: readonly DayBalance[], firstDay: number, balanceDate: string, buffer: number): string | null {
  if (!goals.length) return null;
  const schedule = new EarmarkSchedule(goals, balanceDate);
  for (let i = 0; i < days.length; i++) {
    if (days[i].closingCents - schedule.savedCents - schedule.installmentsAt(firstDay + i) < buffer) return days[i].date;
  }
  return null;
}

function goalForecasts(goals: readonly Goal[], days: readonly DayBalance[], firstDay: number, balanceDate: string, buffer: number): GoalForecast[] {
  const breachDate = bufferBreach(goals, days, firstDay, balanceDate, buffer);
  const lastDate = days[days.length - 1].date;
  return goals.map((goal): GoalForecast => {
    const monthsRemaining = wholeMonthsBetween(balanceDate, goal.targetDate);
    const remainingCents = Math.max(0, goal.targetAmountCents - goal.alreadySavedCents);
    const projectedSavedCents = goal.alreadySavedCents + Math.min(remainingCents, monthsRemaining * goal.monthlyContributionCents);
    const fundedByRate = projectedSavedCents >= goal.targetAmountCents;
    const cashAvailable = breachDate === null || breachDate > goal.targetDate;
    let requiredMonthlyCents = remainingCents;
    if (monthsRemaining > 0) {
      requiredMonthlyCents = Math.floor(remainingCents / monthsRemaining);
      if (requiredMonthlyCents * monthsRemaining < remainingCents) requiredMonthlyCents += 1;
    }
    return {
      id: goal.id,
      remainingCents,
      monthsRemaining,
      requiredMonthlyCents,
      projectedSavedCents,
      fundedByRate,
      cashAvailable,
      cashEvaluatedThrough: goal.targetDate < lastDate ? goal.targetDate : lastDate,
      feasible: remainingCents === 0 || (fundedByRate && cashAvailable),
    };
  });
}

/**
 * The occurrence list of a projection, open items first on the balance date; with what-if
 * changes, `base` gives the occurrences without them for the scenario marks.
 */
function occurrenceList(
  compact: CompactOccurrences,
  openItemList: () => Occurrence[],
  base: (() => CompactOccurrences) | null,
  balanceDate: string,
): Occurrence[] {
  const main = materialize(compact);
  if (base) markScenario(main, materialize(base()));
  const openItems = openItemList();
  if (!openItems.length) return main;
  let onFirstDay = 0;
  while (onFirstDay < main.length && main[onFirstDay].date === balanceDate) onFirstDay++;
  const first = openItems.concat(main.slice(0, onFirstDay)).sort(compareOccurrences);
  return onFirstDay ? first.concat(main.slice(onFirstDay)) : first.concat(main);
}

function validPercent(percent: number): number {
  return Number.isFinite(percent) ? percent : 100;
}

/**
 * The projection of the plan's primary account (or of a single-account view) from its balance
 * date: 30 means 30 days, any other value that many months; at most 3,660 days.
 */
export function projectHorizon(plan: Plan, months = 12, changes: readonly ScenarioChange[] | null = null, percent = 100): Projection {
  const balanceDate = plan.account.balanceAsOfDate;
  const end = months === 30 ? parseDay(balanceDate) + 30 : parseDay(addMonths(balanceDate, Math.trunc(months) || 0));
  return project(plan, end, changes, validPercent(percent));
}

/** The projection from the balance date through the last date (included); at least one day. */
export function projectThrough(plan: Plan, lastDate: string, changes: readonly ScenarioChange[] | null = null, percent = 100): Projection {
  return project(plan, windowDay(lastDate) + 1, changes, validPercent(percent));
}

interface RecordIndex {
  events: Map<string, PlanEvent>;
  subscriptions: Map<string, Subscription>;
}

// Events and subscriptions by id (the first of an id wins), kept per frozen plan.
const recordIndexes = new KeptValues<Plan, RecordIndex>(1);

function recordIndex(plan: Plan): RecordIndex {
  return recordIndexes.get(plan, 'records', () => {
    const index: RecordIndex = { events: new Map(), subscriptions: new Map() };
    for (const event of plan.events) if (!index.events.has(event.id)) index.events.set(event.id, event);
    for (const subscription of plan.subscriptions) if (!index.subscriptions.has(subscription.id)) index.subscriptions.set(subscription.id, subscription);
    return index;
  });
}

type CycleQuery = Pick<Occurrence, 'kind' | 'recordId' | 'direction'> & Partial<Pick<Occurrence, 'fee'>>;

function recordCycle(index: RecordIndex, kind: Occurrence['kind'], recordId: string): number | null {
  if (kind === 'subscription') {
    const subscription = index.subscriptions.get(recordId);
    return subscription ? cycleOfFrequency(subscription.billingFrequency) : null;
  }
  if (kind === 'event') {
    const event = index.events.get(recordId);
    return event ? eventCycle(event) : null;
  }
  return null;
}

/**
 * `irregularCycleMonths` for many occurrences of one plan: the records are looked up by id
 * instead of searched once per occurrence.
 */
export function irregularCycles(plan: Plan): (occurrence: CycleQuery) => number | null {
  const index = recordIndex(plan);
  return (occurrence) => {
    if (occurrence.direction !== 'expense' || occurrence.fee === true || isInternalRecordId(occurrence.recordId)) return null;
    return recordCycle(index, occurrence.kind, occurrence.recordId);
  };
}

/**
 * Repeat cycle in months of a non-monthly expense (3, 12 or a custom number of at least 2),
 * null for every other occurrence. A one-off fee of a subscription repeats nothing, so it has no
 * cycle (and never stands in for the subscription's next billing in the reserve).
 */
export function irregularCycleMonths(plan: Plan, occurrence: CycleQuery): number | null {
  return irregularCycles(plan)(occurrence);
}

function eventCycle(event: PlanEvent): number | null {
  if (event.recurrenceType !== 'custom') return cycleOfFrequency(event.recurrenceType);
  const step = seriesStep('custom', event.customRecurrenceConfiguration);
  return step && step.months && step.step >= 2 ? step.step : null;
}

function cycleOfFrequency(type: string): number | null {
  return type === 'quarterly' ? 3 : type === 'yearly' ? 12 : null;
}

/** Monthly value in cents of a subscription's billing on the date; 0 while paused, before its start or after its end. */
export function subscriptionMonthlyEquivalent(subscription: Subscription, date: string): number {
  if (subscription.status === 'paused') return 0;
  if (subscription.contractStartDate && date < subscription.contractStartDate) return 0;
  if (subscription.cancellationEffectiveDate && date >= subscription.cancellationEffectiveDate) return 0;
  const factor = { weekly: 52, monthly: 12, quarterly: 4, yearly: 1 }[subscription.billingFrequency];
  return Math.round((subscriptionPriceOn(subscription, date) * factor) / 12);
}

interface ReserveItem extends IrregularReserve {
  dueDay: number;
  cycleDay: number;
}

/** Part of an irregular payment held back on a day: linear over its cycle, rounded up. */
function reservedOn(item: ReserveItem, day: number): number {
  const length = item.dueDay - item.cycleDay;
  if (length <= 0) return item.amountCents;
  const elapsed = Math.min(length, Math.max(0, day - item.cycleDay));
  const product = item.amountCents * elapsed;
  let part: number;
  if (product <= maxSafe) {
    part = Math.floor(product / length);
    if (part * length < product) part += 1;
  } else {
    const big = BigInt(item.amountCents) * BigInt(elapsed);
    const bigLength = BigInt(length);
    part = Number((big + bigLength - 1n) / bigLength);
  }
  return Math.min(item.amountCents, part);
}

function reserveItem(occurrence: Pick<Occurrence, 'recordId' | 'title' | 'category' | 'date' | 'amountCents'>, cycle: number): ReserveItem {
  const cycleStart = addMonths(occurrence.date, -cycle);
  return {
    recordId: occurrence.recordId,
    title: occurrence.title,
    category: occurrence.category,
    dueDate: occurrence.date,
    cycleStart,
    amountCents: occurrence.amountCents,
    reservedCents: 0,
    dueDay: parseDay(occurrence.date),
    cycleDay: parseDay(cycleStart),
  };
}

/** The first non-monthly expense of each record after the end day and up to the window end, in occurrence order. */
function reserveItems(plan: Plan, projection: Projection, endDate: string, windowEnd: string): ReserveItem[] {
  const data = projectionData.get(projection);
  const items: ReserveItem[] = [];
  const taken = new Set<string>();
  if (!data) {
    const cycleOf = irregularCycles(plan);
    for (const occurrence of projection.occurrences) {
      if (occurrence.date > windowEnd) break;
      if (occurrence.date <= endDate || taken.has(occurrence.recordId) || !(occurrence.amountCents > 0)) continue;
      const cycle = cycleOf(occurrence);
      if (cycle === null) continue;
      taken.add(occurrence.recordId);
      items.push(reserveItem(occurrence, cycle));
    }
    return items;
  }
  // Fast path: the first item after the end day of every stream with a cycle, then the
  // occurrence order among them.
  const endDay = parseDay(endDate);
  const windowEndDay = parseDay(windowEnd);
  const { compact } = data;
  const index = recordIndex(plan);
  const cycles = new Map<string, number | null>();
  const candidates: Occurrence[] = [];
  const cycleOf: number[] = [];
  for (const stream of compact.streams) {
    if (stream.direction !== 'expense' || stream.fee || isInternalRecordId(stream.recordId)) continue;
    const cacheKey = stream.key;
    let cycle = cycles.get(cacheKey);
    if (cycle === undefined) {
      cycle = recordCycle(index, stream.kind, stream.recordId);
      cycles.set(cacheKey, cycle);
    }
    if (cycle === null) continue;
    const next = firstAfter(stream, compact.days, endDay);
    if (next >= stream.size) continue;
    const day = streamDay(stream, compact.days, next);
    if (day > windowEndDay) continue;
    const date = fromDayNumber(day);
    candidates.push({
      id: stream.key + date + stream.suffix,
      recordId: stream.recordId,
      kind: stream.kind,
      date,
      title: stream.title,
      category: stream.category,
      direction: stream.direction,
      amountCents: streamAmount(stream, compact.amounts, next),
      estimated: stream.estimated,
      fee: stream.fee,
      scenario: false,
    });
    cycleOf.push(cycle);
  }
  const order = candidates.map((_, index) => index).sort((a, b) => compareOccurrences(candidates[a], candidates[b]));
  for (const index of order) {
    const occurrence = candidates[index];
    if (taken.has(occurrence.recordId)) continue;
    taken.add(occurrence.recordId);
    items.push(reserveItem(occurrence, cycleOf[index]));
  }
  return items;
}

/** The day of the first confirmed, non-internal income from the start through the window end. */
function nextIncomeDate(projection: Projection, start: string, windowEnd: string): string | null {
  const data = projectionData.get(projection);
  if (data) {
    const flags = data.confirmedIncome;
    const last = Math.min(flags.length - 1, parseDay(windowEnd) - data.firstDay);
    for (let i = Math.max(0, parseDay(start) - data.firstDay); i <= last; i++) {
      if (flags[i]) return fromDayNumber(data.firstDay + i);
    }
    return null;
  }
  for (const occurrence of projection.occurrences) {
    if (occurrence.date > windowEnd) break;
    if (occurrence.date >= start && occurrence.direction === 'income' && !occurrence.estimated && !isInternalRecordId(occurrence.recordId)) {
      return occurrence.date;
    }
  }
  return null;
}

/**
 * The safe-to-spend amount: the lowest free balance from the start day up to the first
 * confirmed, non-internal income, after the scheduled payments, goal earmarks and the irregular
 * reserve, minus the buffer. Null when no such income comes within twelve months. An existing
 * projection that covers the twelve months from the balance date is reused.
 */
export function safeToSpend(plan: Plan, projection?: Projection | null, from?: string | null): SafeToSpend {
  // Transfer legs and loan flows count only through the projection's days, so a view without
  // their events will do (unless the plan is frozen: then its whole view is kept already).
  const view = Object.isFrozen(plan) ? primaryAccountView(plan) : primaryViewWithoutFlows(plan).view;
  const balanceDate = view.account.balanceAsOfDate;
  const startDate = from && windowDay(from) > parseDay(balanceDate) ? from : balanceDate;
  const windowEnd = addDays(addMonths(startDate, 12), -1);
  let p = projection;
  if (!(p && p.days.length > 0 && p.days[0].date <= balanceDate && p.days[p.days.length - 1].date >= windowEnd)) {
    p = projectThrough(plan, windowEnd);
  }
  const days = p.days;
  const firstDay = days.length ? parseDay(days[0].date) : Number.NaN;
  const startDay = parseDay(startDate);
  let startIndex = startDay - firstDay;
  if (!(startIndex >= 0 && startIndex < days.length && days[startIndex].date === startDate)) {
    startIndex = days.findIndex((day) => day.date === startDate);
  }
  let opening = view.account.openingBalanceCents;
  if (startDate !== balanceDate) {
    if (startIndex >= 0) opening = days[startIndex].openingCents;
    else if (days.length) opening = days[days.length - 1].closingCents;
  }

  // A handed-in projection may reach beyond the twelve months; nothing after them counts.
  const incomeDate = nextIncomeDate(p, startDate, windowEnd);
  const lastDate = days.length ? days[days.length - 1].date : startDate;
  const endDate = incomeDate ?? (lastDate < windowEnd ? lastDate : windowEnd);

  const heldBack = view.goals.filter(
    (goal) => (goalSavedOnAccount(goal) && goal.alreadySavedCents > 0) || (!goal.transferEnabled && goal.monthlyContributionCents > 0),
  );
  const schedule = new EarmarkSchedule(heldBack, balanceDate);
  const items = view.reserveIrregularCosts === true ? reserveItems(view, p, endDate, windowEnd) : [];

  let scheduled = 0;
  let estimated = 0;
  let transfers = 0;
  let goalSaved = 0;
  let goalInstallments = 0;
  let lowest = opening;
  let lowestDate = startDate;
  let lowestDay = startDay;
  if (startIndex >= 0) {
    for (let i = startIndex; i < days.length && days[i].date <= endDate; i++) {
      const day = days[i];
      const dayNumber = parseDay(day.date);
      scheduled += day.expenseCents - day.estimatedCents;
      estimated += day.estimatedCents;
      transfers += day.transferCents;
      goalSaved = schedule.savedCents;
      goalInstallments = schedule.installmentsAt(dayNumber);
      let reserved = 0;
      for (const item of items) reserved += reservedOn(item, dayNumber);
      const free = opening - scheduled - estimated - transfers - (goalSaved + goalInstallments) - reserved;
      if (free < lowest) {
        lowest = free;
        lowestDate = day.date;
        lowestDay = dayNumber;
      }
    }
  }

  const irregularReserves: IrregularReserve[] = [];
  let irregularReservedCents = 0;
  for (const item of items) {
    const reservedCents = reservedOn(item, lowestDay);
    irregularReservedCents += reservedCents;
    if (reservedCents > 0) {
      irregularReserves.push({
        recordId: item.recordId,
        title: item.title,
        category: item.category,
        dueDate: item.dueDate,
        cycleStart: item.cycleStart,
        amountCents: item.amountCents,
        reservedCents,
      });
    }
  }
  const bufferCents = view.bufferCents;
  return {
    amountCents: incomeDate ? Math.max(0, lowest - bufferCents) : null,
    startDate,
    endDate,
    lowestCents: lowest,
    lowestDate,
    openingCents: opening,
    bufferCents,
    nextIncomeDate: incomeDate,
    scheduledCents: scheduled,
    estimatedCents: estimated,
    transferCents: transfers,
    earmarkedCents: goalSaved + goalInstallments,
    goalSavedCents: goalSaved,
    goalInstallmentCents: goalInstallments,
    irregularReserves,
    irregularReservedCents,
    assumedSavedLocation: heldBack.some(
      (goal) => goal.savedLocation === null && goal.alreadySavedCents > 0 && goalSavedOnAccount(goal),
    ),
  };
}
