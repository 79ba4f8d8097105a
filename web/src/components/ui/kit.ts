// Pure helpers of the UI kit: amount text, field readers, category icons, one-shot query parameters.
import { AmountError, parseAmount } from '@/lib/money';
import { currentLanguage, labelTable, tr, type Language } from '@/lib/i18n';
import { formatDay } from '@/lib/format';

export const defaultCategories = [
  'Wohnen', 'Einkommen', 'Lebensmittel', 'Mobilität', 'Versicherung', 'Internet', 'Gesundheit', 'Freizeit', 'Streaming', 'Sparen', 'Sonstiges',
] as const;

const recurrenceTexts = {
  once: ['Einmalig', 'Once'], daily: ['Täglich', 'Daily'], weekly: ['Wöchentlich', 'Weekly'], monthly: ['Monatlich', 'Monthly'],
  quarterly: ['Vierteljährlich', 'Quarterly'], yearly: ['Jährlich', 'Yearly'], custom: ['Eigener Rhythmus', 'Custom'],
} as const;
export type RecurrenceKey = keyof typeof recurrenceTexts;

/** Labels resolved in the current language each time they are read. */
export const recurrenceLabels = labelTable(recurrenceTexts);

export const oneShotParams = ['new', 'add', 'date', 'setup', 'edit', 'import'] as const;

const germanNumber = String.raw`(?:\d{1,9}|\d{1,3}(?:\.\d{3}){1,2})(?:[,.]\d{1,2})?`;
/** English screens write amounts as "€1,150.00": the euro sign may lead and commas group thousands. */
const englishNumber = String.raw`(?:€\s*)?(?:${germanNumber}|\d{1,3}(?:,\d{3}){1,2}(?:\.\d{1,2})?)`;

/**
 * The browser pattern of an amount field: the German form in both languages, and in English also
 * the form English screens show (read by `parseAmount` with the same rule).
 */
export function amountPattern(negative = false, language: Language = currentLanguage()): string {
  const sign = negative ? String.raw`(?:-\s*)?` : '';
  return String.raw`\s*` + sign + (language === 'en' ? englishNumber : germanNumber) + String.raw`\s*€?\s*`;
}

/** Whether the whole text matches the amount pattern, as the browser applies it. */
export function matchesAmountPattern(text: string, negative = false, language: Language = currentLanguage()): boolean {
  return new RegExp(`^(?:${amountPattern(negative, language)})$`, 'v').test(text);
}

/** Initial text of an amount field: 123456 cents → "1234,56"; empty without value. */
export function moneyInputText(cents: number | null | undefined): string {
  if (cents === null || cents === undefined || !Number.isFinite(cents)) return '';
  const sign = cents < 0 ? '-' : '';
  const abs = Math.abs(Math.round(cents));
  return `${sign}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')}`;
}

export function readTextField(form: FormData, name: string): string {
  const value = form.get(name);
  return typeof value === 'string' ? value.trim() : '';
}

/** Cents of the field's text; an empty field counts as 0 and parse errors pass through. */
export function readMoneyField(form: FormData, name: string): number {
  const text = readTextField(form, name);
  return parseAmount(text === '' ? '0' : text);
}

/** One message per field at fault, keyed by field name. */
export type FieldErrors<K extends string> = Partial<Record<K, string>>;

export type AmountFieldResult = { cents: number; error?: undefined } | { cents?: undefined; error: string };

/**
 * Cents of an amount field's text, or one precise message: `empty` for an empty field, a request for
 * digits where the text holds no amount at all, else the messages of `parseAmount` (decimals, range).
 */
export function amountFieldResult(text: string, empty: string): AmountFieldResult {
  const t = text.trim();
  if (t === '') return { error: empty };
  if (!/\d/.test(t) || /[^\d\s.,€+-]/.test(t)) {
    return { error: tr('Bitte gib den Betrag in Ziffern ein, z. B. 12,50 oder 1.234,00.', 'Please enter the amount in digits, e.g. 12.50 or 1,234.00.') };
  }
  try {
    return { cents: parseAmount(t) };
  } catch (e) {
    if (e instanceof AmountError) return { error: e.message };
    throw e;
  }
}

export interface AccountLike { id: string; name: string; currency?: string | null }
export interface PlanAccounts { account: AccountLike; accounts?: readonly AccountLike[] | null }

export function accountOptions(plan: PlanAccounts): { id: string; label: string }[] {
  return [plan.account, ...(plan.accounts ?? [])].map((a) => ({
    id: a.id,
    label: a.currency && a.currency !== 'EUR' ? `${a.name} (${a.currency})` : a.name,
  }));
}

export function readAccountField(form: FormData, plan: PlanAccounts, fallback?: string | null): string {
  const ids = new Set([plan.account.id, ...(plan.accounts ?? []).map((a) => a.id)]);
  const value = form.get('account');
  if (typeof value === 'string' && ids.has(value)) return value;
  if (fallback && ids.has(fallback)) return fallback;
  return plan.account.id;
}

export type CategoryIconName =
  | 'house' | 'shield-check' | 'music' | 'tv' | 'wifi' | 'smartphone' | 'shopping-basket' | 'tram-front' | 'flag' | 'dumbbell' | 'coins' | 'wallet-cards';

const iconRules: [readonly string[], CategoryIconName][] = [
  [['miete', 'wohnung', 'wohnen'], 'house'],
  [['sicher'], 'shield-check'],
  [['musik', 'music', 'spotify'], 'music'],
  [['netflix', 'stream', 'kino', 'film'], 'tv'],
  [['internet', 'festnetz', 'wlan'], 'wifi'],
  [['telefon', 'handy', 'phone'], 'smartphone'],
  [['lebensmittel', 'einkauf'], 'shopping-basket'],
  [['bahn', 'mobil', 'ticket'], 'tram-front'],
  [['urlaub', 'spar'], 'flag'],
  [['sport', 'fitness'], 'dumbbell'],
  [['gehalt', 'einkommen'], 'coins'],
];

export function categoryIconName(text: string): CategoryIconName {
  const lower = text.toLowerCase();
  for (const [words, icon] of iconRules) if (words.some((w) => lower.includes(w))) return icon;
  return 'wallet-cards';
}

export function formatShortDate(date: string, long = false): string {
  return long ? formatDay(date, { day: 'numeric', month: 'long', year: 'numeric' }) : formatDay(date);
}

/** The query without the one-shot parameters, or null when none of them is present. */
export function withoutOneShotParams(search: string): string | null {
  const params = new URLSearchParams(search);
  if (!oneShotParams.some((name) => params.has(name))) return null;
  for (const name of oneShotParams) params.delete(name);
  const rest = params.toString();
  return rest ? `?${rest}` : '';
}
