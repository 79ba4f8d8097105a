'use client';
// The backup dialog while local sign-in is on: an encrypted backup with a password of its own; the
// plain JSON backup only behind an explicit risk confirmation.
import { useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { todayBerlin } from '@/lib/dates';
import { charLength, minPassphraseLength } from '@/lib/vault';
import { encryptSyncFile } from '@/lib/sync';
import { Modal } from '@/components/ui';
import { saveFile, type SaveResult } from '@/platform';
import { backupMessages, encryptedBackupName } from './backupFiles';

export interface BackupDialogProps {
  open: boolean;
  plan: Plan;
  appVersion: string;
  close: () => void;
  /** Runs the plain backup (the dialog is closed first). */
  onPlain: () => void;
  /** The encrypted backup was saved, downloaded or its save dialog cancelled. */
  done: (result: SaveResult) => void;
}

export function BackupDialog({ open, plan, appVersion, close, onPlain, done }: BackupDialogProps) {
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [risk, setRisk] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const reset = () => {
    setPassword('');
    setConfirm('');
    setRisk(false);
    setBusy(false);
    setError('');
  };
  const dismiss = () => {
    if (busy) return;
    reset();
    close();
  };

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    if (charLength(password) < minPassphraseLength) {
      setError(tr('Das Passwort muss mindestens 10 Zeichen lang sein.', 'The password must be at least 10 characters long.'));
      return;
    }
    if (password !== confirm) {
      setError(tr('Die beiden Passwörter stimmen nicht überein.', 'The two passwords do not match.'));
      return;
    }
    setError('');
    setBusy(true);
    try {
      const text = await encryptSyncFile(plan, password, appVersion);
      const result = await saveFile(encryptedBackupName(todayBerlin()), text, 'application/json');
      reset();
      close();
      done(result);
    } catch (e) {
      setBusy(false);
      setError(e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : backupMessages.encryptFailed());
    }
  };

  return (
    <Modal
      open={open}
      onClose={dismiss}
      title={tr('Sicherung erstellen', 'Create backup')}
      description={tr('Deine Anmeldung ist aktiv. Sicherungen werden deshalb standardmäßig verschlüsselt.', 'Your sign-in is on. Backups are therefore encrypted by default.')}
    >
      <form className="backup-form" onSubmit={onSubmit} noValidate>
        <p className="muted">
          {tr(
            'Die Sicherung bekommt ein eigenes Passwort. Ohne dieses Passwort kann niemand die Datei öffnen, auch du nicht. Zurückholen kannst du sie unter „Anmeldung & Sicherheit“.',
            'The backup gets a password of its own. Without it nobody can open the file, not even you. You can bring it back under “Sign-in & security”.',
          )}
        </p>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Sicherungspasswort (mind. 10 Zeichen)', 'Backup password (at least 10 characters)')}</span>
          <input type="password" name="backup-pass" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Passwort wiederholen', 'Repeat password')}</span>
          <input type="password" name="backup-confirm" autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
        </label>
        {error ? <p role="alert" className="backup-error">{error}</p> : null}
        <div className="rec-actions">
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={dismiss} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="submit" className="button primary" disabled={busy}>
            {busy ? tr('Verschlüssele …', 'Encrypting …') : tr('Verschlüsselt sichern', 'Save encrypted')}
          </button>
        </div>
      </form>
      <details className="backup-plain">
        <summary>{tr('Unverschlüsselte JSON-Sicherung', 'Unencrypted JSON backup')}</summary>
        <p className="backup-warning">
          {tr(
            'Die Datei enthält alle Finanzdaten im Klartext. Jeder mit Zugriff auf die Datei (Downloads-Ordner, Cloud-Ordner, USB-Stick) kann sie lesen.',
            'The file holds all financial data in plain text. Anyone with access to the file (downloads folder, cloud folder, USB stick) can read it.',
          )}
        </p>
        <label className="backup-check">
          <input type="checkbox" checked={risk} onChange={(e) => setRisk(e.target.checked)} />
          <span>{tr('Ich verstehe das Risiko', 'I understand the risk')}</span>
        </label>
        <button
          type="button"
          className="button danger"
          disabled={!risk || busy}
          onClick={() => {
            reset();
            close();
            onPlain();
          }}
        >
          {tr('Trotzdem unverschlüsselt sichern', 'Save unencrypted anyway')}
        </button>
      </details>
    </Modal>
  );
}
