// Saves the recovery-code text file: the host's save dialog in the desktop app, a download in a browser.
import { saveFile } from '@/platform';
import { recoveryFileName, recoveryFileType } from './logic';

/** Offers `text` as "VELLANORDA-Wiederherstellungscode.txt". A cancelled or failed save is not reported. */
export async function saveRecoveryFile(text: string): Promise<void> {
  try {
    await saveFile(recoveryFileName, text, recoveryFileType);
  } catch {
    /* saving the code never shows an error; it stays on screen to copy */
  }
}
