// Recurring payments among statement rows, the plan records made from chosen series, and the
// application of a statement to the plan's primary account.
import { addDays, dayNumber, daysInMonth, isValidDate } from '@/lib/dates';
import { hash64 } from '@/lib/hash';
import { labelTable, tr } from '@/lib/i18n';
import { maxAmountCents } from '@/lib/money';
import {
  bankTransactionSchema,
  createEvent,
  createSubscription,
  type BankTransaction,
  type Plan,
  type PlanEvent,
  type Subscription,
} from '@/lib/plan';
import {
  billingPlatformLabels,
  detectPaymentPlatform,
  matchMerchant,
  normalizeMerchantText,
  type MerchantEntry,
  type PaymentPlatform,
} from '@/features/merchants';
import { findMatchingRule, readCategoryRules, type CategoryRule } from '@/features/categories';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import { isAlreadyImported, statementIndex, suffixBaseLength } from './duplicates';
import type { StatementRow } from './types';

export type Rhythm = 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly';

export interface RecurringSeries {
  /** The group key. */
  id: string;
  title: string;
  direction: 'income' | 'expense';
  /** Positive; the last row's amount. */
  amountCents: number;
  estimated: boolean;
  recurrence: Rhythm;
  count: number;
  lastDate: string;
  nextDate: string;
  merchantKey: string | null;
  asSubscription: boolean;
  existing: string | null;
  memberIds: string[];
  atMonthEnd: boolean;
  dayOfMonth: number | null;
  platform: PaymentPlatform | null;
  needsName: boolean;
}

const rhythmText: Record<Rhythm, readonly [string, string]> = {
  weekly: ['wöchentlich', 'weekly'],
  biweekly: ['alle zwei Wochen', 'every two weeks'],
  monthly: ['monatlich', 'monthly'],
  quarterly: ['vierteljährlich', 'quarterly'],
  yearly: ['jährlich', 'yearly'],
};

/** Label of each rhythm in the current language (read when used). */
export const rhythmLabels: Readonly<Record<Rhythm, string>> = labelTable(rhythmText);

interface RhythmRule {
  recurrence: Rhythm;
  min: number;
  max: number;
  rows: number;
  months: number;
}

const RHYTHMS: readonly RhythmRule[] = [
  { recurrence: 'weekly', min: 6, max: 8, rows: 3, months: 0 },
  { recurrence: 'biweekly', min: 13, max: 15, rows: 3, months: 0 },
  { recurrence: 'monthly', min: 27, max: 34, rows: 3, months: 1 },
  { recurrence: 'quarterly', min: 85, max: 96, rows: 2, months: 3 },
  { recurrence: 'yearly', min: 358, max: 372, rows: 2, months: 12 },
];
const rhythmOf = new Map(RHYTHMS.map((r) => [r.recurrence, r]));

const PLATFORMS: readonly PaymentPlatform[] = ['paypal', 'apple', 'google', 'amazon'];

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

function parts(date: string): [number, number, number] {
  return [Number(date.slice(0, 4)), Number(date.slice(5, 7)), Number(date.slice(8, 10))];
}

function monthStep(date: string, months: number, day: number | null): string {
  const [y, m, d] = parts(date);
  const index = y * 12 + (m - 1) + months;
  const year = Math.floor(index / 12);
  const month = index - year * 12 + 1;
  const wanted = day ?? d;
  return `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(Math.min(wanted, daysInMonth(year, month)))}`;
}

/** The date n steps of the rhythm after the given one, on the series' day of month. */
export function stepSeriesDate(date: string, recurrence: Rhythm, n: number, day: number | null): string {
  switch (recurrence) {
    case 'weekly':
      return addDays(date, 7 * n);
    case 'biweekly':
      return addDays(date, 14 * n);
    case 'monthly':
      return monthStep(date, n, day);
    case 'quarterly':
      return monthStep(date, 3 * n, day);
    case 'yearly':
      return monthStep(date, 12 * n, day);
  }
}

