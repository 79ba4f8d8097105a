// What the activity page shows of the log: filters, day groups, head lines, badges and value texts.
import { activityEntityLabel, activityFieldLabel, activityMoneyFields, type ActivityEntry } from '@/lib/activity';
import { formatAmount, formatDay } from '@/lib/format';
import { localeTag, tr } from '@/lib/i18n';
import { formatMoney } from '@/lib/money';
import type { Plan } from '@/lib/plan';

export type ActivityArea = 'all' | 'scans' | 'payments' | 'subscriptions' | 'accounts' | 'bank' | 'data';
export type ActivityOrigin = 'all' | 'ai' | 'user';
export type ActivityPeriod = 0 | 7 | 30 | 90;

export interface ActivityFilters {
  area: ActivityArea;
  origin: ActivityOrigin;
  /** Days back from now; 0 is the whole history. */
  period: ActivityPeriod;
  search: string;
}

export const defaultActivityFilters: ActivityFilters = { area: 'all', origin: 'all', period: 0, search: '' };

const dayMs = 86_400_000;

const pick = (table: Record<string, readonly [string, string]>, key: string | null | undefined): string => {
  const pair = key && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  return pair ? tr(pair[0], pair[1]) : '';
};

const providerLabels: Record<string, readonly [string, string]> = {
  gemini: ['Google Gemini', 'Google Gemini'],
  openai: ['OpenAI', 'OpenAI'],
  'local-ocr': ['lokale Texterkennung', 'local text recognition'],
  'pdf-local': ['PDF-Text (lokal)', 'PDF text (local)'],
  sandbox: ['Testverbindung', 'Test connection'],
  enablebanking: ['Enable Banking', 'Enable Banking'],
};

const kindLabels: Record<string, readonly [string, string]> = {
  scan: ['Dokument gelesen', 'Document read'],
  create: ['angelegt', 'created'],
  update: ['geändert', 'changed'],
  delete: ['gelöscht', 'deleted'],
  import: ['Import', 'Import'],
  restore: ['Wiederherstellung', 'Restore'],
  reset: ['Plan neu begonnen', 'Plan restarted'],
  backup: ['Sicherung erstellt', 'Backup created'],
  bank: ['Bankverbindung', 'Bank connection'],
};

const bankEventLabels: Record<string, readonly [string, string]> = {
  connected: ['Bankverbindung hergestellt', 'Bank connection established'],
  'authorization-failed': ['Bankfreigabe nicht abgeschlossen', 'Bank authorisation not completed'],
  'account-linked': ['Bankkonto zugeordnet', 'Bank account mapped'],
  'account-unlinked': ['Bankkonto nicht mehr zugeordnet', 'Bank account no longer mapped'],
  'sync-completed': ['Bankabruf abgeschlossen', 'Bank fetch completed'],
  'sync-partial': ['Bankabruf teilweise abgeschlossen', 'Bank fetch partly completed'],
  'sync-failed': ['Bankabruf fehlgeschlagen', 'Bank fetch failed'],
  'duplicate-detected': ['Mögliche doppelte Buchung erkannt', 'Possible duplicate booking found'],
  matched: ['Buchung einer geplanten Zahlung zugeordnet', 'Booking matched to a planned payment'],
  'match-confirmed': ['Zuordnung bestätigt', 'Match confirmed'],
  'match-rejected': ['Zuordnung abgelehnt', 'Match rejected'],
  'payment-skipped': ['Geplante Zahlung als entfallen markiert', 'Planned payment marked as skipped'],
  'cash-to-wallet': ['Abhebung ins Bargeld übernommen', 'Withdrawal applied to cash'],
  expired: ['Bankfreigabe abgelaufen', 'Bank authorisation expired'],
  revoked: ['Bankverbindung getrennt', 'Bank disconnected'],
};

const bankCountLabels: Record<string, readonly [string, string]> = {
  imported: ['Neue Buchungen', 'New bookings'],
  matched: ['Zugeordnet', 'Matched'],
  suggested: ['Zur Prüfung', 'To check'],
  duplicates: ['Bereits bekannt', 'Already known'],
  pending: ['Vorgemerkt ersetzt', 'Pending replaced'],
  failed: ['Konten nicht abgerufen', 'Accounts not fetched'],
};

