// Transfers between the user's own accounts: a debit on one account and its credit on another.
import { dayNumber } from '@/lib/dates';
import { compactIban } from '../text';
import type { StatementRow } from '../types';
import type { AccountGroup, TransferPair, UnpairedTransfer } from './model';

/** Whether an IBAN or bare account number (with an optional bank code) names the group's IBAN. */
export function ibanMatchesAccount(groupIban: string, text: string, blz?: string): boolean {
  const other = compactIban(text ?? '');
  if (other === '') return false;
  if (other === groupIban) return true;
  if (!/^DE\d{20}$/.test(groupIban) || /^[A-Z]{2}/.test(other)) return false;
  const digits = other.replace(/\D/g, '');
  if (digits.length < 5 || digits.length > 10) return false;
  if (groupIban.slice(-10) !== digits.padStart(10, '0')) return false;
  if (blz !== undefined && blz !== '') {
    const code = blz.replace(/\s+/g, '');
    if (!/^\d{8}$/.test(code) || code !== groupIban.slice(4, 12)) return false;
  }
  return true;
}

export function pairOwnTransfers(groups: readonly AccountGroup[]): { pairs: TransferPair[]; unpaired: UnpairedTransfer[] } {
  const ibanGroups = groups.filter((g) => !g.key.startsWith('file-'));
  const pairs: TransferPair[] = [];
  const unpaired: UnpairedTransfer[] = [];
  const paired = new Set<StatementRow>();
  const recorded = new Set<StatementRow>();
  const byAmount = new Map<string, Map<number, StatementRow[]>>();
  for (const g of ibanGroups) {
    const map = new Map<number, StatementRow[]>();
    for (const r of g.txs) {
      const list = map.get(r.amountCents);
      if (list) list.push(r);
      else map.set(r.amountCents, [r]);
    }
    byAmount.set(g.key, map);
  }
  const named = (row: StatementRow, own: string) =>
    row.counterpartyIban !== '' ? ibanGroups.find((g) => g.key !== own && ibanMatchesAccount(g.key, row.counterpartyIban, row.counterpartyBlz)) ?? null : null;
  const days = (debit: StatementRow, credit: StatementRow) => dayNumber(credit.date) - dayNumber(debit.date);
  const inWindow = (d: number) => d >= -1 && d <= 5;

  for (const a of ibanGroups) {
    for (const debit of a.txs) {
      if (debit.amountCents >= 0) continue;
      const b = named(debit, a.key);
      if (!b) continue;
      const candidates = (byAmount.get(b.key)!.get(-debit.amountCents) ?? []).filter((c) =>
        !paired.has(c) && inWindow(days(debit, c)) &&
        (c.counterpartyIban === '' || ibanMatchesAccount(a.key, c.counterpartyIban, c.counterpartyBlz)));
      const rank = (c: StatementRow) => (c.counterpartyIban !== '' ? 0 : 1000) + Math.abs(days(debit, c));
      const sorted = [...candidates].sort((x, y) => rank(x) - rank(y));
      if (sorted.length === 0 || (sorted.length > 1 && rank(sorted[0]) === rank(sorted[1]))) {
        unpaired.push({ account: a.key, tx: debit, to: b.key, reason: sorted.length === 0 ? 'no-counterpart' : 'ambiguous' });
        recorded.add(debit);
        continue;
      }
      const credit = sorted[0];
      paired.add(debit);
      paired.add(credit);
      pairs.push({ out: { account: a.key, tx: debit }, in: { account: b.key, tx: credit }, amountCents: -debit.amountCents, days: days(debit, credit), certain: credit.counterpartyIban !== '' });
    }
  }
  for (const b of ibanGroups) {
    for (const credit of b.txs) {
      if (credit.amountCents <= 0 || paired.has(credit) || recorded.has(credit)) continue;
      const a = named(credit, b.key);
      if (!a) continue;
      const candidates = (byAmount.get(a.key)!.get(-credit.amountCents) ?? []).filter((d) =>
        !paired.has(d) && !recorded.has(d) && d.counterpartyIban === '' && inWindow(days(d, credit)));
      const sorted = [...candidates].sort((x, y) => Math.abs(days(x, credit)) - Math.abs(days(y, credit)));
      if (sorted.length === 0 || (sorted.length > 1 && Math.abs(days(sorted[0], credit)) === Math.abs(days(sorted[1], credit)))) continue;
      const debit = sorted[0];
      paired.add(debit);
      paired.add(credit);
      pairs.push({ out: { account: a.key, tx: debit }, in: { account: b.key, tx: credit }, amountCents: credit.amountCents, days: days(debit, credit), certain: false });
    }
  }
  for (const b of ibanGroups) {
    for (const credit of b.txs) {
      if (credit.amountCents <= 0 || paired.has(credit) || recorded.has(credit)) continue;
      const a = named(credit, b.key);
      if (a) unpaired.push({ account: b.key, tx: credit, to: a.key, reason: 'no-counterpart' });
    }
  }
  return { pairs, unpaired };
}
