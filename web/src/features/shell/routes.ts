// Route keys, navigation groups and labels of the frame, and the title of every page.
import { currentLanguage, tr } from '@/lib/i18n';

/** The day formatter pages share lives in the domain core; the frame hands it on. */
export { formatDay } from '@/lib/format';

export const routeOrder = [
  'dashboard', 'future', 'scenarios', 'payments', 'subscriptions', 'goals',
  'budgets', 'cards', 'scanner', 'offers', 'banks', 'activity', 'settings',
] as const;
export type RouteKey = (typeof routeOrder)[number];

export const navGroups: readonly { heading: 'planning' | 'tools' | null; keys: readonly RouteKey[] }[] = [
  { heading: null, keys: routeOrder.slice(0, 3) },
  { heading: 'planning', keys: routeOrder.slice(3, 6) },
  { heading: 'tools', keys: routeOrder.slice(6, 10) },
];

export const navLabelsDe = {
  dashboard: 'Übersicht', future: 'Prognose', scenarios: 'Szenarien', payments: 'Zahlungen', subscriptions: 'Abonnements',
  goals: 'Sparziele', budgets: 'Budgets', cards: 'Kundenkarten', scanner: 'Vertragsscanner', offers: 'KostenKompass',
  banks: 'Bankverbindung', activity: 'Aktivitätsprotokoll', settings: 'Einstellungen',
  planning: 'Finanzplanung', tools: 'Werkzeuge',
  headline: 'Deine finanzielle Zukunft',
  intro: 'Dein Kontostand, was du ausgeben kannst, und deine Prognose auf einen Blick.',
  balance: 'Kontostand', safe: 'Frei verfügbar', forecast: 'Kontoprognose', upcoming: 'Nächste Zahlungen', whatIf: 'Was wäre, wenn …?',
} as const;
export type NavLabelKey = keyof typeof navLabelsDe;

export const navLabelsEn: Record<NavLabelKey, string> = {
  dashboard: 'Overview', future: 'Forecast', scenarios: 'Scenarios', payments: 'Payments', subscriptions: 'Subscriptions',
  goals: 'Savings goals', budgets: 'Budgets', cards: 'Loyalty cards', scanner: 'Contract scanner', offers: 'Cost compass',
  banks: 'Bank connection', activity: 'Activity log', settings: 'Settings',
  planning: 'Planning', tools: 'Tools',
  headline: 'Your financial future',
  intro: 'Your balance, what you can spend and your forecast at a glance.',
  balance: 'Balance', safe: 'Safe-to-spend', forecast: 'Balance forecast', upcoming: 'Upcoming payments', whatIf: 'What if …?',
};

export function navLabel(key: NavLabelKey): string {
  return currentLanguage() === 'en' ? navLabelsEn[key] : navLabelsDe[key];
}

export function isRouteKey(value: string): value is RouteKey {
  return (routeOrder as readonly string[]).includes(value);
}

export function routePath(key: RouteKey): string {
  return `/${key}/`;
}

function firstSegment(pathname: string | null | undefined): string {
  return (pathname ?? '/').split(/[?#]/)[0].split('/').filter(Boolean)[0] ?? '';
}

/**
 * The route the navigation marks as the current page: the first path segment when it names a route,
 * the dashboard for "/", and none for the sign-in page, the design lab and paths that match nothing.
 */
export function activeRouteKey(pathname: string | null | undefined): RouteKey | null {
  const first = firstSegment(pathname);
  if (first === '') return 'dashboard';
  return isRouteKey(first) ? first : null;
}

/** The name of the page at a path, in the current language: its navigation label, or its own name. */
export function pageLabel(pathname: string | null | undefined): string {
  const key = activeRouteKey(pathname);
  if (key) return navLabel(key);
  const first = firstSegment(pathname);
  if (first === 'login') return tr('Anmeldung', 'Sign-in');
  if (first === 'design-lab') return 'Design Lab';
  return tr('Seite nicht gefunden', 'Page not found');
}

/** The document title of the page at a path, e.g. "Zahlungen · VELLANORDA". */
export function pageTitle(pathname: string | null | undefined): string {
  return `${pageLabel(pathname)} · VELLANORDA`;
}
