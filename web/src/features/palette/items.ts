// The command palette's entries: quick actions, every route and the first records of the plan,
// in a fixed order, and the word filter over them.
import { formatAmount } from '@/lib/format';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { allAccounts } from '@/features/accounts/lookup';
import { navLabelsDe, navLabelsEn, routeOrder, navLabel, type RouteKey } from '@/features/shell/routes';

export type PaletteAction =
  | { type: 'route'; href: string }
  | { type: 'capture' }
  | { type: 'lock' };

export type PaletteIcon = RouteKey | 'capture' | 'payment' | 'subscription' | 'goal' | 'lock' | 'account' | 'holding';

export interface PaletteItem {
  id: string;
  group: string;
  label: string;
  detail?: string;
  keywords: string;
  icon: PaletteIcon;
  action: PaletteAction;
}

export const paletteLimits = { subscriptions: 25, payments: 25, goals: 15, holdings: 15, empty: 18, results: 24 } as const;

/** Lower case by German rules. */
function lower(text: string): string {
  return text.toLocaleLowerCase('de-DE');
}

export function paletteItems(plan: Plan, lockAvailable: boolean): PaletteItem[] {
  const items: PaletteItem[] = [];
  const quick = tr('Schnellaktionen', 'Quick actions');
  // German group names stay searchable in English, so that "abo netflix" finds the same rows.
  items.push({
    id: 'action:capture', group: quick, label: tr('Schnellerfassung öffnen (Text / Sprache / Beleg)', 'Open quick add (text / voice / receipt)'),
    detail: 'Alt+E', keywords: 'schnellaktionen erfassen schnellaussage ausgabe einnahme kassensturz darlehen', icon: 'capture', action: { type: 'capture' },
  });
  items.push({
    id: 'action:new-payment', group: quick, label: tr('Neue Zahlung anlegen', 'Add new payment'),
    keywords: tr('schnellaktionen neue zahlung buchung ausgabe einnahme', 'schnellaktionen neue zahlung buchung ausgabe einnahme new payment booking expense income'),
    icon: 'payment', action: { type: 'route', href: '/payments/?new=1' },
  });
  items.push({
    id: 'action:new-sub', group: quick, label: tr('Neues Abonnement hinzufügen', 'Add new subscription'),
    keywords: tr('schnellaktionen neues abo vertrag subscription', 'schnellaktionen neues abo vertrag subscription new contract'),
    icon: 'subscription', action: { type: 'route', href: '/subscriptions/?new=1' },
  });
  items.push({
    id: 'action:new-goal', group: quick, label: tr('Neues Sparziel erstellen', 'Create new savings goal'),
    keywords: tr('schnellaktionen sparziel sparen goal', 'schnellaktionen sparziel sparen goal saving'),
    icon: 'goal', action: { type: 'route', href: '/goals/?new=1' },
  });
  if (lockAvailable) {
    items.push({
      id: 'action:lock', group: quick, label: tr('App jetzt sperren (Anmeldung)', 'Lock app now (sign-in)'),
      keywords: tr('schnellaktionen sperren lock abmelden logout passwort sicherheit', 'schnellaktionen sperren lock abmelden logout passwort sicherheit password security'),
      icon: 'lock', action: { type: 'lock' },
    });
  }
  for (const key of routeOrder) {
    items.push({
      id: `route:${key}`, group: 'Navigation', label: navLabel(key), detail: `/${key}/`,
      keywords: `${key} ${navLabelsDe[key]} ${navLabelsEn[key]}`, icon: key, action: { type: 'route', href: `/${key}/` },
    });
  }
  const accountsGroup = tr('Konten', 'Accounts');
  for (const account of allAccounts(plan)) {
    const currency = account.currency || 'EUR';
    items.push({
      id: `acc:${account.id}`, group: accountsGroup, label: account.name, detail: `${formatAmount(account.openingBalanceCents, currency)} · ${currency}`,
      keywords: `konten ${account.name} ${currency} ${account.kind}`, icon: 'account', action: { type: 'route', href: '/settings/' },
    });
  }
  const subscriptionsGroup = tr('Abonnements', 'Subscriptions');
  for (const s of plan.subscriptions.slice(0, paletteLimits.subscriptions)) {
    items.push({
      id: `sub:${s.id}`, group: subscriptionsGroup, label: s.planName ? `${s.serviceName} · ${s.planName}` : s.serviceName,
      detail: formatAmount(s.amountCents), keywords: `abonnements ${s.serviceName} ${s.planName} ${s.category}`, icon: 'subscription',
      action: { type: 'route', href: '/subscriptions/' },
    });
  }
  const paymentsGroup = tr('Zahlungen', 'Payments');
  for (const e of plan.events.slice(0, paletteLimits.payments)) {
    items.push({
      id: `ev:${e.id}`, group: paymentsGroup, label: e.title, detail: `${e.direction === 'income' ? '+' : '\u2212'}${formatAmount(e.amountCents)}`,
      keywords: `zahlungen ${e.title} ${e.category}`, icon: 'payment', action: { type: 'route', href: '/payments/' },
    });
  }
  const goalsGroup = tr('Sparziele', 'Savings goals');
  for (const g of plan.goals.slice(0, paletteLimits.goals)) {
    items.push({
      id: `goal:${g.id}`, group: goalsGroup, label: g.title, detail: `${formatAmount(g.alreadySavedCents)} / ${formatAmount(g.targetAmountCents)}`,
      keywords: `${g.title} sparziel`, icon: 'goal', action: { type: 'route', href: '/goals/' },
    });
  }
  for (const h of (plan.holdings ?? []).slice(0, paletteLimits.holdings)) {
    items.push({
      id: `hold:${h.id}`, group: 'Depot', label: h.name, detail: h.isin, keywords: `${h.name} ${h.isin} depot wertpapier`, icon: 'holding',
      action: { type: 'route', href: '/dashboard/' },
    });
  }
  return items;
}

/** The items a query shows: every word must occur in label, group or keywords; fixed order, capped. */
export function filterPalette(items: readonly PaletteItem[], query: string): PaletteItem[] {
  const words = lower(query.trim()).split(/\s+/).filter(Boolean);
  if (words.length === 0) return items.slice(0, paletteLimits.empty);
  const result: PaletteItem[] = [];
  for (const item of items) {
    const haystack = lower(`${item.label} ${item.group} ${item.keywords}`);
    if (words.every((w) => haystack.includes(w))) {
      result.push(item);
      if (result.length === paletteLimits.results) break;
    }
  }
  return result;
}