const sourceLabels: Record<string, readonly [string, string]> = {
  voice: ['per Sprache', 'by voice'],
  text: ['per Satz', 'per Satz'],
  receipt: ['per Beleg', 'per Beleg'],
  csv: ['aus Kontoauszug (CSV)', 'from statement (CSV)'],
  'backup-file': ['aus Sicherungsdatei', 'from backup file'],
  'restore-point': ['aus Wiederherstellungspunkt', 'from restore point'],
  onboarding: ['Einrichtung', 'Einrichtung'],
  settings: ['Einstellungen', 'Settings'],
  bank: ['Bankverbindung', 'Bank connection'],
};

const entityKeys = new Set(['payment', 'subscription', 'goal', 'account', 'transfer', 'loan', 'transaction', 'plan', 'document', 'connection']);

export const providerLabel = (provider: string | null | undefined): string => pick(providerLabels, provider);
export const kindLabel = (kind: string): string => pick(kindLabels, kind);
export const bankEventLabel = (event: string): string => pick(bankEventLabels, event);
/** The source text of the meta line; none for manual changes, undo and entries without source. */
export const sourceText = (source: string | null | undefined): string => pick(sourceLabels, source ?? 'manual');

/** True when the entry passes every filter; `now` bounds the period. */
export function matchesActivity(entry: ActivityEntry, filters: ActivityFilters, now: Date): boolean {
  const { kind, entity, source, actor } = entry;
  switch (filters.area) {
    case 'scans':
      if (kind !== 'scan') return false;
      break;
    case 'payments':
      if (!(entity === 'payment' || entity === 'transaction' || entity === 'goal') || kind === 'scan') return false;
      break;
    case 'subscriptions':
      if (entity !== 'subscription') return false;
      break;
    case 'accounts':
      if (!(entity === 'account' || entity === 'transfer' || entity === 'loan')) return false;
      break;
    case 'bank':
      if (kind !== 'bank' && source !== 'bank') return false;
      break;
    case 'data':
      if (!(kind === 'import' || kind === 'restore' || kind === 'reset' || kind === 'backup')) return false;
      break;
    default:
      break;
  }
  if (filters.origin === 'ai' && !(actor === 'ai' || entry.relatedId)) return false;
  if (filters.origin === 'user' && actor !== 'user') return false;
  if (filters.period > 0 && entry.at < new Date(now.getTime() - filters.period * dayMs).toISOString()) return false;
  const query = filters.search.trim().toLowerCase();
  if (query) {
    const amount = entry.amountCents === null ? '' : `${formatMoney(entry.amountCents)} ${formatAmount(entry.amountCents)}`;
    const haystack = [entry.label ?? '', activityEntityLabel(entry.entity), kindLabel(kind), providerLabel(entry.provider), amount]
      .join(' ')
      .toLowerCase();
    if (!haystack.includes(query)) return false;
  }
  return true;
}

export interface ActivityDay {
  /** The UTC date of the entries. */
  date: string;
  title: string;
  entries: ActivityEntry[];
}

/** Entries in list order grouped by the UTC date of their time stamp. */
export function groupActivityByDay(entries: readonly ActivityEntry[]): ActivityDay[] {
  const days: ActivityDay[] = [];
  for (const entry of entries) {
    const date = entry.at.slice(0, 10);
    let last = days[days.length - 1];
    if (!last || last.date !== date) {
      last = { date, title: formatDay(date, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }), entries: [] };
      days.push(last);
    }
    last.entries.push(entry);
  }
  return days;
}

/** The icon name of an entry (a lucide icon). */
export function activityIcon(entry: ActivityEntry): string {
  if (entry.kind === 'bank') return 'landmark';
  if (entry.kind === 'scan') return entry.provider === 'local-ocr' || entry.provider === 'pdf-local' ? 'file-search' : 'scan-line';
  if (entry.outcome === 'undone') return 'undo-2';
  const icons: Record<string, string> = { create: 'plus', update: 'pencil', delete: 'trash-2', import: 'upload', backup: 'archive' };
  return icons[entry.kind] ?? 'rotate-ccw';
}

const withLabel = (text: string, label: string | null) => (label ? `${text}: ${label}` : text);

export function activityHead(entry: ActivityEntry): string {
  if (entry.bank?.event && (entry.kind === 'bank' || entry.source === 'bank')) return withLabel(bankEventLabel(entry.bank.event), entry.label);
  if (entry.kind === 'scan') {
    const text = entry.outcome === 'failed' ? tr('Dokument nicht gelesen', 'Document not read') : tr('Dokument gelesen', 'Document read');
    return withLabel(text, entry.label);
  }
  if (entry.entity === 'plan') return kindLabel(entry.kind);
  const action =
    entry.outcome === 'undone'
      ? entry.kind === 'delete'
        ? tr('rückgängig gemacht', 'undone')
        : tr('wiederhergestellt', 'restored')
      : kindLabel(entry.kind);
  return withLabel(`${activityEntityLabel(entry.entity)} ${action}`, entry.label);
}

