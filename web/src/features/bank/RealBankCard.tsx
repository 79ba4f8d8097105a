'use client';
// The card of the real bank connection: in the desktop host over the native bank commands, in the
// web edition over the paired local bank gateway. Search, consent, waiting and mapping; fetch,
// review and confirm; disconnect.
import { CheckCircle2, Circle, ExternalLink } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { ActivityBankEvent } from '@/lib/activity';
import type { BankConnection, Plan } from '@/lib/plan';
import { stripDemoData } from '@/lib/store';
import { Modal } from '@/components/ui';
import type { PlanContextValue } from '@/features/store';
import { isAutoFetchEnabled, setAutoFetchEnabled, subscribePendingPreview, takePendingPreview, autoFetchIntervalHours } from './autoFetch';
import { writeBankActivity } from './activity';
import { BankConnectionCard } from './BankConnectionCard';
import { ConsentDialog, InstitutionSearch } from './BankDialogs';
import { BankMappingDialog } from './BankMappingDialog';
import { BankProposalReview } from './BankProposalReview';
import { BankResultsPanel, type BankDecision } from './BankResultsPanel';
import { disconnectConnection, expireConnections, mapBankAccount, renewConnection, saveAuthorizedConnection, type MappingTarget } from './bookkeeping';
import { BankError, bankCodeText, bankErrorText } from './errors';
import {
  confirmBankPreview, fetchSyncPreview, previewExpiryChange, syncEvent, type FetchProgress, type SafeToSpendMark, type SyncPreview,
} from './fetch';
import {
  checkGateway, clearGatewayConfig, createBankGatewayClient, defaultGatewayUrl, normalizeGatewayUrl, pollGatewayAuthorization,
  readGatewayConfig, submitGatewayCallbackUrl, writeGatewayConfig, type GatewayConfig, type GatewayHealth,
} from './gateway';
import type { SyncReport } from './merge';
import {
  clearBankConfig, createNativeBankProvider, defaultRedirectUrl, getBankStatus, hasNativeBridge, openProviderPortal, pickPemFile,
  pollAuthorization, saveBankConfig, submitCallbackUrl, type BankStatus,
} from './native';
import type { AuthorizationOutcome, AuthorizationStart, BankProvider, Institution, PollState } from './provider';

export interface BankMessage {
  tone: 'ok' | 'warn';
  text: string;
}

type Flow =
  | null
  | { step: 'pair' }
  | { step: 'search' }
  | { step: 'consent'; institution: Institution; reauth?: string }
  | { step: 'waiting'; institution: Institution; start: AuthorizationStart; reauth?: string }
  | { step: 'map'; institution: Institution; result: AuthorizationOutcome };

const pollIntervalMs = 1500;
const searchDelayMs = 180;
const searchLimit = 60;

export function MessageLine({ message }: { message: BankMessage | null }) {
  if (!message) return null;
  return message.tone === 'ok'
    ? <p className="bank-message" data-tone="ok" role="status">{message.text}</p>
    : <p className="bank-message" data-tone="warn" role="alert">{message.text}</p>;
}

export function FetchProgressLine({ progress }: { progress: FetchProgress | null }) {
  if (!progress) return null;
  return (
    <div className="bank-progress" role="status">
      <span>
        {tr(
          `Konto ${progress.index} von ${progress.total} wird abgerufen: ${progress.accountName || 'Konto'} …`,
          `Fetching account ${progress.index} of ${progress.total}: ${progress.accountName || 'Account'} …`,
        )}
      </span>
      <progress max={progress.total} value={progress.index - 1} aria-label={tr('Fortschritt des Abrufs', 'Fetch progress')} />
    </div>
  );
}

function realConnections(plan: Plan): BankConnection[] {
  return (plan.bankConnections ?? []).filter((c) => !c.sandbox && c.provider === 'enablebanking');
}

function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

interface ChecklistRow {
  title: string;
  text: string;
  done: boolean;
}

function Checklist({ rows }: { rows: ChecklistRow[] }) {
  return (
    <ul className="bank-checklist">
      {rows.map((row) => (
        <li key={row.title} data-done={row.done || undefined}>
          {row.done ? <CheckCircle2 size={17} aria-hidden className="bank-ok-icon" /> : <Circle size={17} aria-hidden className="bank-todo-icon" />}
          <span>
            <strong>{row.title}</strong>
            <span className="bank-hint">{row.text}</span>
          </span>
          <span className="visually-hidden">{row.done ? tr('erledigt', 'done') : tr('offen', 'open')}</span>
        </li>
      ))}
    </ul>
  );
}

// --- Native set-up ------------------------------------------------------------------------------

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

