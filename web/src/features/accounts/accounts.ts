// Figures over all accounts: per-account and per-currency forecasts, money in transit between
// own accounts, the room an account can give, transfer advice and the preview of a transfer.
// Currencies are never converted here.
import { addDays, addMonths, dayNumber, todayBerlin } from '@/lib/dates';
import { KeptValues } from '@/lib/forecast/kept';
import { currentLanguage, tr } from '@/lib/i18n';
import { newId } from '@/lib/ids';
import { transferSchema, type Account, type Plan, type Transfer } from '@/lib/plan';
import { accountBuffer, accountView, settledOccurrenceIds } from '@/lib/occurrences';
import { goalEarmark, projectThrough, type DayBalance, type Projection } from '@/lib/balances';
import { allAccounts, findAccount } from './lookup';

export interface AccountSummary {
  account: Account;
  forecast: Projection;
  bufferCents: number;
  todayCents: number;
  lowestCents: number;
  lowestDate: string;
  endCents: number;
  negativeNow: boolean;
  firstNegative: string | null;
  firstBelowBuffer: string | null;
  windowStart?: string;
  windowEnd?: string;
}

export interface CurrencyDay {
  date: string;
  totalCents: number;
  inTransitCents: number;
}

export interface CurrencyTotal {
  currency: string;
  accountIds: string[];
  days: CurrencyDay[];
  todayCents: number;
  lowestCents: number;
  lowestDate: string;
}

export interface TransferProposal {
  fromAccountId: string;
  toAccountId: string;
  amountCents: number;
  date: string;
  arrivalDate: string;
  needCents: number;
  full: boolean;
  shortUntil: string | null;
  shortfallDate: string;
}

export interface TransferAdvice {
  accountId: string;
  needCents: number;
  shortfallDate: string;
  recommendation: TransferProposal | null;
  reason: 'ok' | 'partial' | 'no-source' | 'other-currency';
}

export interface TransferPreviewSide {
  from: AccountSummary | undefined;
  to: AccountSummary | undefined;
  total: CurrencyTotal | undefined;
}

export interface TransferPreview {
  before: TransferPreviewSide;
  after: TransferPreviewSide;
  plan: Plan;
}

function later(a: string, b: string): string {
  return a > b ? a : b;
}

function yearEnd(date: string): string {
  return addDays(addMonths(date, 12), -1);
}

function lowestOf(days: readonly DayBalance[]): DayBalance {
  let low = days[0];
  for (const d of days) if (d.closingCents < low.closingCents) low = d;
  return low;
}

/** Summary of one account over the window [from, to]. */
export function accountSummary(
  plan: Plan,
  account: Account,
  from: string,
  to: string,
  windowStart?: string,
  windowEnd?: string,
  today: string = todayBerlin(),
): AccountSummary {
  const view = accountView(plan, account.id);
  const forecast = projectThrough(view, later(later(to, yearEnd(account.balanceAsOfDate)), today));
  const inWindow = forecast.days.filter((d) => d.date >= from && d.date <= to);
  const window = inWindow.length > 0 ? inWindow : forecast.days.slice(0, 1);
  const bufferCents = accountBuffer(plan, account.id);
  const low = lowestOf(window);
  let todayDay = forecast.days[0];
  for (const d of forecast.days) {
    if (d.date <= today) todayDay = d;
    else break;
  }
  const summary: AccountSummary = {
    account,
    forecast,
    bufferCents,
    todayCents: todayDay.closingCents,
    lowestCents: low.closingCents,
    lowestDate: low.date,
    endCents: window[window.length - 1].closingCents,
    negativeNow: todayDay.closingCents < 0,
    firstNegative: window.find((d) => d.closingCents < 0)?.date ?? null,
    firstBelowBuffer: window.find((d) => d.closingCents < bufferCents)?.date ?? null,
  };
  if (windowStart !== undefined) summary.windowStart = windowStart;
  if (windowEnd !== undefined) summary.windowEnd = windowEnd;
  return summary;
}

function windowOf(plan: Plan, days: number | undefined, fromDate: string | undefined): { start: string; end: string } {
  const base = plan.account.balanceAsOfDate;
  const start = fromDate && fromDate > base ? fromDate : base;
  const end = days !== undefined && days > 0 ? addDays(start, Math.trunc(days) - 1) : yearEnd(start);
  return { start, end };
}

