// The ask assistant's answers, computed on this device from the plan and the forecast engine.
// Answer texts are German in both languages; dates follow the locale of the screen.
import { addDays, addMonths, todayBerlin, type PlanDate } from '@/lib/dates';
import { formatDay } from '@/lib/format';
import { newId } from '@/lib/ids';
import { formatMoney } from '@/lib/money';
import type { Plan, ScenarioChange } from '@/lib/plan';
import { projectHorizon, projectThrough, safeToSpend, type Projection } from '@/lib/balances';
import { projectedOccurrencesBetween } from '@/lib/occurrences';
import { applyScenario, isInternalRecordId } from '@/lib/forecast/views';
import { buildScenarioChanges, germanAmountText } from '@/features/future/templates';
import { spendingByCategory } from '@/features/budgets/spending';
import type { CategoryRule } from '@/features/categories/rules';
import { findSavingsHints } from '@/features/insights/hints';
import { subscriptionEquivalents } from '@/features/insights/explain';
import { projectGoalReachDate } from '@/features/subscriptions/terms';
import {
  parseQuestion, readFollowUp, suggestionsFor, type AffordIntent, type Intent, type IntentKind, type Suggestion,
} from './parse';

export interface AnswerRow { label: string; value: string }
export interface Answer {
  kind: IntentKind | 'unknown';
  text: string;
  rows: AnswerRow[];
  link?: { href: string; label: string };
  suggestions?: Suggestion[];
  /** The intent behind the answer, kept to read a follow-up question. */
  intent?: Intent;
}

/** The anchor: the later of today and the plan's balance date. */
export function anchorDate(plan: Plan, today: PlanDate = todayBerlin()): PlanDate {
  const balanceDate = plan.account.balanceAsOfDate;
  return today > balanceDate ? today : balanceDate;
}

interface Context {
  plan: Plan;
  anchor: PlanDate;
  balanceDate: PlanDate;
  twelveEnd: PlanDate;
  base: Projection;
  todayCents: number;
  currency: string;
  rules: readonly CategoryRule[];
}

function context(plan: Plan, today: PlanDate, rules: readonly CategoryRule[]): Context {
  const balanceDate = plan.account.balanceAsOfDate;
  const anchor = anchorDate(plan, today);
  const twelveEnd = addDays(addMonths(anchor, 12), -1);
  const base = anchor === balanceDate ? projectHorizon(plan, 12) : projectThrough(plan, twelveEnd);
  let todayCents = plan.account.openingBalanceCents;
  if (anchor !== balanceDate) {
    const day = base.days.find((d) => d.date === anchor);
    todayCents = day ? day.openingCents : base.days[base.days.length - 1]?.closingCents ?? todayCents;
  }
  return { plan, anchor, balanceDate, twelveEnd, base, todayCents, currency: plan.account.currency || 'EUR', rules };
}

function money(ctx: Context, cents: number): string {
  return formatMoney(cents, ctx.currency);
}

/** Day and month name, with the year when it is not the anchor's. */
function day(ctx: Context, date: PlanDate): string {
  const withYear = date.slice(0, 4) !== ctx.anchor.slice(0, 4);
  return formatDay(date, withYear ? { day: 'numeric', month: 'long', year: 'numeric' } : { day: 'numeric', month: 'long' });
}

function lowestFrom(projection: Projection, from: PlanDate): { date: PlanDate; cents: number } | null {
  let best: { date: PlanDate; cents: number } | null = null;
  for (const d of projection.days) {
    if (d.date < from) continue;
    if (!best || d.closingCents < best.cents) best = { date: d.date, cents: d.closingCents };
  }
  return best;
}

const todayRow = (ctx: Context): AnswerRow => ({ label: 'Kontostand heute', value: money(ctx, ctx.todayCents) });