/** The first step of the series from its last date that falls on or after the date. */
export function nextExpectedDate(series: Pick<RecurringSeries, 'lastDate' | 'recurrence' | 'dayOfMonth'>, date: string): string {
  let step = series.lastDate;
  for (let n = 1; n <= 1999; n++) {
    step = stepSeriesDate(series.lastDate, series.recurrence, n, series.dayOfMonth);
    if (step >= date) return step;
  }
  return step;
}

function isMonthEnd(date: string): boolean {
  const [y, m, d] = parts(date);
  return d === daysInMonth(y, m);
}

/** A start date on or before the date whose day equals the series' day of month. */
export function alignToDayOfMonth(series: Pick<RecurringSeries, 'recurrence' | 'dayOfMonth'>, date: string): string {
  const rule = rhythmOf.get(series.recurrence);
  const day = series.dayOfMonth;
  if (!rule || rule.months === 0 || day == null) return date;
  const [y, m] = parts(date);
  const monthAt = (k: number): [number, number] => {
    const index = y * 12 + (m - 1) - k * rule.months;
    const year = Math.floor(index / 12);
    return [year, index - year * 12 + 1];
  };
  for (let k = 0; k <= 48; k++) {
    const [year, month] = monthAt(k);
    if (day <= daysInMonth(year, month)) return `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(day)}`;
  }
  for (let k = 0; k <= 48; k++) {
    const [year, month] = monthAt(k);
    if (month === 2 && daysInMonth(year, 2) === 29) return `${String(year).padStart(4, '0')}-02-29`;
  }
  return date;
}

function fits(rule: RhythmRule, gaps: readonly number[], rows: number): boolean {
  if (rows < rule.rows) return false;
  let normal = 0;
  let doubled = 0;
  for (const gap of gaps) {
    if (gap >= rule.min && gap <= rule.max) normal++;
    else if (gap >= 2 * rule.min && gap <= 2 * rule.max) doubled++;
    else return false;
  }
  return doubled <= Math.floor(gaps.length / 4) && doubled < normal;
}

function titleCase(text: string): string {
  return text
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 60)
    .split(' ')
    .map((w) => (w === '' ? w : w.charAt(0).toUpperCase() + w.slice(1).toLowerCase()))
    .join(' ');
}

interface Group {
  key: string;
  rows: StatementRow[];
  platform: PaymentPlatform | null;
}

function existingRecord(plan: Plan, series: Omit<RecurringSeries, 'existing'>, merchant: MerchantEntry | null): string | null {
  const amount = series.amountCents;
  if (series.platform) {
    const sub = plan.subscriptions.find((s) => s.billingPlatform === series.platform && s.amountCents === amount);
    if (sub) return sub.serviceName;
    const event = plan.events.find((e) => e.recurrenceType !== 'once' && e.direction === 'expense' && e.amountCents === amount);
    return event ? event.title : null;
  }
  const title = normalizeMerchantText(series.title);
  const sub = plan.subscriptions.find(
    (s) => (merchant !== null && s.merchantKey === merchant.key) || (title !== '' && normalizeMerchantText(s.serviceName) === title),
  );
  if (sub) return sub.serviceName;
  const event = plan.events.find((e) => {
    if (e.recurrenceType === 'once' || e.direction !== series.direction) return false;
    const own = normalizeMerchantText(e.title);
    return (title !== '' && own !== '' && (own.includes(title) || title.includes(own))) || e.amountCents === amount;
  });
  return event ? event.title : null;
}

