// Savings hints: price steps, duplicate subscriptions, goals saved too slowly, months with
// markedly higher spending.
import { daysInMonth } from '@/lib/dates';
import { localeTag, tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan } from '@/lib/plan';
import { isInternalRecordId, primaryAccountView } from '@/lib/occurrences';
import { projectHorizon, type Projection } from '@/lib/balances';

export interface SavingsHint {
  id: string;
  title: string;
  reason: string;
  calculation: string;
  /** Page path. */
  route: string;
  recordIds: string[];
}

function utc(date: string): number {
  const [year, month, day] = date.split('-').map(Number);
  return Date.UTC(year, month - 1, day);
}

function numericDate(date: string): string {
  return new Intl.DateTimeFormat(localeTag(), { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' }).format(utc(date));
}

function monthName(date: string): string {
  return new Intl.DateTimeFormat(localeTag(), { month: 'long', timeZone: 'UTC' }).format(utc(date));
}

function isLastDayOfMonth(date: string): boolean {
  const [year, month, day] = date.split('-').map(Number);
  return day === daysInMonth(year, month);
}

/** Hints in the order of the four rules. */
export function findSavingsHints(plan: Plan, projection: Projection = projectHorizon(plan, 12)): SavingsHint[] {
  const view = primaryAccountView(plan);
  const money = (cents: number) => formatAmount(cents, view.account.currency);
  const hints: SavingsHint[] = [];
  const occurrencesOf = new Map<string, typeof projection.occurrences>();
  for (const o of projection.occurrences) {
    if (o.kind !== 'subscription') continue;
    const list = occurrencesOf.get(o.recordId);
    if (list) list.push(o);
    else occurrencesOf.set(o.recordId, [o]);
  }

  // 1. The next price step of each subscription.
  for (const sub of view.subscriptions) {
    const billings = (occurrencesOf.get(sub.id) ?? []).filter((o) => !o.fee);
    for (let i = 1; i < billings.length; i++) {
      const previous = billings[i - 1].amountCents;
      const current = billings[i].amountCents;
      if (current <= previous) continue;
      hints.push({
        id: 'price:' + sub.id,
        title: sub.serviceName + tr(' wird teurer', ' gets more expensive'),
        reason: tr('Die nächste Preisstufe beginnt mit der Abbuchung am ', 'The next price step starts with the debit on ') + numericDate(billings[i].date) + '.',
        calculation:
          money(current) + tr(' statt ', ' instead of ') + money(previous) + tr(' je Abrechnung, also ', ' per billing, so ') +
          money(current - previous) + tr(' mehr.', ' more.'),
        route: '/subscriptions',
        recordIds: [sub.id],
      });
      break;
    }
  }

  // 2. Several subscriptions under one provider name.
  const byName = new Map<string, typeof view.subscriptions>();
  for (const sub of view.subscriptions) {
    if (!occurrencesOf.has(sub.id)) continue;
    const name = sub.serviceName.trim().toLocaleLowerCase('de-DE');
    const list = byName.get(name);
    if (list) list.push(sub);
    else byName.set(name, [sub]);
  }
  for (const [name, list] of byName) {
    if (list.length < 2) continue;
    const total = list.reduce((sum, sub) => sum + occurrencesOf.get(sub.id)!.reduce((s, o) => s + o.amountCents, 0), 0);
    hints.push({
      id: 'duplicate:' + name,
      title: tr('Mehrere Abos bei ', 'Several subscriptions at ') + list[0].serviceName,
      reason: tr(
        `Im Plan stehen ${list.length} Verträge mit demselben Anbieternamen. Prüfe, welche Tarife du behalten möchtest.`,
        `The plan has ${list.length} contracts with the same provider name. Check which plans you want to keep.`,
      ),
      calculation: tr('Zusammen ', 'Together ') + money(total) + tr(' im angezeigten Zeitraum.', ' in the shown period.'),
      route: '/subscriptions',
      recordIds: list.map((sub) => sub.id),
    });
  }

  // 3. Goals whose monthly saving does not reach the target in time.
  for (const forecast of projection.goals) {
    if (forecast.fundedByRate || forecast.monthsRemaining <= 0) continue;
    const goal = view.goals.find((g) => g.id === forecast.id);
    if (!goal) continue;
    hints.push({
      id: 'goal-rate:' + goal.id,
      title: tr(`Sparrate für „${goal.title}“ prüfen`, `Check saving for “${goal.title}”`),
      reason:
        tr('Mit der aktuellen Rate fehlen zum Zieltermin ', 'With the current saving, this is missing at the target date: ') +
        money(goal.targetAmountCents - forecast.projectedSavedCents) + '.',
      calculation:
        money(forecast.remainingCents) + tr(' auf ', ' spread over ') + forecast.monthsRemaining +
        tr(' mögliche Monatsraten verteilt ergeben ', ' possible monthly savings makes ') + money(forecast.requiredMonthlyCents) +
        tr(' je Rate.', ' each.'),
      route: '/goals',
      recordIds: [goal.id],
    });
  }

  // 4. Complete months whose planned spending rises markedly over the month before.
  const balanceDate = view.account.balanceAsOfDate;
  const months = projection.months.filter((m) => m.date.slice(0, 7) + '-01' >= balanceDate && isLastDayOfMonth(m.date));
  for (let i = 1; i < months.length; i++) {
    const month = months[i];
    const previous = months[i - 1];
    const rise = month.expenseCents - previous.expenseCents;
    if (rise < 10_000 || rise * 5 < previous.expenseCents) continue;
    const name = monthName(month.date);
    const prefix = month.date.slice(0, 7);
    // Transfers and loan flows leave the account but are no spending.
    const spending = projection.occurrences.filter(
      (o) => o.direction === 'expense' && !isInternalRecordId(o.recordId) && o.date.startsWith(prefix),
    );
    const recordIds = [...new Set(spending.map((o) => o.recordId))];
    const estimated = month.estimatedCents > 0 || previous.estimatedCents > 0;
    hints.push({
      id: 'month:' + month.date,
      title: tr('Höhere Ausgaben im ', 'Higher spending in ') + name,
      reason: tr('Die geplanten Ausgaben steigen gegenüber dem Vormonat um ', 'Planned spending rises compared to the previous month by ') + money(rise) + '.',
      calculation:
        money(month.expenseCents) + tr(' im ', ' in ') + name + tr(' gegenüber ', ' compared to ') + money(previous.expenseCents) +
        tr(' im Vormonat.', ' in the previous month.') + (estimated ? tr(' Enthält geschätzte Ausgaben.', ' Includes estimated spending.') : ''),
      route: '/payments',
      recordIds,
    });
  }
  return hints;
}
