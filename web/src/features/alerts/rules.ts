// The alert rules: a pure function from a plan, its projection and a day to a short, ordered list
// of notices. Nothing is stored here; which alerts were dismissed or already notified is kept by
// the notification queue, keyed by the stable ids built below.
import { addDays, dayNumber, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { irregularCycles, type Projection } from '@/lib/balances';
import { isInternalRecordId, subscriptionPriceOn, type Occurrence } from '@/lib/occurrences';
import type { BankConnection, BankTransaction, Loan, Plan } from '@/lib/plan';
import { findAccount } from '@/features/accounts';
import { loanStatus } from '@/features/capture';
import { matchMerchant, merchantByKey, type MerchantEntry } from '@/features/merchants';
import { isPaymentServiceName, namesOverlap } from '@/features/reconciliation';
import { formatDay } from '@/features/shell/routes';
import { upcomingCancellationDeadlines } from '@/features/subscriptions';

export type AlertSeverity = 'critical' | 'warning' | 'info';

export interface Alert {
  /** "<rule>:<subject>[:<date>]"; the same situation keeps its id until the id's date changes. */
  id: string;
  severity: AlertSeverity;
  title: string;
  detail: string;
  /** Text of a desktop notification: no counterparty, service, institution or amount. */
  notifyText: string;
  /** Route the title links to. */
  href: string;
}

const severityRank: Record<AlertSeverity, number> = { critical: 0, warning: 1, info: 2 };
const msPerDay = 86_400_000;
/** Days ahead the balance rules look. */
export const balanceWindowDays = 30;
/** Days ahead the cancellation and rare-payment rules look. */
export const shortWindowDays = 14;
/** Days back the price rule reads bookings. */
export const priceLookbackDays = 70;
/** Smallest rise, in cents, that counts as a price change. */
export const minPriceRiseCents = 50;

/** "heute", "morgen" or "in <n> Tagen" for a distance in days. */
export function relativeDay(days: number): string {
  if (days === 0) return tr('heute', 'today');
  if (days === 1) return tr('morgen', 'tomorrow');
  return tr(`in ${days} Tagen`, `in ${days} days`);
}

/** Text before a full stop: a date that already ends with an abbreviation's dot ("30. Jan.") takes no second one. */
function dot(text: string): string {
  return text.endsWith('.') ? text : `${text}.`;
}

function daysBetween(from: PlanDate, to: PlanDate): number {
  return dayNumber(to) - dayNumber(from);
}

/** Whole days from `from` to `to` (milliseconds); null when the time stamp does not parse. */
function wholeDays(fromMs: number, toMs: number): number | null {
  if (!Number.isFinite(fromMs) || !Number.isFinite(toMs)) return null;
  return Math.floor((toMs - fromMs) / msPerDay);
}

const isSandbox = (connection: BankConnection): boolean => connection.sandbox || connection.provider === 'sandbox';

function balanceAlert(plan: Plan, projection: Projection, today: PlanDate, currency: string): Alert | null {
  const end = addDays(today, balanceWindowDays);
  const window = projection.days.filter((day) => day.date >= today && day.date <= end);
  if (window.length === 0) return null;
  const negative = window.find((day) => day.closingCents < 0);
  const buffer = plan.bufferCents > 0 ? window.find((day) => day.closingCents < plan.bufferCents) : undefined;
  let lowest = window[0];
  for (const day of window) if (day.closingCents < lowest.closingCents) lowest = day;
  const lowestText = formatAmount(lowest.closingCents, currency);
  const lowestDate = formatDay(lowest.date);
  if (negative) {
    const rel = relativeDay(daysBetween(today, negative.date));
    const date = formatDay(negative.date);
    return {
      id: `negative:${negative.date}`,
      severity: 'critical',
      title: tr(`Konto rutscht ${rel} ins Minus`, `Account goes negative ${rel}`),
      detail: tr(
        `Voraussichtlich am ${dot(date)} Tiefster Stand in den nächsten 30 Tagen: ${lowestText} am ${dot(lowestDate)}`,
        `Expected on ${dot(date)} Lowest balance in the next 30 days: ${lowestText} on ${dot(lowestDate)}`,
      ),
      notifyText: tr(`Dein Konto rutscht laut Prognose ${rel} ins Minus.`, `Your account is forecast to go negative ${rel}.`),
      href: '/future/',
    };
  }
  if (buffer) {
    const rel = relativeDay(daysBetween(today, buffer.date));
    const date = formatDay(buffer.date);
    const reserve = formatAmount(plan.bufferCents, currency);
    return {
      id: `buffer:${buffer.date}`,
      severity: 'warning',
      title: tr(`Konto fällt ${rel} unter die Reserve`, `Below your buffer ${rel}`),
      detail: tr(
        `Am ${date} fällt der Kontostand voraussichtlich unter deine Reserve von ${reserve}. Tiefster Stand: ${lowestText} am ${dot(lowestDate)}`,
        `On ${date} your balance is expected to drop below your safety buffer of ${reserve}. Lowest balance: ${lowestText} on ${dot(lowestDate)}`,
      ),
      notifyText: tr(`Dein Konto fällt laut Prognose ${rel} unter deine Reserve.`, `Your account is forecast to drop below your safety buffer ${rel}.`),
      href: '/future/',
    };
  }
  return null;
}

function cancellationAlerts(plan: Plan, today: PlanDate): Alert[] {
  return upcomingCancellationDeadlines(plan.subscriptions, today, shortWindowDays).map(({ subscription, deadline, daysLeft, overdue }) => {
    const name = subscription.serviceName;
    const date = formatDay(deadline);
    const base = {
      id: `cancel:${subscription.id}:${deadline}`,
      severity: (overdue || daysLeft <= 3 ? 'warning' : 'info') as AlertSeverity,
      href: '/subscriptions/',
    };
    if (overdue) {
      return {
        ...base,
        title: tr(`Kündigungsfrist für „${name}“ verpasst`, `Missed the cancellation deadline for “${name}”`),
        detail: tr(
          `Die Frist endete am ${dot(date)} Prüfe, ob eine Kündigung zum nächsten Termin möglich ist.`,
          `The deadline ended on ${dot(date)} Check whether you can cancel for the next date.`,
        ),
        notifyText: tr('Eine Kündigungsfrist ist abgelaufen.', 'A cancellation deadline has passed.'),
      };
    }
    const rel = relativeDay(daysLeft);
    return {
      ...base,
      title: tr(`Kündigungsfrist für „${name}“ endet ${rel}`, `Cancellation deadline for “${name}” ends ${rel}`),
      detail: tr(
        `Letzter Tag: ${dot(date)} Ohne Kündigung verlängert sich der Vertrag.`,
        `Last day: ${dot(date)} Without cancelling, the contract renews.`,
      ),
      notifyText: tr(`Eine Kündigungsfrist endet ${rel}.`, `A cancellation deadline ends ${rel}.`),
    };
  });
}

function irregularAlerts(plan: Plan, projection: Projection, today: PlanDate, currency: string): Alert[] {
  const end = addDays(today, shortWindowDays);
  const seen = new Set<string>();
  const alerts: Alert[] = [];
  const cycleOf = irregularCycles(plan);
  for (const occurrence of projection.occurrences) {
    if (occurrence.date < today || occurrence.date > end) continue;
    if (occurrence.direction !== 'expense' || isInternalRecordId(occurrence.recordId) || seen.has(occurrence.recordId)) continue;
    const cycle = cycleOf(occurrence);
    if (cycle === null) continue;
    seen.add(occurrence.recordId);
    const rel = relativeDay(daysBetween(today, occurrence.date));
    const kind = cycle >= 12 ? tr('Jahreszahlung', 'Yearly payment') : tr('Seltene Zahlung', 'Rare payment');
    const amount = formatAmount(occurrence.amountCents, currency);
    const date = formatDay(occurrence.date);
    alerts.push({
      id: `irregular:${occurrence.recordId}:${occurrence.date}`,
      severity: 'info',
      title: `${kind} ${rel}: ${occurrence.title}`,
      detail: tr(`${amount} werden am ${date} fällig.`, `${amount} is due on ${dot(date)}`),
      notifyText: tr(`Eine größere, seltene Zahlung wird ${rel} fällig.`, `A larger, rare payment is due ${rel}.`),
      href: '/future/',
    });
  }
  return alerts;
}

const isPlainDebit = (occurrence: Occurrence): boolean =>
  occurrence.direction === 'expense' && !occurrence.scenario && !occurrence.overdue && !isInternalRecordId(occurrence.recordId);

function dueTomorrowAlert(projection: Projection, today: PlanDate, currency: string): Alert | null {
  const tomorrow = addDays(today, 1);
  const debits = projection.occurrences.filter((occurrence) => occurrence.date === tomorrow && isPlainDebit(occurrence));
  if (debits.length === 0) return null;
  const sum = formatAmount(debits.reduce((total, occurrence) => total + Math.abs(occurrence.amountCents), 0), currency);
  const date = formatDay(tomorrow);
  const base = { id: `due:${tomorrow}`, severity: 'info' as const, href: '/future/' };
  if (debits.length === 1) {
    return {
      ...base,
      title: tr(`Morgen wird abgebucht: ${debits[0].title}`, `Debited tomorrow: ${debits[0].title}`),
      detail: tr(`${sum} am ${date}`, `${sum} on ${date}`),
      notifyText: tr('Morgen wird eine Zahlung abgebucht.', 'A payment is debited tomorrow.'),
    };
  }
  const n = debits.length;
  const names = debits.slice(0, 3).map((occurrence) => occurrence.title).join(', ');
  const list = n > 3 ? names + tr(` und ${n - 3} weitere`, ` and ${n - 3} more`) : names;
  return {
    ...base,
    title: tr(`Morgen werden ${n} Zahlungen abgebucht`, `${n} payments are debited tomorrow`),
    detail: tr(dot(`${sum} insgesamt am ${date}: ${list}`), dot(`${sum} in total on ${date}: ${list}`)),
    notifyText: tr(`Morgen werden ${n} Zahlungen abgebucht.`, `${n} payments are debited tomorrow.`),
  };
}

function loanAlert(plan: Plan, loan: Loan, today: PlanDate): Alert | null {
  if (loan.status !== 'open' || !loan.dueDate) return null;
  const state = loanStatus(loan, today);
  if (state.settled || state.outstandingCents <= 0) return null;
  const d = daysBetween(today, loan.dueDate);
  if (!Number.isFinite(d) || d > 3) return null;
  const currency = findAccount(plan, loan.accountId)?.currency ?? 'EUR';
  const amt = currency === 'EUR' ? `${formatAmount(state.outstandingCents, 'EUR')} ` : '';
  const who = loan.counterparty;
  const date = formatDay(loan.dueDate);
  const rel = relativeDay(d);
  const lent = loan.direction === 'lent';
  let title: string;
  let notifyText: string;
  if (lent && d < 0) {
    title = tr(`${who} schuldet dir noch ${amt}– seit ${date} fällig`, `${who} still owes you ${amt}– due since ${date}`);
    notifyText = tr('Jemand schuldet dir noch Geld.', 'Someone still owes you money.');
  } else if (lent) {
    title = tr(`${who} soll dir ${rel} ${amt}zurückzahlen`, `${who} should pay you back ${amt}${rel}`);
    notifyText = tr(`Jemand soll dir ${rel} Geld zurückzahlen.`, `Someone should pay you back ${rel}.`);
  } else if (d < 0) {
    title = tr(`Du schuldest ${who} noch ${amt}– seit ${date} fällig`, `You still owe ${who} ${amt}– due since ${date}`);
    notifyText = tr('Du schuldest noch jemandem Geld.', 'You still owe someone money.');
  } else {
    title = tr(`Du wolltest ${who} ${rel} ${amt}zurückzahlen`, `You wanted to pay ${who} back ${amt}${rel}`);
    notifyText = tr(`Du wolltest ${rel} Geld zurückzahlen.`, `You wanted to pay money back ${rel}.`);
  }
  return {
    id: `iou:${loan.id}:${loan.dueDate}`,
    severity: d < 0 ? 'warning' : 'info',
    title,
    detail: lent
      ? tr('Kurz erinnern? Sobald das Geld da ist, trag die Rückzahlung ein.', 'A quick reminder? Once the money is in, add the repayment.')
      : tr(
        'Wenn du gezahlt hast, trag die Rückzahlung ein, dann verschwindet der Hinweis.',
        'Once you have paid, add the repayment and this notice goes away.',
      ),
    notifyText,
    href: '/dashboard/',
  };
}

interface PriceCandidate {
  booking: BankTransaction;
  accountId: string;
  /** The catalogue entry of the booking's text, looked up on first use. */
  merchant?: MerchantEntry | null;
}

function merchantOf(candidate: PriceCandidate): MerchantEntry | null {
  if (candidate.merchant === undefined) {
    candidate.merchant = matchMerchant(`${candidate.booking.counterparty} ${candidate.booking.purpose}`);
  }
  return candidate.merchant;
}

function priceAlerts(plan: Plan, today: PlanDate, currency: string): Alert[] {
  const from = addDays(today, -priceLookbackDays);
  const mainId = plan.account.id;
  const candidates: PriceCandidate[] = plan.transactions
    .filter((t) => t.amountCents < 0 && t.status !== 'pending' && !t.transfer && !t.kind && t.currency === currency
      && t.date >= from && t.date <= today && !isPaymentServiceName(t.counterparty))
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0))
    .map((booking) => ({ booking, accountId: booking.accountId ?? mainId }));
  if (candidates.length === 0) return [];

  const alerts: Alert[] = [];
  for (const subscription of plan.subscriptions) {
    if (subscription.status !== 'active' || subscription.billingPlatform) continue;
    const entry = merchantByKey(subscription.merchantKey);
    if (entry?.kind === 'mixed') continue;
    const accountId = subscription.accountId ?? mainId;
    const found = candidates.find((c) => {
      if (c.accountId !== accountId) return false;
      const merchant = merchantOf(c);
      if (merchant?.kind === 'mixed') return false;
      return entry ? merchant?.key === entry.key : namesOverlap(subscription.serviceName, c.booking);
    });
    if (!found) continue;
    const booking = found.booking;
    const expected = subscriptionPriceOn(subscription, booking.date);
    const charged = -booking.amountCents;
    if (expected <= 0 || charged - expected < minPriceRiseCents || charged > 2 * expected) continue;
    const name = subscription.serviceName;
    const chargedText = formatAmount(charged, currency);
    const expectedText = formatAmount(expected, currency);
    const difference = formatAmount(charged - expected, currency);
    const date = formatDay(booking.date);
    alerts.push({
      id: `price:${subscription.id}:${booking.id}`,
      severity: 'warning',
      title: tr(
        `„${name}“ ist teurer geworden: ${chargedText} statt ${expectedText}`,
        `“${name}” got more expensive: ${chargedText} instead of ${expectedText}`,
      ),
      detail: tr(
        `Abgebucht am ${date}, ${difference} mehr als geplant. Trag den neuen Preis beim Abo ein, dann stimmt die Prognose wieder – oder kündige, wenn es dir das nicht wert ist.`,
        `Debited on ${date}, ${difference} more than planned. Enter the new price in the subscription so the forecast is right again – or cancel if it is not worth it to you.`,
      ),
      notifyText: tr('Eines deiner Abos ist teurer geworden.', 'One of your subscriptions got more expensive.'),
      href: '/subscriptions/',
    });
  }
  return alerts;
}

