// The two plans the system makes by itself (the empty plan and the demo plan) and demo detection.
import { addDays, addMonths, todayBerlin, type PlanDate } from '@/lib/dates';
import { planSchema, type Plan } from '@/lib/plan';

const demoSubscriptionIds = new Set(['internet', 'gym', 'music', 'video', 'cloud']);
const demoScenarioIds = new Set(['phone', 'cancel-two', 'save-holiday']);
const demoGoalId = 'holiday';
const demoBufferCents = 900_000;

function stamp(today: PlanDate): string {
  return today + 'T00:00:00.000Z';
}

export function createEmptyPlan(today: PlanDate = todayBerlin()): Plan {
  const at = stamp(today);
  return {
    version: 1,
    isDemo: false,
    account: {
      id: 'primary',
      name: 'Girokonto',
      currency: 'EUR',
      openingBalanceCents: 0,
      balanceAsOfDate: today,
      kind: 'checking',
      bufferCents: null,
      transferLeadDays: 0,
      restricted: false,
      createdAt: at,
      updatedAt: at,
    },
    events: [],
    subscriptions: [],
    goals: [],
    scenarios: [],
    documents: [],
    transactions: [],
    holdings: [],
    accounts: [],
    transfers: [],
    loans: [],
    bufferCents: 0,
    optimisticPercent: 90,
    conservativePercent: 115,
    profile: {
      lifeSituation: null,
      professionCategory: null,
      incomeFrequency: null,
      approxMonthlyIncomeCents: null,
      priorities: [],
      completedAt: null,
    },
  };
}

interface DemoEvent {
  id: string;
  title: string;
  category: string;
  direction: 'income' | 'expense';
  amountCents: number;
  recurrenceType: 'once' | 'weekly' | 'monthly' | 'yearly';
  inDays: number;
  estimated?: boolean;
}

const demoEvents: DemoEvent[] = [
  { id: 'salary', title: 'Gehalt', category: 'Gehalt', direction: 'income', amountCents: 325_000, recurrenceType: 'monthly', inDays: 12 },
  { id: 'rent', title: 'Miete', category: 'Wohnen', direction: 'expense', amountCents: 115_000, recurrenceType: 'monthly', inDays: 2 },
  { id: 'insurance', title: 'Haftpflichtversicherung', category: 'Versicherungen', direction: 'expense', amountCents: 890, recurrenceType: 'monthly', inDays: 5 },
  { id: 'travel', title: 'Deutschlandticket', category: 'Mobilität', direction: 'expense', amountCents: 5_800, recurrenceType: 'monthly', inDays: 3 },
  { id: 'food', title: 'Lebensmittel', category: 'Lebensmittel', direction: 'expense', amountCents: 9_500, recurrenceType: 'weekly', inDays: 4, estimated: true },
  { id: 'utilities', title: 'Strom', category: 'Wohnen', direction: 'expense', amountCents: 8_500, recurrenceType: 'monthly', inDays: 8 },
  { id: 'leisure', title: 'Freizeit', category: 'Freizeit', direction: 'expense', amountCents: 18_000, recurrenceType: 'monthly', inDays: 6, estimated: true },
  { id: 'household', title: 'Drogerie und Haushalt', category: 'Haushalt', direction: 'expense', amountCents: 6_000, recurrenceType: 'monthly', inDays: 10, estimated: true },
  { id: 'annual', title: 'Hausratversicherung', category: 'Versicherungen', direction: 'expense', amountCents: 9_600, recurrenceType: 'yearly', inDays: 60 },
  { id: 'bike', title: 'Neues Fahrrad', category: 'Anschaffungen', direction: 'expense', amountCents: 89_900, recurrenceType: 'once', inDays: 45 },
  { id: 'bonus', title: 'Urlaubsgeld', category: 'Gehalt', direction: 'income', amountCents: 62_000, recurrenceType: 'yearly', inDays: 150 },
  { id: 'train', title: 'Bahnreise', category: 'Reisen', direction: 'expense', amountCents: 28_900, recurrenceType: 'once', inDays: 205 },
];

