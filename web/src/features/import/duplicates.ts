// Which statement rows are already in the plan: lookups of the primary account's stored
// bookings by id, scoped id and bank reference, and the preview status of each row.
import { tr } from '@/lib/i18n';
import type { BankTransaction, Plan } from '@/lib/plan';
import { normalizeMerchantText } from '@/features/merchants';
import { scopedTransactionId } from './ids';
import type { StatementRow } from './types';

export type PreviewStatus = 'imported' | 'duplicate-id' | 'possible' | 'repeat' | 'new';

export interface PreviewRow {
  tx: StatementRow;
  status: PreviewStatus;
  note: string | null;
  include: boolean;
}

const LEGAL_FORMS = new Set(['gmbh', 'ag', 'kg', 'ohg', 'ug', 'gbr', 'ev', 'mbh', 'co', 'se', 'ltd', 'inc', 'llc', 'sarl', 'bv', 'nv', 'srl', 'sa', 'ek']);

function foldUmlauts(text: string): string {
  return String(text ?? '')
    .toLowerCase()
    .replace(/ä/g, 'ae')
    .replace(/ö/g, 'oe')
    .replace(/ü/g, 'ue')
    .replace(/ß/g, 'ss');
}

function withoutLegalForms(text: string): string {
  return text
    .split(/\s+/)
    .filter((w) => w !== '' && !LEGAL_FORMS.has(w))
    .join(' ');
}

/** True when two counterparty names name the same party (legal forms ignored). */
export function sameCounterpartyName(a: string, b: string): boolean {
  const x = foldUmlauts(a).trim();
  const y = foldUmlauts(b).trim();
  if (x === y) return true;
  if (x === '' || y === '') return false;
  const sx = withoutLegalForms(x);
  return sx !== '' && sx === withoutLegalForms(y);
}

/** Stored bookings of the primary account (no account id counts as the primary account). */
export function mainAccountBookings(plan: Plan): BankTransaction[] {
  const mainId = plan.account.id;
  return (plan.transactions ?? []).filter((t) => (t.accountId ?? mainId) === mainId);
}

export interface StatementIndex {
  mainId: string;
  byId: Map<string, BankTransaction>;
  byRef: Map<string, BankTransaction>;
  byDayAmount: Map<string, BankTransaction>;
  /** Bookings stored under a taken id with "#2", "#3", … appended, by the id before the suffix. */
  bySuffixBase: Map<string, BankTransaction[]>;
}

/** Ids of imported rows are cut to this length before a "#n" suffix makes them unique. */
export const suffixBaseLength = 190;
const SUFFIXED = /^(.*)#(\d+)$/s;

export function statementIndex(plan: Plan): StatementIndex {
  const byId = new Map<string, BankTransaction>();
  const byRef = new Map<string, BankTransaction>();
  const byDayAmount = new Map<string, BankTransaction>();
  const bySuffixBase = new Map<string, BankTransaction[]>();
  for (const t of mainAccountBookings(plan)) {
    if (!byId.has(t.id)) byId.set(t.id, t);
    const suffixed = SUFFIXED.exec(t.id);
    if (suffixed && Number(suffixed[2]) >= 2) {
      const list = bySuffixBase.get(suffixed[1]);
      if (list) list.push(t);
      else bySuffixBase.set(suffixed[1], [t]);
    }
    if (t.bankReference) {
      const key = `ref:${t.bankReference}|${t.date}|${t.amountCents}`;
      if (!byRef.has(key)) byRef.set(key, t);
    }
    const dayKey = `${t.date}|${t.amountCents}`;
    if (!byDayAmount.has(dayKey)) byDayAmount.set(dayKey, t);
  }
  return { mainId: plan.account.id, byId, byRef, byDayAmount, bySuffixBase };
}