function answerSafe(ctx: Context): Answer {
  const s = safeToSpend(ctx.plan, ctx.base, ctx.anchor);
  if (s.amountCents === null) {
    return {
      kind: 'safe',
      text: 'Das kann ich gerade nicht sicher sagen: In deinem Plan ist kein nächstes Einkommen eingetragen, also weiß ich nicht, bis wann das Geld reichen muss.',
      rows: [todayRow(ctx)],
      link: { href: '/payments/', label: 'Einkommen eintragen' },
    };
  }
  return {
    kind: 'safe',
    text: `Bis ${day(ctx, s.endDate)} kannst du ${money(ctx, s.amountCents)} ausgeben, ohne dass dein Konto unter deine Reserve von ${money(ctx, s.bufferCents)} fällt.`,
    rows: [todayRow(ctx), { label: `Tiefster Stand bis ${day(ctx, s.endDate)}`, value: money(ctx, s.lowestCents) }, { label: 'Reserve', value: money(ctx, s.bufferCents) }],
    link: { href: '/', label: 'So entsteht die Zahl' },
  };
}

function answerBalance(ctx: Context, date: PlanDate | null): Answer {
  const target = date ?? ctx.anchor;
  if (target < ctx.anchor) {
    return { kind: 'balance', text: `Ich rechne nur nach vorne. Dein Plan beginnt am ${day(ctx, ctx.anchor)}.`, rows: [todayRow(ctx)] };
  }
  const tenYears: Answer = { kind: 'balance', text: 'So weit rechne ich nicht – höchstens 10 Jahre im Voraus.', rows: [] };
  if (target > addMonths(ctx.anchor, 120)) return tenYears;
  if (target === ctx.anchor) return { kind: 'balance', text: `Dein Kontostand heute: ${money(ctx, ctx.todayCents)}.`, rows: [] };
  const projection = target <= ctx.twelveEnd ? ctx.base : projectThrough(ctx.plan, target);
  const days = projection.days;
  // The forecast ends ten years after the balance date: a target beyond its last day has no answer.
  if (days.length === 0 || days[days.length - 1].date < target) return tenYears;
  let found = days.find((d) => d.date === target);
  if (!found) found = [...days].reverse().find((d) => d.date < target) ?? days[0];
  const change = found.closingCents - ctx.todayCents;
  return {
    kind: 'balance',
    text: `Am ${day(ctx, target)} hast du voraussichtlich ${money(ctx, found.closingCents)} auf dem Konto.`,
    rows: [{ label: 'Heute', value: money(ctx, ctx.todayCents) }, { label: 'Veränderung', value: (change > 0 ? '+' : '') + money(ctx, change) }],
    link: { href: '/future/', label: 'Zur Prognose' },
  };
}

function lowerFirst(text: string): string {
  return text ? text[0].toLocaleLowerCase('de-DE') + text.slice(1) : text;
}

