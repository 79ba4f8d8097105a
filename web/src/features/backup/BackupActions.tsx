'use client';
// The backup buttons of the data-management card: save a backup (encrypted while sign-in is on)
// and load one, which hands the checked file to the page's import dialog.
import { useRef, useState, type ChangeEvent } from 'react';
import { tr } from '@/lib/i18n';
import { todayBerlin } from '@/lib/dates';
import { backupJson, type BackupImportResult } from '@/lib/backup';
import { currentVaultKey } from '@/lib/store';
import { readFileText, saveFile, saveResultMessage, type SaveResult } from '@/platform';
import { usePlan } from '@/features/store';
import { useAuth } from '@/features/auth';
import { BackupDialog } from './BackupDialog';
import { backupMessages, loadBackupFile, logBackup, plainBackupName } from './backupFiles';
import './backup.css';

export interface BackupActionsProps {
  appVersion: string;
  disabled: boolean;
  say: (message: string) => void;
  fail: (message: string) => void;
  openImport: (result: BackupImportResult) => void;
}

export function BackupActions({ appVersion, disabled, say, fail, openImport }: BackupActionsProps) {
  const { plan } = usePlan();
  const auth = useAuth();
  const [dialog, setDialog] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const signInOn = auth.enabled || currentVaultKey() !== null;

  const finished = (result: SaveResult, label: string) => {
    say(saveResultMessage(result, label));
    void logBackup(result).catch(() => {});
  };

  const plainBackup = async () => {
    try {
      const result = await saveFile(plainBackupName(plan, todayBerlin()), await backupJson(plan, appVersion), 'application/json');
      finished(result, tr('Sicherung', 'Backup'));
    } catch {
      fail(backupMessages.saveFailed());
    }
  };

  const onFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    const file = field.files?.[0];
    if (!file) return;
    try {
      openImport(await loadBackupFile(file, readFileText));
    } catch (e) {
      fail(e instanceof Error && e.message ? e.message : backupMessages.invalid());
    } finally {
      field.value = '';
    }
  };

  return (
    <>
      <button type="button" className="button" disabled={disabled} onClick={() => (signInOn ? setDialog(true) : void plainBackup())}>
        {signInOn ? tr('Sicherung erstellen', 'Create backup') : tr('Sicherung speichern', 'Save backup')}
      </button>
      <button type="button" className="button" disabled={disabled} onClick={() => input.current?.click()}>
        {tr('Sicherung laden', 'Load backup')}
      </button>
      <input
        ref={input}
        type="file"
        accept=".json,application/json"
        hidden
        aria-label={tr('Sicherungsdatei wählen', 'Choose a backup file')}
        onChange={(event) => void onFile(event)}
      />
      <BackupDialog
        open={dialog}
        plan={plan}
        appVersion={appVersion}
        close={() => setDialog(false)}
        onPlain={() => void plainBackup()}
        done={(result) => finished(result, tr('Verschlüsselte Sicherung', 'Encrypted backup'))}
      />
    </>
  );
}