/** A summary of every account over one window counted from the main account's balance date. */
export function accountSummaries(plan: Plan, days?: number, fromDate?: string, today: string = todayBerlin()): AccountSummary[] {
  const { start, end } = windowOf(plan, days, fromDate);
  const windowStart = start !== plan.account.balanceAsOfDate ? start : undefined;
  const windowEnd = days !== undefined ? end : undefined;
  return allAccounts(plan).map((account) => accountSummary(plan, account, start, end, windowStart, windowEnd, today));
}

/** Totals per currency over the non-depot accounts, with money in transit between them. */
export function currencyTotals(plan: Plan, summaries: readonly AccountSummary[] = accountSummaries(plan), today: string = todayBerlin()): CurrencyTotal[] {
  const groups = new Map<string, AccountSummary[]>();
  for (const s of summaries) {
    if (s.account.kind === 'depot') continue;
    const list = groups.get(s.account.currency);
    if (list) list.push(s);
    else groups.set(s.account.currency, [s]);
  }
  const result: CurrencyTotal[] = [];
  for (const [currency, members] of groups) {
    const windowStart = members.find((m) => m.windowStart)?.windowStart;
    const windowEnd = members.find((m) => m.windowEnd)?.windowEnd;
    let start = members.reduce((max, m) => later(max, m.account.balanceAsOfDate), members[0].account.balanceAsOfDate);
    if (windowStart && windowStart > start) start = windowStart;
    const end = windowEnd ? later(windowEnd, start) : yearEnd(start);
    const forecasts = members.map((m) => {
      const last = m.forecast.days[m.forecast.days.length - 1]?.date ?? '';
      return last < end ? projectThrough(accountView(plan, m.account.id), end) : m.forecast;
    });
    const lastCommon = forecasts.reduce((min, f) => {
      const last = f.days[f.days.length - 1]?.date ?? start;
      return last < min ? last : min;
    }, forecasts[0].days[forecasts[0].days.length - 1]?.date ?? start);

    const ids = new Set(members.map((m) => m.account.id));
    const settledByTarget = new Map<string, Set<string>>();
    const transit: { from: number; to: number; cents: number }[] = [];
    for (const t of plan.transfers ?? []) {
      if (!ids.has(t.fromAccountId) || !ids.has(t.toAccountId) || t.arrivalDate <= t.date) continue;
      let settled = settledByTarget.get(t.toAccountId);
      if (!settled) {
        settled = settledOccurrenceIds(plan, t.toAccountId);
        settledByTarget.set(t.toAccountId, settled);
      }
      if (settled.has(`event:xfer-in-${t.id}:${t.arrivalDate}`)) continue;
      transit.push({ from: dayNumber(t.date), to: dayNumber(t.arrivalDate), cents: t.amountCents });
    }
    const inTransit = (date: string) => {
      const n = dayNumber(date);
      let sum = 0;
      for (const t of transit) if (t.from <= n && n < t.to) sum += t.cents;
      return sum;
    };

    const closings = forecasts.map((f) => new Map(f.days.map((d) => [d.date, d.closingCents])));
    const days: CurrencyDay[] = [];
    for (let date = start; date <= lastCommon; date = addDays(date, 1)) {
      const moving = inTransit(date);
      let total = moving;
      for (const c of closings) total += c.get(date) ?? 0;
      days.push({ date, totalCents: total, inTransitCents: moving });
    }
    if (days.length === 0) {
      const moving = inTransit(start);
      let total = moving;
      forecasts.forEach((f, i) => {
        total += closings[i].get(start) ?? f.days[f.days.length - 1]?.closingCents ?? 0;
      });
      days.push({ date: start, totalCents: total, inTransitCents: moving });
    }
    let low = days[0];
    for (const d of days) if (d.totalCents < low.totalCents) low = d;
    let todayCents: number;
    const lastDay = days[days.length - 1];
    if (today >= days[0].date && today <= lastDay.date) {
      todayCents = days.filter((d) => d.date <= today).pop()!.totalCents;
    } else if (today > lastDay.date) {
      todayCents = members.reduce((sum, m) => sum + m.todayCents, 0) + inTransit(today);
    } else {
      todayCents = days[0].totalCents;
    }
    result.push({
      currency,
      accountIds: members.map((m) => m.account.id),
      days,
      todayCents,
      lowestCents: low.totalCents,
      lowestDate: low.date,
    });
  }
  return result;
}

