'use client';
// The cloud card: an account at the sync service, and one end-to-end encrypted copy of the plan per
// user, uploaded and downloaded with a sync password that never leaves the device.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import { hasNativeBridge } from '@/platform';
import { usePlan } from '@/features/store';
import { PasswordField } from '@/features/auth';
import { localDateTime, webEditionUrl } from '@/features/security';
import {
  cloudSignIn, cloudSignOut, cloudSignUp, downloadEncryptedPlan, readRecoveryFragment, requestPasswordReset, resetRedirectTarget,
  updateCloudPassword, uploadEncryptedPlan, type CloudPreview, type CloudResult, type RecoveryLink,
} from './client';
import { cloudSyncConfig, isCloudConfigured, type CloudServiceSettings } from './config';
import { clearCloudSession, readCloudSession, type CloudSession } from './session';
import './cloud.css';

type Mode = 'signin' | 'signup' | 'forgot' | 'reset';

export interface CloudSyncCardProps {
  appVersion: string;
  /** The service settings; the build's by default. */
  settings?: CloudServiceSettings;
}

export function CloudSyncCard({ appVersion, settings = cloudSyncConfig }: CloudSyncCardProps) {
  const { plan, replace } = usePlan();
  const configured = isCloudConfigured(settings);
  const [session, setSession] = useState<CloudSession | null>(null);
  const [mode, setMode] = useState<Mode>('signin');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [syncPassword, setSyncPassword] = useState('');
  const [link, setLink] = useState<RecoveryLink | null>(null);
  const [preview, setPreview] = useState<CloudPreview | null>(null);
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const section = useRef<HTMLElement>(null);

  useEffect(() => {
    let live = true;
    void readCloudSession().then((stored) => { if (live) setSession(stored); });
    // A password-reset link lands here with its answer in the fragment; it is read once and removed.
    const found = readRecoveryFragment(window.location.hash);
    if (found) {
      window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
      queueMicrotask(() => {
        if (!live) return;
        if (found.kind === 'error') {
          setMode('forgot');
          setMessage({ text: found.message, ok: false });
        } else {
          setLink(found.link);
          setMode('reset');
        }
        section.current?.scrollIntoView({ block: 'start' });
      });
    }
    return () => { live = false; };
  }, []);

  const show = (result: CloudResult<unknown>) => setMessage({ text: result.message, ok: result.ok });
  const notConfigured = (short = false) => setMessage({
    text: short ? tr('Cloud-Sync ist nicht konfiguriert.', 'Cloud sync is not configured.') : tr('Cloud-Sync ist in diesem Build noch nicht konfiguriert.', 'Cloud sync is not configured in this build yet.'),
    ok: false,
  });

  async function run(work: () => Promise<void>) {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  }

  const switchMode = (next: Mode) => {
    setMode(next);
    setPassword('');
    setConfirm('');
    setMessage(null);
  };

  const onAccount = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void run(async () => {
      if (!configured) return notConfigured();
      if (mode === 'signup') {
        const result = await cloudSignUp(settings, { name, email, password });
        show(result);
        if (result.ok) {
          setPassword('');
          if (result.data) setSession(result.data);
          else setMode('signin');
        }
      } else if (mode === 'signin') {
        const result = await cloudSignIn(settings, { email, password });
        show(result);
        if (result.ok && result.data) {
          setPassword('');
          setSession(result.data);
        }
      } else if (mode === 'forgot') {
        show(await requestPasswordReset(settings, email, resetRedirectTarget({ desktop: hasNativeBridge(), origin: window.location.origin, webEditionUrl })));
      } else if (link) {
        const result = await updateCloudPassword(settings, link, password, confirm);
        show(result);
        if (result.ok && result.data) {
          setPassword('');
          setConfirm('');
          setLink(null);
          setMode('signin');
          setSession(result.data);
        }
      }
    });
  };

  const onUpload = () => void run(async () => {
    if (!configured) return notConfigured(true);
    if (!session) return;
    const result = await uploadEncryptedPlan(settings, session, plan, syncPassword, {
      appVersion, deviceLabel: hasNativeBridge() ? 'Windows Desktop' : 'Web / iPad',
    });
    show(result);
    if (result.ok && result.data) setSession(result.data);
  });

  const onDownload = () => void run(async () => {
    if (!configured) return notConfigured(true);
    if (!session) return;
    const result = await downloadEncryptedPlan(settings, session, syncPassword);
    show(result);
    setPreview(result.ok && result.data ? result.data : null);
  });

  const onTakeOver = () => void run(async () => {
    if (!preview) return;
    let ok: boolean;
    try {
      ok = await replace(preview.plan, 'Vor Cloud-Sync-Übernahme', { bulk: 'restore', source: 'settings' });
    } catch {
      ok = false;
    }
    if (ok) {
      setPreview(null);
      setMessage({ text: tr('Synchronisierter Finanzplan übernommen (Wiederherstellungspunkt gesichert).', 'Synchronised plan applied (restore point saved).'), ok: true });
    } else {
      setMessage({ text: tr('Der Finanzplan konnte nicht übernommen werden.', 'The plan could not be applied.'), ok: false });
    }
  });

  const onSignOut = () => void run(async () => {
    if (configured) await cloudSignOut(settings, await readCloudSession());
    clearCloudSession();
    setSession(null);
    setPreview(null);
    setSyncPassword('');
    setMessage({ text: tr('Vom Cloud-Sync abgemeldet.', 'Signed out of cloud sync.'), ok: true });
  });

  const status = message ? <p role={message.ok ? 'status' : 'alert'} className={message.ok ? 'cloud-ok' : 'cloud-error'}>{message.text}</p> : null;

  return (
    <section id="cloud-sync" ref={section} className="rec-card cloud-card" aria-labelledby="cloud-sync-title">
      <h2 id="cloud-sync-title">{tr('Auf allen Geräten (optional)', 'On all your devices (optional)')}</h2>
      <p className="muted">
        {tr(
          'Ein Stand deines Plans für deine anderen Geräte, vorher auf diesem Gerät verschlüsselt. Der Sync-Server sieht nur verschlüsselte Daten.',
          'A copy of your plan for your other devices, encrypted on this device first. The sync server sees only encrypted data.',
        )}
      </p>
      {!configured ? (
        <p className="cloud-hint">
          {tr(
            'Diese Ausgabe von VELLANORDA hat kein Cloud-Konto; dein Plan bleibt auf diesem Gerät.',
            'This edition of VELLANORDA has no cloud account; your plan stays on this device.',
          )}
        </p>
      ) : null}
      {status}

      {!configured ? null : session ? (
        <div className="cloud-form">
          <dl className="cloud-values">
            <div><dt>{tr('Angemeldet als', 'Signed in as')}</dt><dd>{session.displayName} ({session.email})</dd></div>
            <div><dt>{tr('Letzter Sync', 'Last sync')}</dt><dd>{session.lastSyncedAt ? localDateTime(session.lastSyncedAt) : tr('Noch nicht synchronisiert', 'Not synchronised yet')}</dd></div>
          </dl>
          <PasswordField
            id="vn-cloud-sync-pass" name="cloud-sync-pass" autoComplete="new-password" value={syncPassword} onChange={setSyncPassword}
            label={tr('Sync-Passwort (verlässt niemals dieses Gerät · mind. 10 Zeichen · nicht dein Login-Passwort)', 'Sync password (never leaves this device · at least 10 characters · not your login password)')}
            placeholder={tr('Dein persönliches Verschlüsselungs-Passwort', 'Your personal encryption password')}
          />
          <p className="cloud-hint">
            {tr(
              'Sync-Passwort vergessen? Das kann niemand zurücksetzen, auch wir nicht, denn nur damit lassen sich deine Daten entschlüsseln. Nimm ein Gerät, auf dem deine Daten noch sind, gib dort ein neues Sync-Passwort ein und tipp auf „Verschlüsselt hochladen“. Das ersetzt den alten Stand in der Cloud.',
              'Forgot the sync password? Nobody can reset it, not even us, since only it decrypts your data. Take a device that still holds your data, enter a new sync password there and tap “Upload encrypted”. That replaces the old state in the cloud.',
            )}
          </p>
          <div className="cloud-buttons">
            <button type="button" className="button primary" disabled={busy} onClick={onUpload}>{tr('Verschlüsselt hochladen', 'Upload encrypted')}</button>
            <button type="button" className="button" disabled={busy} onClick={onDownload}>{tr('Stand abrufen & prüfen', 'Fetch & check state')}</button>
            <button type="button" className="button ghost" disabled={busy} onClick={onSignOut}>{tr('Abmelden', 'Sign out')}</button>
          </div>
          {preview ? (
            <div className="cloud-preview" role="group" aria-labelledby="cloud-preview-title">
              <h3 id="cloud-preview-title">{tr('Vorschau (Daten vollständig)', 'Preview (data complete)')}</h3>
              <p>
                {tr(
                  `Gerät: ${preview.deviceLabel} · Stand: ${localDateTime(preview.updatedAt)} · ${1 + (preview.plan.accounts?.length ?? 0)} Konten · ${preview.plan.events.length} Zahlungen. Vor dem Übernehmen wird automatisch ein Wiederherstellungspunkt angelegt.`,
                  `Device: ${preview.deviceLabel} · State: ${localDateTime(preview.updatedAt)} · ${1 + (preview.plan.accounts?.length ?? 0)} accounts · ${preview.plan.events.length} payments. A restore point is created automatically before the plan is applied.`,
                )}
              </p>
              <div className="cloud-buttons">
                <button type="button" className="button primary" disabled={busy} onClick={onTakeOver}>{tr('Finanzplan übernehmen', 'Apply plan')}</button>
                <button type="button" className="button ghost" disabled={busy} onClick={() => setPreview(null)}>{tr('Abbrechen', 'Cancel')}</button>
              </div>
            </div>
          ) : null}
        </div>
      ) : (
        <form className="cloud-form" onSubmit={onAccount} noValidate>
          {mode === 'forgot' ? (
            <p className="cloud-hint">{tr('Gib die E-Mail-Adresse deines Kontos ein. Wir schicken dir einen Link, mit dem du ein neues Passwort festlegst.', 'Enter your account’s e-mail address. We send you a link to set a new password.')}</p>
          ) : null}
          {mode === 'reset' ? (
            <p className="cloud-hint">{tr('Wähle ein neues Passwort für dein Konto. Danach bist du direkt angemeldet.', 'Choose a new password for your account. You are signed in right after.')}</p>
          ) : null}
          {mode === 'signup' ? (
            <label className="rec-field">
              <span className="rec-field-label">{tr('Dein Name', 'Your name')}</span>
              <input id="vn-cloud-name" type="text" required maxLength={80} placeholder={tr('z. B. Alex', 'e.g. Alex')} value={name} onChange={(e) => setName(e.target.value)} autoComplete="name" />
            </label>
          ) : null}
          {mode !== 'reset' ? (
            <label className="rec-field">
              <span className="rec-field-label">{tr('E-Mail-Adresse', 'E-mail address')}</span>
              <input id="vn-cloud-email" type="email" value={email} onChange={(e) => setEmail(e.target.value)} autoComplete="email" />
            </label>
          ) : null}
          {mode === 'signin' || mode === 'signup' ? (
            <PasswordField
              id="vn-cloud-pass" name="cloud-pass" value={password} onChange={setPassword}
              autoComplete={mode === 'signup' ? 'new-password' : 'current-password'}
              label={mode === 'signup' ? tr('Konto-Passwort (mind. 10 Zeichen)', 'Account password (at least 10 characters)') : tr('Konto-Passwort', 'Account password')}
            />
          ) : null}
          {mode === 'reset' ? (
            <>
              <PasswordField id="vn-cloud-new" name="cloud-new" value={password} onChange={setPassword} autoComplete="new-password" label={tr('Neues Passwort (mind. 10 Zeichen)', 'New password (at least 10 characters)')} />
              <PasswordField id="vn-cloud-repeat" name="cloud-repeat" value={confirm} onChange={setConfirm} autoComplete="new-password" label={tr('Neues Passwort wiederholen', 'Repeat new password')} />
            </>
          ) : null}
          <div className="cloud-buttons">
            <button type="submit" className="button primary" disabled={busy}>
              {mode === 'signup' ? (busy ? tr('Verbinde …', 'Connecting …') : tr('Sync-Konto erstellen', 'Create sync account'))
                : mode === 'signin' ? (busy ? tr('Verbinde …', 'Connecting …') : tr('Anmelden', 'Sign in'))
                  : mode === 'forgot' ? (busy ? tr('Sende …', 'Sending …') : tr('Link zum Zurücksetzen senden', 'Send reset link'))
                    : (busy ? tr('Speichere …', 'Saving …') : tr('Neues Passwort speichern', 'Save new password'))}
            </button>
            {mode === 'signin' ? (
              <>
                <button type="button" className="link-button" onClick={() => switchMode('signup')}>{tr('Neues Konto anlegen', 'Create a new account')}</button>
                <button type="button" className="link-button" onClick={() => switchMode('forgot')}>{tr('Passwort vergessen?', 'Forgot password?')}</button>
              </>
            ) : mode === 'signup' ? (
              <button type="button" className="link-button" onClick={() => switchMode('signin')}>{tr('Bereits ein Konto? Anmelden', 'Already have an account? Sign in')}</button>
            ) : (
              <button type="button" className="link-button" onClick={() => switchMode('signin')}>{tr('Zurück zur Anmeldung', 'Back to sign-in')}</button>
            )}
          </div>
        </form>
      )}
    </section>
  );
}
