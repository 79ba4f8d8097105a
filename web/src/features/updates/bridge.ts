// The front end's side of the desktop updates: the two native commands, with a restore point of
// the plan before anything is installed.
import { createRestorePoint } from '@/lib/backup';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { appVersion } from '@/lib/store';
import { hasNativeBridge, invoke, NativeCommandError } from '@/platform';

/** What `update_check` replies when a newer version is offered. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
}

/** The running version, shown by the settings card. */
export const installedVersion = appVersion;

/** The restore point's reason (German only, stored as given). */
export const updateRestoreReason = (version: string) => `Vor dem Update auf VELLANORDA ${version}`;

const checkFailedText = () => tr('Die Suche nach Updates ist fehlgeschlagen.', 'Searching for updates failed.');
const installFailedText = () => tr(
  'Das Update konnte nicht installiert werden. Deine Daten sind unverändert.',
  'The update could not be installed. Your data is unchanged.',
);

/** A native rejection's own text when it is a non-blank text, else `fallback`. */
function rejectionText(error: unknown, fallback: string): string {
  const reason = error instanceof NativeCommandError ? error.reason : error;
  return typeof reason === 'string' && reason.trim() !== '' ? reason : fallback;
}

/** The host's reply read defensively: anything but null or a well-formed update is a failure. */
export function readUpdateInfo(reply: unknown): UpdateInfo | null {
  if (reply === null || reply === undefined) return null;
  if (typeof reply === 'object') {
    const { version, currentVersion, notes } = reply as Record<string, unknown>;
    if (typeof version === 'string' && version !== '' && typeof currentVersion === 'string'
      && (notes === null || notes === undefined || typeof notes === 'string')) {
      return { version, currentVersion, notes: typeof notes === 'string' ? notes : null };
    }
  }
  throw new Error(checkFailedText());
}

/** Asks the host whether a newer version is offered; null without the desktop host. */
export async function checkForUpdate(): Promise<UpdateInfo | null> {
  if (!hasNativeBridge()) return null;
  let reply: unknown;
  try {
    reply = await invoke('update_check', {});
  } catch (error) {
    throw new Error(rejectionText(error, checkFailedText()), { cause: error });
  }
  return readUpdateInfo(reply);
}

/**
 * Installs `update`: first a restore point of `plan` (unless it is the demo plan), then the native
 * installation. Resolves when the host returns, which it normally does not: it restarts.
 */
export async function installUpdate(update: UpdateInfo, plan?: Plan | null): Promise<void> {
  if (!hasNativeBridge()) {
    throw new Error(tr('Updates gibt es nur in der Desktop-App.', 'Updates are only available in the desktop app.'));
  }
  if (plan && !plan.isDemo) {
    try {
      await createRestorePoint(plan, updateRestoreReason(update.version));
    } catch (error) {
      throw new Error(tr(
        'Es konnte kein Wiederherstellungspunkt angelegt werden. Das Update wurde deshalb nicht gestartet.',
        'No restore point could be created. So the update was not started.',
      ), { cause: error });
    }
  }
  try {
    await invoke('update_install', { version: update.version });
  } catch (error) {
    throw new Error(rejectionText(error, installFailedText()), { cause: error });
  }
}
