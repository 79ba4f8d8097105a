// Acceptance of the terms of use, recorded per terms version in local storage.
export const termsVersion = '2026-12-17';
export const termsStorageKey = 'vellanorda-terms-accepted-v1';

function storage(): Storage | null {
  try { return typeof window === 'undefined' ? null : window.localStorage; } catch { return null; }
}

export function acceptTerms(now: Date = new Date(), store: Storage | null = storage()): void {
  try { store?.setItem(termsStorageKey, JSON.stringify({ version: termsVersion, at: now.toISOString() })); } catch { /* ignored */ }
}

export function hasAcceptedTerms(store: Storage | null = storage()): boolean {
  try {
    const raw = store?.getItem(termsStorageKey);
    if (!raw) return false;
    const value: unknown = JSON.parse(raw);
    return typeof value === 'object' && value !== null && (value as { version?: unknown }).version === termsVersion;
  } catch { return false; }
}
