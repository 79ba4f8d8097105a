// What the settings page offers its cards: its messages and its dialogs.
import type { BackupImportResult } from '@/lib/backup';

/** The page's own dialogs; one at most is open. */
export type SettingsDialog = 'account' | 'assumptions' | 'profile' | 'reset' | 'clear' | 'import';

/** The card whose buttons caused a page message; the message is shown below them. */
export type MessagePlace = 'account' | 'basis' | 'personal' | 'data';

export interface PageMessage {
  text: string;
  error: boolean;
  place: MessagePlace;
}

export interface SettingsPageApi {
  /** False until the stored plan is loaded: nothing may be edited before. */
  ready: boolean;
  /** The one page message, success or error; an error is not shown while a dialog is open. */
  message: PageMessage | null;
  dialogOpen: boolean;
  /** Shows the page's success message below the buttons of `place` (and clears its error message). */
  say(message: string, place: MessagePlace): void;
  /** Shows the page's error message below the buttons of `place` (and clears its success message). */
  fail(message: string, place: MessagePlace): void;
  open(dialog: SettingsDialog): void;
  /** Opens the import dialog for a parsed backup. */
  openImport(result: BackupImportResult): void;
}

export interface SettingsCardProps {
  page: SettingsPageApi;
}

/** Id of the statement-import button of the data-management card; `?import=csv` focuses it. */
export const statementImportButtonId = 'vn-statement-import';
