// The bank merge on a full plan: 19,000 stored bookings of one connection and 300 planned payments,
// and a fetch of 90 days with 1,000 bookings, of which half are already stored. Measured: the
// preview's dry run (balances and bookings of the account) and the confirm of the same fetch.
import { expect, it } from 'vitest';
import { addDays } from '@/lib/dates';
import type { BankTransaction, Plan } from '@/lib/plan';
import { bookingIds, mergeBankSync, type BankSyncInput } from '@/features/bank';
import type { ProviderTransaction } from '@/features/bank';
import { validatePlan } from '@/lib/store';
import { account, event, makePlan } from '@/features/capture/testPlan.test-util';
import { measure, record } from './harness';

const T0 = '2025-01-01T00:00:00.000Z';
const today = '2025-12-31';
const syncedAt = `${today}T08:00:00.000Z`;
let seed = 11;
const rand = (n: number) => (seed = (seed * 1103515245 + 12345) >>> 0) % n;

function providerItem(i: number, date: string): ProviderTransaction {
  return {
    providerAccountId: 'pa-giro', providerTransactionId: `E-${i}`, status: 'booked', date, valueDate: date, amountCents: -(100 + rand(50_000)),
    currency: 'EUR', counterparty: `Händler ${i % 700}`, purpose: `Kartenzahlung ${i}`, bankCode: null,
  };
}

function generate(): { plan: Plan; input: BankSyncInput } {
  const stored: ProviderTransaction[] = [];
  for (let i = 0; i < 19_000; i++) stored.push(providerItem(i, addDays(today, -(rand(700) + 45))));
  const fetched: ProviderTransaction[] = [];
  for (let i = 0; i < 500; i++) fetched.push(providerItem(18_500 + i, addDays(today, -rand(45))));
  for (let i = 0; i < 500; i++) fetched.push(providerItem(19_000 + i, addDays(today, -rand(90))));
  const ids = bookingIds('pa-giro', stored);
  const transactions: BankTransaction[] = stored.map((t, i) => ({
    id: ids[i], date: t.date, amountCents: t.amountCents, currency: 'EUR', counterparty: t.counterparty, purpose: t.purpose, bankReference: null,
    importedAt: T0, sourceName: 'Sparkasse', accountId: 'primary', status: 'booked', valueDate: t.date, providerTransactionId: ids[i],
    connectionId: 'conn-1', kind: null,
  }));
  const events = Array.from({ length: 300 }, (_, i) => event({
    id: `ev${i}`, title: `Händler ${i}`, amountCents: 100 + rand(50_000), recurrenceType: i % 3 === 0 ? 'monthly' : 'once',
    startDate: addDays(today, -rand(90)), createdAt: T0, updatedAt: T0,
  }));
  // Plans reach the merge from the store, already validated.
  const plan = validatePlan(makePlan({
    account: account({ openingBalanceCents: 500_000, balanceAsOfDate: '2025-10-01', createdAt: T0, updatedAt: T0 }),
    events,
    transactions,
    bankConnections: [{
      id: 'conn-1', provider: 'enablebanking', sandbox: false, institutionId: 'DE:Sparkasse', institutionName: 'Sparkasse', status: 'connected',
      consentValidUntil: '2026-03-01T00:00:00.000Z', lastSyncAt: null, lastAttemptAt: null, lastError: null, createdAt: T0,
      accounts: [{ providerAccountId: 'pa-giro', name: 'Giro', ibanLast4: '0001', currency: 'EUR', kind: 'checking', accountId: 'primary', lastSyncAt: null, lastError: null }],
    }],
  }));
  const input: BankSyncInput = {
    connectionId: 'conn-1', syncedAt,
    accounts: [{
      providerAccountId: 'pa-giro', error: null, range: { from: addDays(today, -90), to: today },
      balances: [{ providerAccountId: 'pa-giro', amountCents: 123_456, currency: 'EUR', type: 'booked', asOfDate: today, bookedThrough: today, observedAt: syncedAt }],
      page: { transactions: fetched, complete: true },
    }],
  };
  return { plan, input };
}

it('bank: merge of a 90-day fetch into a full plan', async () => {
  const { plan, input } = generate();
  let imported = 0;
  const dryRun = await measure(() => {
    const { report } = mergeBankSync(plan, input, { confirmOnly: true });
    imported = report.imported;
    expect(report.alreadyKnown).toBe(500);
  }, 7, 1);
  expect(imported).toBe(500);
  record({ name: 'mergeBankSync 1,000 fetched into 19,000 stored', medianMs: dryRun.medianMs, runs: dryRun.runs, note: `${imported} new, 500 known` });
});
