'use client';
// Export and import of the encrypted device sync file.
import { useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { decryptSyncFile } from '@/lib/sync';
import { Modal } from '@/components/ui';
import { usePlan } from '@/features/store';
import { PasswordField } from '@/features/auth';
import { syncExportError, syncImportReason, syncImportSummary } from './security';
import { exportSyncFile } from './syncFile';

interface DialogProps {
  close: () => void;
  /** Closes the dialog with a status text for the card. */
  finish: (status: string) => void;
  busy: boolean;
  setBusy: (busy: boolean) => void;
}

function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  return typeof error === 'string' && error ? error : fallback;
}

export function SyncExportDialog({ close, finish, busy, setBusy, appVersion }: DialogProps & { appVersion: string }) {
  const { plan } = usePlan();
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const invalid = syncExportError(password, confirm);
    if (invalid) {
      setError(invalid);
      return;
    }
    setError('');
    setBusy(true);
    try {
      const result = await exportSyncFile(plan, password, appVersion);
      setBusy(false);
      // A cancelled save dialog leaves the dialog open, without a message.
      if (result.status !== 'cancelled') finish(tr('Verschlüsselte .vnsync-Datei wurde lokal erstellt und gespeichert.', 'The encrypted .vnsync file was created and saved locally.'));
    } catch (e) {
      setBusy(false);
      setError(messageOf(e, tr('Sync-Export fehlgeschlagen.', 'Sync export failed.')));
    }
  };

  return (
    <Modal
      open
      onClose={() => { if (!busy) close(); }}
      title={tr('Verschlüsselte Sync-Datei erstellen', 'Create an encrypted sync file')}
      description={tr(
        'Wähle ein starkes Sync-Passwort (mind. 10 Zeichen). Du benötigst es beim Import auf deinem zweiten Gerät.',
        'Choose a strong sync password (at least 10 characters). You need it for the import on your second device.',
      )}
    >
      <form className="security-form" onSubmit={onSubmit} noValidate>
        <PasswordField id="vn-sync-pass" name="sync-pass" label={tr('Sync-Passwort (mind. 10 Zeichen)', 'Sync password (at least 10 characters)')} value={password} onChange={setPassword} autoComplete="new-password" />
        <PasswordField id="vn-sync-confirm" name="sync-confirm" label={tr('Sync-Passwort bestätigen', 'Confirm sync password')} value={confirm} onChange={setConfirm} autoComplete="new-password" />
        {error ? <p role="alert" className="security-error">{error}</p> : null}
        <div className="rec-actions">
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={close} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
          <button type="submit" className="button primary" disabled={busy}>
            {busy ? tr('Wird verschlüsselt …', 'Encrypting …') : tr('Als .vnsync exportieren', 'Export as .vnsync')}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export interface PendingSyncFile {
  name: string;
  text: string;
}

export function SyncImportDialog({ file, close, finish, busy, setBusy }: DialogProps & { file: PendingSyncFile }) {
  const { replace } = usePlan();
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [decrypted, setDecrypted] = useState<{ plan: Plan; exportedAt: string } | null>(null);

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      const content = await decryptSyncFile(file.text, password);
      setDecrypted({ plan: content.plan, exportedAt: content.exportedAt });
    } catch (e) {
      setError(messageOf(e, tr('Entschlüsselung fehlgeschlagen.', 'Decryption failed.')));
    } finally {
      setBusy(false);
    }
  };

  const takeOver = async () => {
    if (busy || !decrypted) return;
    setBusy(true);
    let ok: boolean;
    try {
      ok = await replace(decrypted.plan, syncImportReason);
    } catch {
      ok = false;
    }
    setBusy(false);
    if (ok) finish(tr('Verschlüsselter Geräte-Sync wurde übernommen (Wiederherstellungspunkt gesichert).', 'The encrypted device sync was applied (restore point saved).'));
    else setError(tr('Der Finanzplan konnte nicht übernommen werden.', 'The plan could not be applied.'));
  };

  return (
    <Modal
      open
      onClose={() => { if (!busy) close(); }}
      title={tr('Verschlüsselte Sync-Datei importieren', 'Import an encrypted sync file')}
      description={tr(
        `Datei: ${file.name}. Vor der Übernahme wird automatisch ein lokaler Wiederherstellungspunkt angelegt.`,
        `File: ${file.name}. A local restore point is created automatically before the plan is applied.`,
      )}
    >
      {decrypted ? (
        <div className="security-form">
          <p role="status" className="security-ok">{syncImportSummary(decrypted.plan, decrypted.exportedAt)}</p>
          {error ? <p role="alert" className="security-error">{error}</p> : null}
          <div className="rec-actions">
            <span className="rec-actions-spacer" />
            <button type="button" className="button ghost" onClick={close} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
            <button type="button" className="button primary" onClick={() => void takeOver()} disabled={busy}>
              {busy ? tr('Wird übernommen …', 'Applying …') : tr('Finanzplan übernehmen', 'Apply plan')}
            </button>
          </div>
        </div>
      ) : (
        <form className="security-form" onSubmit={onSubmit} noValidate>
          <PasswordField id="vn-sync-import-pass" name="sync-import-pass" label={tr('Sync-Passwort', 'Sync password')} value={password} onChange={setPassword} autoComplete="current-password" />
          {error ? <p role="alert" className="security-error">{error}</p> : null}
          <div className="rec-actions">
            <span className="rec-actions-spacer" />
            <button type="button" className="button ghost" onClick={close} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
            <button type="submit" className="button primary" disabled={busy}>
              {busy ? tr('Prüft & entschlüsselt …', 'Checking & decrypting …') : tr('Datei prüfen & entschlüsseln', 'Check & decrypt file')}
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