/** Recurring payments among the rows, largest amount first. Never throws on odd rows. */
export function detectRecurring(rows: readonly StatementRow[], plan: Plan, lastDate = ''): RecurringSeries[] {
  const groups = new Map<string, Group>();
  let lastOfData = isValidDate(lastDate) ? lastDate : '';
  for (const row of rows) {
    if (!isValidDate(row.date)) continue;
    if (row.date > lastOfData) lastOfData = row.date;
    if (row.duplicateOf != null || !row.amountCents || !Number.isSafeInteger(row.amountCents)) continue;
    const counterparty = row.counterparty ?? '';
    const merchant = matchMerchant(`${counterparty} ${row.purpose ?? ''}`);
    const nameKey = normalizeMerchantText(counterparty)
      .split(' ')
      .filter((w) => w !== '' && !/\d/.test(w))
      .join(' ')
      .slice(0, 80);
    const platform = !merchant && row.amountCents < 0 ? detectPaymentPlatform(counterparty) : null;
    const side = row.amountCents > 0 ? ':in' : ':out';
    let key: string;
    if (platform && PLATFORMS.includes(platform)) key = `p:${platform}:${Math.abs(row.amountCents)}:out`;
    else if (merchant) key = `m:${merchant.key}${side}`;
    else if (nameKey !== '') key = `c:${nameKey}${side}`;
    else continue;
    const group = groups.get(key);
    if (group) group.rows.push(row);
    else groups.set(key, { key, rows: [row], platform: key.startsWith('p:') ? platform : null });
  }

  const balanceDate = plan.account.balanceAsOfDate;
  const result: RecurringSeries[] = [];
  for (const group of groups.values()) {
    if (group.rows.length < 2) continue;
    const sorted = [...group.rows].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    const gaps: number[] = [];
    for (let i = 1; i < sorted.length; i++) gaps.push(dayNumber(sorted[i].date) - dayNumber(sorted[i - 1].date));
    const rule = RHYTHMS.find((r) => fits(r, gaps, sorted.length));
    if (!rule) continue;

    let atMonthEnd = false;
    let dayOfMonth: number | null = null;
    if (rule.months > 0) {
      atMonthEnd = sorted.every((r) => isMonthEnd(r.date));
      if (atMonthEnd) dayOfMonth = 31;
      else {
        const g = Math.max(...sorted.map((r) => parts(r.date)[2]));
        if (sorted.every((r) => parts(r.date)[2] === g || (isMonthEnd(r.date) && parts(r.date)[2] < g))) dayOfMonth = g;
      }
    }

    const last = sorted[sorted.length - 1];
    if (addDays(stepSeriesDate(last.date, rule.recurrence, 1, dayOfMonth), rule.max) < lastOfData) continue;

    const amounts = sorted.map((r) => Math.abs(r.amountCents));
    const b = amounts[amounts.length - 1];
    const allEqual = amounts.every((a) => a === b);
    if (!allEqual && amounts.some((a) => 10 * Math.abs(a - b) > b)) {
      const runs: number[] = [];
      let first = amounts[0];
      let size = 0;
      for (const a of amounts) {
        if (10 * Math.abs(a - first) > first) {
          runs.push(size);
          first = a;
          size = 0;
        }
        size++;
      }
      runs.push(size);
      if (!(runs.length === 2 && runs[0] >= 2 && runs[1] >= 2)) continue;
    }

    let nextDate = last.date;
    for (let n = 1; n <= 399; n++) {
      nextDate = stepSeriesDate(last.date, rule.recurrence, n, dayOfMonth);
      if (nextDate >= balanceDate) break;
    }

    const merchant = group.key.startsWith('m:') ? matchMerchant(`${last.counterparty ?? ''} ${last.purpose ?? ''}`) : null;
    const platform = group.platform;
    const title = merchant
      ? merchant.name
      : platform
        ? `${billingPlatformLabels[platform]}-Zahlung`
        : titleCase(last.counterparty ?? '');
    const direction = last.amountCents > 0 ? 'income' : 'expense';
    const series: Omit<RecurringSeries, 'existing'> = {
      id: group.key,
      title,
      direction,
      amountCents: b,
      estimated: !allEqual,
      recurrence: rule.recurrence,
      count: sorted.length,
      lastDate: last.date,
      nextDate,
      merchantKey: merchant ? merchant.key : null,
      asSubscription: direction === 'expense' && (merchant?.kind === 'subscription' || platform !== null) && rule.recurrence !== 'biweekly',
      memberIds: sorted.map((r) => r.id),
      atMonthEnd,
      dayOfMonth,
      platform,
      needsName: platform !== null,
    };
    result.push({ ...series, existing: existingRecord(plan, series, merchant) });
  }
  return result.sort((a, b) => b.amountCents - a.amountCents);
}