/** Each day's closing balance minus the account's buffer and what its goals hold back. */
function roomsOn(plan: Plan, accountId: string, days: readonly DayBalance[]): number[] {
  const view = accountView(plan, accountId);
  const base = view.account.balanceAsOfDate;
  const buffer = accountBuffer(plan, accountId);
  return days.map((day) => {
    let earmarked = 0;
    for (const goal of view.goals) {
      const e = goalEarmark(goal, base, day.date);
      earmarked += e.savedCents + e.installmentCents;
    }
    return day.closingCents - buffer - earmarked;
  });
}

/** The smallest room of the days in [from, to] after the steps, never below 0; 0 without such days. */
function smallestRoom(days: readonly DayBalance[], rooms: readonly number[], from: string, to: string, steps: readonly Step[] = []): number {
  let smallest: number | null = null;
  for (let i = 0; i < days.length; i++) {
    const date = days[i].date;
    if (date < from || date > to) continue;
    let room = rooms[i];
    for (const step of steps) if (step.date <= date) room += step.cents;
    if (smallest === null || room < smallest) smallest = room;
  }
  return smallest === null ? 0 : Math.max(0, smallest);
}

/** Restricted and depot accounts never give money. */
function canGive(plan: Plan, accountId: string): boolean {
  const account = findAccount(plan, accountId);
  return !!account && !account.restricted && account.kind !== 'depot';
}

/** The smallest room the source keeps above its buffer and goal earmarks in [from, to]. */
export function transferableCents(plan: Plan, sourceId: string, from: string, to: string): number {
  if (!canGive(plan, sourceId)) return 0;
  const source = findAccount(plan, sourceId) as Account;
  const days = projectThrough(accountView(plan, sourceId), later(to, yearEnd(source.balanceAsOfDate))).days;
  return smallestRoom(days, roomsOn(plan, sourceId, days), from, to);
}

/** The first debit day whose arrival is not before the target's balance date. */
export function earliestTransferDate(source: Account, target: Account): string {
  return later(source.balanceAsOfDate, addDays(target.balanceAsOfDate, -source.transferLeadDays));
}

/** The first problem of a transfer between two accounts, or null. */
export function validateTransfer(plan: Plan, transfer: Pick<Transfer, 'fromAccountId' | 'toAccountId' | 'date' | 'arrivalDate'>): string | null {
  const source = findAccount(plan, transfer.fromAccountId);
  const target = findAccount(plan, transfer.toAccountId);
  if (!source || !target) return tr('Unbekanntes Konto.', 'Unknown account.');
  if (source.currency !== target.currency) {
    return tr(
      'Umbuchungen zwischen unterschiedlichen Währungen werden nicht automatisch umgerechnet.',
      'Transfers between different currencies are not converted automatically.',
    );
  }
  if (transfer.date < source.balanceAsOfDate) {
    return tr(`Das Datum liegt vor dem Kontostand-Stichtag von ${source.name}.`, `The date is before the balance date of ${source.name}.`);
  }
  if (transfer.arrivalDate < target.balanceAsOfDate) {
    return tr(`Die Gutschrift liegt vor dem Kontostand-Stichtag von ${target.name}.`, `The credit is before the balance date of ${target.name}.`);
  }
  return null;
}

/** A new transfer record checked by its schema; throws the first problem. */
export function newTransfer(fields: Omit<Transfer, 'id' | 'createdAt' | 'updatedAt' | 'note'> & Partial<Transfer>): Transfer {
  const now = new Date().toISOString();
  const result = transferSchema.safeParse({ id: newId(), note: '', createdAt: now, updatedAt: now, ...fields });
  if (!result.success) throw new Error(result.error.issues[0]?.message ?? tr('Ungültige Umbuchung.', 'Invalid transfer.'));
  return result.data as Transfer;
}

/** A change of the closing balances from a day on. */
interface Step { date: string; cents: number }

type MovedMoney = Pick<Transfer, 'fromAccountId' | 'toAccountId' | 'amountCents' | 'date' | 'arrivalDate'>;

/**
 * Closing balances of the accounts' summaries with the suggested transfers made so far: each one
 * is a step, from its debit day on the source and from its arrival on the target.
 */
