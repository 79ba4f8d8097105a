// The financial report of a plan: key figures and five tables, computed on the device.
import { addDays, addMonths, todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan, PlanEvent, Subscription } from '@/lib/plan';
import { projectHorizon, projectThrough, safeToSpend, subscriptionMonthlyEquivalent, type Projection } from '@/lib/balances';
import { isTransferRecordId, loanIdPrefix, primaryAccountView } from '@/lib/forecast/views';
import { subscriptionPriceOn } from '@/lib/occurrences';
import type { ReportTable, ReportValue } from './model';

export interface FinancialReport {
  title: string;
  /** ISO timestamp (UTC). */
  generatedAt: string;
  asOf: string;
  currency: string;
  figures: [string, ReportValue][];
  tables: {
    months: ReportTable;
    payments: ReportTable;
    events: ReportTable;
    subscriptions: ReportTable;
    goals: ReportTable;
  };
  note: string;
}

const rhythmLabel = (type: PlanEvent['recurrenceType']): string =>
  ({
    once: tr('Einmalig', 'Once'),
    daily: tr('Täglich', 'Daily'),
    weekly: tr('Wöchentlich', 'Weekly'),
    monthly: tr('Monatlich', 'Monthly'),
    quarterly: tr('Vierteljährlich', 'Quarterly'),
    yearly: tr('Jährlich', 'Yearly'),
    custom: tr('Eigener Rhythmus', 'Custom rhythm'),
  })[type] ?? type;

const directionLabel = (direction: string): string =>
  direction === 'income' ? tr('Einnahme', 'Income') : direction === 'expense' ? tr('Ausgabe', 'Expense') : tr('Sparübertrag', 'Savings transfer');

const kindLabel = (kind: string): string =>
  kind === 'event' ? tr('Zahlung', 'Payment') : kind === 'subscription' ? tr('Abonnement', 'Subscription') : tr('Sparziel', 'Savings goal');

const statusLabel = (status: Subscription['status']): string =>
  status === 'active' ? tr('Aktiv', 'Active') : status === 'paused' ? tr('Pausiert', 'Paused') : tr('Gekündigt', 'Cancelled');

const priorityLabel = (priority: string): string =>
  priority === 'low' ? tr('Niedrig', 'Low') : priority === 'high' ? tr('Hoch', 'High') : tr('Mittel', 'Medium');

function customRhythm(event: PlanEvent): string {
  const custom = event.customRecurrenceConfiguration;
  if (event.recurrenceType !== 'custom' || !custom) return rhythmLabel(event.recurrenceType);
  const units = {
    days: ['Tage', 'days'],
    weeks: ['Wochen', 'weeks'],
    months: ['Monate', 'months'],
    years: ['Jahre', 'years'],
  } as const;
  const [german, english] = units[custom.unit] ?? units.days;
  return tr(`Alle ${custom.interval} ${german}`, `Every ${custom.interval} ${english}`);
}

const money = (cents: number): ReportValue => ({ cents });
const day = (date: string | null | undefined): ReportValue => (date ? { date } : null);

/** The start of the report: the later of the balance date and today in Berlin. */
export function reportStartDate(plan: Plan, now: Date): string {
  const balanceDate = plan.account.balanceAsOfDate;
  const today = todayBerlin(now);
  return today > balanceDate ? today : balanceDate;
}

function reportProjection(plan: Plan, start: string): Projection {
  if (start === plan.account.balanceAsOfDate) return projectHorizon(plan, 12);
  return projectThrough(plan, addDays(addMonths(start, 12), -1));
}