export interface RecurringRecordOptions {
  accountId: string;
  source: string;
  subscriptionAccountId: string | null;
  /** Category rules to apply; read from the device settings when absent. */
  rules?: readonly CategoryRule[];
}

function germanDate(date: string): string {
  return `${date.slice(8, 10)}.${date.slice(5, 7)}.${date.slice(0, 4)}`;
}

/** Planned payments and subscriptions for the chosen series. */
export function recurringToPlanRecords(
  series: readonly RecurringSeries[],
  referenceDate: string,
  now: string,
  options: RecurringRecordOptions,
): { events: PlanEvent[]; subscriptions: Subscription[] } {
  const rules = options.rules ?? readCategoryRules();
  const events: PlanEvent[] = [];
  const subscriptions: Subscription[] = [];
  for (const s of series) {
    const label = rhythmLabels[s.recurrence];
    const note = tr(
      `Aus ${options.source} erkannt: ${s.count} Buchungen, ${label}, zuletzt am ${germanDate(s.lastDate)}.`,
      `Found in ${options.source}: ${s.count} bookings, ${label}, last on ${germanDate(s.lastDate)}.`,
    );
    const next = nextExpectedDate(s, referenceDate);
    const aligned = alignToDayOfMonth(s, next);
    if (s.asSubscription && s.recurrence !== 'biweekly') {
      subscriptions.push(
        createSubscription({
          serviceName: s.title,
          amountCents: s.amountCents,
          billingFrequency: s.recurrence,
          nextBillingDate: next,
          billingAnchorDate: aligned !== next ? aligned : null,
          merchantKey: s.merchantKey,
          billingPlatform: s.platform,
          accountId: options.subscriptionAccountId ?? null,
          notes: note,
          createdAt: now,
          updatedAt: now,
        }),
      );
      continue;
    }
    const rule = findMatchingRule(rules, s.title, s.direction);
    const renamed = (rule?.renameTitle ?? '').trim();
    const category = (rule?.setCategory ?? '').trim();
    events.push(
      createEvent({
        title: renamed !== '' ? renamed : s.title,
        ...(category !== '' ? { category } : {}),
        description: note,
        direction: s.direction,
        amountCents: s.amountCents,
        nextOccurrenceDate: next,
        startDate: aligned,
        recurrenceType: s.recurrence === 'biweekly' ? 'custom' : s.recurrence,
        customRecurrenceConfiguration: s.recurrence === 'biweekly' ? { unit: 'weeks', interval: 2 } : null,
        confidence: s.estimated ? 'estimated' : 'confirmed',
        accountId: options.accountId,
        createdAt: now,
        updatedAt: now,
      }),
    );
  }
  return { events, subscriptions };
}

export interface StatementImport {
  txs: readonly StatementRow[];
  sourceName: string;
}

function sameEvent(a: PlanEvent, b: PlanEvent): boolean {
  return (
    a.title === b.title &&
    a.direction === b.direction &&
    a.amountCents === b.amountCents &&
    a.recurrenceType === b.recurrenceType &&
    a.accountId === b.accountId &&
    a.startDate === b.startDate
  );
}

function sameSubscription(a: Subscription, b: Subscription): boolean {
  return (
    a.serviceName === b.serviceName &&
    a.amountCents === b.amountCents &&
    a.billingFrequency === b.billingFrequency &&
    a.nextBillingDate === b.nextBillingDate &&
    (a.accountId ?? null) === (b.accountId ?? null)
  );
}

