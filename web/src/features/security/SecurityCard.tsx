'use client';
// The security card: local sign-in with at-rest encryption on and off, password change, the one-time
// recovery code, the idle lock, locking at once, the device sync file and the legal texts.
import { Copy, Download } from 'lucide-react';
import { useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import { autoLockChoices } from '@/lib/vault';
import { Modal } from '@/components/ui';
import { saveFile } from '@/platform';
import { PasswordField, StrengthMeter, useAuth } from '@/features/auth';
import { LegalDialog, type LegalTabId } from '@/features/legal';
import { autoLockLabel, changeError, setupError, setupRecoveryFileText, webEditionUrl } from './security';
import { SyncExportDialog, SyncImportDialog, type PendingSyncFile } from './SyncFileDialogs';
import { readChosenSyncFile } from './syncFile';
import './security.css';

type Dialog = 'setup' | 'change' | 'disable' | 'sync-export' | 'sync-import';

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export interface SecurityCardProps {
  appVersion: string;
}

export function SecurityCard({ appVersion }: SecurityCardProps) {
  const auth = useAuth();
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [stage, setStage] = useState<'form' | 'recovery'>('form');
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [current, setCurrent] = useState('');
  const [autoLock, setAutoLock] = useState(15);
  const [recoveryCode, setRecoveryCode] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [ticked, setTicked] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState<{ text: string; alert: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const [syncFile, setSyncFile] = useState<PendingSyncFile | null>(null);
  const [legal, setLegal] = useState<LegalTabId | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const noCrypto = !auth.cryptoAvailable;

  const clearFields = () => {
    setPassword('');
    setConfirm('');
    setCurrent('');
    setError('');
    setBusy(false);
    setSyncFile(null);
  };

  const open = (next: Dialog) => {
    clearFields();
    setStatus(null);
    if (next === 'setup') {
      setStage('form');
      setName(auth.displayName);
      setAutoLock(15);
      setRecoveryCode(null);
      setCopied(false);
      setTicked(false);
    }
    setDialog(next);
  };

  /** Any request to close; the recovery stage stays until its box is ticked, and a running operation finishes first. */
  const close = () => {
    if (busy) return;
    if (dialog === 'setup' && stage === 'recovery') {
      if (!ticked) return;
      setRecoveryCode(null);
    }
    clearFields();
    setDialog(null);
  };

  const finish = (text: string) => {
    clearFields();
    setDialog(null);
    setStatus({ text, alert: false });
  };

  const submitSetup = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const invalid = setupError(password, confirm);
    if (invalid) {
      setError(invalid);
      return;
    }
    setError('');
    setBusy(true);
    try {
      const { recoveryCode: code } = await auth.enableAuth({ passphrase: password, displayName: name.trim().slice(0, 64), autoLockMinutes: autoLock });
      setPassword('');
      setConfirm('');
      setRecoveryCode(code);
      setCopied(false);
      setTicked(false);
      setStage('recovery');
      setStatus({ text: tr('Passwortschutz ist an. Deine Daten sind jetzt verschlüsselt.', 'Password protection is on. Your data is now encrypted.'), alert: false });
    } catch (e) {
      setError(messageOf(e, tr('Einrichtung fehlgeschlagen.', 'Setup failed.')));
    } finally {
      setBusy(false);
    }
  };

  const submitChange = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const invalid = changeError(password, confirm);
    if (invalid) {
      setError(invalid);
      return;
    }
    setError('');
    setBusy(true);
    try {
      await auth.changePassphrase(current, password);
      finish(tr('Dein lokales Passwort wurde aktualisiert.', 'Your local password was updated.'));
    } catch (e) {
      setBusy(false);
      setError(messageOf(e, tr('Passwortwechsel fehlgeschlagen.', 'Changing the password failed.')));
    }
  };

  const submitDisable = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      await auth.disableAuth(current);
      finish(tr('Lokale Anmeldung und Ruhezustand-Verschlüsselung wurden deaktiviert.', 'Local sign-in and at-rest encryption were switched off.'));
    } catch (e) {
      setBusy(false);
      setError(messageOf(e, tr('Deaktivierung fehlgeschlagen.', 'Switching off failed.')));
    }
  };

  const copyCode = async () => {
    if (!recoveryCode) return;
    try {
      await navigator.clipboard.writeText(recoveryCode);
      setCopied(true);
    } catch {
      /* a refused clipboard leaves "Kopieren" */
    }
  };

  const downloadCode = async () => {
    if (!recoveryCode) return;
    try {
      await saveFile('VELLANORDA-Wiederherstellungscode.txt', setupRecoveryFileText(recoveryCode), 'text/plain;charset=utf-8');
    } catch {
      /* the code stays on screen to copy */
    }
  };

  const onSyncFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    const file = field.files?.[0];
    field.value = '';
    if (!file) return;
    const chosen = await readChosenSyncFile(file);
    if ('error' in chosen) {
      setStatus({ text: chosen.error, alert: true });
      return;
    }
    open('sync-import');
    setSyncFile({ name: file.name, text: chosen.text });
  };

  const enabled = auth.enabled;
  return (
    <section id="sicherheit" className="rec-card security-card" aria-labelledby="vn-security-heading">
      <div className="security-head">
        <div>
          <h2 id="vn-security-heading">{tr('Sicherheit, Anmeldung & Geräte-Sync', 'Security, sign-in & device sync')}</h2>
          <p className="muted">
            {tr(
              'Schütze deine Daten mit einem Passwort. Ohne Passwort kann sie niemand lesen, auch nicht, wenn jemand an deinen PC kommt.',
              'Protect your data with a password. Without it nobody can read them, not even someone who gets to your PC.',
            )}
          </p>
        </div>
        <span className="security-badge" data-on={enabled || undefined}>{enabled ? tr('Geschützt', 'Protected') : tr('Aus', 'Off')}</span>
      </div>

      {noCrypto ? (
        <p role="alert" className="security-warning">
          {tr('In diesem Browser geht der Passwortschutz leider nicht. ', 'Password protection does not work in this browser, sorry. ')}
          {tr('Öffne VELLANORDA unter ', 'Open VELLANORDA at ')}
          <a href={webEditionUrl} target="_blank" rel="noopener noreferrer">{webEditionUrl.replace(/^https?:\/\//, '')}</a>
          {tr(' oder nutze die Windows-App.', ' or use the Windows app.')}
        </p>
      ) : null}
      {status ? <p role={status.alert ? 'alert' : 'status'} className={status.alert ? 'security-error' : 'security-ok'}>{status.text}</p> : null}

      {enabled ? (
        <div className="security-actions">
          <label className="rec-field security-autolock">
            <span className="rec-field-label">{tr('Automatische Sperre bei Inaktivität', 'Automatic lock when idle')}</span>
            <select id="vn-autolock-select" value={auth.autoLockMinutes} onChange={(e) => auth.setAutoLockMinutes(Number(e.target.value))}>
              {autoLockChoices.map((m) => <option key={m} value={m}>{autoLockLabel(m)}</option>)}
            </select>
          </label>
          <div className="security-buttons">
            <button type="button" className="button" onClick={auth.lockNow}>{tr('Jetzt sperren', 'Lock now')}</button>
            <button type="button" className="button" disabled={noCrypto} onClick={() => open('change')}>{tr('Passwort ändern', 'Change password')}</button>
            <button type="button" className="button danger" disabled={noCrypto} onClick={() => open('disable')}>{tr('Schutz deaktivieren', 'Switch protection off')}</button>
          </div>
        </div>
      ) : (
        <div className="security-buttons">
          <button type="button" className="button primary" disabled={noCrypto} onClick={() => open('setup')}>
            {tr('Anmeldung & Verschlüsselung einrichten', 'Set up sign-in & encryption')}
          </button>
        </div>
      )}

      <div className="security-section">
        <h3>{tr('Daten auf ein anderes Gerät bringen', 'Bring your data to another device')}</h3>
        <p className="muted">
          {tr(
            'Speichere deine Daten als verschlüsselte Datei und öffne sie auf deinem iPad oder einem anderen PC. Nur mit deinem Passwort lesbar.',
            'Save your data as an encrypted file and open it on your iPad or another PC. Readable only with your password.',
          )}
        </p>
        <div className="security-buttons">
          <button type="button" className="button" disabled={noCrypto} onClick={() => open('sync-export')}>{tr('Sync-Datei exportieren (.vnsync)', 'Export sync file (.vnsync)')}</button>
          <button type="button" className="button" disabled={noCrypto} onClick={() => fileInput.current?.click()}>{tr('Sync-Datei importieren', 'Import sync file')}</button>
          <input ref={fileInput} type="file" hidden accept=".vnsync,application/json,application/octet-stream" aria-label={tr('Sync-Datei wählen', 'Choose a sync file')} onChange={(e) => void onSyncFile(e)} />
        </div>
      </div>

      <div className="security-section">
        <h3>{tr('Rechtliches & Hinweise', 'Legal & notices')}</h3>
        <div className="security-buttons">
          <button type="button" className="button small ghost" onClick={() => setLegal('impressum')}>{tr('Impressum', 'Legal notice')}</button>
          <button type="button" className="button small ghost" onClick={() => setLegal('datenschutz')}>{tr('Datenschutz', 'Privacy')}</button>
          <button type="button" className="button small ghost" onClick={() => setLegal('hinweis')}>{tr('Keine Anlageberatung', 'No investment advice')}</button>
        </div>
      </div>

      {dialog === 'setup' && stage === 'form' ? (
        <Modal open onClose={close} title={tr('Lokale Anmeldung & Verschlüsselung einrichten', 'Set up local sign-in & encryption')}
          description={tr('Deine Daten werden auf diesem Gerät mit deinem Passwort verschlüsselt.', 'Your data is encrypted on this device with your password.')}>
          <form className="security-form" onSubmit={(e) => void submitSetup(e)} noValidate>
            <label className="rec-field">
              <span className="rec-field-label">{tr('Anzeigename (optional)', 'Display name (optional)')}</span>
              <input id="vn-setup-name" type="text" maxLength={64} placeholder={tr('z. B. Alex', 'e.g. Alex')} value={name} onChange={(e) => setName(e.target.value)} autoComplete="nickname" />
            </label>
            <PasswordField id="vn-setup-pass" name="setup-pass" label={tr('Passwort (mind. 10 Zeichen)', 'Password (at least 10 characters)')} value={password} onChange={setPassword} autoComplete="new-password" />
            {password ? <StrengthMeter value={password} /> : null}
            <PasswordField id="vn-setup-confirm" name="setup-confirm" label={tr('Passwort bestätigen', 'Confirm password')} value={confirm} onChange={setConfirm} autoComplete="new-password" />
            <label className="rec-field">
              <span className="rec-field-label">{tr('Automatische Sperre', 'Automatic lock')}</span>
              <select id="vn-setup-autolock" value={autoLock} onChange={(e) => setAutoLock(Number(e.target.value))}>
                {autoLockChoices.map((m) => <option key={m} value={m}>{autoLockLabel(m)}</option>)}
              </select>
            </label>
            {error ? <p role="alert" className="security-error">{error}</p> : null}
            <div className="rec-actions">
              <span className="rec-actions-spacer" />
              <button type="button" className="button ghost" onClick={close} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="submit" className="button primary" disabled={busy}>{busy ? tr('Verschlüsselt …', 'Encrypting …') : tr('Verschlüsselung aktivieren', 'Turn on encryption')}</button>
            </div>
          </form>
        </Modal>
      ) : null}

      {dialog === 'setup' && stage === 'recovery' && recoveryCode ? (
        <Modal open onClose={close} dismissible={ticked} title={tr('Wiederherstellungscode sicher speichern', 'Save the recovery code safely')}
          description={tr(
            'Dieser Code wird genau einmal angezeigt. Ohne Passwort oder Code sind verschlüsselte Daten nicht wiederherstellbar.',
            'This code is shown exactly once. Without the password or the code, encrypted data cannot be recovered.',
          )}>
          <div className="security-form">
            <div className="security-code" role="group" aria-label={tr('Einmaliger Wiederherstellungscode', 'One-time recovery code')}>
              <code data-testid="security-recovery-code">{recoveryCode}</code>
            </div>
            <div className="security-buttons">
              <button type="button" className="button small" onClick={() => void copyCode()}><Copy size={15} aria-hidden />{copied ? tr('Kopiert', 'Copied') : tr('Kopieren', 'Copy')}</button>
              <button type="button" className="button small" onClick={() => void downloadCode()}><Download size={15} aria-hidden />{tr('Als .txt herunterladen', 'Download as .txt')}</button>
            </div>
            <label className="security-check">
              <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
              <span>{tr('Ich habe den Wiederherstellungscode sicher gespeichert.', 'I have saved the recovery code safely.')}</span>
            </label>
            <div className="rec-actions">
              <span className="rec-actions-spacer" />
              <button type="button" className="button primary" disabled={!ticked} onClick={close}>{tr('Fertigstellen', 'Finish')}</button>
            </div>
          </div>
        </Modal>
      ) : null}

      {dialog === 'change' ? (
        <Modal open onClose={close} title={tr('Passwort ändern', 'Change password')} description={tr('Der bestehende Wiederherstellungscode bleibt gültig.', 'The existing recovery code stays valid.')}>
          <form className="security-form" onSubmit={(e) => void submitChange(e)} noValidate>
            <PasswordField id="vn-change-current" name="change-current" label={tr('Aktuelles Passwort', 'Current password')} value={current} onChange={setCurrent} autoComplete="current-password" />
            <PasswordField id="vn-change-new" name="change-new" label={tr('Neues Passwort (mind. 10 Zeichen)', 'New password (at least 10 characters)')} value={password} onChange={setPassword} autoComplete="new-password" />
            {password ? <StrengthMeter value={password} /> : null}
            <PasswordField id="vn-change-confirm" name="change-confirm" label={tr('Neues Passwort bestätigen', 'Confirm new password')} value={confirm} onChange={setConfirm} autoComplete="new-password" />
            {error ? <p role="alert" className="security-error">{error}</p> : null}
            <div className="rec-actions">
              <span className="rec-actions-spacer" />
              <button type="button" className="button ghost" onClick={close} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="submit" className="button primary" disabled={busy}>{busy ? tr('Wird gespeichert …', 'Saving …') : tr('Passwort aktualisieren', 'Update password')}</button>
            </div>
          </form>
        </Modal>
      ) : null}

      {dialog === 'disable' ? (
        <Modal open onClose={close} title={tr('Lokale Anmeldung deaktivieren', 'Switch off local sign-in')}
          description={tr('Deine Daten bleiben auf diesem Gerät, sind dann aber nicht mehr mit einem Passwort geschützt.', 'Your data stays on this device but is no longer protected by a password.')}>
          <form className="security-form" onSubmit={(e) => void submitDisable(e)} noValidate>
            <PasswordField id="vn-disable-pass" name="disable-pass" label={tr('Aktuelles Passwort zur Bestätigung', 'Current password to confirm')} value={current} onChange={setCurrent} autoComplete="current-password" />
            {error ? <p role="alert" className="security-error">{error}</p> : null}
            <div className="rec-actions">
              <span className="rec-actions-spacer" />
              <button type="button" className="button ghost" onClick={close} disabled={busy}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="submit" className="button danger" disabled={busy}>{busy ? tr('Wird entschlüsselt …', 'Decrypting …') : tr('Schutz deaktivieren', 'Switch protection off')}</button>
            </div>
          </form>
        </Modal>
      ) : null}

      {dialog === 'sync-export' ? <SyncExportDialog close={close} finish={finish} busy={busy} setBusy={setBusy} appVersion={appVersion} /> : null}
      {dialog === 'sync-import' && syncFile ? <SyncImportDialog file={syncFile} close={close} finish={finish} busy={busy} setBusy={setBusy} /> : null}
      <LegalDialog open={legal !== null} initialTab={legal ?? undefined} onClose={() => setLegal(null)} />
    </section>
  );
}