function NativeSetupDialog({ status, close, onSaved, onCleared }: {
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

// --- Gateway pairing ----------------------------------------------------------------------------

const gatewayScript = 'Bank-Gateway einrichten & starten.cmd';

/** What a running gateway without its provider access tells the user. */
function gatewaySetupText(baseUrl: string): string {
  return tr(
    `Das lokale Bank-Gateway unter ${baseUrl} läuft, hat aber noch keinen Enable-Banking-Zugang. Starte „${gatewayScript}“ erneut mit deiner Application ID und deiner .pem-Schlüsseldatei (--app-id ID --key DATEI.pem) und prüfe dann noch einmal.`,
    `The local bank gateway at ${baseUrl} is running but has no Enable Banking access yet. Start “${gatewayScript}” again with your application ID and your .pem key file (--app-id ID --key FILE.pem), then check again.`,
  );
}

function GatewayPairDialog({ config, close, onPaired, onUnpaired }: {
  config: GatewayConfig | null;
  close: () => void;
  onPaired: (config: GatewayConfig) => void;
  onUnpaired: () => void;
}) {
  const [address, setAddress] = useState(config?.baseUrl ?? defaultGatewayUrl);
  const [code, setCode] = useState('');
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState('');

  const pair = async () => {
    setError('');
    const baseUrl = normalizeGatewayUrl(address);
    if (!baseUrl) {
      setError(tr(
        'Aus Sicherheitsgründen sind ausschließlich lokale Loopback-Adressen erlaubt (http://127.0.0.1:4341).',
        'For security reasons only local loopback addresses are allowed (http://127.0.0.1:4341).',
      ));
      return;
    }
    if (code.trim().length < 32) {
      setError(tr(
        'Bitte gib den vollständigen Kopplungs-Code (mindestens 32 Zeichen) aus dem Gateway-Fenster ein.',
        'Please enter the full pairing code (at least 32 characters) from the gateway window.',
      ));
      return;
    }
    setChecking(true);
    const health = await checkGateway(baseUrl, code);
    setChecking(false);
    if (!health.ok) {
      setError(health.error === 'not-configured'
        ? tr(
          `Kopplungs-Code stimmt nicht überein. Starte „${gatewayScript}“, um den Code in die Zwischenablage zu kopieren.`,
          `Pairing code does not match. Start “${gatewayScript}” to copy the code to the clipboard.`,
        )
        : health.error === 'needs-setup' ? gatewaySetupText(baseUrl) : tr(
          `Lokales Bank-Gateway unter ${baseUrl} nicht erreichbar. Bitte starte zuerst „${gatewayScript}“.`,
          `Local bank gateway at ${baseUrl} not reachable. Please first start “${gatewayScript}”.`,
        ));
      return;
    }
    const next = { baseUrl, deviceCode: code.trim() };
    if (!(await writeGatewayConfig(next))) {
      setError(tr('Die Kopplung konnte auf diesem Gerät nicht gespeichert werden.', 'The pairing could not be stored on this device.'));
      return;
    }
    onPaired(next);
  };

  return (
    <Modal open onClose={close} title={tr('Lokales Bank-Gateway koppeln', 'Pair local bank gateway')}>
      <div className="bank-box">
        <strong>{tr('Einrichtung in 3 kurzen Schritten:', 'Setup in 3 short steps:')}</strong>
        <ol className="bank-numbered">
          <li>{tr('Trage im Control Panel von Enable Banking als Redirect-URL ein:', 'Enter as redirect URL in the Enable Banking control panel:')} <code>http://127.0.0.1:4341/callback</code></li>
          <li>
            {tr(
              `Starte „${gatewayScript}“ im Programmordner. Es speichert App-ID und .pem-Datei DPAPI-geschützt und kopiert den Kopplungs-Code.`,
              `Start “${gatewayScript}” in the program folder. It stores the app ID and the .pem file protected with DPAPI and copies the pairing code.`,
            )}
          </li>
          <li>{tr('Füge den Kopplungs-Code hier mit Strg+V ein.', 'Paste the pairing code here with Ctrl+V.')}</li>
        </ol>
      </div>
      <label className="rec-field">
        <span className="rec-field-label">{tr('Lokale Gateway-Adresse (nur 127.0.0.1)', 'Local gateway address (127.0.0.1 only)')}</span>
        <input value={address} onChange={(e) => setAddress(e.target.value)} placeholder="http://127.0.0.1:4341" autoComplete="off" spellCheck={false} />
      </label>
      <label className="rec-field">
        <span className="rec-field-label">{tr('Kopplungs-Code (Geräte-Token)', 'Pairing code (device token)')}</span>
        <input type="password" value={code} onChange={(e) => setCode(e.target.value)} autoComplete="off" spellCheck={false} />
      </label>
      {error ? <p className="bank-error-text" role="alert">{error}</p> : null}
      <div className="rec-actions">
        {config ? (
          <button type="button" className="button danger" onClick={() => { clearGatewayConfig(); onUnpaired(); }}>{tr('Kopplung lösen', 'Remove pairing')}</button>
        ) : null}
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
        <button type="button" className="button primary" disabled={checking} onClick={() => void pair()}>
          {checking ? tr('Prüfe Gateway …', 'Checking gateway …') : tr('Prüfen & koppeln', 'Check & pair')}
        </button>
      </div>
    </Modal>
  );
}

// --- Waiting for the bank -----------------------------------------------------------------------

function WaitingDialog({ institution, start, canPaste, error, close, onPaste }: {
  institution: Institution;
  start: AuthorizationStart;
  canPaste: boolean;
  error: string;
  close: () => void;
  onPaste: (address: string) => void;
}) {
  const [address, setAddress] = useState('');
  return (
    <Modal open onClose={close} className="wide" title={tr('Warte auf Freigabe im Browser …', 'Waiting for authorisation in the browser …')}>
      <p>{tr(`1. Schließe die Anmeldung bei „${institution.name}“ in deinem Browser ab.`, `1. Finish signing in at “${institution.name}” in your browser.`)}</p>
      <label className="rec-field">
        <span className="rec-field-label">{tr('Falls sich der Browser nicht automatisch geöffnet hat, öffne diesen Link:', 'If the browser did not open automatically, open this link:')}</span>
        <input readOnly value={start.url} onFocus={(e) => e.currentTarget.select()} className="bank-link-field" />
      </label>
      <p>{tr('2. Nach der TAN-Freigabe:', '2. After the TAN authorisation:')}</p>
      <p className="bank-hint">
        {tr(
          'Danach zeigt dein Browser „Website nicht erreichbar“ für https://localhost:4341/callback. Das ist so gewollt: Es sitzt kein fremder Server dazwischen. Kopiere die vollständige Adresse mit „?code=...&state=...“ und füge sie hier ein.',
          'Your browser then shows “Website nicht erreichbar” (site can’t be reached) for https://localhost:4341/callback. That is as it should be: no foreign server sits in between. Copy the complete address with “?code=...&state=...” and paste it here.',
        )}
      </p>
      <label className="rec-field">
        <span className="rec-field-label">{tr('Rückleitungs-URL aus der Browser-Adresszeile einfügen', 'Paste the return URL from the browser address bar')}</span>
        <input value={address} onChange={(e) => setAddress(e.target.value)} placeholder="https://localhost:4341/callback?code=...&state=..." autoComplete="off" spellCheck={false} />
      </label>
      {error ? <p className="bank-error-text" role="alert">{error}</p> : null}
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" onClick={close}>{tr('Vorgang abbrechen', 'Cancel process')}</button>
        {address.trim() !== '' && canPaste ? (
          <button type="button" className="button primary" onClick={() => onPaste(address.trim())}>{tr('Rückleitungs-URL bestätigen', 'Confirm return URL')}</button>
        ) : null}
      </div>
    </Modal>
  );
}

// --- The card -----------------------------------------------------------------------------------

export interface RealBankCardProps {
  store: PlanContextValue;
}

export function RealBankCard({ store }: RealBankCardProps) {
  const { plan, ready, update, replace } = store;
  // Drawn only in the browser (the page is loaded on demand), so the host can be asked at once.
  const [mode] = useState<'native' | 'gateway'>(() => (hasNativeBridge() ? 'native' : 'gateway'));
  const [status, setStatus] = useState<BankStatus | null>(null);
  const [gateway, setGateway] = useState<GatewayConfig | null>(null);
  const [configured, setConfigured] = useState(false);
  // The paired gateway answers but lacks its provider access.
  const [gatewayNeedsSetup, setGatewayNeedsSetup] = useState(false);
  const [flow, setFlow] = useState<Flow>(null);
  const [proposal, setProposal] = useState<SyncPreview | null>(null);
  const [lastReport, setLastReport] = useState<SyncReport | null>(null);
  const [before, setBefore] = useState<SafeToSpendMark | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<BankMessage | null>(null);
  const [autoFetch, setAutoFetch] = useState(isAutoFetchEnabled);
  const [progress, setProgress] = useState<FetchProgress | null>(null);
  const [waitingError, setWaitingError] = useState('');
  const flowRef = useRef<Flow>(null);
  useEffect(() => { flowRef.current = flow; });

  const connections = realConnections(plan);
  const provider: BankProvider | null = mode === 'native'
    ? (configured ? createNativeBankProvider() : null)
    : gateway ? createBankGatewayClient(gateway.baseUrl, gateway.deviceCode) : null;
  const providerRef = useRef(provider);
  useEffect(() => { providerRef.current = provider; });

  const takeHealth = (health: GatewayHealth) => {
    setConfigured(health.ok);
    setGatewayNeedsSetup(!health.ok && health.error === 'needs-setup');
  };
  const warn = (text: string) => setMessage({ tone: 'warn', text });
  const ok = (text: string) => setMessage({ tone: 'ok', text });
  const connectionsRef = useRef(connections);
  useEffect(() => { connectionsRef.current = connections; });

  // Opening the card.
  useEffect(() => {
    let live = true;
    if (mode === 'native') {
      getBankStatus().then(
        (s) => { if (live) { setStatus(s); setConfigured(s.configured); } },
        () => { if (live) setConfigured(false); },
      );
    } else {
      void readGatewayConfig().then(async (config) => {
        if (!live) return;
        setGateway(config);
        if (config) {
          const health = await checkGateway(config.baseUrl, config.deviceCode);
          if (live) takeHealth(health);
        }
      });
    }
    return () => { live = false; };
  }, [mode]);

  // The preview of the automatic fetch, whenever one waits and no proposal is shown.
  const hasProposal = proposal !== null;
  useEffect(() => {
    if (hasProposal) return;
    const take = () => {
      const pending = takePendingPreview();
      if (!pending) return;
      if (connectionsRef.current.some((c) => c.id === pending.connectionId)) {
        setProposal(pending);
        setMessage({ tone: 'ok', text: tr(
          'Beim Öffnen automatisch abgerufen – bitte unten prüfen und explizit bestätigen.',
          'Fetched automatically on opening – please check below and confirm explicitly.',
        ) });
      }
    };
    take();
    return subscribePendingPreview(take);
  }, [hasProposal]);

  const activity = useCallback((event: ActivityBankEvent, connection: Pick<BankConnection, 'id' | 'provider' | 'sandbox' | 'institutionName'>, options = {}) =>
    writeBankActivity([{ event, connection, options }]), []);

  async function finishAuthorization(current: Extract<Flow, { step: 'waiting' }>, poll: Exclude<PollState, { status: 'waiting' }>) {
    if (poll.status === 'cancelled') {
      setFlow(null);
      warn(bankCodeText('cancelled'));
      return;
    }
    if (poll.status === 'failed') {
      setFlow(null);
      warn(tr('Die Bankfreigabe konnte nicht abgeschlossen werden. Bitte erneut starten.', 'The bank authorisation could not be completed. Please start again.'));
      return;
    }
    const now = new Date().toISOString();
    const auth = { provider: 'enablebanking' as const, sandbox: false, institution: current.institution, result: poll.result, now };
    const change = (p: Plan) => (current.reauth ? renewConnection(p, current.reauth, auth) : saveAuthorizedConnection(p, auth));
    try {
      change(plan);
    } catch (e) {
      setWaitingError(errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')));
      return;
    }
    if (!(await update(change))) {
      setWaitingError(store.error || tr('Die Freigabe konnte nicht gespeichert werden.', 'The authorisation could not be saved.'));
      return;
    }
    let revokeFailed = false;
    if (current.reauth && current.reauth !== poll.result.connectionId && providerRef.current) {
      try {
        await providerRef.current.revokeConnection(current.reauth);
      } catch {
        revokeFailed = true;
      }
    }
    void activity('connected', { id: poll.result.connectionId, provider: 'enablebanking', sandbox: false, institutionName: current.institution.name });
    setWaitingError('');
    if (current.reauth) {
      setFlow(null);
      if (revokeFailed) {
        warn(tr(
          'Bankfreigabe erneuert. Die alte Freigabe konnte beim Anbieter nicht beendet werden. Sie läuft von selbst ab, du kannst sie auch im Enable-Banking-Portal oder bei deiner Bank beenden.',
          'Bank authorisation renewed. The old one could not be ended at the provider. It expires by itself; you can also end it in the Enable Banking portal or at your bank.',
        ));
      } else {
        ok(tr('Bankfreigabe erneuert. Zuordnung blieb erhalten.', 'Bank authorisation renewed. The account mapping was kept.'));
      }
    } else {
      setFlow({ step: 'map', institution: current.institution, result: poll.result });
      ok(tr('Bankfreigabe abgeschlossen! Bitte ordne jetzt deine Konten zu.', 'Bank authorisation completed! Now please map your accounts.'));
    }
  }

  // The poll below always finishes with the latest plan and store.
  const finishRef = useRef(finishAuthorization);
  useEffect(() => { finishRef.current = finishAuthorization; });

  // Polling while waiting for the bank.
  const waitingKey = flow?.step === 'waiting' ? flow.start.authorizationId : null;
  const canPoll = ready && (mode === 'native' || gateway !== null);
  useEffect(() => {
    if (!waitingKey || !canPoll) return;
    let stopped = false;
    let inFlight = false;
    const tick = async () => {
      if (inFlight || stopped) return;
      inFlight = true;
      const poll: PollState = mode === 'native'
        ? await pollAuthorization(waitingKey)
        : await pollGatewayAuthorization(gateway!.baseUrl, gateway!.deviceCode, waitingKey);
      inFlight = false;
      const current = flowRef.current;
      if (stopped || current?.step !== 'waiting' || current.start.authorizationId !== waitingKey || poll.status === 'waiting') return;
      stopped = true;
      clearInterval(timer);
      void finishRef.current(current, poll);
    };
    const timer = setInterval(() => void tick(), pollIntervalMs);
    return () => { stopped = true; clearInterval(timer); };
  }, [waitingKey, canPoll, mode, gateway]);

  const startAuthorization = async (institution: Institution, consentDays: number, reauth?: string) => {
    if (!provider) return;
    setBusy(true);
    try {
      const start = await provider.beginAuthorization({ institutionId: institution.id, consentDays, redirectUrl: 'open-system-browser' });
      setWaitingError('');
      setFlow({ step: 'waiting', institution, start, reauth });
    } catch (e) {
      setFlow(null);
      warn(e instanceof BankError
        ? bankErrorText(e)
        : tr(
          'Freigabe konnte nicht gestartet werden. Prüfe deine Application ID und Redirect-URL in Enable Banking.',
          'Authorisation could not be started. Check your application ID and redirect URL in Enable Banking.',
        ));
    } finally {
      setBusy(false);
    }
  };

  const sync = async (connection: BankConnection) => {
    if (!provider) return;
    setBusy(true);
    setMessage(null);
    const now = new Date().toISOString();
    try {
      const preview = await fetchSyncPreview(provider, expireConnections(plan, now), connection.id, todayBerlin(), now, setProgress);
      if (preview.error) {
        const change = previewExpiryChange(preview);
        if (change) await update(change);
        void activity(preview.error === 'expired' ? 'expired' : 'sync-failed', connection, { failed: true });
        warn(bankCodeText(preview.error));
      } else {
        setProposal(preview);
        ok(tr('Echte Bankdaten lesend abgerufen – bitte unten prüfen und explizit bestätigen.', 'Real bank data fetched read-only – please check below and confirm explicitly.'));
      }
    } catch (e) {
      warn(e instanceof BankError
        ? bankErrorText(e)
        : tr(
          'Bankabruf fehlgeschlagen. Bitte prüfe deine Internetverbindung und deine Enable-Banking-Einstellungen.',
          'Bank fetch failed. Please check your internet connection and your Enable Banking settings.',
        ));
    } finally {
      setProgress(null);
      setBusy(false);
    }
  };

  const map = async (connection: BankConnection, providerAccountId: string, target: MappingTarget) => {
    const now = new Date().toISOString();
    const change = (p: Plan) => mapBankAccount(p, connection.id, providerAccountId, target, todayBerlin(), now);
    try {
      change(plan);
    } catch (e) {
      warn(errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')));
      return;
    }
    if (await update(change)) void activity(target ? 'account-linked' : 'account-unlinked', connection);
  };

  const disconnect = async (connection: BankConnection, deleteBookings: boolean) => {
    setBusy(true);
    setProposal(null);
    const retry = tr(
      'Der Widerruf beim Anbieter hat noch nicht geklappt. Prüfe die Internetverbindung und wähle erneut „Trennen“.',
      'The revocation at the provider has not worked yet. Check the internet connection and choose “Disconnect” again.',
    );
    try {
      if (provider) await provider.revokeConnection(connection.id);
      const now = new Date().toISOString();
      if (!(await update((p) => disconnectConnection(p, connection.id, deleteBookings, now)))) throw new Error(retry);
      void activity('revoked', connection);
      ok(tr('Echte Bankverbindung beim Anbieter widerrufen und getrennt.', 'Real bank connection revoked at the provider and disconnected.'));
    } catch {
      warn(retry);
    } finally {
      setBusy(false);
    }
  };

  const confirm = async (choice: { applyBalanceIds: string[]; importBookingIds: string[] }) => {
    if (!proposal) return;
    const connection = connections.find((c) => c.id === proposal.connectionId);
    setBusy(true);
    try {
      const outcome = await confirmBankPreview({ plan, preview: proposal, choice, institutionName: connection?.institutionName ?? 'Bank', replace });
      if (!outcome.ok) {
        warn(outcome.message);
        return;
      }
      setProposal(null);
      setLastReport(outcome.report);
      setBefore(outcome.before);
      if (connection && outcome.report) void activity(syncEvent(outcome.report), connection, { report: outcome.report });
      setMessage({ tone: outcome.tone, text: outcome.message });
    } catch (e) {
      warn(errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')));
    } finally {
      setBusy(false);
    }
  };

  const decide = async (change: BankDecision, event: ActivityBankEvent | null, connection: BankConnection | null) => {
    const now = new Date().toISOString();
    try {
      change(plan, now);
    } catch (e) {
      warn(errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')));
      return;
    }
    if (await update((p) => change(p, now)) && event && connection) void activity(event, connection);
  };

  const native = mode === 'native';
  const paired = gateway !== null;
  const chip = native
    ? configured ? tr('Aktiv (Direkt in App)', 'Active (directly in app)') : tr('Noch nicht eingerichtet', 'Not set up yet')
    : configured ? tr('Gateway aktiv', 'Gateway active')
      : !paired ? tr('Nicht gekoppelt', 'Not paired')
        : gatewayNeedsSetup ? tr('Gateway nicht eingerichtet', 'Gateway not set up') : 'Gateway offline';
  const n = connections.length;
  const lastRow: ChecklistRow = {
    title: tr('Aktive Bankfreigaben im Finanzplan', 'Active bank authorisations in the financial plan'),
    text: n > 0 ? `${n} verbunden` : tr('bereit zum Verbinden deiner Bank / Sparkasse', 'ready to connect your bank / Sparkasse'),
    done: n > 0,
  };
  const rows: ChecklistRow[] = native
    ? [
      { title: 'Direkt in VELLANORDA', text: tr('kein Zusatzprogramm nötig', 'no extra program needed'), done: true },
      { title: tr('Du entscheidest', 'You decide'), text: tr('die Bank schlägt vor, du bestätigst – vorher wird automatisch gesichert', 'the bank suggests, you confirm – a backup is made automatically first'), done: true },
      {
        title: tr('Enable-Banking-Zugang (App-ID & .pem-Schlüssel)', 'Enable Banking access (app ID & .pem key)'),
        text: configured
          ? status?.appIdMasked ? tr(`verschlüsselt hinterlegt (${status.appIdMasked})`, `stored encrypted (${status.appIdMasked})`) : tr('aktiv', 'active')
          : tr('einmalig direkt hier in der App auswählen', 'choose once, right here in the app'),
        done: configured,
      },
      lastRow,
    ]
    : [
      { title: tr('Anbieter-Adapter (Enable Banking · PSD2 AIS)', 'Provider adapter (Enable Banking · PSD2 AIS)'), text: tr('aktiv im lokalen Bank-Gateway (streng nur lesend, keine Zahlungsauslösung)', 'active in the local bank gateway (strictly read-only, no payment initiation)'), done: true },
      { title: tr('Prinzip „Bank schlägt vor, Nutzer bestätigt“', 'Principle “bank suggests, user confirms”'), text: tr('aktiv – automatischer Data-Vault-Wiederherstellungspunkt vor jeder Übernahme', 'active – automatic data vault restore point before every apply'), done: true },
      { title: tr('Enable-Banking-Zugang & privater Schlüssel', 'Enable Banking access & private key'), text: configured ? tr('im lokalen DPAPI-Speicher verbunden', 'connected in local DPAPI storage') : tr('im lokalen Bank-Gateway hinterlegen', 'store in the local bank gateway'), done: configured },
      {
        title: tr('Lokales Loopback-Gateway (127.0.0.1:4341)', 'Local loopback gateway (127.0.0.1:4341)'),
        text: configured ? tr('erreichbar & authentifiziert', 'reachable & authenticated')
          : !paired ? tr('noch nicht gekoppelt', 'not paired yet')
            : gatewayNeedsSetup ? tr('gekoppelt und erreichbar, Enable-Banking-Zugang fehlt', 'paired and reachable, Enable Banking access missing')
              : tr('gekoppelt, aktuell nicht gestartet', 'paired, currently not running'),
        done: configured,
      },
      lastRow,
    ];

  const now = new Date().toISOString();
  const showResults = n > 0 && (connections.some((c) => !!c.lastSyncAt) || plan.transactions.some((t) => !!t.connectionId && connections.some((c) => c.id === t.connectionId)));
  const searchFn = useCallback((q: string) => (providerRef.current ? providerRef.current.listInstitutions(q) : Promise.resolve([])), []);

  return (
    <section className="rec-card bank-card" aria-labelledby="bank-real-title">
      <div className="bank-card-head">
        <div>
          <h2 id="bank-real-title">{tr('Echte Bankverbindung (Enable Banking)', 'Real bank connection (Enable Banking)')}</h2>
          <p className="bank-hint">
            {native
              ? tr('Verbinde deine Bank oder Sparkasse. VELLANORDA kann nur lesen, niemals Geld bewegen.', 'Connect your bank or Sparkasse. VELLANORDA can only read, never move money.')
              : tr(
                'Verbinde deine echte Sparkasse oder Bank lesend über dein lokales Loopback-Gateway (127.0.0.1:4341) – ohne Cloud-Zwischenspeicherung.',
                'Connect your real Sparkasse or bank read-only via your local loopback gateway (127.0.0.1:4341) – without cloud storage in between.',
              )}
          </p>
        </div>
        <span className="bank-chip" data-on={configured || undefined}>{chip}</span>
      </div>
      <MessageLine message={message} />
      <FetchProgressLine progress={progress} />
      {n > 0 ? (
        <label className="bank-check">
          <input type="checkbox" checked={autoFetch} onChange={(e) => { setAutoFetchEnabled(e.target.checked); setAutoFetch(e.target.checked); }} />
          {tr(
            `Beim Öffnen der App neue Buchungen abrufen (höchstens alle ${autoFetchIntervalHours} Stunden). Du bekommst sie nur als Vorschlag – übernommen wird erst, wenn du bestätigst.`,
            `Fetch new bookings when opening the app (at most every ${autoFetchIntervalHours} hours). You only get them as a suggestion – nothing is applied until you confirm.`,
          )}
        </label>
      ) : null}
      <Checklist rows={rows} />
      {ready ? (
        <div className="bank-actions">
          {configured ? (
            <>
              <button type="button" className="button primary" disabled={busy} onClick={() => setFlow({ step: 'search' })}>{tr('Echte Bank suchen & verbinden', 'Search & connect real bank')}</button>
              <button type="button" className="button ghost" disabled={busy} onClick={() => setFlow({ step: 'pair' })}>
                {native ? tr('Enable-Banking-Zugang verwalten', 'Manage Enable Banking access') : tr('Gateway-Einstellungen', 'Gateway settings')}
              </button>
            </>
          ) : (
            <>
              <button type="button" className="button primary" onClick={() => setFlow({ step: 'pair' })}>
                {native ? tr('Enable Banking in der App einrichten', 'Set up Enable Banking in the app')
                  : paired ? tr('Gateway prüfen / neu koppeln', 'Check / re-pair gateway') : tr('Lokales Bank-Gateway koppeln', 'Pair local bank gateway')}
              </button>
              {!native && gateway ? (
                <button type="button" className="button ghost" onClick={async () => {
                  const health = await checkGateway(gateway.baseUrl, gateway.deviceCode);
                  takeHealth(health);
                  if (health.ok) ok(tr('Lokales Bank-Gateway ist erreichbar und bereit.', 'Local bank gateway is reachable and ready.'));
                  else if (health.error === 'needs-setup') warn(gatewaySetupText(gateway.baseUrl));
                  else warn(tr(`Gateway unter ${gateway.baseUrl} nicht erreichbar.`, `Gateway at ${gateway.baseUrl} not reachable.`));
                }}>{tr('Verbindung prüfen', 'Check connection')}</button>
              ) : null}
            </>
          )}
        </div>
      ) : null}
      {connections.map((connection) => (
        <BankConnectionCard key={connection.id} connection={connection} plan={plan} now={now} busy={busy || !configured}
          onSync={() => void sync(connection)}
          onReauth={() => setFlow({
            step: 'consent', reauth: connection.id,
            institution: { id: connection.institutionId, name: connection.institutionName, group: 'Bank', country: 'DE', bic: null, sandbox: false, maxConsentDays: 180, limitations: [] },
          })}
          onReconnect={() => setFlow({ step: 'search' })}
          onMap={(providerAccountId, target) => void map(connection, providerAccountId, target)}
          onDisconnect={(deleteBookings) => void disconnect(connection, deleteBookings)} />
      ))}
      {proposal ? <BankProposalReview key={proposal.syncedAt} preview={proposal} busy={busy} onConfirm={(c) => void confirm(c)}
        onDiscard={() => { setProposal(null); ok(tr('Bankvorschlag verworfen. Dein Finanzplan blieb unverändert.', 'Bank suggestion discarded. Your financial plan stayed unchanged.')); }} /> : null}
      {showResults ? (
        <BankResultsPanel view={{ plan, sandbox: { anchor: todayBerlin(), step: 0, clock: now }, before, lastReport }} busy={busy} liveMode
          onDecide={(change, event, connection) => void decide(change, event, connection)} />
      ) : null}
      <p className="bank-hint bank-footnote">
        {tr(
          'Die Anmeldung mit Anmeldename, PIN und TAN (z. B. S-pushTAN) passiert immer im normalen Browser direkt auf der Seite deiner Bank – nie in VELLANORDA. Dein privater .pem-Schlüssel bleibt verschlüsselt auf deinem PC.',
          "Sign-in with user name, PIN and TAN (e.g. S-pushTAN) always happens in your normal browser directly on your bank's page – never in VELLANORDA. Your private .pem key stays encrypted on your PC.",
        )}
      </p>

      {flow?.step === 'pair' && native ? (
        <NativeSetupDialog status={status} close={() => setFlow(null)}
          onSaved={(s) => {
            setStatus(s);
            setConfigured(s.configured);
            setFlow({ step: 'search' });
            ok(tr('Enable Banking ist eingerichtet. Such jetzt deine Bank und bestätige die Freigabe mit TAN.', 'Enable Banking is set up. Now search your bank and confirm the authorisation with a TAN.'));
          }}
          onCleared={() => {
            setStatus({ configured: false, appIdMasked: null, redirectUrl: defaultRedirectUrl, stagedPemName: null });
            setConfigured(false);
            setFlow(null);
            ok(tr('Lokale Enable-Banking-Zugangsdaten in VELLANORDA entfernt.', 'Local Enable Banking credentials removed from VELLANORDA.'));
          }} />
      ) : null}
      {flow?.step === 'pair' && !native ? (
        <GatewayPairDialog config={gateway} close={() => setFlow(null)}
          onPaired={(config) => {
            setGateway(config);
            takeHealth({ ok: true, provider: 'enablebanking' });
            setFlow(null);
            ok(tr('Lokales Bank-Gateway erfolgreich gekoppelt! Du kannst jetzt deine echte Bank suchen und verbinden.', 'Local bank gateway paired successfully! You can now search and connect your real bank.'));
          }}
          onUnpaired={() => {
            setGateway(null);
            takeHealth({ ok: false, error: 'unavailable' });
            setFlow(null);
            ok(tr('Kopplung auf diesem Gerät gelöst.', 'Pairing removed on this device.'));
          }} />
      ) : null}
      {flow?.step === 'search' && provider ? (
        <InstitutionSearch title={tr('Echte Bank oder Sparkasse auswählen', 'Choose real bank or Sparkasse')}
          fieldLabel={tr('Institut in Deutschland suchen', 'Search institution in Germany')}
          placeholder="z. B. Sparkasse KölnBonn, ING, DKB, Volksbank …"
          hint={tr('Live-Verzeichnis über Enable Banking (PSD2 AIS, nur lesend). Jede regionale Sparkasse/Volksbank ist einzeln aufgeführt.', 'Live directory via Enable Banking (PSD2 AIS, read-only). Every regional Sparkasse/Volksbank is listed separately.')}
          emptyText={tr('Keine passende Bank gefunden.', 'No matching bank found.')}
          errorText={tr('Bankenliste konnte nicht geladen werden. Prüfe deine Application ID und deinen .pem-Schlüssel.', 'Bank list could not be loaded. Check your application ID and your .pem key.')}
          delayMs={searchDelayMs} limit={searchLimit} search={searchFn}
          detail={(i) => `${i.group}${i.bic ? ` · ${i.bic}` : ''} · max. ${tr(`${i.maxConsentDays} Tage`, `${i.maxConsentDays} days`)}`}
          onChoose={(institution) => setFlow({ step: 'consent', institution })} close={() => setFlow(null)} />
      ) : null}
      {flow?.step === 'consent' ? (
        <ConsentDialog title={tr(`Lesende Freigabe für ${flow.institution.name}`, `Read-only authorisation for ${flow.institution.name}`)}
          institution={flow.institution} limitsHeading={tr('Technisch ausgeschlossen', 'Technically impossible')}
          choiceLabel={tr('Gültigkeit der PSD2-Freigabe', 'Validity of the PSD2 authorisation')}
          hint={tr('Es öffnet sich dein normaler Systembrowser mit der offiziellen Freigabeseite deiner Bank.', "Your normal system browser opens with your bank's official authorisation page.")}
          submitLabel={tr('Im Systembrowser öffnen', 'Open in system browser')} busy={busy || !provider}
          onSubmit={(days) => void startAuthorization(flow.institution, days, flow.reauth)} close={() => setFlow(null)} />
      ) : null}
      {flow?.step === 'waiting' ? (
        <WaitingDialog institution={flow.institution} start={flow.start} canPaste={native || gateway !== null} error={waitingError}
          close={() => { setWaitingError(''); setFlow(null); }}
          onPaste={async (address) => {
            const taken = native ? await submitCallbackUrl(address) : await submitGatewayCallbackUrl(gateway!.baseUrl, gateway!.deviceCode, address);
            setWaitingError(taken ? '' : tr(
              'URL konnte nicht verarbeitet werden. Bitte kopiere die vollständige Adresszeile mit ?code=...&state=...',
              'URL could not be processed. Please copy the complete address bar with ?code=...&state=...',
            ));
          }} />
      ) : null}
      {flow?.step === 'map' ? (
        <BankMappingDialog result={flow.result} plan={plan} close={() => setFlow(null)}
          onMapped={async (result, targets) => {
            const now = new Date().toISOString();
            const today = todayBerlin();
            const change = (p: Plan) => {
              let next = p.isDemo ? stripDemoData(p) : p;
              for (const account of result.accounts) {
                const target = targets.get(account.providerAccountId) ?? null;
                next = mapBankAccount(next, result.connectionId!, account.providerAccountId, target, today, now);
              }
              return next;
            };
            const connection = { id: result.connectionId!, provider: 'enablebanking' as const, sandbox: false, institutionName: flow.institution.name };
            try {
              change(plan);
            } catch (e) {
              setFlow(null);
              warn(errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')));
              return;
            }
            const saved = await update(change);
            setFlow(null);
            if (saved) {
              void writeBankActivity([...targets.values()].filter((t) => t !== null).map(() => ({ event: 'account-linked' as const, connection })));
              ok(tr(
                'Echte Bankkonten zugeordnet! Klicke jetzt auf „Abrufen & prüfen“, um Kontostände und Umsätze als Vorschlag zu laden.',
                'Real bank accounts mapped! Now click “Fetch & check” to load balances and transactions as a suggestion.',
              ));
            }
          }} />
      ) : null}
    </section>
  );
}
