import type { MerchantPurpose } from './catalogue';
import { normalizeMerchantText } from './normalize';

export type PaymentPlatform = 'paypal' | 'apple' | 'google' | 'amazon';

// Tried in this order on the normalised text.
const platformPatterns: readonly (readonly [PaymentPlatform, readonly RegExp[]])[] = [
  ['paypal', [/\bpaypal\b/]],
  ['apple', [/\bapple\.com\/bill\b/, /\bitunes\b/]],
  ['google', [/\bgoogle\s*(?:\*|play)/]],
  ['amazon', [/\bamzn\b/, /\bamazon\s*(?:digital|marketplace)\b/]],
];

/** The payment platform that hides the real merchant in a booking text, or null. */
export function detectPaymentPlatform(text: string): PaymentPlatform | null {
  const normalised = normalizeMerchantText(text);
  for (const [platform, patterns] of platformPatterns) {
    if (patterns.some((pattern) => pattern.test(normalised))) return platform;
  }
  return null;
}

// German in both languages.
export type BillingPlatformKey =
  | 'direct' | 'apple' | 'google' | 'paypal' | 'amazon' | 'microsoft' | 'steam' | 'carrier' | 'other';

export const billingPlatformLabels: Readonly<Record<BillingPlatformKey, string>> = {
  direct: 'Direktzahlung (Lastschrift, Karte, Rechnung)',
  apple: 'Apple (App Store)',
  google: 'Google Play',
  paypal: 'PayPal',
  amazon: 'Amazon',
  microsoft: 'Microsoft',
  steam: 'Steam',
  carrier: 'Mobilfunkrechnung',
  other: 'Andere',
};

// German in both languages.
export const purposeLabels: Readonly<Record<MerchantPurpose, string>> = {
  video: 'Video & Serien',
  music: 'Musik & Podcasts',
  gaming: 'Gaming',
  audiobooks: 'Hörbücher',
  news: 'Nachrichten & Magazine',
  cloud: 'Cloud-Speicher',
  software: 'Software & Werkzeuge',
  education: 'Bildung',
  fitness: 'Fitness & Gesundheit',
  mobility: 'Mobilität',
  communication: 'Telefon & Internet',
  other: 'Sonstiges',
};
