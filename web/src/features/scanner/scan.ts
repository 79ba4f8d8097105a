// Small rules of the contract scanner: which files it takes, how far the preview looks and which
// failure text it shows.
import { tr } from '@/lib/i18n';
import type { OfferForm } from '@/features/offers';

export const acceptedMimeTypes: ReadonlySet<string> = new Set(['image/png', 'image/jpeg', 'image/webp', 'application/pdf']);
export const maxScanFileBytes = 5_242_880;

/** A PDF, PNG, JPEG or WebP file of 1 byte to 5 MiB. */
export function acceptedFile(file: { type: string; size: number }): boolean {
  return acceptedMimeTypes.has(file.type) && file.size >= 1 && file.size <= maxScanFileBytes;
}

/** Months the preview covers: the fixed total term, else the minimum term, else 12; within 1 to 120. */
export function previewHorizon(values: Pick<OfferForm, 'fixedMonths' | 'term'>): number {
  const pick = values.fixedMonths.trim() || values.term.trim();
  const months = pick === '' ? 12 : Number(pick);
  return Math.min(120, Math.max(1, Number.isFinite(months) ? Math.trunc(months) : 12));
}

export const unreadableMessage = () => tr('Die Daten konnten nicht gelesen werden.', 'The data could not be read.');

/** The text of a failed read: the failure's own message when it is one of ours, else the general one. */
export function readFailure(failure: unknown, known: boolean): string {
  return known && failure instanceof Error && failure.message ? failure.message : unreadableMessage();
}
