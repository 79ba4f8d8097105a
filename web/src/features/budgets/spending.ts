// Booked spending of the main account per category and month. Only bookings count here,
// never the forecast.
import { addDays, daysInMonth } from '@/lib/dates';
import { localeTag } from '@/lib/i18n';
import type { BankTransaction, Plan } from '@/lib/plan';
import { occurrencesBetween } from '@/lib/occurrences';
import { matchMerchant, type MerchantPurpose } from '@/features/merchants';
import { findMatchingRule, type CategoryRule } from '@/features/categories';

export interface CategorySpending {
  category: string;
  /** Positive cents spent. */
  cents: number;
  count: number;
  /** Rounded whole percent of the month's total. */
  share: number;
}

export interface MonthSpending {
  /** "YYYY-MM" */
  month: string;
  currency: string;
  totalCents: number;
  categories: CategorySpending[];
}

/** Spending categories of the merchant catalogue's purposes. */
export const purposeSpendingCategories: Readonly<Record<MerchantPurpose, string>> = {
  video: 'Streaming',
  music: 'Streaming',
  audiobooks: 'Streaming',
  gaming: 'Gaming',
  news: 'Abos & Software',
  cloud: 'Abos & Software',
  software: 'Abos & Software',
  education: 'Bildung',
  fitness: 'Gesundheit',
  mobility: 'Mobilität',
  communication: 'Handy & Internet',
  other: 'Sonstiges',
};

export interface MerchantCategoryRule {
  category: string;
  /** Whole words; an apostrophe in a word is optional. */
  words: readonly string[];
  /** Parts that count anywhere in the text. */
  anywhere?: readonly string[];
}

/** Word lists tried in this order on the lower-cased booking text. */
export const merchantCategoryRules: readonly MerchantCategoryRule[] = [
  {
    category: 'Lebensmittel',
    words: ['rewe', 'edeka', 'aldi', 'lidl', 'penny', 'netto', 'kaufland', 'norma', 'tegut', 'globus', 'marktkauf', 'denns', 'alnatura', 'bio company'],
  },
  {
    category: 'Essen & Trinken',
    words: [
      'lieferando', 'wolt', 'uber eats', "mcdonald's", 'burger king', 'kfc', 'subway', 'starbucks', "domino's", 'vapiano',
      'backwerk', 'baeckerei', 'bäckerei', 'restaurant', 'imbiss', 'döner', 'doener', 'pizzeria', 'cafe',
    ],
    anywhere: ['café'],
  },
  {
    category: 'Drogerie & Gesundheit',
    words: ['dm', 'rossmann', 'müller drogerie', 'mueller drogerie', 'budni', 'apotheke', 'docmorris', 'shop apotheke'],
  },
  {
    category: 'Mobilität',
    words: [
      'db vertrieb', 'deutsche bahn', 'bahn.de', 'flixbus', 'flixtrain', 'bvg', 'hvv', 'mvg', 'kvb', 'rmv', 'vrr',
      'deutschlandticket', 'aral', 'shell', 'esso', 'totalenergies', 'tankstelle', 'uber', 'bolt', 'free now', 'sixt',
      'share now',
    ],
  },
  {
    category: 'Shopping',
    words: [
      'amazon', 'amzn', 'zalando', 'otto', 'ebay', 'about you', 'h&m', 'zara', 'primark', 'ikea', 'mediamarkt', 'saturn',
      'temu', 'shein', 'aliexpress', 'decathlon',
    ],
  },
  {
    category: 'Wohnen & Nebenkosten',
    words: ['miete', 'hausverwaltung', 'wohnungsbau', 'stadtwerke', 'vattenfall', 'eon', 'e.on', 'enbw', 'stromrechnung', 'rundfunkbeitrag', 'ard zdf'],
  },
  {
    category: 'Versicherung',
    words: ['versicherung', 'allianz', 'huk', 'ergo', 'axa', 'debeka', 'generali', 'signal iduna', 'techniker krankenkasse', 'aok', 'barmer'],
  },
  {
    category: 'Handy & Internet',
    words: ['telekom', 'vodafone', 'o2', 'telefonica', '1&1', 'congstar', 'fraenk', 'aldi talk', 'freenet'],
  },
  {
    category: 'Freizeit',
    words: ['kino', 'cinemaxx', 'uci', 'cineplex', 'eventim', 'ticketmaster', 'fitx', 'mcfit', 'urban sports'],
  },
];

const BLANK_OPTIONAL = new Set(['free now', 'share now']);

