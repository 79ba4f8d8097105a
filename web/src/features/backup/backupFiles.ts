// Backup files of the settings page: names, the loading checks, the activity entry of a saved
// backup, and the English display of stored restore-point reasons.
import { currentLanguage, tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { parseBackup, VaultError, type BackupImportResult } from '@/lib/backup';
import { appendActivity } from '@/lib/activity';
import { syncFormat } from '@/lib/sync';
import type { SaveResult } from '@/platform';

/** Backups above this size are refused before they are read. */
export const maxBackupBytes = 8 * 1024 * 1024;

export function plainBackupName(plan: Pick<Plan, 'isDemo'>, today: string): string {
  return plan.isDemo ? `VELLANORDA-Demo-${today}.json` : `VELLANORDA-${today}.json`;
}

export function encryptedBackupName(today: string): string {
  return `VELLANORDA-verschluesselt-${today}.vnsync.json`;
}

export const backupMessages = {
  tooLarge: () => tr('Die Sicherungsdatei ist zu groß (maximal 8 MB).', 'The backup file is too large (at most 8 MB).'),
  encrypted: () => tr(
    'Das ist eine verschlüsselte Sicherung. Importiere sie unter „Anmeldung & Sicherheit“ mit deinem Sicherungspasswort.',
    'This is an encrypted backup. Import it under “Sign-in & security” with your backup password.',
  ),
  invalid: () => tr(
    'Diese Datei enthält keinen gültigen VELLANORDA-Finanzplan. Bitte prüfe das Format und mögliche doppelte Einträge.',
    'This file does not contain a valid VELLANORDA plan. Please check the format and possible duplicate entries.',
  ),
  saveFailed: () => tr('Die Sicherung konnte nicht gespeichert werden.', 'The backup could not be saved.'),
  encryptFailed: () => tr('Die verschlüsselte Sicherung ist fehlgeschlagen.', 'The encrypted backup failed.'),
};

/** Raised when a chosen backup cannot be loaded; the message is the user text. */
export class BackupLoadError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'BackupLoadError';
  }
}

/** True for the text of an encrypted sync file: its top-level `format` names it (what the plan holds does not count). */
export function isEncryptedBackupText(text: string): boolean {
  try {
    const value: unknown = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
    return typeof value === 'object' && value !== null && (value as { format?: unknown }).format === syncFormat;
  } catch {
    return false;
  }
}

/** Reads a chosen backup: size first, then an encrypted file is pointed to the sync import, then the backup reader. */
export async function loadBackupFile(file: Blob, readText: (file: Blob) => Promise<string>): Promise<BackupImportResult> {
  if (file.size > maxBackupBytes) throw new BackupLoadError(backupMessages.tooLarge());
  const text = await readText(file);
  if (isEncryptedBackupText(text)) throw new BackupLoadError(backupMessages.encrypted());
  try {
    return await parseBackup(text);
  } catch (error) {
    throw new BackupLoadError(error instanceof VaultError ? error.message : backupMessages.invalid());
  }
}

/** The activity entry of a backup that was saved or downloaded; a cancelled save writes none. */
export async function logBackup(result: SaveResult): Promise<void> {
  if (result.status === 'cancelled') return;
  await appendActivity([{
    kind: 'backup', entity: 'plan', actor: 'user', outcome: 'confirmed', source: 'settings', provider: null,
    entityId: null, label: null, amountCents: null, counts: null, relatedId: null, changes: [],
  }]);
}

/** Stored German reasons and their English display; `<…>` parts are carried over unchanged. Tried in order. */
const reasonRows: ReadonlyArray<readonly [string, string]> = [
  ['Manuell gesichert', 'Saved manually'],
  ['Beim ersten Start von VELLANORDA <…>', 'On the first start of VELLANORDA <…>'],
  ['Vor dem Laden des Demoplans', 'Before loading the demo plan'],
  ['Vor dem Import eines Kontoauszugs', 'Before importing a statement'],
  ['Vor dem Import mehrerer Kontoauszüge', 'Before importing several statements'],
  ['Vor dem Import einer Sicherung', 'Before importing a backup'],
  ['Vor dem Import', 'Before the import'],
  ['Vor dem Trade-Republic-Import', 'Before the Trade Republic import'],
  ['Vor der Einrichtung eines neuen Plans', 'Before setting up a new plan'],
  ['Vor dem Start mit leerem Plan', 'Before starting with an empty plan'],
  ['Vor dem Leeren aller Daten', 'Before clearing all data'],
  ['Vor dem Ändern eines Kontos', 'Before changing an account'],
  ['Vor dem Hinzufügen eines Kontos', 'Before adding an account'],
  ['Vor dem Entfernen eines Kontos', 'Before removing an account'],
  ['Vor dem Entfernen einer Umbuchung', 'Before removing a transfer'],
  ['Vor dem Einplanen einer Umbuchung', 'Before planning a transfer'],
  ['Vor E2E-Geräte-Sync (.vnsync)', 'Before E2E device sync (.vnsync)'],
  ['Vor Cloud-Sync-Übernahme', 'Before applying cloud sync'],
  ['Vor Bankabruf (<…>)', 'Before bank fetch (<…>)'],
  ['Vor dem Update auf <…>', 'Before the update to <…>'],
  ['Vor dem Übernehmen eines Szenarios', 'Before applying a scenario'],
  ['Vor dem Wiederherstellen vom <…>', 'Before restoring the state of <…>'],
  ['Plan ersetzt', 'Plan replaced'],
];

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const reasonPatterns = reasonRows.map(([german, english]) => {
  const [head, tail = null] = german.split('<…>');
  const pattern = new RegExp(`^${escape(head)}${tail === null ? '' : `([\\s\\S]*)${escape(tail)}`}$`);
  return { pattern, english };
});

/** A stored reason as shown: unchanged in German, translated by the table in English (unknown ones as stored). */
export function translateRestoreReason(reason: string): string {
  if (currentLanguage() !== 'en') return reason;
  for (const { pattern, english } of reasonPatterns) {
    const match = pattern.exec(reason);
    if (match) return match.length > 1 ? english.replace('<…>', () => match[1]) : english;
  }
  return reason;
}
