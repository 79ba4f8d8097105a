// Rule-based advice on the current subscriptions: duplicates, deadlines, price increases,
// rarely used contracts and overlapping services.
import { addDays, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Goal, Plan, Subscription, SubscriptionPurpose } from '@/lib/plan';
import { subscriptionPriceOn } from '@/lib/occurrences';
import { projectHorizon, subscriptionMonthlyEquivalent, type Projection } from '@/lib/balances';
import { matchMerchant, merchantByKey, normalizeMerchantText, purposeLabels } from '@/features/merchants';
import { longDate } from './format';
import { importanceLabels, usageLabels } from './labels';
import { earliestEnd, projectGoalReachDate, type EarliestEnd } from './terms';

export type AdviceKind = 'payment-duplicate' | 'duplicate' | 'deadline' | 'price-increase' | 'low-usage' | 'overlap';

export interface AdviceGoalLine {
  goalId: string;
  title: string;
  before: PlanDate | null;
  after: PlanDate | null;
  monthsEarlier: number | null;
}

export interface AdviceItem {
  id: string;
  kind: AdviceKind;
  title: string;
  facts: string[];
  subscriptionIds: string[];
  monthlyCents: number | null;
  cancel: { subscriptionId: string; effectiveDate: PlanDate } | null;
  goals: AdviceGoalLine[];
}

const kindOrder: readonly AdviceKind[] = ['payment-duplicate', 'duplicate', 'deadline', 'price-increase', 'low-usage', 'overlap'];
const overlapPurposes: readonly SubscriptionPurpose[] = ['video', 'music', 'audiobooks', 'cloud', 'news'];
const priorityRank = { high: 0, medium: 1, low: 2 } as const;

/** The key that says two subscriptions are the same service. */
export function subscriptionIdentityKey(subscription: Pick<Subscription, 'merchantKey' | 'serviceName'>): string {
  if (subscription.merchantKey) return subscription.merchantKey;
  const entry = matchMerchant(subscription.serviceName);
  if (entry) return entry.key;
  return 'name:' + normalizeMerchantText(subscription.serviceName);
}

function paymentKey(title: string): string {
  return matchMerchant(title)?.key ?? 'name:' + normalizeMerchantText(title);
}

function onMainAccount(plan: Plan, accountId: string | null): boolean {
  return accountId === null || accountId === plan.account.id;
}

function cancelOf(subscription: Subscription, end: EarliestEnd): AdviceItem['cancel'] {
  return end.effectiveDate ? { subscriptionId: subscription.id, effectiveDate: end.effectiveDate } : null;
}

function goalLine(plan: Plan, monthlyCents: number, end: EarliestEnd): AdviceGoalLine[] {
  if (!end.effectiveDate || monthlyCents <= 0) return [];
  const open = plan.goals
    .filter((goal) => onMainAccount(plan, goal.accountId) && goal.alreadySavedCents < goal.targetAmountCents)
    .sort((a: Goal, b: Goal) => priorityRank[a.priority] - priorityRank[b.priority] || (a.targetDate < b.targetDate ? -1 : a.targetDate > b.targetDate ? 1 : 0));
  const goal = open[0];
  if (!goal) return [];
  const from = plan.account.balanceAsOfDate;
  const before = projectGoalReachDate(goal, from);
  const after = projectGoalReachDate(goal, from, { monthlyCents, from: end.effectiveDate });
  return [{
    goalId: goal.id,
    title: goal.title,
    before: before.date,
    after: after.date,
    monthsEarlier: before.date && after.date ? before.installments - after.installments : null,
  }];
}

/**
 * Advice on the plan's subscriptions, sorted by kind. Only subscriptions that still cost
 * something in the projection on or after the reference date are considered.
 */