function wordPattern(word: string): string {
  const escaped = word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const flexible = BLANK_OPTIONAL.has(word) ? escaped.replace(/ /g, ' ?') : escaped;
  return flexible.replace(/'/g, "'?");
}

const compiledMerchantRules = merchantCategoryRules.map((rule) => ({
  category: rule.category,
  anywhere: rule.anywhere ?? [],
  pattern: new RegExp(`(?<![\\p{L}\\p{N}])(?:${rule.words.map(wordPattern).join('|')})(?![\\p{L}\\p{N}])`, 'u'),
}));

/** Category of a booking text by the catalogue and the word lists, or null. */
export function merchantSpendingCategory(counterparty: string, purpose: string): string | null {
  const text = `${counterparty ?? ''} ${purpose ?? ''}`.toLowerCase().replace(/\s+/g, ' ').trim();
  if (text.length < 2) return null;
  const entry = matchMerchant(text);
  if (entry) return purposeSpendingCategories[entry.purpose] ?? 'Sonstiges';
  for (const rule of compiledMerchantRules) {
    if (rule.pattern.test(text) || rule.anywhere.some((part) => text.includes(part))) return rule.category;
  }
  return null;
}

/**
 * Spending category of one booked expense: the reconciled payment's category, then the first
 * matching category rule, then cash and fees, then the merchant classification, else "Sonstiges".
 */
export function spendingCategoryOf(
  tx: Pick<BankTransaction, 'counterparty' | 'purpose' | 'kind'>,
  rules: readonly CategoryRule[],
  reconciledCategory?: string | null,
): string {
  const fromPlan = (reconciledCategory ?? '').trim();
  if (fromPlan !== '') return fromPlan;
  const counterparty = tx.counterparty ?? '';
  const subject = counterparty.trim() !== '' ? counterparty : tx.purpose ?? '';
  const rule = findMatchingRule(rules, subject, 'expense');
  const fromRule = rule ? rule.setCategory.trim() : '';
  if (fromRule !== '') return fromRule;
  if (tx.kind === 'cash-withdrawal') return 'Bargeld';
  if (tx.kind === 'fee') return 'Bankgebühren';
  return merchantSpendingCategory(counterparty, tx.purpose ?? '') ?? 'Sonstiges';
}

function monthBounds(month: string): { first: string; last: string } | null {
  const m = /^(\d{4})-(\d{2})$/.exec(String(month ?? ''));
  if (!m) return null;
  const year = Number(m[1]);
  const mon = Number(m[2]);
  if (mon < 1 || mon > 12 || year < 1900 || year > 2199) return null;
  return { first: `${m[1]}-${m[2]}-01`, last: `${m[1]}-${m[2]}-${String(daysInMonth(year, mon)).padStart(2, '0')}` };
}

/** Bookings of the main account that count as spending in the window. */
export function countedSpendingBookings(plan: Plan, first: string, last: string): BankTransaction[] {
  const main = plan.account;
  return (plan.transactions ?? []).filter(
    (tx) =>
      (tx.accountId == null || tx.accountId === main.id) &&
      (tx.currency ?? 'EUR') === main.currency &&
      tx.status !== 'pending' &&
      tx.transfer !== true &&
      tx.kind !== 'internal' &&
      tx.kind !== 'refund' &&
      tx.amountCents < 0 &&
      tx.date >= first &&
      tx.date <= last,
  );
}

function reconciledCategories(plan: Plan, first: string, last: string): Map<string, string> {
  const occurrenceOf = new Map<string, string>();
  for (const rec of plan.reconciliations ?? []) {
    if ((rec.status === 'matched' || rec.status === 'pending') && rec.transactionId) occurrenceOf.set(rec.transactionId, rec.occurrenceId);
  }
  const byBooking = new Map<string, string>();
  if (occurrenceOf.size === 0) return byBooking;
  let categoryOf: Map<string, string>;
  try {
    categoryOf = new Map(occurrencesBetween(plan, addDays(first, -62), addDays(last, 31)).map((o) => [o.id, o.category]));
  } catch {
    return byBooking;
  }
  for (const [txId, occId] of occurrenceOf) {
    const category = categoryOf.get(occId);
    if (category) byBooking.set(txId, category);
  }
  return byBooking;
}

/** Booked spending of the month by category, or null when the month has no counted booking. */
export function spendingByCategory(plan: Plan, month: string, rules: readonly CategoryRule[] = []): MonthSpending | null {
  const bounds = monthBounds(month);
  if (!bounds) return null;
  const bookings = countedSpendingBookings(plan, bounds.first, bounds.last);
  if (bookings.length === 0) return null;
  const reconciled = reconciledCategories(plan, bounds.first, bounds.last);
  const sums = new Map<string, { cents: number; count: number }>();
  let total = 0;
  for (const tx of bookings) {
    const category = spendingCategoryOf(tx, rules, reconciled.get(tx.id));
    const cents = Math.abs(tx.amountCents);
    const entry = sums.get(category) ?? { cents: 0, count: 0 };
    entry.cents += cents;
    entry.count += 1;
    sums.set(category, entry);
    total += cents;
  }
  const locale = localeTag();
  const categories = [...sums.entries()]
    .map(([category, { cents, count }]) => ({ category, cents, count, share: total > 0 ? Math.round((cents / total) * 100) : 0 }))
    .sort((a, b) => b.cents - a.cents || a.category.localeCompare(b.category, locale));
  return { month, currency: plan.account.currency, totalCents: total, categories };
}

/** Category names by their summed spending over the months, largest first. */
export function topSpendingCategories(plan: Plan, months: readonly string[], rules: readonly CategoryRule[] = []): string[] {
  const sums = new Map<string, number>();
  for (const month of months) {
    const spending = spendingByCategory(plan, month, rules);
    if (!spending) continue;
    for (const c of spending.categories) sums.set(c.category, (sums.get(c.category) ?? 0) + c.cents);
  }
  // Array sort is stable, so ties keep their first appearance.
  return [...sums.entries()].sort((a, b) => b[1] - a[1]).map(([category]) => category);
}
