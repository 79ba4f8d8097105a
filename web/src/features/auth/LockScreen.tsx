'use client';
import { Eye, EyeOff, Copy, Download, LockKeyhole } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { passwordStrength } from '@/lib/vault';
import { tr } from '@/lib/i18n';
import { ProductMark } from '@/components/ui/ProductMark';
import { LegalDialog } from '@/features/legal/LegalDialog';
import type { LegalTabId } from '@/features/legal/texts';
import { saveRecoveryFile } from './recoveryFile';
import { gateRecoveryFileText, lockoutWarning } from './logic';
import type { LockMode, LockState } from './lockState';

export function StrengthMeter({ value }: { value: string }) {
  const s = passwordStrength(value);
  return (
    <div className="vn-strength" aria-live="polite">
      <div className="vn-strength-bars" aria-hidden>
        {[1, 2, 3].map((n) => <span key={n} data-lit={s.score >= n ? s.score : undefined} />)}
      </div>
      <span><b>{s.label}</b> · {s.hint}</span>
    </div>
  );
}

export function PasswordField({ label, name, id, value, onChange, autoComplete, placeholder, autoFocus, disabled }: {
  label: string; name: string; id?: string; value: string; onChange: (v: string) => void; autoComplete: string; placeholder?: string; autoFocus?: boolean; disabled?: boolean;
}) {
  const [show, setShow] = useState(false);
  const toggleLabel = show ? tr('Passwort verbergen', 'Hide password') : tr('Passwort anzeigen', 'Show password');
  return (
    <label className="rec-field">
      <span className="rec-field-label">{label}</span>
      <span className="vn-auth-pass">
        <input
          type={show ? 'text' : 'password'} name={name} id={id} value={value} onChange={(e) => onChange(e.target.value)}
          autoComplete={autoComplete} placeholder={placeholder} autoFocus={autoFocus} disabled={disabled} spellCheck={false}
        />
        <button type="button" className="icon-button" onClick={() => setShow((v) => !v)} aria-label={toggleLabel} title={toggleLabel}>
          {show ? <EyeOff size={17} aria-hidden /> : <Eye size={17} aria-hidden />}
        </button>
      </span>
    </label>
  );
}

export function AuthFooter({ tabs, onOpen }: { tabs: LegalTabId[]; onOpen: (tab: LegalTabId) => void }) {
  const labels: Record<LegalTabId, string> = {
    impressum: tr('Impressum', 'Legal notice'), datenschutz: tr('Datenschutz', 'Privacy'),
    nutzung: tr('Nutzungsbedingungen', 'Terms of use'), hinweis: tr('Keine Anlageberatung', 'No investment advice'),
  };
  return (
    <>
      {tabs.map((tab) => <button key={tab} type="button" onClick={() => onOpen(tab)}>{labels[tab]}</button>)}
    </>
  );
}

interface Props {
  state: LockState;
  displayName: string;
  cryptoAvailable: boolean;
  remainingMs: number;
  onUnlock: (password: string) => void;
  onRecover: (code: string, next: string, confirm: string) => void;
  onFinishRecovery: () => void;
  onMode: (mode: LockMode) => void;
}

