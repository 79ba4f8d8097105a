// The design lab's fixed sample household and the figures its three dashboard variants show,
// computed with the real forecast engine. Nothing here reads or writes the user's plan.
import { addDays, addMonths } from '@/lib/dates';
import { createEvent, createGoal, createSubscription, type Plan, type ScenarioChange } from '@/lib/plan';
import { occurrencesBetween, type Occurrence } from '@/lib/occurrences';
import { projectThrough, safeToSpend, subscriptionMonthlyEquivalent, type DayBalance, type Projection, type SafeToSpend } from '@/lib/balances';
import { createEmptyPlan, validatePlan } from '@/lib/store';
import { tryParseAmount } from '@/features/future';

export const labStart = '2026-11-27';
const stampAt = `${labStart}T09:00:00.000Z`;
const times = { createdAt: stampAt, updatedAt: stampAt };

export type LabVariant = 'linear' | 'editorial' | 'horizon';
export const labVariants: readonly { id: LabVariant; label: string }[] = [
  { id: 'linear', label: 'Variante 1 · Präzisions-Instrument' },
  { id: 'editorial', label: 'Variante 2 · Editorial & Ruhe' },
  { id: 'horizon', label: 'Variante 3 · Taktiles Horizont-Deck' },
];

/** The variant named by the query parameter "v"; anything else is the linear one. */
export function readVariant(value: string | null | undefined): LabVariant {
  return value === 'editorial' || value === 'horizon' ? value : 'linear';
}

/** The theme named by the query parameter "theme", or null. */
export function readLabTheme(value: string | null | undefined): 'light' | 'obsidian' | null {
  return value === 'light' || value === 'obsidian' ? value : null;
}

export function buildSamplePlan(): Plan {
  const base = createEmptyPlan(labStart);
  const monthly = (id: string, title: string, direction: 'income' | 'expense', amountCents: number, startDate: string, category: string, estimated = false) =>
    createEvent({
      id, title, direction, amountCents, startDate, category, recurrenceType: 'monthly', accountId: 'primary',
      confidence: estimated ? 'estimated' : 'confirmed', ...times,
    });
  const subscription = (id: string, serviceName: string, amountCents: number, nextBillingDate: string) =>
    createSubscription({ id, serviceName, amountCents, nextBillingDate, billingFrequency: 'monthly', status: 'active', ...times });
  return validatePlan({
    ...base,
    isDemo: true,
    account: { ...base.account, name: 'Haupt-Girokonto', openingBalanceCents: 1_462_080, balanceAsOfDate: labStart },
    bufferCents: 900_000,
    accounts: [{
      id: 'acc-reserve', name: 'Tagesgeld-Reserve', kind: 'savings', currency: 'EUR', openingBalanceCents: 1_850_000,
      balanceAsOfDate: labStart, bufferCents: 500_000, transferLeadDays: 1, restricted: false, ...times,
    }],
    events: [
      monthly('lab-salary', 'Gehaltseingang', 'income', 365_000, '2026-12-28', 'Gehalt'),
      monthly('lab-rent', 'Warmmiete Wohnung', 'expense', 132_000, '2026-12-01', 'Wohnen'),
      monthly('lab-power', 'Stadtwerke Abschlag', 'expense', 11_500, '2026-12-05', 'Wohnen'),
      monthly('lab-living', 'Lebensmittel & Alltag', 'expense', 48_000, '2026-12-10', 'Alltag', true),
      createEvent({
        id: 'lab-insurance', title: 'Haftpflicht & Hausrat', direction: 'expense', amountCents: 18_400, startDate: '2027-01-15',
        category: 'Versicherung', recurrenceType: 'yearly', accountId: 'primary', ...times,
      }),
    ],
    subscriptions: [
      subscription('lab-fibre', 'Glasfaser 500', 4_490, '2026-12-03'),
      subscription('lab-gym', 'Sportstudio', 4_900, '2026-12-08'),
      subscription('lab-cloud', 'Cloud-Speicher 2 TB', 999, '2026-12-14'),
    ],
    goals: [createGoal({
      id: 'lab-tax', title: 'Steuerrücklage 2027', targetAmountCents: 300_000, alreadySavedCents: 120_000,
      monthlyContributionCents: 25_000, targetDate: '2027-06-30', priority: 'high', ...times,
    })],
  });
}