class AdviceLedger {
  private readonly steps = new Map<string, Step[]>();
  private readonly rooms = new Map<string, number[]>();

  constructor(private readonly plan: Plan, private readonly summaries: ReadonlyMap<string, AccountSummary>) {}

  add(transfer: MovedMoney): void {
    this.stepsOf(transfer.fromAccountId).push({ date: transfer.date, cents: -transfer.amountCents });
    this.stepsOf(transfer.toAccountId).push({ date: transfer.arrivalDate, cents: transfer.amountCents });
  }

  /** The days of the account's forecast with their closing balances after the steps (and an extra transfer). */
  closings(accountId: string, extra?: MovedMoney): { date: string; closingCents: number }[] {
    const steps: Step[] = [...(this.steps.get(accountId) ?? [])];
    if (extra?.fromAccountId === accountId) steps.push({ date: extra.date, cents: -extra.amountCents });
    if (extra?.toAccountId === accountId) steps.push({ date: extra.arrivalDate, cents: extra.amountCents });
    const days = this.summary(accountId).forecast.days;
    if (steps.length === 0) return days;
    return days.map((day) => {
      let closingCents = day.closingCents;
      for (const step of steps) if (step.date <= day.date) closingCents += step.cents;
      return { date: day.date, closingCents };
    });
  }

  /** The summary's window figures after the steps: lowest day and first day below the buffer. */
  window(accountId: string, from: string, to: string): { lowestCents: number; firstBelowBuffer: string | null; bufferCents: number } {
    const { bufferCents } = this.summary(accountId);
    const days = this.closings(accountId);
    const inWindow = days.filter((d) => d.date >= from && d.date <= to);
    const window = inWindow.length > 0 ? inWindow : days.slice(0, 1);
    let low = window[0];
    for (const d of window) if (d.closingCents < low.closingCents) low = d;
    return { lowestCents: low.closingCents, firstBelowBuffer: window.find((d) => d.closingCents < bufferCents)?.date ?? null, bufferCents };
  }

  /** `transferableCents` of the source after the steps. */
  transferable(sourceId: string, from: string, to: string): number {
    if (!canGive(this.plan, sourceId)) return 0;
    const days = this.summary(sourceId).forecast.days;
    let rooms = this.rooms.get(sourceId);
    if (!rooms) this.rooms.set(sourceId, (rooms = roomsOn(this.plan, sourceId, days)));
    return smallestRoom(days, rooms, from, to, this.steps.get(sourceId));
  }

  /** Whether the account closes at or above its buffer on every day from `from` to `to`, with an extra transfer. */
  staysAboveBuffer(accountId: string, from: string, to: string, extra: MovedMoney): boolean {
    const buffer = this.summary(accountId).bufferCents;
    return this.closings(accountId, extra).every((d) => d.date < from || d.date > to || d.closingCents >= buffer);
  }

  private summary(accountId: string): AccountSummary {
    const summary = this.summaries.get(accountId);
    if (!summary) throw new Error(tr('Unbekanntes Konto.', 'Unknown account.'));
    return summary;
  }

  private stepsOf(accountId: string): Step[] {
    let steps = this.steps.get(accountId);
    if (!steps) this.steps.set(accountId, (steps = []));
    return steps;
  }
}

/**
 * Transfers from accounts with room to the accounts that fall below their buffer. `summaries` are
 * `accountSummaries` (plan, days, fromDate, today) when the caller has them already.
 */
