// Booking the analysed files into the chosen accounts, and the preview of it that the summary shows.
import type { PlanDate } from '@/lib/dates';
import { fnv1a32Hex } from '@/lib/hash';
import { tr } from '@/lib/i18n';
import { createEvent, createSubscription, planListLimits, type Account, type BankTransaction, type Plan, type PlanEvent, type Subscription } from '@/lib/plan';
import { validatePlan } from '@/lib/store/validate';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import { scopedTransactionId } from '../ids';
import { statementMessages } from '../messages';
import { alignToDayOfMonth, nextExpectedDate, type Rhythm } from '../recurring';
import type { StatementRow } from '../types';
import { germanDate, pairKey, statementKey, suggestionKey, type MultiFileChoices, type MultiFileResult, type StatementAnalysis } from './model';
import { sameBooking } from './sameBooking';
import { allAccounts, applicableClosing, asRow } from './targets';

function fail(de: string, en: string): never {
  throw new Error(tr(de, en));
}

/** Books the analysed files into the chosen accounts. Throws with a message in the current language. */
export function applyMultiFileImport(
  plan: Plan,
  analysis: StatementAnalysis,
  choices: MultiFileChoices,
  now: string,
  today: PlanDate,
  sourceName = 'Kontoauszug',
): MultiFileResult {
  const chosen = analysis.groups.filter((g) => (choices.groups[g.key]?.target.kind ?? 'skip') !== 'skip');
  let accounts = allAccounts(plan).map((a) => ({ ...a }));
  const accountIdOf = new Map<string, string>();

  for (const g of chosen) {
    const target = choices.groups[g.key].target;
    const isIban = !g.key.startsWith('file-');
    let id: string;
    if (target.kind === 'existing') {
      const account = accounts.find((a) => a.id === target.accountId);
      if (!account) fail('Unbekanntes Konto.', 'Unknown account.');
      if (account.kind === 'cash') fail('Bargeld-Konten können keinen Bank-Kontoauszug importieren.', 'Cash accounts cannot import a bank statement.');
      if (account.currency !== 'EUR') fail('Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.', 'Only euro accounts can be imported from a euro statement.');
      id = account.id;
    } else if (target.kind === 'new') {
      id = isIban
        ? `imp-${fnv1a32Hex(g.key)}`
        : `imp-${fnv1a32Hex(`file|${g.files.map((i) => analysis.files[i].hash).join(',')}|${now}`)}`;
      const existing = accounts.find((a) => a.id === id);
      if (existing) {
        if (existing.currency !== 'EUR') fail('Nur Euro-Konten können aus einem Euro-Kontoauszug importiert werden.', 'Only euro accounts can be imported from a euro statement.');
      } else {
        const name = target.name.trim().slice(0, 250) || `Konto …${g.last4}`;
        accounts.push({
          id, name, openingBalanceCents: 0, balanceAsOfDate: g.end || today, currency: 'EUR',
          kind: target.accountKind === 'cash' ? 'checking' : target.accountKind, bufferCents: 0, transferLeadDays: 0,
          restricted: false, createdAt: now, updatedAt: now,
        });
      }
    } else continue;
    accountIdOf.set(g.key, id);
    if (isIban) {
      const key = statementKey(g.key);
      accounts = accounts.map((a) => {
        const keys = (a.statementKeys ?? []).filter((k) => k !== key);
        if (a.id === id) return { ...a, statementKeys: [...keys, key].slice(-20) };
        return a.statementKeys ? { ...a, statementKeys: keys } : a;
      });
    }
  }

  // Closings: per account the latest wins; two different ones for the same day are refused.
  const closingByAccount = new Map<string, { cents: number; asOf: PlanDate; source: 'today' | 'user'; group: string }>();
  const closingRows: MultiFileResult['closings'] = [];
  const offered: { accountId: string; cents: number; asOf: PlanDate; source: 'today' | 'user'; group: string }[] = [];
  for (const g of chosen) {
    if (!choices.groups[g.key].takeBalance) continue;
    const closing = applicableClosing(g);
    const accountId = accountIdOf.get(g.key);
    if (!closing || !accountId) continue;
    offered.push({ accountId, cents: closing.cents, asOf: closing.asOf, source: closing.source, group: g.key });
  }
  for (const c of offered) {
    const current = closingByAccount.get(c.accountId);
    if (!current || c.asOf > current.asOf || (c.asOf === current.asOf && c.source === 'today' && current.source !== 'today')) {
      closingByAccount.set(c.accountId, c);
    }
  }
  for (const c of offered) {
    const winner = closingByAccount.get(c.accountId)!;
    if (winner !== c && winner.asOf === c.asOf && winner.cents !== c.cents && !(winner.source === 'today' && c.source !== 'today')) {
      fail('Zwei verschiedene Kontostände für dasselbe Konto am selben Tag – bitte nur einen übernehmen.',
        'Two different balances for the same account on the same day – please apply only one.');
    }
  }

  // Rows of ticked transfer pairs become internal on both sides.
  const internal = new Set<StatementRow>();
  for (const pair of analysis.pairs) {
    const ticked = choices.transfers?.[pairKey(pair)] ?? pair.certain;
    if (!ticked) continue;
    internal.add(pair.out.tx);
    internal.add(pair.in.tx);
  }

  let transactions = [...(plan.transactions ?? [])];
  const storedIds = new Set(transactions.map((t) => t.id));
  const changed = new Map<number, BankTransaction>();
  const added: BankTransaction[] = [];
  const rowCounts: MultiFileResult['rows'] = {};
  const cut = (text: string, max: number) => text.slice(0, max);
  for (const g of chosen) {
    const accountId = accountIdOf.get(g.key);
    if (!accountId) continue;
    const stored: { t: BankTransaction; index: number }[] = [];
    transactions.forEach((t, index) => {
      if ((t.accountId ?? plan.account.id) === accountId) stored.push({ t, index });
    });
    const byId = new Map<string, { t: BankTransaction; index: number }>();
    const byDay = new Map<string, { t: BankTransaction; index: number }[]>();
    for (const s of stored) {
      if (!byId.has(s.t.id)) byId.set(s.t.id, s);
      const key = `${s.t.date}|${s.t.amountCents}`;
      const list = byDay.get(key);
      if (list) list.push(s);
      else byDay.set(key, [s]);
    }
    const used = new Set<number>();
    const counts = { added: 0, imported: 0 };
    rowCounts[g.key] = counts;
    for (const row of g.txs) {
      const fits = (s: { t: BankTransaction; index: number } | undefined) => s !== undefined && !used.has(s.index) && sameBooking(asRow(s.t), row);
      const scoped = scopedTransactionId(accountId, row);
      const day = byDay.get(`${row.date}|${row.amountCents}`) ?? [];
      let match = [byId.get(scoped), byId.get(row.id)].find(fits);
      if (!match && row.reference) match = day.find((s) => s.t.bankReference === row.reference && fits(s));
      if (!match) match = day.find((s) => fits(s));
      const isInternal = internal.has(row);
      if (match) {
        used.add(match.index);
        counts.imported++;
        const current = changed.get(match.index) ?? match.t;
        const next: BankTransaction = { ...current };
        let dirty = false;
        if (isInternal && next.kind !== 'internal') {
          next.kind = 'internal';
          dirty = true;
        }
        if (!next.bankReference && row.reference) {
          next.bankReference = cut(row.reference, 120);
          dirty = true;
        }
        if (!next.counterpartyIban && row.counterpartyIban) {
          next.counterpartyIban = row.counterpartyIban;
          dirty = true;
        }
        if (dirty) changed.set(match.index, next);
        continue;
      }
      let id = scoped;
      if (storedIds.has(id)) {
        const base = scoped.slice(0, 190);
        for (let n = 2; ; n++) {
          id = `${base}|${n}`;
          if (!storedIds.has(id)) break;
        }
      }
      storedIds.add(id);
      counts.added++;
      added.push({
        id, date: row.date, amountCents: row.amountCents, currency: 'EUR', counterparty: row.counterparty, purpose: row.purpose,
        bankReference: row.reference, counterpartyIban: row.counterpartyIban, importedAt: now, sourceName: cut(sourceName, 200),
        accountId, kind: isInternal ? 'internal' : null,
      });
    }
  }
  if (changed.size) transactions = transactions.map((t, i) => changed.get(i) ?? t);
  transactions.push(...added);

  // Applied closings set the opening balance and drop the account's corrections.
  let next: Plan = { ...plan, account: accounts[0], accounts: accounts.slice(1), transactions };
  for (const [accountId, c] of closingByAccount) {
    next = dropBalanceCorrections(next, accountId);
    const update = (a: Account): Account => (a.id === accountId ? { ...a, openingBalanceCents: c.cents, balanceAsOfDate: c.asOf, updatedAt: now } : a);
    next = { ...next, account: update(next.account), accounts: next.accounts.map(update) };
  }
  for (const c of offered) {
    const account = allAccounts(next).find((a) => a.id === c.accountId)!;
    closingRows.push({ accountId: c.accountId, name: account.name, cents: c.cents, asOf: c.asOf, applied: closingByAccount.get(c.accountId)?.group === c.group });
  }

  // Ticked suggestions become planned payments or subscriptions of their account.
  const events: PlanEvent[] = [];
  const subscriptions: Subscription[] = [];
  const ticked = choices.suggestions ?? new Set<string>();
  for (const s of analysis.suggestions) {
    const accountId = accountIdOf.get(s.account);
    if (!accountId || !ticked.has(suggestionKey(s))) continue;
    const account = allAccounts(next).find((a) => a.id === accountId)!;
    const note = `Aus Kontoauszug erkannt: ${s.count} Buchungen, ${germanRhythm[s.recurrence]}, zuletzt am ${germanDate(s.lastDate)}.`;
    const nextDate = nextExpectedDate(s, account.balanceAsOfDate);
    const start = alignToDayOfMonth(s, nextDate);
    if (s.asSubscription && s.recurrence !== 'biweekly') {
      subscriptions.push(createSubscription({
        serviceName: s.title, amountCents: s.amountCents, billingFrequency: s.recurrence, nextBillingDate: nextDate,
        billingAnchorDate: start !== nextDate ? start : null, merchantKey: s.merchantKey, billingPlatform: s.platform,
        accountId, notes: note, createdAt: now, updatedAt: now,
      }));
    } else {
      events.push(createEvent({
        title: s.title, description: note, direction: s.direction, amountCents: s.amountCents, startDate: start,
        nextOccurrenceDate: nextDate, recurrenceType: s.recurrence === 'biweekly' ? 'custom' : s.recurrence,
        customRecurrenceConfiguration: s.recurrence === 'biweekly' ? { unit: 'weeks', interval: 2 } : null,
        confidence: s.estimated ? 'estimated' : 'confirmed', ...(s.salary ? { category: 'Einkommen' } : {}), accountId,
        createdAt: now, updatedAt: now,
      }));
    }
  }
  const changesPlan = added.length > 0 || changed.size > 0 || closingByAccount.size > 0 || events.length + subscriptions.length > 0 ||
    JSON.stringify(accounts) !== JSON.stringify(allAccounts(plan));
  next = { ...next, isDemo: false, events: [...next.events, ...events], subscriptions: [...next.subscriptions, ...subscriptions] };
  return {
    plan: validatePlan(next),
    addedTransactions: added.length,
    accounts: chosen.length,
    addedRecurring: events.length + subscriptions.length,
    closings: closingRows,
    rows: rowCounts,
    changesPlan,
  };
}

const germanRhythm: Record<Rhythm, string> = {
  weekly: 'wöchentlich', biweekly: 'alle zwei Wochen', monthly: 'monatlich', quarterly: 'vierteljährlich', yearly: 'jährlich',
};

/** What the summary shows before confirming: the result or the message that blocks it. */
export function previewMultiFileImport(
  plan: Plan,
  analysis: StatementAnalysis,
  choices: MultiFileChoices,
  now: string,
  today: PlanDate,
  sourceName?: string,
): { ok: true; result: MultiFileResult } | { ok: false; error: string } {
  const rows = analysis.groups.reduce((sum, g) => sum + g.txs.length, 0);
  if ((plan.transactions ?? []).length + rows > planListLimits.transactions) {
    return { ok: false, error: statementMessages.tooManyBookings() };
  }
  try {
    return { ok: true, result: applyMultiFileImport(plan, analysis, choices, now, today, sourceName) };
  } catch (error) {
    const message = error instanceof Error ? error.message : '';
    if (message.startsWith('[') || message === '') {
      return { ok: false, error: tr('Der Import ist so nicht möglich – bitte die Auswahl prüfen.', 'The import is not possible like this – please check the choices.') };
    }
    return { ok: false, error: message };
  }
}