function answerAfford(ctx: Context, intent: AffordIntent): Answer {
  const purchase = intent.date && intent.date >= ctx.anchor ? intent.date : ctx.anchor;
  const current = safeToSpend(ctx.plan, ctx.base, ctx.anchor);
  const type = intent.every === 'month' ? 'expense' : intent.every === 'year' ? 'annual' : 'purchase';
  let changes: ScenarioChange[] = buildScenarioChanges(ctx.plan, {
    type, title: intent.title, amount: germanAmountText(intent.amountCents), date: purchase, until: purchase, recordId: '', draftId: newId(),
  });
  if (intent.every && intent.months) {
    const end = addDays(addMonths(purchase, intent.months), -1);
    changes = changes.map((c) => (c.type === 'event' ? { ...c, event: { ...c.event, endDate: end } } : c));
  }
  const changed = ctx.anchor === ctx.balanceDate ? projectHorizon(ctx.plan, 12, changes) : projectThrough(ctx.plan, ctx.twelveEnd, changes);
  const lowest = lowestFrom(changed, ctx.anchor) ?? { date: ctx.anchor, cents: ctx.todayCents };
  const after = safeToSpend(applyScenario(ctx.plan, changes), changed, ctx.anchor);
  const amount = money(ctx, intent.amountCents);
  const period = intent.every === 'month' ? ' im Monat' : intent.every === 'year' ? ' im Jahr' : '';
  const head = intent.title === 'Kauf' ? (intent.every ? 'Das' : 'Der Kauf') : intent.title;
  const subject = `${head} für ${amount}${period}`;

  const rows: AnswerRow[] = [];
  if (intent.every) {
    let value = 'ohne Ende';
    if (intent.months) {
      if (intent.every === 'month') {
        const n = intent.months;
        value = `${n} ${n === 1 ? 'Monat' : 'Monate'}, zusammen ${money(ctx, intent.amountCents * n)}`;
      } else {
        const n = Math.ceil(intent.months / 12);
        value = `${n} ${n === 1 ? 'Jahr' : 'Jahre'}, zusammen ${money(ctx, intent.amountCents * n)}`;
      }
    }
    rows.push({ label: 'Laufzeit', value });
  }
  rows.push({ label: 'Tiefster Stand danach', value: `${money(ctx, lowest.cents)} am ${day(ctx, lowest.date)}` });
  rows.push({ label: 'Reserve', value: money(ctx, ctx.plan.bufferCents) });

  let text: string;
  if (lowest.cents < 0) text = `Eher nicht. ${subject} würde dein Konto am ${day(ctx, lowest.date)} ins Minus bringen.`;
  else if (lowest.cents < ctx.plan.bufferCents) text = `Knapp. ${subject} geht, aber dein Konto fällt am ${day(ctx, lowest.date)} unter deine Reserve.`;
  else if (current.amountCents !== null && purchase <= current.endDate && intent.amountCents > current.amountCents) {
    text = `Besser erst ab ${day(ctx, addDays(current.endDate, 1))}. Bis dahin sind nur ${money(ctx, current.amountCents)} frei – danach passt ${lowerFirst(subject)}.`;
  } else {
    text = `Ja, das passt. ${subject} bringt dein Konto nicht unter die Reserve.`
      + (after.amountCents !== null ? ` Danach sind bis ${day(ctx, after.endDate)} noch ${money(ctx, after.amountCents)} frei.` : '');
  }
  return { kind: 'afford', text, rows, link: { href: '/future/', label: 'Im Simulator durchspielen' }, intent };
}

function monthName(month: string): string {
  return formatDay(`${month}-01`, { month: 'long', year: 'numeric' });
}

function answerSpending(ctx: Context, intent: Extract<Intent, { kind: 'spending' }>): Answer {
  const thisMonth = ctx.anchor.slice(0, 7);
  const lastMonth = addMonths(`${thisMonth}-01`, -1).slice(0, 7);
  const data = intent.previousMonth
    ? spendingByCategory(ctx.plan, lastMonth, ctx.rules)
    : spendingByCategory(ctx.plan, thisMonth, ctx.rules) ?? spendingByCategory(ctx.plan, lastMonth, ctx.rules);
  if (!data) {
    return {
      kind: 'spending',
      text: 'Dafür brauche ich echte Buchungen. Lies einen Kontoauszug ein oder verbinde deine Bank, dann sehe ich, wofür dein Geld rausgeht.',
      rows: [],
      link: { href: '/settings/?import=csv', label: 'Kontoauszug einlesen' },
    };
  }
  const month = monthName(data.month);
  const amount = (cents: number) => formatMoney(cents, data.currency);
  if (intent.term) {
    const term = intent.term.toLowerCase();
    const hit = data.categories.find((c) => c.category.toLowerCase().includes(term) || term.includes(c.category.toLowerCase()));
    if (!hit) {
      return {
        kind: 'spending',
        text: `Für „${intent.term}“ finde ich im ${month} keine Ausgaben.`,
        rows: data.categories.slice(0, 3).map((c) => ({ label: c.category, value: amount(c.cents) })),
      };
    }
    return {
      kind: 'spending',
      text: `Im ${month} hast du für ${hit.category} ${amount(hit.cents)} ausgegeben – ${hit.share} % deiner Ausgaben.`,
      rows: [{ label: 'Buchungen', value: String(hit.count) }, { label: 'Alle Ausgaben', value: amount(data.totalCents) }],
    };
  }
  return {
    kind: 'spending',
    text: `Im ${month} sind ${amount(data.totalCents)} rausgegangen. Am meisten für:`,
    rows: data.categories.slice(0, 4).map((c) => ({ label: c.category, value: `${amount(c.cents)} · ${c.share} %` })),
  };
}

