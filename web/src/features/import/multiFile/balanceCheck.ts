// The check of printed and entered balances against the bookings between them.
import { addDays, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { StatementRow } from '../types';
import { germanDate, type BalanceAt, type GroupBalance, type Reconciliation } from './model';

/** Where a printed balance holds, by its label: before the file's bookings, after them, or either. */
export function balanceAt(label: string): BalanceAt {
  const lower = label.trim().toLowerCase();
  if (/^(?:anfangssaldo|anfangsbestand|alter kontostand)/.test(lower)) return 'start';
  if (/^(?:endsaldo|endbestand|schlusssaldo|neuer kontostand)/.test(lower)) return 'end';
  return 'either';
}

interface Candidate {
  date: PlanDate | null;
  span: { from: PlanDate; to: PlanDate } | null;
  cents: number;
  at: BalanceAt;
  user: boolean;
}

interface Option {
  opening: number;
  position: number;
}

/**
 * Checks the printed and entered balances against the bookings between them (rows sorted by
 * date): the openings that all balances agree on decide the result.
 */
export function reconcileStatementBalances(
  rows: readonly StatementRow[],
  balances: readonly GroupBalance[],
  entered: { opening: number | null; closing: number | null },
  rejected: number,
): Reconciliation {
  if (rejected > 0) {
    return { status: 'incomplete', how: `${rejected} Zeile(n) nicht lesbar – Buchungen fehlen, Kontostände nicht geprüft` };
  }
  const first = rows[0]?.date ?? null;
  const last = rows[rows.length - 1]?.date ?? null;
  const candidates: Candidate[] = balances.map((b) => ({ date: b.date, span: b.span, cents: b.cents, at: b.at, user: b.source === 'user' }));
  if (first !== null && last !== null) {
    if (entered.opening !== null) candidates.push({ date: first, span: null, cents: entered.opening, at: 'start', user: true });
    if (entered.closing !== null) candidates.push({ date: last, span: null, cents: entered.closing, at: 'end', user: true });
  }
  if (candidates.length === 0) return { status: 'unknown', how: 'Die Datei enthält keinen Kontostand' };

  const total = rows.reduce((sum, r) => sum + r.amountCents, 0);
  // Sum and count of the rows before a day and up to and including it.
  const before = (day: PlanDate) => {
    let sum = 0;
    let count = 0;
    for (const r of rows) {
      if (r.date >= day) break;
      sum += r.amountCents;
      count++;
    }
    return { sum, count };
  };
  const through = (day: PlanDate) => {
    let sum = 0;
    let count = 0;
    for (const r of rows) {
      if (r.date > day) break;
      sum += r.amountCents;
      count++;
    }
    return { sum, count };
  };
  const options: Option[][] = candidates.map((c) => {
    const list: Option[] = [];
    if (c.at !== 'start') {
      const day = c.date ?? c.span?.to ?? last ?? '';
      const t = through(day);
      list.push({ opening: c.cents - t.sum, position: t.count });
    }
    if (c.at !== 'end') {
      const day = c.date ?? c.span?.from ?? first ?? '';
      const b = before(day);
      list.push({ opening: c.cents - b.sum, position: b.count });
    }
    return list;
  });

  let common = new Set(options[0].map((o) => o.opening));
  for (const list of options.slice(1)) common = new Set(list.map((o) => o.opening).filter((v) => common.has(v)));
  if (common.size === 0) {
    let latest = 0;
    const maxPosition = (list: Option[]) => Math.max(...list.map((o) => o.position));
    options.forEach((list, i) => { if (maxPosition(list) > maxPosition(options[latest])) latest = i; });
    const value = options[latest][0].opening;
    let nearest: number | null = null;
    options.forEach((list, i) => {
      if (i === latest || list.some((o) => o.opening === value)) return;
      for (const o of list) if (nearest === null || Math.abs(value - o.opening) < Math.abs(value - nearest)) nearest = o.opening;
    });
    return {
      status: 'mismatch',
      how: 'Die Kontostände passen nicht zu den Buchungen dazwischen',
      diffCents: nearest === null ? 0 : value - nearest,
    };
  }
  if (common.size > 1) {
    return { status: 'ambiguous', how: 'Die Kontostände sagen nicht, ob sie vor oder nach den Buchungen des Tages gelten – nicht eindeutig' };
  }
  const h = [...common][0];
  const n = rows.length;
  const nonStartDates = candidates.filter((c) => c.at !== 'start').map((c) => c.date ?? c.span?.to ?? '').filter((d) => d !== '');
  const closingDate = [last ?? '', ...nonStartDates].reduce((a, b) => (b > a ? b : a), '');
  const laterStart = candidates
    .filter((c) => c.at === 'start' && c.date !== null && c.date > closingDate)
    .map((c) => c.date as string)
    .sort();
  const asOf = laterStart.length ? laterStart[laterStart.length - 1] : addDays(closingDate, 1);
  const anchoredAtEnd = options.map((list) => list.some((o) => o.opening === h && o.position === n));
  const userAtEnd = candidates.some((c, i) => c.user && anchoredAtEnd[i]);
  const closing = { date: closingDate, cents: h + total, asOf, source: userAtEnd ? 'user' as const : 'file' as const };
  if (!anchoredAtEnd.some(Boolean)) {
    return {
      status: 'open-end',
      how: `Buchungen nach dem letzten bekannten Kontostand (${germanDate(closingDate)}) – Endstand nur berechenbar, nicht übernommen`,
      openingComputed: h,
    };
  }
  const positions = options.map((list) => new Set(list.filter((o) => o.opening === h).map((o) => o.position)));
  let disjoint = false;
  for (let i = 0; i < positions.length; i++) {
    for (let j = i + 1; j < positions.length; j++) {
      if ([...positions[i]].every((p) => !positions[j].has(p))) disjoint = true;
    }
  }
  if (disjoint) {
    const how = (candidates.some((c) => c.user) ? 'Eingegebene' : 'Gedruckte') + ' Kontostände';
    return { status: 'ok', how, opening: { date: first ?? closingDate, cents: h }, closing };
  }
  return { status: 'closing-only', how: 'Nur ein Kontostand bekannt – der Rest ist berechnet, nicht geprüft', closing, openingComputed: h };
}

/** The status line of a group's balance check. */
export function reconciliationText(r: Reconciliation, formatCents: (cents: number) => string, userOnly: boolean): string {
  switch (r.status) {
    case 'ok': return tr(`Stimmt auf den Cent (${r.how})`, `Correct to the cent (${r.how === 'Eingegebene Kontostände' ? 'entered balances' : 'printed balances'})`);
    case 'closing-only':
      return userOnly
        ? tr('Nur ein eingegebener Kontostand – der Rest ist berechnet, nicht geprüft', 'Only one entered balance – the rest is computed, not checked')
        : tr('Nur ein Kontostand aus der Datei – der Rest ist berechnet, nicht geprüft', 'Only one balance from the file – the rest is computed, not checked');
    case 'mismatch':
      return r.diffCents !== undefined && !r.how.startsWith('Saldo-Spalte')
        ? tr(`Passt nicht: Differenz ${formatCents(r.diffCents)} (${r.how})`, `Does not fit: difference ${formatCents(r.diffCents)} (${englishHow(r.how)})`)
        : tr(r.how, englishHow(r.how));
    case 'unknown':
      return tr('Kein Kontostand in der Datei – trag unten den heutigen Kontostand ein', 'No balance in the file – enter today’s balance below');
    default:
      return tr(r.how, englishHow(r.how));
  }
}

function englishHow(how: string): string {
  const m = /^(\d+) Zeile\(n\) nicht lesbar/.exec(how);
  if (m) return `${m[1]} line(s) unreadable – bookings missing, balances not checked`;
  const column = /^Saldo-Spalte passt am (.+) nicht zu den Beträgen$/.exec(how);
  if (column) return `Balance column does not fit the amounts on ${column[1]}`;
  const open = /^Buchungen nach dem letzten bekannten Kontostand \((.+)\)/.exec(how);
  if (open) return `Bookings after the last known balance (${open[1]}) – closing balance only computed, not applied`;
  if (how.startsWith('Die Kontostände passen nicht')) return 'The balances do not fit the bookings between them';
  if (how.startsWith('Die Kontostände sagen nicht')) return 'The balances do not say whether they hold before or after the day’s bookings – ambiguous';
  return how;
}
