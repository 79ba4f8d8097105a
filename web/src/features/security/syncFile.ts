// The device sync file's two flows on the card: writing it from the plan, and reading a chosen one.
import { tr } from '@/lib/i18n';
import { todayBerlin } from '@/lib/dates';
import type { Plan } from '@/lib/plan';
import { encryptSyncFile, maxSyncFileBytes, syncMessages } from '@/lib/sync';
import { readFileText, saveFile, type SaveResult } from '@/platform';
import { syncFileName } from './security';

/** Encrypts the plan into a sync file and offers it for saving. */
export async function exportSyncFile(plan: Plan, password: string, appVersion: string): Promise<SaveResult> {
  const text = await encryptSyncFile(plan, password, appVersion);
  return saveFile(syncFileName(todayBerlin()), text, 'application/octet-stream');
}

/** The text of a chosen sync file, or the message why it cannot be used. */
export async function readChosenSyncFile(file: File): Promise<{ text: string } | { error: string }> {
  if (file.size > maxSyncFileBytes) return { error: syncMessages.tooLarge() };
  try {
    return { text: await readFileText(file) };
  } catch {
    return { error: tr('Die gewählte Datei konnte nicht gelesen werden.', 'The chosen file could not be read.') };
  }
}
