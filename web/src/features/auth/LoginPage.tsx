'use client';
import Link from 'next/link';
import { Copy, Download, LockKeyhole, ShieldCheck } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { autoLockChoices, passwordStrength } from '@/lib/vault';
import { tr } from '@/lib/i18n';
import { LegalDialog } from '@/features/legal/LegalDialog';
import type { LegalTabId } from '@/features/legal/texts';
import { saveRecoveryFile } from './recoveryFile';
import { useAuth } from './AuthGate';
import { AuthFooter, PasswordField } from './LockScreen';
import { loginRecoveryFileText, setupFormError } from './logic';

function autoLockLabel(n: number): string {
  return n === 0 ? tr('Aus', 'Off') : tr(`${n} Minuten`, `${n} minutes`);
}

/** "/login/": switches local sign-in on and shows the recovery code once. */
export function LoginPage() {
  const auth = useAuth();
  const [name, setName] = useState(auth.displayName);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [minutes, setMinutes] = useState(15);
  const [code, setCode] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState('');
  const [hint, setHint] = useState('');
  const [busy, setBusy] = useState(false);
  const [legal, setLegal] = useState<LegalTabId | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => { if (copiedTimer.current) clearTimeout(copiedTimer.current); }, []);
  const codeHeading = useRef<HTMLHeadingElement>(null);
  // The recovery code replaces the set-up form: its heading takes focus so the change is read out.
  useEffect(() => { if (code) codeHeading.current?.focus(); }, [code]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const invalid = setupFormError(password, confirm);
    if (invalid) { setError(invalid); return; }
    setBusy(true);
    setError('');
    try {
      const result = await auth.enableAuth({ passphrase: password, displayName: name.trim(), autoLockMinutes: minutes });
      setCode(result.recoveryCode);
      setPassword('');
      setConfirm('');
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : tr('Einrichtung fehlgeschlagen.', 'Setup failed.'));
    } finally {
      setBusy(false);
    }
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code ?? '');
      setCopied(true);
      setError('');
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), 2500);
    } catch {
      setError(tr('Kopieren nicht möglich. Bitte den Code manuell abschreiben oder als Datei sichern.', 'Copying is not possible. Please write the code down or save it as a file.'));
    }
  };
  const saveCode = () => { void saveRecoveryFile(loginRecoveryFileText(code ?? '')); };

  let body;
  if (code) {
    body = (
      <>
        <h1 ref={codeHeading} tabIndex={-1}>{tr('Wiederherstellungscode sichern', 'Save recovery code')}</h1>
        <p className="muted">{tr(
          'Dein lokaler Finanzplan ist jetzt mit AES-256-GCM verschlüsselt. Dieser Code wird nur einmal angezeigt und ermöglicht den Zugang, falls du dein Passwort vergisst.',
          'Your local financial plan is now encrypted with AES-256-GCM. This code is shown only once and lets you back in if you forget your password.',
        )}</p>
        <div className="vn-auth-code" role="region" aria-label={tr('Einmal-Wiederherstellungscode', 'One-time recovery code')} data-testid="setup-recovery-code">{code}</div>
        {error ? <p className="vn-auth-error" role="alert">{error}</p> : null}
        <div className="vn-auth-row">
          <button type="button" className="button" onClick={copy}><Copy size={15} aria-hidden />{copied ? tr('Kopiert', 'Copied') : tr('Code kopieren', 'Copy code')}</button>
          <button type="button" className="button" onClick={saveCode}><Download size={15} aria-hidden />{tr('Als .txt sichern', 'Save as .txt')}</button>
        </div>
        <label className="vn-auth-check">
          <input type="checkbox" checked={saved} onChange={(e) => { setSaved(e.target.checked); setHint(''); }} />
          {tr('Ich habe den Wiederherstellungscode sicher außerhalb dieser App gespeichert.', 'I have saved the recovery code safely outside this app.')}
        </label>
        {hint ? <p className="vn-auth-warning" role="alert">{hint}</p> : null}
        <div className="vn-auth-row">
          <Link className="button" href="/dashboard/" onClick={(e) => {
            if (!saved) { e.preventDefault(); setHint(tr('Bitte bestätige zuerst, dass du den Code gesichert hast.', 'Please confirm first that you have saved the code.')); }
          }}>{tr('Zur Übersicht', 'To overview')}</Link>
          <button type="button" className="button primary" disabled={!saved} onClick={auth.lockNow}>
            <LockKeyhole size={15} aria-hidden />{tr('Jetzt sperren & testen', 'Lock now & test')}
          </button>
        </div>
      </>
    );
  } else if (auth.enabled) {
    body = (
      <>
        <h1>{tr('Lokale Anmeldung aktiv', 'Local sign-in active')}</h1>
        <p className="muted">{tr('Dein Finanzplan ist entsperrt und lokal mit AES-256-GCM verschlüsselt', 'Your financial plan is unlocked and encrypted locally with AES-256-GCM')}{auth.displayName ? ` (${auth.displayName})` : ''}.</p>
        <p className="vn-login-notice"><ShieldCheck size={18} aria-hidden />{tr(
          'Keine Cloud-Anmeldung, keine Weitergabe an Server. Passwort & Schlüssel verlassen dieses Gerät nicht.',
          'No cloud sign-in, nothing passed on to servers. Password and key never leave this device.',
        )}</p>
        <div className="vn-auth-row">
          <button type="button" className="button primary" onClick={auth.lockNow}><LockKeyhole size={15} aria-hidden />{tr('App jetzt sperren', 'Lock app now')}</button>
          <Link className="button" href="/dashboard/">{tr('Zur Übersicht', 'To overview')}</Link>
        </div>
      </>
    );
  } else {
    const strength = password ? passwordStrength(password) : null;
    body = (
      <>
        <h1>{tr('Lokale Anmeldung einrichten', 'Set up local sign-in')}</h1>
        <p className="muted">{tr(
          'Schütze deinen Finanzplan mit einem Gerätepasswort und lokaler AES-256-GCM-Verschlüsselung. Kein Cloud-Konto, keine E-Mail-Adresse nötig.',
          'Protect your financial plan with a device password and local AES-256-GCM encryption. No cloud account, no e-mail address needed.',
        )}</p>
        {!auth.cryptoAvailable ? <p className="vn-auth-error" role="alert">{tr(
          'WebCrypto ist in dieser Browser-Umgebung nicht verfügbar (HTTPS oder Desktop-App erforderlich).',
          'WebCrypto is not available in this browser environment (HTTPS or the desktop app is needed).',
        )}</p> : null}
        <form className="vn-auth-form" onSubmit={submit} noValidate>
          <label className="rec-field">
            <span className="rec-field-label">{tr('Anzeigename (optional)', 'Display name (optional)')}</span>
            <input name="displayName" maxLength={60} value={name} onChange={(e) => setName(e.target.value)} placeholder={tr('z. B. Mein Profil', 'e.g. My profile')} autoComplete="nickname" />
          </label>
          <PasswordField label={tr('Passwort (mind. 10 Zeichen)', 'Password (min. 10 characters)')} name="password" value={password} onChange={setPassword} autoComplete="new-password" />
          {strength ? <span className="muted" style={{ fontSize: '0.82rem' }}>{tr('Stärke: ', 'Strength: ')}{strength.label}</span> : null}
          <PasswordField label={tr('Passwort bestätigen', 'Confirm password')} name="confirm" value={confirm} onChange={setConfirm} autoComplete="new-password" />
          <label className="rec-field">
            <span className="rec-field-label">{tr('Automatisch sperren nach Inaktivität', 'Lock automatically after inactivity')}</span>
            <select name="autoLock" value={minutes} onChange={(e) => setMinutes(Number(e.target.value))}>
              {autoLockChoices.map((n) => <option key={n} value={n}>{autoLockLabel(n)}</option>)}
            </select>
          </label>
          {error ? <p className="vn-auth-error" role="alert">{error}</p> : null}
          <div className="vn-auth-row">
            <button type="submit" className="button primary" disabled={busy || !auth.cryptoAvailable}>
              <LockKeyhole size={15} aria-hidden />{busy ? tr('Verschlüssele …', 'Encrypting …') : tr('Mit Passwort schützen', 'Protect with password')}
            </button>
            <Link className="button ghost" href="/dashboard/">{tr('Ohne Passwort fortfahren', 'Continue without password')}</Link>
          </div>
        </form>
      </>
    );
  }

  return (
    <div className="vn-login">
      <div className="card">{body}</div>
      <div className="vn-auth-footer">
        <AuthFooter tabs={['impressum', 'datenschutz', 'nutzung', 'hinweis']} onOpen={setLegal} />
      </div>
      <LegalDialog open={legal !== null} initialTab={legal ?? 'impressum'} onClose={() => setLegal(null)} />
    </div>
  );
}