function agrees(stored: BankTransaction, row: StatementRow): boolean {
  const storedIban = stored.counterpartyIban ?? '';
  if (storedIban !== '' && row.counterpartyIban !== '' && storedIban.replace(/\s+/g, '').toUpperCase() !== row.counterpartyIban) return false;
  const a = normalizeMerchantText(stored.counterparty ?? '');
  const b = normalizeMerchantText(row.counterparty ?? '');
  if (!sameCounterpartyName(a, b)) return false;
  return a !== '' || b !== '' || normalizeMerchantText(stored.purpose ?? '') === normalizeMerchantText(row.purpose ?? '');
}

/** True when the row is already among the primary account's stored bookings. */
export function isAlreadyImported(row: StatementRow, index: StatementIndex): boolean {
  const candidates = [index.byId.get(row.id), index.byId.get(scopedTransactionId(index.mainId, row)), index.byRef.get(row.id)];
  if (candidates.some((c) => c !== undefined && agrees(c, row))) return true;
  // A row whose id was taken when it was imported is stored under the id with a suffix.
  return (index.bySuffixBase.get(row.id.slice(0, suffixBaseLength)) ?? []).some((c) => agrees(c, row));
}

/** Status, note and default choice of each row against the plan. */
export function previewImportRows(rows: readonly StatementRow[], plan: Plan): PreviewRow[] {
  const index = statementIndex(plan);
  const mainId = plan.account.id;
  const manual = new Map<string, string>();
  for (const e of plan.events) {
    if (e.recurrenceType !== 'once' || e.accountId !== mainId) continue;
    const signed = e.direction === 'expense' ? -e.amountCents : e.amountCents;
    const key = `${e.startDate}|${signed}`;
    if (!manual.has(key)) manual.set(key, e.title);
  }
  const seenReferences = new Set<string>();
  return rows.map((row) => {
    const reference = row.reference ?? null;
    const repeatedReference = reference !== null && seenReferences.has(reference);
    if (reference !== null) seenReferences.add(reference);
    if (isAlreadyImported(row, index)) {
      return { tx: row, status: 'imported', note: tr('Bereits importiert', 'Already imported'), include: false };
    }
    if (repeatedReference) {
      return {
        tx: row,
        status: 'duplicate-id',
        note: tr('Bankreferenz kommt in der Datei mehrfach vor', 'Bank reference appears more than once in the file'),
        include: false,
      };
    }
    const similar = index.byDayAmount.get(`${row.date}|${row.amountCents}`);
    if (similar) {
      const de = similar.counterparty || similar.purpose || 'Buchung';
      const en = similar.counterparty || similar.purpose || 'booking';
      return {
        tx: row,
        status: 'possible',
        note: tr(`Ähnliche Buchung schon importiert: „${de}“`, `Similar booking already imported: “${en}”`),
        include: false,
      };
    }
    const title = manual.get(`${row.date}|${row.amountCents}`);
    if (title !== undefined) {
      return {
        tx: row,
        status: 'possible',
        note: tr(`Manuell erfasst: „${title}“ – gleicher Tag und Betrag`, `Entered manually: “${title}” – same day and amount`),
        include: false,
      };
    }
    if (row.duplicateOf != null) {
      return {
        tx: row,
        status: 'repeat',
        note: tr('Gleiche Buchung mehrfach in der Datei – bitte prüfen', 'Same booking more than once in the file – please check'),
        include: true,
      };
    }
    return { tx: row, status: 'new', note: null, include: true };
  });
}

/** The primary account's stored bookings (no transfers, nothing internal) as statement rows. */
export function existingRowsOfMainAccount(plan: Plan): StatementRow[] {
  return mainAccountBookings(plan)
    .filter((t) => t.transfer !== true && t.kind !== 'internal')
    .map((t, i) => ({
      line: -(i + 1),
      date: t.date,
      amountCents: t.amountCents,
      counterparty: t.counterparty ?? '',
      purpose: t.purpose ?? '',
      balanceCents: null,
      duplicateOf: null,
      reference: t.bankReference ?? null,
      id: t.id,
      counterpartyIban: t.counterpartyIban ?? '',
      ownIban: '',
    }));
}
