// What the settings page offers its cards: its messages and its dialogs.
import type { BackupImportResult } from '@/lib/backup';

/** The page's own dialogs; one at most is open. */
export type SettingsDialog = 'account' | 'assumptions' | 'profile' | 'reset' | 'clear' | 'import';

export interface SettingsPageApi {
  /** False until the stored plan is loaded: nothing may be edited before. */
  ready: boolean;
  /** Shows the page's success message (and clears its error message). */
  say(message: string): void;
  /** Shows the page's error message (and clears its success message). */
  fail(message: string): void;
  open(dialog: SettingsDialog): void;
  /** Opens the import dialog for a parsed backup. */
  openImport(result: BackupImportResult): void;
}

export interface SettingsCardProps {
  page: SettingsPageApi;
}

/** Id of the statement-import button of the data-management card; `?import=csv` focuses it. */
export const statementImportButtonId = 'vn-statement-import';