export function recommendTransfers(
  plan: Plan,
  days = 90,
  fromDate?: string,
  today: string = todayBerlin(),
  summaries: readonly AccountSummary[] = accountSummaries(plan, days, fromDate, today),
): TransferAdvice[] {
  const { start, end } = windowOf(plan, days, fromDate);
  // Every account's forecast reaches past the window's end, so a suggested transfer is a step on
  // its closing balances; the summaries are never projected again.
  const ledger = new AdviceLedger(plan, new Map(summaries.map((s) => [s.account.id, s])));
  const candidates = summaries
    .filter((s) => s.firstBelowBuffer !== null)
    .sort((a, b) => ((a.firstBelowBuffer as string) < (b.firstBelowBuffer as string) ? -1 : (a.firstBelowBuffer as string) > (b.firstBelowBuffer as string) ? 1 : 0));
  const advice: TransferAdvice[] = [];
  for (const candidate of candidates) {
    const target = candidate.account;
    const current = ledger.window(target.id, start, end);
    if (current.firstBelowBuffer === null) continue;
    const need = current.bufferCents - current.lowestCents;
    const shortfall = current.firstBelowBuffer;
    const others = allAccounts(plan).filter((a) => a.id !== target.id && !a.restricted && a.kind !== 'depot');
    const sameCurrency = others.filter((a) => a.currency === target.currency);
    if (sameCurrency.length === 0) {
      advice.push({ accountId: target.id, needCents: need, shortfallDate: shortfall, recommendation: null, reason: others.length > 0 ? 'other-currency' : 'no-source' });
      continue;
    }
    let best: TransferProposal | null = null;
    for (const source of sameCurrency) {
      const lead = source.transferLeadDays;
      const date = [addDays(shortfall, -lead), start, source.balanceAsOfDate, addDays(target.balanceAsOfDate, -lead)].reduce(later);
      const arrival = addDays(date, lead);
      const amount = Math.min(need, ledger.transferable(source.id, date, end));
      if (amount <= 0) continue;
      const proposal: TransferProposal = {
        fromAccountId: source.id,
        toAccountId: target.id,
        amountCents: amount,
        date,
        arrivalDate: arrival,
        needCents: need,
        full: amount >= need,
        shortUntil: arrival > shortfall ? arrival : null,
        shortfallDate: shortfall,
      };
      if (!best || amount > best.amountCents || (amount === best.amountCents && arrival < best.arrivalDate)) best = proposal;
    }
    let passed = false;
    if (best) {
      const source = findAccount(plan, best.fromAccountId) as Account;
      passed =
        best.date >= source.balanceAsOfDate &&
        best.arrivalDate >= target.balanceAsOfDate &&
        ledger.staysAboveBuffer(source.id, best.date, end, best) &&
        (!best.full || ledger.staysAboveBuffer(target.id, best.arrivalDate, end, best));
    }
    if (best && passed) {
      advice.push({ accountId: target.id, needCents: need, shortfallDate: shortfall, recommendation: best, reason: best.full ? 'ok' : 'partial' });
      ledger.add(best);
    } else {
      advice.push({ accountId: target.id, needCents: need, shortfallDate: shortfall, recommendation: null, reason: 'no-source' });
    }
  }
  return advice;
}

function previewSide(plan: Plan, transfer: Transfer, days: number, fromDate: string | undefined, today: string): TransferPreviewSide {
  const summaries = accountSummaries(plan, days, fromDate, today);
  const totals = currencyTotals(plan, summaries, today);
  const source = findAccount(plan, transfer.fromAccountId);
  return {
    from: summaries.find((s) => s.account.id === transfer.fromAccountId),
    to: summaries.find((s) => s.account.id === transfer.toAccountId),
    total: totals.find((t) => t.currency === source?.currency),
  };
}

/** Figures before and after a transfer; throws the transfer's problem. */
export function previewTransfer(plan: Plan, transfer: Transfer, days = 90, fromDate?: string, today: string = todayBerlin()): TransferPreview {
  const problem = validateTransfer(plan, transfer);
  if (problem) throw new Error(problem);
  const after: Plan = { ...plan, transfers: [...(plan.transfers ?? []), transfer] };
  return {
    before: previewSide(plan, transfer, days, fromDate, today),
    after: previewSide(after, transfer, days, fromDate, today),
    plan: after,
  };
}


export interface AccountsFigures {
  summaries: AccountSummary[];
  totals: CurrencyTotal[];
  advice: TransferAdvice[];
}

const keptFigures = new KeptValues<Plan, AccountsFigures>();

/** The summaries, currency totals and transfer advice of one period, kept per frozen plan. */
export function accountsFigures(plan: Plan, days: number, fromDate: string, today: string = todayBerlin()): AccountsFigures {
  return keptFigures.get(plan, `${days}|${fromDate}|${today}|${currentLanguage()}`, () => {
    const summaries = accountSummaries(plan, days, fromDate, today);
    return { summaries, totals: currencyTotals(plan, summaries, today), advice: recommendTransfers(plan, days, fromDate, today, summaries) };
  });
}