function runningSubscriptions(ctx: Context) {
  const rows = subscriptionEquivalents(ctx.plan, ctx.anchor).rows.filter((r) => r.monthlyCents > 0).sort((a, b) => b.monthlyCents - a.monthlyCents);
  return { rows, totalCents: rows.reduce((sum, r) => sum + r.monthlyCents, 0) };
}

function answerSubscriptions(ctx: Context): Answer {
  const { rows, totalCents } = runningSubscriptions(ctx);
  if (rows.length === 0) {
    return { kind: 'subscriptions', text: 'Du hast keine laufenden Abos eingetragen.', rows: [], link: { href: '/subscriptions/', label: 'Abo hinzufügen' } };
  }
  return {
    kind: 'subscriptions',
    text: `Deine ${rows.length} Abos kosten dich umgerechnet ${money(ctx, totalCents)} im Monat.`,
    rows: rows.slice(0, 5).map((r) => ({ label: r.name, value: `${money(ctx, r.monthlyCents)} / Monat` })),
    link: { href: '/subscriptions/', label: 'Alle Abos' },
  };
}

function answerUpcoming(ctx: Context, income: boolean): Answer {
  const direction = income ? 'income' : 'expense';
  const list = projectedOccurrencesBetween(ctx.plan, ctx.anchor, addDays(ctx.anchor, 13))
    .filter((o) => o.direction === direction && !isInternalRecordId(o.recordId))
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  if (list.length === 0) {
    return {
      kind: 'upcoming',
      text: income ? 'In den nächsten zwei Wochen kommt laut Plan nichts rein.' : 'In den nächsten zwei Wochen wird laut Plan nichts abgebucht.',
      rows: [],
    };
  }
  return {
    kind: 'upcoming',
    text: income ? 'Das kommt in den nächsten zwei Wochen rein:' : 'Das wird in den nächsten zwei Wochen abgebucht:',
    rows: list.slice(0, 6).map((o) => ({ label: `${o.title} · ${day(ctx, o.date)}`, value: (income ? '+' : '−') + money(ctx, o.amountCents) })),
    link: { href: '/payments/', label: 'Zahlungskalender' },
  };
}

function answerLowest(ctx: Context): Answer {
  const low = lowestFrom(ctx.base, ctx.anchor) ?? { date: ctx.anchor, cents: ctx.todayCents };
  let text: string;
  if (low.cents < 0) text = `Achtung: Am ${day(ctx, low.date)} rutscht dein Konto auf ${money(ctx, low.cents)}.`;
  else if (low.cents < ctx.plan.bufferCents) text = `Am knappsten wird es am ${day(ctx, low.date)} mit ${money(ctx, low.cents)} – unter deiner Reserve, aber nicht im Minus.`;
  else text = `Es wird nicht knapp. Am niedrigsten ist dein Konto am ${day(ctx, low.date)} mit ${money(ctx, low.cents)}.`;
  return {
    kind: 'lowest',
    text,
    rows: [{ label: 'Reserve', value: money(ctx, ctx.plan.bufferCents) }, { label: 'Zeitraum', value: `bis ${day(ctx, ctx.twelveEnd)}` }],
    link: { href: '/future/', label: 'Zur Prognose' },
  };
}

