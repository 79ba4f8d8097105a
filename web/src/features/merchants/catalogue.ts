import { normalizeMerchantText } from './normalize';

export type MerchantPurpose =
  | 'video' | 'music' | 'gaming' | 'audiobooks' | 'news' | 'cloud'
  | 'software' | 'education' | 'fitness' | 'mobility' | 'communication' | 'other';

export type MerchantKind = 'subscription' | 'mixed';

export interface MerchantEntry {
  readonly key: string;
  readonly name: string;
  readonly purpose: MerchantPurpose;
  readonly kind: MerchantKind;
  /** German sentence shown as the subscription's description. */
  readonly description: string;
  /** Tested against the normalised text. */
  readonly patterns: readonly RegExp[];
  readonly officialHosts: readonly string[];
  readonly manageUrl: string | null;
}

// Patterns run on normalised text: lower case, only letters, digits, "+", "*", ".", "/" and
// single blanks remain.
export const merchantCatalogue: readonly MerchantEntry[] = [
  {
    key: 'claude', name: 'Claude', purpose: 'software', kind: 'subscription',
    description: 'KI-Assistent von Anthropic (Pro/Max).',
    patterns: [/\banthropic\b/, /\bclaude\.ai\b/, /\bclaude\s+(?:pro|max)\b/],
    officialHosts: ['claude.ai', 'anthropic.com'],
    manageUrl: 'https://claude.ai/settings/billing',
  },
  {
    key: 'antigravity', name: 'Google Antigravity', purpose: 'software', kind: 'subscription',
    description: 'KI-Programmierumgebung von Google.',
    patterns: [/\bantigravity\b/],
    officialHosts: ['antigravity.google', 'google.com'],
    manageUrl: null,
  },
  {
    key: 'do.de', name: 'do.de (Domain)', purpose: 'cloud', kind: 'subscription',
    description: 'Domain-Anbieter. Meist einmal im Jahr fällig.',
    patterns: [/\bdo\.de\b/, /\bdomain\s*offensive\b/],
    officialHosts: ['do.de'],
    manageUrl: null,
  },
  {
    key: 'hostinger', name: 'Hostinger', purpose: 'cloud', kind: 'subscription',
    description: 'Domains und Webseiten-Hosting.',
    patterns: [/\bhostinger\b/],
    officialHosts: ['hostinger.com', 'hostinger.de'],
    manageUrl: 'https://hpanel.hostinger.com/billings',
  },
  {
    key: 'ionos', name: 'IONOS', purpose: 'cloud', kind: 'subscription',
    description: 'Domains, Webseiten und E-Mail.',
    patterns: [/\bionos\b/],
    officialHosts: ['ionos.de', 'ionos.com'],
    manageUrl: null,
  },
  {
    key: 'strato', name: 'Strato', purpose: 'cloud', kind: 'subscription',
    description: 'Domains, Webseiten und Cloud-Speicher.',
    patterns: [/\bstrato\b/],
    officialHosts: ['strato.de'],
    manageUrl: null,
  },
  {
    key: 'namecheap', name: 'Namecheap', purpose: 'cloud', kind: 'subscription',
    description: 'Domain-Anbieter.',
    patterns: [/\bnamecheap\b/],
    officialHosts: ['namecheap.com'],
    manageUrl: null,
  },
  {
    key: 'netflix', name: 'Netflix', purpose: 'video', kind: 'subscription',
    description: 'Video-Streaming für Serien und Filme.',
    patterns: [/\bnetflix\b/],
    officialHosts: ['netflix.com'],
    manageUrl: 'https://www.netflix.com/account',
  },
  {
    key: 'spotify', name: 'Spotify', purpose: 'music', kind: 'subscription',
    description: 'Musik- und Podcast-Streaming.',
    patterns: [/\bspotify\b/],
    officialHosts: ['spotify.com'],
    manageUrl: 'https://www.spotify.com/account/subscription/',
  },
  {
    key: 'disney-plus', name: 'Disney+', purpose: 'video', kind: 'subscription',
    description: 'Video-Streaming von Disney, Pixar, Marvel und Star Wars.',
    patterns: [/\bdisney\s*(?:\+|plus)/],
    officialHosts: ['disneyplus.com'],
    manageUrl: 'https://www.disneyplus.com/account',
  },
  {
    key: 'amazon-prime', name: 'Amazon Prime', purpose: 'video', kind: 'subscription',
    description: 'Mitgliedschaft mit Versandvorteilen und Prime Video.',
    patterns: [/\bamazon\s*prime\b/, /\bprime\s*video\b/, /\bamzn\s*prime\b/],
    officialHosts: ['amazon.de', 'primevideo.com'],
    manageUrl: 'https://www.amazon.de/gp/primecentral',
  },
  {
    key: 'youtube-premium', name: 'YouTube Premium', purpose: 'video', kind: 'subscription',
    description: 'Werbefreies YouTube inklusive YouTube Music.',
    patterns: [/\byoutube\s*(?:premium|music)\b/],
    officialHosts: ['youtube.com'],
    manageUrl: 'https://www.youtube.com/paid_memberships',
  },
  {
    key: 'apple', name: 'Apple (App Store, iCloud+, Apple One)', purpose: 'cloud', kind: 'mixed',
    description: 'Abrechnungen über Apple können Abos oder Einzelkäufe aus dem App Store sein.',
    patterns: [/\bapple\.com\/bill\b/, /\bicloud\b/, /\bapple\s*(?:one|music|tv)\b/],
    officialHosts: ['apple.com', 'icloud.com'],
    manageUrl: 'https://apps.apple.com/account/subscriptions',
  },
  {
    key: 'google-play', name: 'Google Play', purpose: 'other', kind: 'mixed',
    description: 'Abrechnungen über Google Play können Abos oder Einzelkäufe sein.',
    patterns: [/\bgoogle\s*play\b/, /\bgoogle\s*\*/, /\bgoogle\s*one\b/],
    officialHosts: ['play.google.com', 'one.google.com'],
    manageUrl: 'https://play.google.com/store/account/subscriptions',
  },
  {
    key: 'microsoft', name: 'Microsoft (365, Xbox Game Pass)', purpose: 'software', kind: 'mixed',
    description: 'Microsoft-Abos wie Microsoft 365 oder Xbox Game Pass; Käufe im Store sind einmalig.',
    patterns: [/\bmicrosoft\s*365\b/, /\boffice\s*365\b/, /\bxbox\b/, /\bgame\s*pass\b/, /\bmsft\b/],
    officialHosts: ['microsoft.com', 'xbox.com'],
    manageUrl: 'https://account.microsoft.com/services',
  },
  {
    key: 'adobe', name: 'Adobe', purpose: 'software', kind: 'subscription',
    description: 'Creative-Cloud- und Acrobat-Abos.',
    patterns: [/\badobe\b/],
    officialHosts: ['adobe.com'],
    manageUrl: 'https://account.adobe.com/plans',
  },
  {
    key: 'dropbox', name: 'Dropbox', purpose: 'cloud', kind: 'subscription',
    description: 'Cloud-Speicher und Dateifreigabe.',
    patterns: [/\bdropbox\b/],
    officialHosts: ['dropbox.com'],
    manageUrl: 'https://www.dropbox.com/account/plan',
  },
  {
    key: 'epic-games', name: 'Epic Games', purpose: 'gaming', kind: 'mixed',
    description: 'Spiele-Store. Käufe sind meist einmalig; wiederkehrend ist z. B. das Fortnite-Crew-Abo.',
    patterns: [/\bepic\s*games\b/, /\bfortnite\b/],
    officialHosts: ['epicgames.com', 'fortnite.com'],
    manageUrl: null,
  },
  {
    key: 'steam', name: 'Steam', purpose: 'gaming', kind: 'mixed',
    description: 'Spiele-Store von Valve. Käufe sind in der Regel einmalig.',
    patterns: [/\b(?:steampowered|steam\s*games|steam)\b/, /\bvalve\b/],
    officialHosts: ['steampowered.com', 'steamcommunity.com'],
    manageUrl: null,
  },
  {
    key: 'playstation-plus', name: 'PlayStation Plus', purpose: 'gaming', kind: 'subscription',
    description: 'Online-Mitgliedschaft für PlayStation.',
    // "+" is no word character, so the boundary is only asked of "plus".
    patterns: [/\bplaystation\s*(?:plus\b|\+)/, /\bps\s*plus\b/],
    officialHosts: ['playstation.com'],
    manageUrl: null,
  },
  {
    key: 'dazn', name: 'DAZN', purpose: 'video', kind: 'subscription',
    description: 'Sport-Streaming.',
    patterns: [/\bdazn\b/],
    officialHosts: ['dazn.com'],
    manageUrl: null,
  },
  {
    key: 'audible', name: 'Audible', purpose: 'audiobooks', kind: 'subscription',
    description: 'Hörbuch-Abo von Amazon.',
    patterns: [/\baudible\b/],
    officialHosts: ['audible.de', 'audible.com'],
    manageUrl: null,
  },
  {
    key: 'chatgpt', name: 'ChatGPT', purpose: 'software', kind: 'subscription',
    description: 'KI-Assistent von OpenAI (Plus/Pro).',
    patterns: [/\bchatgpt\b/, /\bopenai\b/],
    officialHosts: ['chatgpt.com', 'openai.com'],
    manageUrl: null,
  },
];

const byKey = new Map(merchantCatalogue.map((entry) => [entry.key, entry]));

/** First catalogue entry (in catalogue order) with a pattern matching the normalised text. */
export function matchMerchant(text: string): MerchantEntry | null {
  const normalised = normalizeMerchantText(text);
  if (normalised.length < 3) return null;
  for (const entry of merchantCatalogue) {
    if (entry.patterns.some((pattern) => pattern.test(normalised))) return entry;
  }
  return null;
}

export function merchantByKey(key: string | null | undefined): MerchantEntry | null {
  if (!key) return null;
  return byKey.get(key) ?? null;
}

/** True when the URL is https on one of the entry's official hosts or a subdomain of one. */
export function isOfficialManageUrl(url: string | null | undefined, entry: MerchantEntry | null | undefined): boolean {
  if (!url || !entry) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol !== 'https:') return false;
  const host = parsed.hostname.toLowerCase();
  return entry.officialHosts.some((official) => host === official || host.endsWith('.' + official));
}
