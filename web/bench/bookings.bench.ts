// Recurring detection and reconciliation over 20,000 bookings and 3,000 planned payments.
// The baseline pairs every occurrence with every booking (quadratic) before taking the best pairs.
import { expect, it } from 'vitest';
import { addDays } from '@/lib/dates';
import type { BankTransaction, Plan, PlanEvent } from '@/lib/plan';
import { occurrencesBetween, type Occurrence } from '@/lib/occurrences';
import { isStrongMatch, reconcileAccount, scoreMatch } from '@/features/reconciliation';
import { detectRecurring } from '@/features/import/recurring';
import type { StatementRow } from '@/features/import/types';
import { account, event, makePlan } from '@/features/capture/testPlan.test-util';
import { measure, record } from './harness';

const bookingCount = 20_000;
const eventCount = 3_000;
const monthlyCount = 200;
const T0 = '2025-01-01T00:00:00.000Z';

let seed = 7;
const rand = (n: number) => (seed = (seed * 1103515245 + 12345) >>> 0) % n;

const syllables = ['ba', 'ko', 'ri', 'mu', 'te', 'sa', 'lo', 'ne', 'fi', 'da', 'gu', 'pe', 'xa', 'zo', 'wi', 'he'];
function nameOf(i: number): string {
  let n = i + 17;
  let word = '';
  do {
    word += syllables[n % syllables.length];
    n = Math.floor(n / syllables.length);
  } while (n > 0);
  return word.charAt(0).toUpperCase() + word.slice(1);
}

function day(offset: number): string {
  return addDays('2025-01-01', offset);
}

function makeEvent(i: number): PlanEvent {
  const monthly = i < monthlyCount;
  const startDate = monthly ? day(i % 28) : day(rand(365));
  return event({
    id: `ev${i}`,
    title: monthly ? `Vertrag ${nameOf(i)}` : `Einkauf ${nameOf(i)}`,
    amountCents: 1_000 + rand(90_000),
    recurrenceType: monthly ? 'monthly' : 'once',
    startDate,
    confidence: rand(4) === 0 ? 'estimated' : 'confirmed',
    createdAt: T0,
    updatedAt: T0,
  });
}

function booking(id: number, date: string, amountCents: number, counterparty: string): BankTransaction {
  return { id: `b${id}`, date, amountCents, currency: 'EUR', counterparty, purpose: `Rechnung ${rand(100_000)}`, bankReference: null, importedAt: T0, sourceName: 'bench', accountId: null };
}

function generate(): { plan: Plan; bookings: BankTransaction[]; rows: StatementRow[] } {
  const events = Array.from({ length: eventCount }, (_, i) => makeEvent(i));
  const plan = makePlan({
    account: account({ openingBalanceCents: 500_000, balanceAsOfDate: '2025-01-01', createdAt: T0, updatedAt: T0 }),
    events,
  });
  const bookings: BankTransaction[] = [];
  const byId = new Map(events.map((e) => [e.id, e]));
  for (const occ of occurrencesBetween(plan, '2025-01-01', '2025-12-31')) {
    if (bookings.length >= bookingCount / 4) break;
    const name = byId.get(occ.recordId)!.title.split(' ')[1];
    const shift = rand(8) - 2;
    const noise = rand(3) === 0 ? rand(200) : 0;
    bookings.push(booking(bookings.length, addDays(occ.date, shift), -(occ.amountCents + noise), `${name} GmbH`));
  }
  while (bookings.length < bookingCount) {
    bookings.push(booking(bookings.length, day(rand(365)), -(100 + rand(200_000)), `${nameOf(10_000 + rand(6_000))} Markt`));
  }
  const rows: StatementRow[] = bookings.map((b, i) => ({
    line: i + 1,
    date: b.date,
    amountCents: b.amountCents,
    counterparty: b.counterparty,
    purpose: b.purpose,
    balanceCents: null,
    duplicateOf: null,
    reference: null,
    id: b.id,
    counterpartyIban: '',
    ownIban: '',
  }));
  return { plan, bookings, rows };
}

/** Every occurrence against every booking, then the same greedy choice of the best pairs. */
function quadraticPairing(occurrences: readonly Occurrence[], bookings: readonly BankTransaction[]): number {
  const pairs: { occ: Occurrence; tx: BankTransaction; score: number; strong: boolean }[] = [];
  for (const occ of occurrences) {
    for (const tx of bookings) {
      const score = scoreMatch(occ, tx);
      if (score !== null && score >= 50) pairs.push({ occ, tx, score, strong: isStrongMatch(occ, tx) });
    }
  }
  pairs.sort((a, b) => Number(b.strong) - Number(a.strong) || b.score - a.score || (a.occ.id < b.occ.id ? -1 : 1) || (a.tx.id < b.tx.id ? -1 : 1));
  const takenOcc = new Set<string>();
  const takenTx = new Set<string>();
  let taken = 0;
  for (const p of pairs) {
    if (takenOcc.has(p.occ.id) || takenTx.has(p.tx.id)) continue;
    takenOcc.add(p.occ.id);
    takenTx.add(p.tx.id);
    taken++;
  }
  return taken;
}

it('bookings: recurring detection and reconciliation', async () => {
  const { plan, bookings, rows } = generate();
  expect(bookings).toHaveLength(bookingCount);
  const window = { from: '2025-01-01', to: '2025-12-31' };

  let seriesCount = 0;
  const recurring = await measure(() => {
    seriesCount = detectRecurring(rows, plan).length;
  }, 9, 2);
  expect(seriesCount).toBeGreaterThan(0);
  record({ name: 'detectRecurring 20k rows', medianMs: recurring.medianMs, runs: recurring.runs, note: `${seriesCount} series` });

  let matched = 0;
  const reconcile = await measure(() => {
    matched = reconcileAccount(plan, 'primary', bookings, window, T0).length;
  }, 9, 2);
  expect(matched).toBeGreaterThan(1_000);

  const occurrences = occurrencesBetween(plan, addDays(window.from, -10), addDays(window.to, 10));
  let baselineTaken = 0;
  const baseline = await measure(() => {
    baselineTaken = quadraticPairing(occurrences, bookings);
  }, 3, 0);
  expect(baselineTaken).toBe(matched);
  record({
    name: 'reconciliation quadratic pairing (baseline)',
    medianMs: baseline.medianMs,
    runs: baseline.runs,
    note: `${occurrences.length} occurrences × ${bookingCount} bookings`,
  });
  record({
    name: 'reconcileAccount 20k bookings × 3k payments',
    medianMs: reconcile.medianMs,
    runs: reconcile.runs,
    baseline: 'reconciliation quadratic pairing (baseline)',
    note: `${occurrences.length} occurrences, ${matched} pairs`,
  });
});
