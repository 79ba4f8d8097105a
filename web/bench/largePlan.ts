// The large plan of the forecast and page benchmarks: 20 accounts, 3,000 payments, 500
// subscriptions, 100 goals, 2,000 transfers and 2,000 loans spread over ten years.
import { addDays, addMonths } from '@/lib/dates';
import { planSchema, type Plan } from '@/lib/plan';

const stamp = '2025-01-01T08:00:00.000Z';
export const balanceDate = '2025-01-01';

/** Deterministic pseudo-random numbers (mulberry32). */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function largePlan(): Plan {
  const next = random(20250101);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
  const int = (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1));
  const day = (from: string, spread: number) => addDays(from, int(0, spread));
  const accounts = Array.from({ length: 19 }, (_, i) => ({
    id: `acc-${i}`,
    name: `Konto ${i}`,
    openingBalanceCents: int(0, 5_000_000),
    balanceAsOfDate: balanceDate,
    currency: i < 15 ? 'EUR' : 'USD',
    kind: pick(['savings', 'checking', 'household', 'cash'] as const),
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const eurIds = ['primary', ...accounts.filter((a) => a.currency === 'EUR').map((a) => a.id)];
  const usdIds = accounts.filter((a) => a.currency === 'USD').map((a) => a.id);
  const rhythms = ['once', 'daily', 'weekly', 'monthly', 'quarterly', 'yearly', 'custom'] as const;
  const units = ['days', 'weeks', 'months', 'years'] as const;
  const events = Array.from({ length: 3000 }, (_, i) => {
    const recurrenceType = rhythms[i % rhythms.length];
    const startDate = day('2024-06-01', 900);
    const income = i % 9 === 0;
    return {
      id: `evt-${i}`,
      title: `Zahlung ${i}`,
      category: pick(['Wohnen', 'Lebensmittel', 'Mobilität', 'Versicherungen', 'Freizeit']),
      direction: income ? ('income' as const) : ('expense' as const),
      amountCents: income ? int(50_000, 400_000) : int(100, 120_000),
      recurrenceType,
      customRecurrenceConfiguration: recurrenceType === 'custom' ? { unit: units[i % 4], interval: int(2, 6) } : null,
      startDate,
      nextOccurrenceDate: startDate,
      endDate: i % 3 === 0 ? day('2027-01-01', 2500) : null,
      accountId: i % 5 === 4 ? pick(eurIds) : 'primary',
      confidence: i % 4 === 0 ? ('estimated' as const) : ('confirmed' as const),
      pauses: i % 6 === 0 ? [{ startDate: '2026-07-01', endDate: '2026-09-30' }] : [],
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
  const subscriptions = Array.from({ length: 500 }, (_, i) => ({
    id: `sub-${i}`,
    serviceName: `Dienst ${i}`,
    amountCents: int(199, 4_999),
    billingFrequency: pick(['weekly', 'monthly', 'monthly', 'monthly', 'quarterly', 'yearly'] as const),
    nextBillingDate: day(balanceDate, 60),
    status: i % 25 === 0 ? ('paused' as const) : i % 10 === 0 ? ('cancelled' as const) : ('active' as const),
    cancellationEffectiveDate: i % 10 === 0 ? day('2027-01-01', 1000) : null,
    pricePhases: [
      { startDate: day(balanceDate, 200), endDate: day('2025-09-01', 200), amountCents: int(0, 999), kind: 'recurring' as const, label: 'promotion' as const },
      { startDate: day('2026-06-01', 1500), endDate: null, amountCents: int(500, 6_999), kind: 'recurring' as const, label: 'increase' as const },
      { startDate: day(balanceDate, 300), endDate: null, amountCents: int(500, 5_000), kind: 'once' as const },
    ],
    accountId: i % 7 === 6 ? pick(eurIds) : null,
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const goals = Array.from({ length: 100 }, (_, i) => ({
    id: `goal-${i}`,
    title: `Ziel ${i}`,
    targetAmountCents: int(100_000, 5_000_000),
    alreadySavedCents: int(0, 100_000),
    targetDate: day('2026-01-01', 3000),
    priority: pick(['low', 'medium', 'high'] as const),
    monthlyContributionCents: int(0, 50_000),
    transferEnabled: i % 2 === 0,
    accountId: i % 4 === 3 ? pick(eurIds) : null,
    createdAt: stamp,
    updatedAt: stamp,
  }));
  const transfers = Array.from({ length: 2000 }, (_, i) => {
    const usd = i % 20 === 0;
    const ids = usd ? usdIds : eurIds;
    const fromAccountId = i % 3 === 2 ? pick(ids) : usd ? ids[0] : 'primary';
    let toAccountId = pick(ids);
    if (toAccountId === fromAccountId) toAccountId = ids[(ids.indexOf(fromAccountId) + 1) % ids.length];
    const date = day(balanceDate, 3600);
    return {
      id: `trf-${i}`,
      fromAccountId,
      toAccountId,
      amountCents: int(1_000, 200_000),
      date,
      arrivalDate: addDays(date, int(0, 3)),
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
  const loans = Array.from({ length: 2000 }, (_, i) => {
    const date = day('2024-06-01', 3000);
    const principalCents = int(10_000, 500_000);
    const repayments = Array.from({ length: i % 4 }, (_, r) => ({
      id: `rep-${i}-${r}`,
      date: addMonths(date, r + 1),
      amountCents: Math.floor(principalCents / 5),
      accountId: r % 2 ? pick(eurIds) : 'primary',
    }));
    return {
      id: `loan-${i}`,
      direction: i % 2 ? ('lent' as const) : ('borrowed' as const),
      counterparty: `Person ${i}`,
      principalCents,
      accountId: i % 3 ? 'primary' : pick(eurIds),
      date,
      status: i % 17 === 0 ? ('cancelled' as const) : ('open' as const),
      repayments,
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
  return planSchema.parse({
    version: 1,
    isDemo: false,
    account: {
      id: 'primary',
      name: 'Girokonto',
      openingBalanceCents: 1_500_000,
      balanceAsOfDate: balanceDate,
      currency: 'EUR',
      openItemsFrom: addDays(balanceDate, -31),
      createdAt: stamp,
      updatedAt: stamp,
    },
    accounts,
    events,
    subscriptions,
    goals,
    transfers,
    loans,
    scenarios: [],
    documents: [],
    bufferCents: 100_000,
    reserveIrregularCosts: true,
    optimisticPercent: 90,
    conservativePercent: 115,
  });
}

/**
 * A household-size plan cut from the large one: 40 payments, 8 subscriptions, 3 goals, one further
 * account, a few transfers and loans; records of the dropped accounts move to the main account.
 */
export function householdPlan(): Plan {
  const plan = largePlan();
  const accounts = plan.accounts.filter((a) => a.currency === 'EUR').slice(0, 1);
  const kept = new Set(['primary', ...accounts.map((a) => a.id)]);
  const own = <T extends { accountId?: string | null }>(record: T): T =>
    record.accountId && !kept.has(record.accountId) ? { ...record, accountId: 'primary' } : record;
  return planSchema.parse({
    ...plan,
    accounts,
    events: plan.events.slice(0, 40).map(own),
    subscriptions: plan.subscriptions.slice(0, 8).map(own),
    goals: plan.goals.slice(0, 3).map(own),
    transfers: plan.transfers.filter((t) => kept.has(t.fromAccountId) && kept.has(t.toAccountId)).slice(0, 6),
    loans: plan.loans.slice(0, 3).map((loan) => ({ ...own(loan), repayments: loan.repayments.map(own) })),
  });
}