export function LockScreen({ state, displayName, cryptoAvailable, remainingMs, onUnlock, onRecover, onFinishRecovery, onMode }: Props) {
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [saved, setSaved] = useState(false);
  const [copied, setCopied] = useState(false);
  const [legal, setLegal] = useState<LegalTabId | null>(null);
  const { mode, busy, error, recoveryCode } = state;
  const titleRef = useRef<HTMLHeadingElement>(null);
  // The new code replaces the form the user was in: its title takes focus so it is read out.
  useEffect(() => { if (mode === 'recovery-done') titleRef.current?.focus(); }, [mode]);

  const title = mode === 'login'
    ? (displayName ? tr(`Willkommen zurück, ${displayName}`, `Welcome back, ${displayName}`) : tr('Lokalen Tresor entsperren', 'Unlock local vault'))
    : mode === 'recovery' ? tr('Zugang wiederherstellen', 'Restore access') : tr('Neuer Wiederherstellungscode', 'New recovery code');
  const subtitle = mode === 'login'
    ? tr('Deine Daten sind auf diesem Gerät verschlüsselt.', 'Your data is encrypted on this device.')
    : mode === 'recovery'
      ? tr('Gib deinen 32-stelligen Wiederherstellungscode ein und lege ein neues Passwort fest.', 'Enter your 32-character recovery code and set a new password.')
      : tr('Dein Passwort wurde aktualisiert. Speichere diesen neuen Code sicher ab – der alte Code ist nicht mehr gültig.', 'Your password was updated. Save this new code safely – the old code is no longer valid.');

  const submitLogin = (e: FormEvent) => { e.preventDefault(); onUnlock(password); };
  const submitRecovery = (e: FormEvent) => { e.preventDefault(); onRecover(code, next, confirm); };
  const copy = async () => {
    try { await navigator.clipboard.writeText(recoveryCode ?? ''); setCopied(true); } catch { setCopied(false); }
  };
  const saveCode = () => { void saveRecoveryFile(gateRecoveryFileText(recoveryCode ?? '')); };

  return (
    <div className="vn-auth">
      <div className="vn-auth-card">
        <div className="vn-auth-brand"><ProductMark size={24} /> VELLANORDA</div>
        <h1 className="vn-auth-title" ref={titleRef} tabIndex={-1}>{title}</h1>
        <p className="vn-auth-sub">{subtitle}</p>
        {!cryptoAvailable ? (
          <p className="vn-auth-warning" role="status">{tr(
            'Die Browser-Verschlüsselung (crypto.subtle) ist in diesem Kontext nicht verfügbar. Öffne VELLANORDA über HTTPS, localhost oder die Desktop-App.',
            'Browser encryption (crypto.subtle) is not available in this context. Open VELLANORDA via HTTPS, localhost or the desktop app.',
          )}</p>
        ) : null}
        {error ? <p className="vn-auth-error" role="alert" aria-live="assertive">{error}</p> : null}

        {mode === 'login' ? (
          <form className="vn-auth-form" onSubmit={submitLogin} noValidate>
            <PasswordField label={tr('Passwort', 'Password')} name="password" value={password} onChange={setPassword}
              autoComplete="current-password" placeholder={tr('Passwort eingeben', 'Enter password')} autoFocus disabled={!cryptoAvailable} />
            {remainingMs > 0 ? <p className="vn-auth-warning" role="status">{lockoutWarning(remainingMs)}</p> : null}
            <button type="submit" className="button primary" disabled={busy || !cryptoAvailable || remainingMs > 0}>
              <LockKeyhole size={16} aria-hidden />
              {busy ? tr('Wird entschlüsselt …', 'Decrypting …') : tr('Entsperren', 'Unlock')}
            </button>
            <button type="button" className="link-button" onClick={() => onMode('recovery')}>
              {tr('Passwort vergessen / Wiederherstellungscode verwenden', 'Forgot password / use recovery code')}
            </button>
          </form>
        ) : null}

        {mode === 'recovery' ? (
          <form className="vn-auth-form" onSubmit={submitRecovery} noValidate>
            <label className="rec-field">
              <span className="rec-field-label">{tr('Wiederherstellungscode', 'Recovery code')}</span>
              <input name="recovery" value={code} onChange={(e) => setCode(e.target.value)} autoFocus spellCheck={false} autoComplete="off"
                placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX" disabled={!cryptoAvailable} />
            </label>
            <PasswordField label={tr('Neues Passwort (mind. 10 Zeichen)', 'New password (min. 10 characters)')} name="new-password"
              value={next} onChange={setNext} autoComplete="new-password" disabled={!cryptoAvailable} />
            <StrengthMeter value={next} />
            <PasswordField label={tr('Neues Passwort bestätigen', 'Confirm new password')} name="confirm-password" value={confirm}
              onChange={setConfirm} autoComplete="new-password" placeholder={tr('Passwort wiederholen', 'Repeat password')} disabled={!cryptoAvailable} />
            <button type="submit" className="button primary" disabled={busy || !cryptoAvailable}>
              {busy ? tr('Wird wiederhergestellt …', 'Restoring …') : tr('Passwort zurücksetzen', 'Reset password')}
            </button>
            <button type="button" className="link-button" onClick={() => onMode('login')}>
              {tr('Zurück zur Passwort-Anmeldung', 'Back to password sign-in')}
            </button>
          </form>
        ) : null}

        {mode === 'recovery-done' ? (
          <div className="vn-auth-form">
            <div className="vn-auth-code" data-testid="recovery-code">{recoveryCode}</div>
            <div className="vn-auth-row">
              <button type="button" className="button" onClick={copy}><Copy size={15} aria-hidden />{copied ? tr('Kopiert', 'Copied') : tr('Kopieren', 'Copy')}</button>
              <button type="button" className="button" onClick={saveCode}><Download size={15} aria-hidden />{tr('Als .txt sichern', 'Save as .txt')}</button>
            </div>
            <label className="vn-auth-check">
              <input type="checkbox" checked={saved} onChange={(e) => setSaved(e.target.checked)} />
              {tr('Ich habe den neuen Wiederherstellungscode sicher gespeichert.', 'I have saved the new recovery code safely.')}
            </label>
            <button type="button" className="button primary" disabled={!saved} onClick={onFinishRecovery}>
              {tr('Zu VELLANORDA fortfahren', 'Continue to VELLANORDA')}
            </button>
          </div>
        ) : null}

        <div className="vn-auth-footer">
          <span>{tr('100 % lokal · Keine Cloud · Keine Telemetrie', '100 % local · No cloud · No telemetry')}</span>
          <AuthFooter tabs={['impressum', 'datenschutz']} onOpen={setLegal} />
        </div>
      </div>
      <LegalDialog open={legal !== null} initialTab={legal ?? 'impressum'} onClose={() => setLegal(null)} />
    </div>
  );
}