/** The report of the plan as of `now`: its start, file name and creation date all follow Berlin time. */
export function buildFinancialReport(plan: Plan, now: Date): FinancialReport {
  const view = primaryAccountView(plan);
  const account = plan.account;
  const balanceDate = account.balanceAsOfDate;
  const currency = account.currency;
  const start = reportStartDate(plan, now);
  const projection = reportProjection(plan, start);
  const sts = safeToSpend(plan, projection, start);

  let income = 0;
  let expenses = 0;
  let subscriptions = 0;
  let lowest: { cents: number; date: string } | null = null;
  for (const d of projection.days) {
    if (d.date < start) continue;
    income += d.incomeCents;
    expenses += d.expenseCents;
    subscriptions += d.subscriptionCents;
    if (!lowest) lowest = { cents: d.openingCents, date: d.date };
    if (d.closingCents < lowest.cents) lowest = { cents: d.closingCents, date: d.date };
  }
  const last = projection.days[projection.days.length - 1];

  const figures: [string, ReportValue][] = [
    [tr('Konto', 'Account'), account.name],
    [tr('Kontostand', 'Balance'), money(account.openingBalanceCents)],
    [tr('Stand vom', 'As of'), day(balanceDate)],
    [tr('Frei verfügbar', 'Safe to spend'), sts.amountCents === null ? tr('Einkommen fehlt', 'Income missing') : money(sts.amountCents)],
    [tr('Frei verfügbar bis', 'Safe-to-spend valid until'), day(sts.endDate)],
    [tr('Erwarteter Stand in 12 Monaten', 'Expected balance in 12 months'), last ? money(last.closingCents) : null],
    [tr('Am', 'On'), day(last?.date)],
    [tr('Tiefster Stand in 12 Monaten', 'Lowest balance in 12 months'), lowest ? money(lowest.cents) : null],
    [tr('Tiefster Stand am', 'Lowest balance on'), day(lowest?.date)],
    [tr('Einnahmen in 12 Monaten', 'Income in 12 months'), money(income)],
    [tr('Ausgaben in 12 Monaten', 'Spending in 12 months'), money(expenses)],
    ['Davon Abonnements', money(subscriptions)],
    ['Reserve', money(plan.bufferCents)],
  ];

  const months: ReportTable = {
    title: tr('Prognose nach Monaten', 'Forecast by month'),
    columns: [tr('Monat', 'Month'), tr('Einnahmen', 'Income'), tr('Ausgaben', 'Spending'), tr('Sparüberträge', 'Savings transfers'), tr('Stand am Monatsende', 'Balance at month end')],
    widths: [20, 16, 16, 16, 20],
    rows: projection.months.map((m) => [
      { date: `${m.date.slice(0, 7)}-01` },
      money(m.incomeCents),
      money(-m.expenseCents),
      money(-m.transferCents),
      money(m.closingCents),
    ]),
  };

  const occurrences = projection.occurrences;
  const payments: ReportTable = {
    title: tr('Termine (nächste 12 Monate)', 'Dates (next 12 months)'),
    columns: [tr('Datum', 'Date'), 'Bezeichnung', tr('Art', 'Type'), 'Typ', tr('Betrag', 'Amount'), tr('Geschätzt', 'Estimated')],
    widths: [12, 34, 14, 14, 14, 10],
    rows: occurrences.map((o) => [
      { date: o.date },
      o.fee ? `${o.title}${tr(' (Gebühr)', ' (fee)')}` : o.title,
      isTransferRecordId(o.recordId) ? 'Umbuchung' : o.recordId.startsWith(loanIdPrefix) ? 'Darlehen' : directionLabel(o.direction),
      kindLabel(o.kind),
      money(o.direction === 'income' ? o.amountCents : -o.amountCents),
      o.estimated ? 'ja' : null,
    ]),
  };

  const events: ReportTable = {
    title: tr('Geplante Zahlungen', 'Planned payments'),
    columns: ['Bezeichnung', tr('Art', 'Type'), tr('Betrag', 'Amount'), 'Rhythmus', 'Ab', tr('Bis', 'Until'), tr('Kategorie', 'Category'), tr('Sicherheit', 'Certainty')],
    widths: [30, 12, 14, 16, 12, 12, 16, 12],
    rows: plan.events
      .filter((e) => !e.accountId || e.accountId === account.id)
      .map((e) => [
        e.title,
        directionLabel(e.direction),
        money(e.direction === 'income' ? e.amountCents : -e.amountCents),
        customRhythm(e),
        day(e.startDate),
        day(e.endDate),
        e.category,
        e.confidence === 'estimated' ? tr('Geschätzt', 'Estimated') : tr('Bestätigt', 'Confirmed'),
      ]),
  };

  const nextOccurrence = new Map<string, { date: string; amountCents: number }>();
  for (const o of occurrences) {
    if (o.kind !== 'subscription' || o.fee || o.date < start || nextOccurrence.has(o.recordId)) continue;
    nextOccurrence.set(o.recordId, { date: o.date, amountCents: o.amountCents });
  }
  const subscriptionTable: ReportTable = {
    title: tr('Abonnements', 'Subscriptions'),
    columns: ['Dienst', tr('Betrag', 'Amount'), 'Rhythmus', tr('Nächste Zahlung', 'Next payment'), 'Monatlicher Gegenwert', 'Status', tr('Kündbar ab', 'Cancellable from')],
    widths: [26, 12, 16, 16, 20, 12, 14],
    rows: view.subscriptions.map((s) => {
      const next = nextOccurrence.get(s.id);
      const priceDate = s.nextBillingDate > start ? s.nextBillingDate : start;
      const price = next ? next.amountCents : subscriptionPriceOn(s, priceDate);
      const nextDate = next ? next.date : s.status === 'active' && s.nextBillingDate >= start ? s.nextBillingDate : null;
      return [
        s.serviceName,
        money(-price),
        rhythmLabel(s.billingFrequency),
        day(nextDate),
        money(-subscriptionMonthlyEquivalent(s, start)),
        statusLabel(s.status),
        day(s.minimumContractEndDate),
      ];
    }),
  };

  const feasible = new Map(projection.goals.map((g) => [g.id, g.feasible]));
  const goals: ReportTable = {
    title: tr('Sparziele', 'Savings goals'),
    columns: [tr('Ziel', 'Goal'), 'Zielbetrag', tr('Bereits gespart', 'Already saved'), tr('Monatliche Rate', 'Monthly saving'), 'Zieldatum', tr('Priorität', 'Priority'), 'Erreichbar'],
    widths: [26, 14, 16, 16, 12, 10, 12],
    rows: view.goals.map((g) => [
      g.title,
      money(g.targetAmountCents),
      money(g.alreadySavedCents),
      money(g.monthlyContributionCents),
      day(g.targetDate),
      priorityLabel(g.priority),
      g.alreadySavedCents >= g.targetAmountCents
        ? tr('Erreicht', 'Reached')
        : feasible.get(g.id)
          ? tr('Ja', 'Yes')
          : tr('Nicht ohne Anpassung', 'Not without changes'),
    ]),
  };

  return {
    title: plan.isDemo
      ? tr('VELLANORDA Finanzbericht (Demoplan)', 'VELLANORDA financial report (demo plan)')
      : tr('VELLANORDA Finanzbericht', 'VELLANORDA financial report'),
    generatedAt: now.toISOString(),
    asOf: balanceDate,
    currency,
    figures,
    tables: { months, payments, events, subscriptions: subscriptionTable, goals },
    note: tr(
      'Prognose aus deinen eigenen Angaben, lokal von VELLANORDA berechnet. Keine Garantie und keine Finanzberatung. Geschätzte Beträge können abweichen.',
      'Forecast from your own details, calculated locally by VELLANORDA. No guarantee and no financial advice. Estimated amounts may differ.',
    ),
  };
}