/**
 * Applies the chosen rows and series to the primary account. Rows already stored and records
 * the plan already holds from an earlier import of the same series are left out, so applying
 * one statement twice adds nothing the second time. Throws with a message in the current language.
 */
export function applyStatementImport(
  plan: Plan,
  series: readonly RecurringSeries[],
  closing: { date: string; balanceCents: number } | null,
  importedAt: string = new Date().toISOString(),
  input: StatementImport = { txs: [], sourceName: '' },
  options: { rules?: readonly CategoryRule[] } = {},
): Plan {
  const main = plan.account;
  if (main.currency !== 'EUR') {
    throw new Error(tr('Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.', 'Only euro accounts can be imported from a euro statement.'));
  }
  const keys = main.statementKeys ?? [];
  if (keys.length > 0) {
    for (const row of input.txs) {
      if (row.ownIban && !keys.includes(`s:${hash64(`iban:${row.ownIban}`)}`)) {
        throw new Error(
          tr(
            'Mindestens eine Buchung gehört zu einem anderen Konto (andere IBAN) als dem Hauptkonto.',
            'At least one booking belongs to another account (other IBAN) than the main account.',
          ),
        );
      }
    }
  }
  if (closing && (!isValidDate(closing.date) || !Number.isSafeInteger(closing.balanceCents) || Math.abs(closing.balanceCents) > maxAmountCents)) {
    throw new Error(tr('Der Kontostand der Datei ist ungültig.', "The file's balance is invalid."));
  }

  const index = statementIndex(plan);
  const storedIds = new Set((plan.transactions ?? []).map((t) => t.id));
  const takenInImport = new Set<string>();
  const added: BankTransaction[] = [];
  const sourceName = String(input.sourceName ?? '').slice(0, 200);
  for (const row of input.txs) {
    if (isAlreadyImported(row, index) || takenInImport.has(row.id)) continue;
    takenInImport.add(row.id);
    let id = row.id;
    if (storedIds.has(id) || id.length > 200) {
      const base = row.id.slice(0, suffixBaseLength);
      for (let n = 2; ; n++) {
        id = `${base}#${n}`;
        if (!storedIds.has(id)) break;
      }
    }
    storedIds.add(id);
    const parsed = bankTransactionSchema.safeParse({
      id,
      date: row.date,
      amountCents: row.amountCents,
      currency: 'EUR',
      counterparty: row.counterparty ?? '',
      purpose: row.purpose ?? '',
      bankReference: row.reference ?? null,
      counterpartyIban: row.counterpartyIban ?? '',
      importedAt,
      sourceName,
      accountId: null,
    });
    if (!parsed.success) throw new Error(parsed.error.issues[0]?.message ?? tr('Ungültige Buchung.', 'Invalid booking.'));
    added.push(parsed.data as BankTransaction);
  }

  const referenceDate = closing ? addDays(closing.date, 1) : main.balanceAsOfDate;
  const records = recurringToPlanRecords(series, referenceDate, importedAt, {
    accountId: main.id,
    source: 'Kontoauszug',
    subscriptionAccountId: null,
    rules: options.rules,
  });
  const newEvents = records.events.filter((e) => !plan.events.some((stored) => sameEvent(stored, e)));
  const newSubscriptions = records.subscriptions.filter((s) => !plan.subscriptions.some((stored) => sameSubscription(stored, s)));

  let next: Plan = plan;
  if (closing) {
    next = dropBalanceCorrections(next, main.id);
    next = {
      ...next,
      account: { ...next.account, openingBalanceCents: closing.balanceCents, balanceAsOfDate: addDays(closing.date, 1), updatedAt: importedAt },
    };
  }
  return {
    ...next,
    isDemo: false,
    events: [...next.events, ...newEvents],
    subscriptions: [...next.subscriptions, ...newSubscriptions],
    transactions: [...(next.transactions ?? []), ...added],
  };
}