function bankAlerts(plan: Plan, today: PlanDate, now: number): Alert[] {
  const alerts: Alert[] = [];
  for (const connection of plan.bankConnections ?? []) {
    if (isSandbox(connection)) continue;
    const bank = connection.institutionName;
    if (connection.status === 'expired') {
      alerts.push({
        id: `bank-expired:${connection.id}`,
        severity: 'warning',
        title: tr(`Bankzugang zu ${bank} ist abgelaufen`, `Bank access to ${bank} has expired`),
        detail: tr(
          'Ohne erneute Freigabe werden keine neuen Umsätze abgerufen; die Prognose und der frei verfügbare Betrag veralten.',
          'Without renewing it, no new transactions are fetched; forecast and safe-to-spend get out of date.',
        ),
        notifyText: tr('Ein Bankzugang ist abgelaufen.', 'A bank access has expired.'),
        href: '/banks/',
      });
      continue;
    }
    if (connection.status !== 'connected') continue;
    if (connection.consentValidUntil) {
      const days = wholeDays(now, Date.parse(connection.consentValidUntil));
      if (days !== null && days >= 0 && days <= 7) {
        const rel = relativeDay(days);
        alerts.push({
          id: `bank-consent:${connection.id}:${connection.consentValidUntil.slice(0, 10)}`,
          severity: 'info',
          title: tr(`Bankfreigabe für ${bank} läuft ${rel} ab`, `Bank consent for ${bank} expires ${rel}`),
          detail: tr(
            'Erneuere die Freigabe rechtzeitig, damit der Abruf nicht unterbricht.',
            'Renew the consent in time so fetching does not stop.',
          ),
          notifyText: tr(`Eine Bankfreigabe läuft ${rel} ab.`, `A bank consent expires ${rel}.`),
          href: '/banks/',
        });
      }
    }
    if (connection.lastSyncAt) {
      const days = wholeDays(Date.parse(connection.lastSyncAt), now);
      if (days !== null && days >= 7) {
        alerts.push({
          id: `bank-stale:${connection.id}:${today}`,
          severity: 'info',
          title: tr(`${bank}: seit ${days} Tagen nicht abgerufen`, `${bank}: not fetched for ${days} days`),
          detail: tr(
            'Je älter die Umsätze, desto ungenauer werden Prognose und frei verfügbarer Betrag.',
            'The older the transactions, the less accurate forecast and safe-to-spend become.',
          ),
          notifyText: tr(
            'Deine Bankumsätze sind seit über einer Woche nicht abgerufen.',
            'Your bank transactions have not been fetched for over a week.',
          ),
          href: '/banks/',
        });
      }
    }
  }
  return alerts;
}