export function subscriptionAdvice(plan: Plan, projection: Projection = projectHorizon(plan, 12), asOf: PlanDate | null = null): AdviceItem[] {
  const balanceDate = plan.account.balanceAsOfDate;
  const g = asOf && asOf > balanceDate ? asOf : balanceDate;
  const currency = plan.account.currency;
  const money = (cents: number) => formatAmount(cents, currency);

  const billed = new Set<string>();
  for (const occurrence of projection.occurrences) {
    if (occurrence.kind === 'subscription' && occurrence.date >= g) billed.add(occurrence.recordId);
  }
  const considered = plan.subscriptions.filter((sub) => sub.status !== 'paused' && billed.has(sub.id));
  const monthly = new Map(considered.map((sub) => [sub.id, subscriptionMonthlyEquivalent(sub, g)]));
  const keys = new Map(considered.map((sub) => [sub.id, subscriptionIdentityKey(sub)]));
  const ends = new Map<string, EarliestEnd>();
  const endOf = (sub: Subscription) => {
    let end = ends.get(sub.id);
    if (!end) ends.set(sub.id, (end = earliestEnd(sub, g)));
    return end;
  };
  const items: AdviceItem[] = [];

  // Duplicates: one service entered more than once (not for app stores and other mixed billers).
  const groups = new Map<string, Subscription[]>();
  for (const sub of considered) {
    const key = keys.get(sub.id)!;
    const list = groups.get(key);
    if (list) list.push(sub);
    else groups.set(key, [sub]);
  }
  for (const [key, list] of groups) {
    if (list.length < 2) continue;
    const entry = merchantByKey(key);
    if (entry?.kind === 'mixed') continue;
    const name = entry?.name ?? list[0].serviceName;
    const names = list.map((sub) => (sub.planName ? `${sub.serviceName} (${sub.planName})` : sub.serviceName)).join(', ');
    const total = list.reduce((sum, sub) => sum + monthly.get(sub.id)!, 0);
    items.push({
      id: 'duplicate:' + key,
      kind: 'duplicate',
      title: tr('Mehrere Abos bei ', 'Several subscriptions at ') + name,
      facts: [
        tr(`${list.length} aktive Verträge: ${names}.`, `${list.length} active contracts: ${names}.`),
        tr(`Zusammen ${money(total)} pro Monat.`, `Together ${money(total)} per month.`),
        tr(
          'Prüfe, ob beide Tarife gewollt sind oder ein Vertrag doppelt erfasst wurde.',
          'Check whether both plans are wanted or a contract was entered twice.',
        ),
      ],
      subscriptionIds: list.map((sub) => sub.id),
      monthlyCents: total,
      cancel: null,
      goals: [],
    });
  }

  // A subscription that is also planned as a recurring payment.
  const payments = plan.events.filter(
    (event) =>
      event.accountId === plan.account.id &&
      event.direction === 'expense' &&
      event.recurrenceType !== 'once' &&
      !event.sourceSubscriptionId &&
      !(event.endDate && event.endDate < g),
  );
  const paymentKeys = new Map(payments.map((event) => [event.id, paymentKey(event.title)]));
  for (const sub of considered) {
    for (const event of payments) {
      if (paymentKeys.get(event.id) !== keys.get(sub.id)) continue;
      items.push({
        id: 'payment-duplicate:' + sub.id + ':' + event.id,
        kind: 'payment-duplicate',
        title: sub.serviceName + tr(' ist möglicherweise doppelt eingeplant', ' may be planned twice'),
        facts: [
          tr(`Als Abo erfasst: ${money(subscriptionPriceOn(sub, g))} je Abrechnung.`, `Entered as subscription: ${money(subscriptionPriceOn(sub, g))} per billing.`),
          tr(
            `Zusätzlich als wiederkehrende Zahlung „${event.title}“: ${money(event.amountCents)}.`,
            `Also as a recurring payment “${event.title}”: ${money(event.amountCents)}.`,
          ),
          tr(
            'Beide werden in der Prognose abgezogen. Entferne einen Eintrag, falls es derselbe Vertrag ist.',
            'Both are deducted in the forecast. Remove one entry if it is the same contract.',
          ),
        ],
        subscriptionIds: [sub.id],
        monthlyCents: null,
        cancel: null,
        goals: [],
      });
    }
  }

  // Cancellation deadlines within 30 days.
  const deadlineLimit = addDays(g, 30);
  for (const sub of considered) {
    const deadline = sub.cancellationDeadline;
    if (sub.status !== 'active' || !deadline || deadline < g || deadline > deadlineLimit) continue;
    const facts = [tr('Bis zu diesem Tag muss eine Kündigung beim Anbieter eingehen.', 'A cancellation must reach the provider by this day.')];
    if (sub.minimumContractEndDate) {
      facts.push(tr(`Mindestlaufzeit bis ${longDate(sub.minimumContractEndDate)}.`, `Minimum term until ${longDate(sub.minimumContractEndDate)}.`));
    }
    items.push({
      id: 'deadline:' + sub.id,
      kind: 'deadline',
      title: tr(`Kündigungstermin für ${sub.serviceName} am ${longDate(deadline)}`, `Cancellation deadline for ${sub.serviceName} on ${longDate(deadline)}`),
      facts,
      subscriptionIds: [sub.id],
      monthlyCents: monthly.get(sub.id)!,
      cancel: null,
      goals: [],
    });
  }

  // Price increases starting within 120 days.
  const increaseLimit = addDays(g, 120);
  for (const sub of considered) {
    for (const phase of sub.pricePhases ?? []) {
      if (phase.kind !== 'recurring' || phase.startDate <= g || phase.startDate > increaseLimit) continue;
      const before = subscriptionPriceOn(sub, addDays(phase.startDate, -1));
      if (phase.amountCents <= before) continue;
      const end = endOf(sub);
      const facts = [
        tr(
          `${money(phase.amountCents)} statt ${money(before)} je Abrechnung (+${money(phase.amountCents - before)}).`,
          `${money(phase.amountCents)} instead of ${money(before)} per billing (+${money(phase.amountCents - before)}).`,
        ),
      ];
      if (end.effectiveDate && end.effectiveDate <= phase.startDate) {
        facts.push(tr(
          `Eine Kündigung wirkt nach den erfassten Angaben frühestens ab ${longDate(end.effectiveDate)} – vor der Erhöhung.`,
          `Based on your details, a cancellation takes effect from ${longDate(end.effectiveDate)} at the earliest – before the increase.`,
        ));
      } else if (end.effectiveDate) {
        facts.push(tr(
          `Eine Kündigung wirkt nach den erfassten Angaben erst ab ${longDate(end.effectiveDate)}.`,
          `Based on your details, a cancellation only takes effect from ${longDate(end.effectiveDate)}.`,
        ));
      } else {
        facts.push(...end.basis);
      }
      items.push({
        id: 'price:' + sub.id + ':' + phase.startDate,
        kind: 'price-increase',
        title: tr(`${sub.serviceName} wird ab ${longDate(phase.startDate)} teurer`, `${sub.serviceName} gets more expensive from ${longDate(phase.startDate)}`),
        facts,
        subscriptionIds: [sub.id],
        monthlyCents: monthly.get(sub.id)!,
        cancel: cancelOf(sub, end),
        goals: [],
      });
    }
  }

  // Rarely used, not essential.
  for (const sub of considered) {
    const { usage, importance, workRelevant, educationRelevant } = sub.classification;
    if ((usage !== 'rarely' && usage !== 'never') || importance === 'essential') continue;
    const usageText = usageLabels[usage];
    const amount = monthly.get(sub.id)!;
    const end = endOf(sub);
    const facts = [
      importance
        ? tr(`Deine Angabe: Nutzung ${usageText}, Wichtigkeit „${importanceLabels[importance]}“.`, `Your details: use ${usageText}, importance “${importanceLabels[importance]}”.`)
        : tr(`Deine Angabe: Nutzung ${usageText}.`, `Your details: use ${usageText}.`),
      tr(
        `${money(amount)} pro Monat, ${money(amount * 12)} im Jahr (Monatsgegenwert).`,
        `${money(amount)} per month, ${money(amount * 12)} a year (monthly equivalent).`,
      ),
    ];
    if (workRelevant) {
      facts.push(tr('Du hast es als beruflich relevant markiert – bitte selbst abwägen.', 'You marked it as work related – please weigh it yourself.'));
    }
    if (educationRelevant) {
      facts.push(tr(
        'Du hast es als relevant für Ausbildung/Studium markiert – bitte selbst abwägen.',
        'You marked it as relevant for training/studies – please weigh it yourself.',
      ));
    }
    facts.push(...end.basis);
    items.push({
      id: 'usage:' + sub.id,
      kind: 'low-usage',
      title: tr(`${sub.serviceName} nutzt du nach deiner Angabe ${usageText}`, `You use ${sub.serviceName} ${usageText}, you said`),
      facts,
      subscriptionIds: [sub.id],
      monthlyCents: amount,
      cancel: cancelOf(sub, end),
      goals: goalLine(plan, amount, end),
    });
  }

  // Several distinct services for one purpose.
  for (const purpose of overlapPurposes) {
    const members = considered.filter(
      (sub) => (sub.classification.purpose ?? merchantByKey(keys.get(sub.id)!)?.purpose ?? null) === purpose,
    );
    if (new Set(members.map((sub) => keys.get(sub.id))).size < 2) continue;
    const total = members.reduce((sum, sub) => sum + monthly.get(sub.id)!, 0);
    const list = members.map((sub) => `${sub.serviceName} ${money(monthly.get(sub.id)!)}`).join(' · ');
    items.push({
      id: 'overlap:' + purpose,
      kind: 'overlap',
      title: tr('Mehrere Dienste für ', 'Several services for ') + purposeLabels[purpose],
      facts: [
        list + tr(' pro Monat.', ' per month.'),
        tr(
          'Ob sich die Angebote überschneiden, entscheidest du – VELLANORDA kennt nur die erfassten Beiträge.',
          'You decide whether the offers overlap – VELLANORDA only knows the entered fees.',
        ),
      ],
      subscriptionIds: members.map((sub) => sub.id),
      monthlyCents: total,
      cancel: null,
      goals: [],
    });
  }

  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => kindOrder.indexOf(a.item.kind) - kindOrder.indexOf(b.item.kind) || a.index - b.index)
    .map(({ item }) => item);
}