export function createDemoPlan(today: PlanDate = todayBerlin()): Plan {
  const at = stamp(today);
  const base = createEmptyPlan(today);
  const times = { createdAt: at, updatedAt: at };
  const events = demoEvents.map((e) => {
    const startDate = addDays(today, e.inDays);
    return {
      id: e.id, title: e.title, category: e.category, direction: e.direction, amountCents: e.amountCents,
      recurrenceType: e.recurrenceType, startDate, nextOccurrenceDate: startDate, accountId: 'primary', source: 'demo',
      confidence: e.estimated ? 'estimated' : 'confirmed', ...times,
    };
  });
  const subscription = (id: string, serviceName: string, amountCents: number, billingFrequency: string, inDays: number, extra: object = {}) => ({
    id, serviceName, amountCents, billingFrequency, nextBillingDate: addDays(today, inDays), status: 'active',
    contractStartDate: addMonths(today, -14), ...extra, ...times,
  });
  const holiday = {
    id: demoGoalId, title: 'Sommerurlaub', targetAmountCents: 180_000, alreadySavedCents: 72_000, monthlyContributionCents: 12_000,
    targetDate: addMonths(today, 9), priority: 'medium', transferEnabled: false, savedLocation: 'this-account', accountId: null, ...times,
  };
  const plan = {
    ...base,
    isDemo: true,
    account: { ...base.account, openingBalanceCents: 1_284_052 },
    bufferCents: demoBufferCents,
    events,
    subscriptions: [
      subscription('internet', 'Internet & Festnetz', 3_999, 'monthly', 6, { planName: 'DSL 100', category: 'Kommunikation' }),
      subscription('gym', 'Fitnessstudio', 2_990, 'monthly', 15, {
        category: 'Freizeit', cancellationNoticeDays: 30, contractStartDate: addMonths(today, -9), minimumContractEndDate: addMonths(today, 3),
      }),
      subscription('music', 'Musikstreaming', 1_099, 'monthly', 20, { category: 'Unterhaltung' }),
      subscription('video', 'Videostreaming', 1_399, 'monthly', 28, {
        category: 'Unterhaltung',
        pricePhases: [{ startDate: addMonths(today, 4), endDate: null, amountCents: 1_599, kind: 'recurring', label: 'increase' }],
      }),
      subscription('cloud', 'Cloud-Speicher', 2_999, 'yearly', 45, { category: 'Software', contractStartDate: addMonths(today, -11) }),
    ],
    goals: [holiday],
    scenarios: [
      {
        id: 'phone', name: 'Neues Smartphone', description: 'Einmaliger Kauf eines Smartphones.', ...times,
        changes: [{
          type: 'event',
          event: {
            id: 'phone-purchase', title: 'Smartphone', category: 'Anschaffungen', direction: 'expense', amountCents: 89_900,
            recurrenceType: 'once', startDate: today, nextOccurrenceDate: today, accountId: 'primary', source: 'scenario', ...times,
          },
        }],
      },
      {
        id: 'cancel-two', name: 'Zwei Abos kündigen', description: 'Musik- und Videostreaming in einem Monat kündigen.', ...times,
        changes: [
          { type: 'cancel', subscriptionId: 'music', effectiveDate: addMonths(today, 1) },
          { type: 'cancel', subscriptionId: 'video', effectiveDate: addMonths(today, 1) },
        ],
      },
      {
        id: 'save-holiday', name: 'Urlaub per Umbuchung sparen', description: 'Die Sparrate für den Urlaub monatlich umbuchen.', ...times,
        changes: [{ type: 'goal', goal: { ...holiday, transferEnabled: true, savedLocation: 'elsewhere' } }],
      },
    ],
  };
  return planSchema.parse(plan);
}

function countsAsDemo(plan: Plan): boolean {
  return plan.isDemo || plan.events.some((e) => e.source === 'demo') || plan.goals.some((g) => g.id === demoGoalId);
}

export function hasRealBankWithDemo(plan: Plan): boolean {
  const realBank = (plan.bankConnections ?? []).some((c) => !c.sandbox && c.provider === 'enablebanking');
  if (!realBank) return false;
  return plan.events.some((e) => e.source === 'demo') || (plan.bufferCents === demoBufferCents && plan.goals.some((g) => g.id === demoGoalId));
}

export function stripDemoData(plan: Plan): Plan {
  const demo = countsAsDemo(plan);
  const events = plan.events.filter((e) => e.source !== 'demo');
  // A demo subscription that the user's own records point at stays, so the plan still validates.
  const referenced = new Set<string>([
    ...(plan.reconciliations ?? []).map((r) => r.recordId),
    ...events.map((e) => e.sourceSubscriptionId).filter((id): id is string => !!id),
  ]);
  return planSchema.parse({
    ...plan,
    isDemo: false,
    bufferCents: demo && plan.bufferCents === demoBufferCents ? 0 : plan.bufferCents,
    events,
    subscriptions: plan.subscriptions.filter((s) => !demoSubscriptionIds.has(s.id) || referenced.has(s.id)),
    goals: plan.goals.filter((g) => g.id !== demoGoalId),
    scenarios: plan.scenarios.filter((s) => !demoScenarioIds.has(s.id)),
  });
}

/** True when the plan holds records beyond the demo ones, i.e. something the user added. */
export function hasOwnRecords(plan: Plan): boolean {
  const stripped = stripDemoData(plan);
  return [
    stripped.events, stripped.subscriptions, stripped.goals, stripped.scenarios, stripped.documents, stripped.accounts,
    stripped.loans, stripped.transfers, stripped.transactions, stripped.holdings, stripped.reconciliations ?? [],
  ].some((list) => list.length > 0);
}