function staleBalanceAlert(plan: Plan, today: PlanDate): Alert | null {
  if (plan.isDemo) return null;
  if ((plan.bankConnections ?? []).some((c) => !isSandbox(c) && c.status === 'connected')) return null;
  const asOf = plan.account.balanceAsOfDate;
  const days = daysBetween(asOf, today);
  if (!Number.isFinite(days) || days < 14) return null;
  return {
    id: `balance-stale:${asOf}`,
    severity: 'info',
    title: tr(`Kontostand ist ${days} Tage alt`, `Balance is ${days} days old`),
    detail: tr(
      `Zuletzt aktualisiert am ${dot(formatDay(asOf))} Ein aktueller Stand macht alle Zahlen genauer.`,
      `Last updated on ${dot(formatDay(asOf))} A current balance makes all figures more accurate.`,
    ),
    notifyText: tr('Dein Kontostand sollte aktualisiert werden.', 'Your balance should be updated.'),
    href: '/settings/',
  };
}

/**
 * The forecast alerts of a plan, most urgent first. `projection` is the main account's base
 * projection covering at least `today` + 30 days; `today` is the anchor date (the later of
 * today in Berlin and the main account's balance date); `now` (milliseconds) serves the bank rules.
 */
export function buildForecastAlerts(plan: Plan, projection: Projection, today: PlanDate, now: number = Date.now()): Alert[] {
  const currency = plan.account.currency;
  const alerts: Alert[] = [];
  const push = (alert: Alert | null) => { if (alert) alerts.push(alert); };
  push(balanceAlert(plan, projection, today, currency));
  alerts.push(...cancellationAlerts(plan, today));
  alerts.push(...irregularAlerts(plan, projection, today, currency));
  push(dueTomorrowAlert(projection, today, currency));
  for (const loan of plan.loans ?? []) push(loanAlert(plan, loan, today));
  alerts.push(...priceAlerts(plan, today, currency));
  alerts.push(...bankAlerts(plan, today, now));
  push(staleBalanceAlert(plan, today));
  // Array.prototype.sort is stable: within a severity the rule order stays.
  return alerts.sort((a, b) => severityRank[a.severity] - severityRank[b.severity]);
}
