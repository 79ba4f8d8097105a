'use client';
// The one-time set-up of the native bank access: the provider account, the app registration,
// the bank's activation, and application id and key file stored in the local vault.
import { ExternalLink } from 'lucide-react';
import { useEffect, useState } from 'react';
import { tr } from '@/lib/i18n';
import { Modal } from '@/components/ui';
import { clearBankConfig, defaultRedirectUrl, openProviderPortal, pickPemFile, saveBankConfig, type BankStatus } from './native';
import { errorMessage } from './realCardFlow';

const APP_ID = /^[A-Za-z0-9_-]+$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function appIdProblem(id: string): string | null {
  const trimmed = id.trim();
  if (trimmed === '') return tr('Füge die Application ID aus Enable Banking ein.', 'Paste the application ID from Enable Banking.');
  if (trimmed.length < 8 || trimmed.length > 120 || !APP_ID.test(trimmed)) {
    return tr(
      'Das sieht nicht wie eine Application ID aus. Kopiere nur die ID (Buchstaben, Zahlen und Bindestriche).',
      'That does not look like an application ID. Copy only the ID (letters, numbers and hyphens).',
    );
  }
  return null;
}

function CopyValue({ label, value }: { label: string; value: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1800);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <div className="bank-copy">
      <span className="bank-hint">{label}</span>
      <code>{value}</code>
      <button type="button" className="button small ghost" onClick={() => {
        void navigator.clipboard?.writeText(value).then(() => setCopied(true), () => {});
      }}>
        {copied ? tr('Kopiert', 'Copied') : tr('Kopieren', 'Copy')}
      </button>
    </div>
  );
}