export interface ActivityBadge {
  text: string;
  tone: 'ok' | 'warn' | 'ai' | 'plain';
}

/** The one badge of the meta line; `listed` holds the ids of the entries in the list. */
export function activityBadge(entry: ActivityEntry, listed: ReadonlySet<string>): ActivityBadge {
  if (entry.kind === 'scan') {
    if (entry.outcome === 'failed') return { text: tr('fehlgeschlagen', 'failed'), tone: 'warn' };
    if (entry.outcome === 'fallback') return { text: tr('lokal gelesen – Vorschlag', 'read locally – suggestion'), tone: 'plain' };
    const provider = providerLabel(entry.provider);
    return {
      text: provider ? tr(`Vorschlag von ${provider}`, `Suggestion from ${provider}`) : tr('Vorschlag', 'Suggestion'),
      tone: 'ai',
    };
  }
  if (entry.outcome === 'undone') return { text: tr('rückgängig', 'undone'), tone: 'plain' };
  if (entry.kind === 'bank' || entry.source === 'bank') {
    if (entry.outcome === 'failed') return { text: tr('fehlgeschlagen', 'failed'), tone: 'warn' };
    if (entry.bank?.sandbox || entry.provider === 'sandbox') return { text: tr('Demo / Testverbindung', 'Demo / test connection'), tone: 'plain' };
    return { text: entry.actor === 'user' ? tr('von dir', 'by you') : tr('Bankabruf', 'Bank fetch'), tone: 'ok' };
  }
  if (entry.relatedId) {
    const provider = providerLabel(entry.provider);
    const from = provider
      ? tr(` · aus ${provider}-Vorschlag`, ` · from ${provider} suggestion`)
      : listed.has(entry.relatedId)
        ? tr(' · aus Vorschlag', ' · from suggestion')
        : '';
    return { text: tr('von dir bestätigt', 'confirmed by you') + from, tone: 'ok' };
  }
  return { text: tr('von dir', 'by you'), tone: 'ok' };
}

/** The local time of an entry, two-digit hours and minutes. */
export function activityTime(at: string): string {
  const instant = new Date(at);
  if (Number.isNaN(instant.getTime())) return '';
  return new Intl.DateTimeFormat(localeTag(), { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(instant);
}

function accountName(plan: Pick<Plan, 'account' | 'accounts'> | null, id: string): string {
  if (plan) {
    if (plan.account.id === id) return plan.account.name;
    const account = (plan.accounts ?? []).find((a) => a.id === id);
    if (account) return account.name;
  }
  return tr('anderes Konto', 'other account');
}

/** A before or after value of a change as the page shows it. */
export function changeValueText(field: string, value: unknown, plan: Pick<Plan, 'account' | 'accounts'> | null, currency = 'EUR'): string {
  if (value === null || value === undefined || value === '') return '–';
  if (activityMoneyFields.has(field) && typeof value === 'number') return formatAmount(value, currency);
  if ((field === 'accountId' || field.endsWith('AccountId')) && typeof value === 'string') return accountName(plan, value);
  if (typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value)) return formatDay(value, { day: 'numeric', month: 'short', year: 'numeric' });
  if (typeof value === 'boolean') return value ? 'ja' : 'nein';
  return String(value);
}

export { activityFieldLabel };

function changeParts(c: { added: number; changed: number; removed: number }): string {
  return [c.added ? `${c.added} neu` : '', c.changed ? tr(`${c.changed} geändert`, `${c.changed} changed`) : '', c.removed ? `${c.removed} entfernt` : '']
    .filter(Boolean)
    .join(' · ');
}

/** The scope lines of a summary entry: label and text per counted key. */
export function activityCountLines(counts: ActivityEntry['counts']): { key: string; label: string; text: string }[] {
  if (!counts) return [];
  return Object.entries(counts).map(([key, c]) => {
    if (entityKeys.has(key)) return { key, label: activityEntityLabel(key as ActivityEntry['entity']), text: changeParts(c) };
    const bank = pick(bankCountLabels, key);
    return bank ? { key, label: bank, text: String(c.added) } : { key, label: key, text: changeParts(c) };
  });
}

/** The export file's name: the UTC date of the export. */
export function activityExportName(now: Date): string {
  return `VELLANORDA-Aktivitaet-${now.toISOString().slice(0, 10)}.json`;
}