export type QuickScenario = 'base' | 'purchase' | 'contract';
export const quickScenarios: readonly { id: QuickScenario; label: string }[] = [
  { id: 'base', label: 'Basisplan' },
  { id: 'purchase', label: 'Anschaffung −1.199 €' },
  { id: 'contract', label: 'Neuer Vertrag −59 € / Monat' },
];

/** The what-if change of a quick scenario: one expense on the main account from 2026-12-02. */
export function scenarioChanges(scenario: QuickScenario): ScenarioChange[] {
  if (scenario === 'base') return [];
  const purchase = scenario === 'purchase';
  return [{
    type: 'event',
    event: createEvent({
      id: `lab-${scenario}`, title: purchase ? 'Anschaffung' : 'Neuer Vertrag', direction: 'expense',
      amountCents: purchase ? 119_900 : 5_900, recurrenceType: purchase ? 'once' : 'monthly', startDate: '2026-12-02',
      category: purchase ? 'Anschaffungen' : 'Verträge', accountId: 'primary', source: 'scenario', ...times,
    }),
  }];
}

export interface UpcomingExpense {
  occurrence: Occurrence;
  /** Closing balance of its day. */
  balanceAfterCents: number;
  kind: 'Schätzung' | 'Abonnement' | 'Geplant';
}

export interface LabFigures {
  projection: Projection;
  safe: SafeToSpend;
  todayCents: number;
  bufferCents: number;
  in30Cents: number;
  in6MonthsCents: number;
  in12MonthsCents: number;
  subscriptionsMonthlyCents: number;
  upcoming: UpcomingExpense[];
  reserveCents: number;
}

function closingOn(days: readonly DayBalance[], date: string): number {
  const hit = days.find((d) => d.date === date);
  return (hit ?? days[days.length - 1]).closingCents;
}

const isInternal = (o: Occurrence) => o.direction === 'transfer' || /^event:(xfer|loan)-/.test(o.id);

export function labFigures(plan: Plan, changes: readonly ScenarioChange[]): LabFigures {
  const end = addDays(addMonths(labStart, 12), -1);
  const projection = projectThrough(plan, end, changes);
  const safe = safeToSpend(plan, projection, labStart);
  const upcoming = occurrencesBetween(plan, labStart, end, changes)
    .filter((o) => o.direction === 'expense' && !isInternal(o))
    .slice(0, 5)
    .map((occurrence): UpcomingExpense => ({
      occurrence,
      balanceAfterCents: closingOn(projection.days, occurrence.date),
      kind: occurrence.estimated ? 'Schätzung' : occurrence.kind === 'subscription' ? 'Abonnement' : 'Geplant',
    }));
  return {
    projection,
    safe,
    todayCents: plan.account.openingBalanceCents,
    bufferCents: plan.bufferCents,
    in30Cents: closingOn(projection.days, addDays(labStart, 29)),
    in6MonthsCents: closingOn(projection.days, addMonths(labStart, 6)),
    in12MonthsCents: closingOn(projection.days, addMonths(labStart, 12)),
    subscriptionsMonthlyCents: plan.subscriptions.reduce((sum, s) => sum + subscriptionMonthlyEquivalent(s, labStart), 0),
    upcoming,
    reserveCents: (plan.accounts ?? []).reduce((sum, a) => sum + a.openingBalanceCents, 0),
  };
}

export type SpendVerdict = { fits: boolean; restCents: number } | null;

/** The spend test: null while the text is no whole amount from 0 or there is no safe-to-spend. */
export function spendVerdict(text: string, safeCents: number | null): SpendVerdict {
  if (!text.trim() || safeCents === null) return null;
  const cents = tryParseAmount(text);
  if (!Number.isSafeInteger(cents) || cents < 0) return null;
  const rest = safeCents - cents;
  return { fits: rest >= 0, restCents: rest };
}

/** The horizon variant's split of today's balance into free, buffer and planned, in whole percent. */
export function allocation(safeCents: number | null, bufferCents: number, balanceCents: number): { free: number; buffer: number; planned: number } {
  const balance = Math.max(1, balanceCents);
  const free = Math.max(0, Math.round(((safeCents ?? 0) / balance) * 100));
  const buffer = Math.max(0, Math.round((bufferCents / balance) * 100));
  return { free, buffer, planned: Math.max(0, 100 - free - buffer) };
}
