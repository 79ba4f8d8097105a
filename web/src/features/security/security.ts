// Rules of the security card that need no React: the form checks, texts and file names.
import { localeTag, tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { charLength, minPassphraseLength } from '@/lib/vault';

/** Address of the public web edition (a build setting), where browsers without Web Crypto are sent. */
export const webEditionUrl = (process.env.NEXT_PUBLIC_VN_WEB_URL || 'https://vellanorda.app').replace(/\/+$/, '');

export const syncImportReason = 'Vor E2E-Geräte-Sync (.vnsync)';

export function syncFileName(today: string): string {
  return `VELLANORDA-Sync-${today}.vnsync`;
}

export function autoLockLabel(minutes: number): string {
  return minutes === 0 ? tr('Aus', 'Off') : tr(`${minutes} Min.`, `${minutes} min`);
}

const tooShort = () => tr('Bitte wähle ein Passwort mit mindestens 10 Zeichen.', 'Please choose a password with at least 10 characters.');
const mismatch = () => tr('Die beiden Passwörter stimmen nicht überein.', 'The two passwords do not match.');

export function setupError(password: string, confirm: string): string | null {
  if (charLength(password) < minPassphraseLength) return tooShort();
  return password === confirm ? null : mismatch();
}

export function changeError(next: string, confirm: string): string | null {
  if (charLength(next) < minPassphraseLength) return tr('Das neue Passwort muss mindestens 10 Zeichen lang sein.', 'The new password must be at least 10 characters long.');
  return next === confirm ? null : tr('Die neuen Passwörter stimmen nicht überein.', 'The new passwords do not match.');
}

export function syncExportError(password: string, confirm: string): string | null {
  if (charLength(password) < minPassphraseLength) return tr('Das Sync-Passwort muss mindestens 10 Zeichen lang sein.', 'The sync password must be at least 10 characters long.');
  return password === confirm ? null : tr('Die Sync-Passwörter stimmen nicht überein.', 'The sync passwords do not match.');
}

/** The recovery-code file offered right after set-up. */
export function setupRecoveryFileText(code: string): string {
  return [
    tr('VELLANORDA – Persönlicher Wiederherstellungscode', 'VELLANORDA – Personal recovery code'),
    tr('Bewahre diesen Code sicher und getrennt vom Gerät auf.', 'Keep this code safe and separate from the device.'),
    tr('Er wird nur einmal angezeigt.', 'It is shown only once.'),
    '',
    code,
    '',
  ].join('\n');
}

/** A time stamp in local date and time of the interface language; the text itself when it is no time. */
export function localDateTime(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return new Intl.DateTimeFormat(localeTag(), { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

/** Accounts (the main one and the further ones) and payments of a plan. */
export function planCounts(plan: Plan): { accounts: number; payments: number } {
  return { accounts: 1 + (plan.accounts?.length ?? 0), payments: plan.events.length };
}

export function syncImportSummary(plan: Plan, exportedAt: string): string {
  const { accounts, payments } = planCounts(plan);
  return tr(
    `Datei ist vollständig und unbeschädigt. Gespeichert am ${localDateTime(exportedAt)} · ${accounts} Konten · ${payments} Zahlungen.`,
    `The file is complete and undamaged. Saved on ${localDateTime(exportedAt)} · ${accounts} accounts · ${payments} payments.`,
  );
}