export function NativeSetupDialog({ status, close, onSaved, onCleared }: {
  status: BankStatus | null;
  close: () => void;
  onSaved: (status: BankStatus) => void;
  onCleared: () => void;
}) {
  const configured = status?.configured === true;
  const [step, setStep] = useState(configured ? 4 : 1);
  const [appId, setAppId] = useState('');
  const [touched, setTouched] = useState(false);
  const [redirect, setRedirect] = useState(status?.redirectUrl || defaultRedirectUrl);
  const [pemName, setPemName] = useState<string | null>(status?.stagedPemName ?? null);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const keep = configured && appId.trim() === '';
  const problem = keep ? null : appIdProblem(appId);
  const canSave = !problem && (pemName !== null || configured) && !saving;

  const hint = keep
    ? tr('Die gespeicherte ID bleibt erhalten.', 'The saved ID is kept.')
    : appId.trim() === ''
      ? tr('Steht bei Enable Banking unter deiner App.', 'Shown at Enable Banking under your app.')
      : problem ?? (UUID.test(appId.trim()) ? tr('✓ Format passt.', '✓ Format looks right.') : tr('Format ungewöhnlich, wird beim Speichern geprüft.', 'Unusual format, checked when saving.'));

  const save = async () => {
    setTouched(true);
    if (problem) return;
    if (keep && !pemName) { close(); return; }
    if (keep && pemName) {
      setError(tr('Bitte füge die Application ID noch einmal ein, damit der neue Schlüssel dazu passt.', 'Please paste the application ID again so the new key matches it.'));
      return;
    }
    setSaving(true);
    setError('');
    try {
      onSaved(await saveBankConfig(appId.trim(), redirect.trim()));
    } catch (e) {
      setError(errorMessage(e, tr('Speichern fehlgeschlagen.', 'Saving failed.')));
    } finally {
      setSaving(false);
    }
  };

  const steps = [
    tr('Konto anlegen', 'Create account'), tr('App registrieren', 'Register app'),
    tr('Eigene Bank freischalten', 'Activate your bank'), tr('Mit VELLANORDA verbinden', 'Connect with VELLANORDA'),
  ];
  return (
    <Modal open onClose={close} className="wide" title={tr('Bank verbinden – einmalige Einrichtung', 'Connect bank – one-time setup')}>
      <ol className="bank-steps" aria-label={tr(`Schritt ${step} von 4`, `Step ${step} of 4`)}>
        {steps.map((label, i) => <li key={label} data-active={i + 1 === step || undefined} data-done={i + 1 < step || undefined}>{label}</li>)}
      </ol>
      <p className="bank-hint">{tr(`Schritt ${step} von 4`, `Step ${step} of 4`)}</p>
      <h3>{steps[step - 1]}</h3>
      {step === 1 ? (
        <>
          <p>
            {tr(
              'VELLANORDA liest deine Konten über Enable Banking, einen zugelassenen Kontoinformationsdienst. Ein kostenloses Konto dort ist in etwa 2 Minuten angelegt.',
              'VELLANORDA reads your accounts through Enable Banking, a licensed account information service. A free account there takes about 2 minutes.',
            )}
          </p>
          <ol className="bank-numbered">
            <li>{tr('Öffne Enable Banking.', 'Open Enable Banking.')}</li>
            <li>{tr('Registriere dich mit deiner E-Mail-Adresse und bestätige sie.', 'Register with your e-mail address and confirm it.')}</li>
            <li>{tr('Komm hierher zurück und klicke auf „Weiter“.', 'Come back here and click “Next”.')}</li>
          </ol>
          <button type="button" className="button ghost" onClick={() => {
            setError('');
            openProviderPortal().catch(() => setError(tr(
              'Der Browser konnte nicht geöffnet werden. Öffne die Anwendungsseite von Enable Banking (/cp/applications) bitte von Hand.',
              'The browser could not be opened. Please open the Enable Banking applications page (/cp/applications) by hand.',
            )));
          }}>
            <ExternalLink size={16} aria-hidden /> {tr('Enable Banking öffnen', 'Open Enable Banking')}
          </button>
        </>
      ) : null}
      {step === 2 ? (
        <>
          <p>„Add a new application“</p>
          <CopyValue label="Environment" value="Production" />
          <CopyValue label="Application name" value="VELLANORDA" />
          <CopyValue label="Allowed redirect URLs" value={defaultRedirectUrl} />
          <p>
            „Register“ –{' '}
            {tr(
              'danach lädt der Browser eine Datei mit der Endung „.pem“ herunter und zeigt die Application ID.',
              'the browser then downloads a file ending in “.pem” and shows the Application ID.',
            )}
          </p>
        </>
      ) : null}
      {step === 3 ? (
        <>
          <p>
            „Activate by linking accounts“ –{' '}
            {tr('wähle deine Bank und melde dich wie im Online-Banking an.', 'choose your bank and sign in as in online banking.')}
          </p>
          <p className="bank-hint">
            {tr(
              'Damit wird die App für deine eigenen Konten freigeschaltet. Das ist kostenlos und bewegt kein Geld.',
              'This activates the app for your own accounts. It is free and moves no money.',
            )}
          </p>
        </>
      ) : null}
      {step === 4 ? (
        <>
          <label className="rec-field">
            <span className="rec-field-label">Application ID</span>
            <input value={appId} onChange={(e) => setAppId(e.target.value)} onBlur={() => setTouched(true)} autoComplete="off" spellCheck={false}
              placeholder={status?.appIdMasked ? tr(`Gespeichert: ${status.appIdMasked}`, `Saved: ${status.appIdMasked}`) : 'a1b2c3d4-e5f6-…'}
              aria-invalid={problem && touched ? true : undefined} />
            <span className={problem && touched ? 'rec-field-error' : 'bank-hint'}>{hint}</span>
          </label>
          <button type="button" className="button ghost" onClick={async () => {
            setError('');
            try {
              const name = await pickPemFile();
              if (name) setPemName(name);
            } catch (e) {
              setError(errorMessage(e, tr('Das ist keine gültige .pem-Schlüsseldatei.', 'That is not a valid .pem key file.')));
            }
          }}>
            {pemName ? `✓ ${pemName}` : configured ? tr('Schlüssel ist gespeichert – ersetzen …', 'Key is saved – replace …') : tr('.pem-Datei auswählen …', 'Choose .pem file …')}
          </button>
          <details className="bank-advanced">
            <summary>{tr('Erweitert', 'Advanced')}</summary>
            <label className="rec-field">
              <span className="rec-field-label">{tr('Redirect-URL (wie bei Enable Banking eingetragen)', 'Redirect URL (as entered at Enable Banking)')}</span>
              <input value={redirect} onChange={(e) => setRedirect(e.target.value)} autoComplete="off" spellCheck={false} />
            </label>
          </details>
          <p className="bank-hint">
            {tr('Der Schlüssel wird verschlüsselt nur auf diesem PC gespeichert und nie hochgeladen.', 'The key is stored encrypted on this PC only and never uploaded.')}
          </p>
        </>
      ) : null}
      {error ? <p className="bank-error-text" role="alert">{error}</p> : null}
      <div className="rec-actions">
        {step === 4 && configured ? (
          <button type="button" className="button danger" onClick={async () => {
            try {
              await clearBankConfig();
              onCleared();
            } catch (e) {
              setError(errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')));
            }
          }}>{tr('Zugang entfernen', 'Remove access')}</button>
        ) : null}
        <span className="rec-actions-spacer" />
        {step === 1
          ? <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
          : <button type="button" className="button ghost" onClick={() => setStep(step - 1)}>{tr('Zurück', 'Back')}</button>}
        {step === 1 ? <button type="button" className="button primary" onClick={() => setStep(2)}>{tr('Konto ist angelegt – weiter', 'Account created – next')}</button> : null}
        {step === 2 ? <button type="button" className="button primary" onClick={() => setStep(3)}>{tr('App ist registriert – weiter', 'App registered – next')}</button> : null}
        {step === 3 ? <button type="button" className="button primary" onClick={() => setStep(4)}>{tr('Bank ist freigeschaltet – weiter', 'Bank activated – next')}</button> : null}
        {step === 4 ? (
          <button type="button" className="button primary" disabled={!canSave} onClick={() => void save()}>
            {saving ? tr('Speichere …', 'Saving …') : tr('Speichern & Bank suchen', 'Save & search bank')}
          </button>
        ) : null}
      </div>
    </Modal>
  );
}