function answerGoal(ctx: Context, term: string | null): Answer {
  const goals = ctx.plan.goals;
  const link = { href: '/goals/', label: 'Zu den Sparzielen' };
  if (goals.length === 0) return { kind: 'goal', text: 'Du hast noch kein Sparziel angelegt.', rows: [], link: { href: '/goals/', label: 'Sparziel anlegen' } };
  const matched = term ? goals.filter((g) => g.title.toLowerCase().includes(term.toLowerCase())) : [];
  const shown = matched.length > 0 ? matched : goals;
  const rows = shown.slice(0, 3).map((g) => {
    const missing = g.targetAmountCents - g.alreadySavedCents;
    if (missing <= 0) return { label: g.title, value: 'erreicht' };
    const reach = projectGoalReachDate(g, ctx.balanceDate).date;
    return { label: g.title, value: reach ? `${money(ctx, missing)} offen · ca. ${day(ctx, reach)}` : `${money(ctx, missing)} offen · ohne Sparrate kein Datum` };
  });
  if (goals.length === 1 || matched.length === 1) {
    const goal = goals.length === 1 ? goals[0] : matched[0];
    const reach = projectGoalReachDate(goal, ctx.balanceDate).date;
    const text = reach
      ? `„${goal.title}“ erreichst du mit deiner Sparrate voraussichtlich am ${day(ctx, reach)}.`
      : `Für „${goal.title}“ ist keine monatliche Sparrate eingetragen, deshalb kann ich kein Datum nennen.`;
    return { kind: 'goal', text, rows, link };
  }
  return { kind: 'goal', text: 'So stehen deine Sparziele:', rows, link };
}

function answerSave(ctx: Context): Answer {
  const hints = findSavingsHints(ctx.plan, ctx.base).slice(0, 3);
  if (hints.length === 0) {
    return {
      kind: 'save',
      text: `Mir fällt in deinem Plan nichts Auffälliges auf. Deine Abos kosten zusammen ${money(ctx, runningSubscriptions(ctx).totalCents)} im Monat – dort lohnt sich ein Blick am ehesten.`,
      rows: [],
      link: { href: '/subscriptions/', label: 'Abos ansehen' },
    };
  }
  const route = hints[0].route.endsWith('/') ? hints[0].route : `${hints[0].route}/`;
  return { kind: 'save', text: 'Hier sehe ich Möglichkeiten:', rows: hints.map((h) => ({ label: h.title, value: h.reason })), link: { href: route, label: 'Ansehen' } };
}

function answerIntent(ctx: Context, intent: Intent): Answer {
  switch (intent.kind) {
    case 'safe': return { ...answerSafe(ctx), intent };
    case 'afford': return answerAfford(ctx, intent);
    case 'balance': return { ...answerBalance(ctx, intent.date), intent };
    case 'spending': return { ...answerSpending(ctx, intent), intent };
    case 'subscriptions': return { ...answerSubscriptions(ctx), intent };
    case 'upcoming': return { ...answerUpcoming(ctx, intent.income), intent };
    case 'lowest': return { ...answerLowest(ctx), intent };
    case 'goal': return { ...answerGoal(ctx, intent.term), intent };
    case 'save': return { ...answerSave(ctx), intent };
    default: return { kind: 'unknown', text: '', rows: [] };
  }
}

/**
 * The answer to one question. `earlier` is the intent of the newest earlier answer that has one
 * (for follow-ups such as "und ein Fahrrad?"). Throws when the plan cannot be computed.
 */
export function answerQuestion(plan: Plan, question: string, earlier: Intent | null, today: PlanDate = todayBerlin(), rules: readonly CategoryRule[] = []): Answer {
  const ctx = context(plan, today, rules);
  const intent = parseQuestion(question, ctx.anchor);
  if (intent.kind !== 'unknown') return answerIntent(ctx, intent);
  if (earlier?.kind === 'afford') {
    const follow = readFollowUp(question, earlier);
    if (follow?.kind === 'afford') return answerAfford(ctx, follow.intent);
    if (follow?.kind === 'price') {
      return {
        kind: 'unknown',
        text: `Was kostet ${follow.item}? Gib den Preis ein, dann rechne ich es durch.`,
        rows: [],
        suggestions: [{ intent: 'afford', question: `Kann ich mir ${follow.item} für … € leisten?`, needsAmount: true }],
        intent: follow.intent,
      };
    }
  }
  return { kind: 'unknown', text: 'Das habe ich nicht sicher verstanden. Meintest du eine davon?', rows: [], suggestions: suggestionsFor(question) };
}
