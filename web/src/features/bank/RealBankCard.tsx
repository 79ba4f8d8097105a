'use client';
// The card of the real bank connection: in the desktop host over the native bank commands, in the
// web edition over the paired local bank gateway. It draws the state of its state machine and
// runs the provider and plan calls whose outcomes it sends there as events.
import { CheckCircle2, Circle } from 'lucide-react';
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { ActivityBankEvent } from '@/lib/activity';
import type { BankConnection, Plan } from '@/lib/plan';
import { stripDemoData } from '@/lib/store';
import type { PlanContextValue } from '@/features/store';
import { isAutoFetchEnabled, setAutoFetchEnabled, subscribePendingPreview, takePendingPreview, autoFetchIntervalHours } from './autoFetch';
import { writeBankActivity } from './activity';
import { BankConnectionCard } from './BankConnectionCard';
import { ConsentDialog, InstitutionSearch } from './BankDialogs';
import { BankMappingDialog } from './BankMappingDialog';
import { BankProposalReview } from './BankProposalReview';
import { BankResultsPanel, type BankDecision } from './BankResultsPanel';
import { disconnectConnection, expireConnections, mapBankAccount, renewConnection, saveAuthorizedConnection, type MappingTarget } from './bookkeeping';
import { confirmBankPreview, fetchSyncPreview, previewExpiryChange, syncEvent, type FetchProgress } from './fetch';
import { checkGateway, createBankGatewayClient, pollGatewayAuthorization, readGatewayConfig, submitGatewayCallbackUrl } from './gateway';
import { GatewayPairDialog } from './GatewayPairDialog';
import { createNativeBankProvider, getBankStatus, hasNativeBridge, pollAuthorization, submitCallbackUrl } from './native';
import { NativeSetupDialog } from './NativeSetupDialog';
import type { BankProvider, Institution, PollState } from './provider';
import { errorMessage, initialRealCardState, realCardReducer, type BankMessage, type FetchResult, type Flow } from './realCardFlow';
import { WaitingDialog } from './WaitingDialog';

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

// --- The card -----------------------------------------------------------------------------------

export interface RealBankCardProps {
  store: PlanContextValue;
}

export function RealBankCard({ store }: RealBankCardProps) {
  const { plan, ready, update, replace } = store;
  // Drawn only in the browser (the page is loaded on demand), so the host can be asked at once.
  const [state, send] = useReducer(realCardReducer, undefined, () => initialRealCardState(hasNativeBridge() ? 'native' : 'gateway'));
  const { mode, status, gateway, configured, gatewayNeedsSetup, flow, proposal, lastReport, before, busy, message, progress, waitingError } = state;
  const [autoFetch, setAutoFetch] = useState(isAutoFetchEnabled);
  const flowRef = useRef<Flow>(flow);
  useEffect(() => { flowRef.current = flow; });

  const connections = realConnections(plan);
  const provider: BankProvider | null = mode === 'native'
    ? (configured ? createNativeBankProvider() : null)
    : gateway ? createBankGatewayClient(gateway.baseUrl, gateway.deviceCode) : null;
  const providerRef = useRef(provider);
  useEffect(() => { providerRef.current = provider; });
  const connectionsRef = useRef(connections);
  useEffect(() => { connectionsRef.current = connections; });

  // Opening the card.
  useEffect(() => {
    let live = true;
    if (mode === 'native') {
      getBankStatus().then(
        (s) => { if (live) send({ type: 'status-read', status: s }); },
        () => { if (live) send({ type: 'status-failed' }); },
      );
    } else {
      void readGatewayConfig().then(async (config) => {
        if (!live) return;
        send({ type: 'gateway-read', config });
        if (config) {
          const health = await checkGateway(config.baseUrl, config.deviceCode);
          if (live) send({ type: 'health', health });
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
      if (pending && connectionsRef.current.some((c) => c.id === pending.connectionId)) send({ type: 'pending-preview', preview: pending });
    };
    take();
    return subscribePendingPreview(take);
  }, [hasProposal]);

  const activity = useCallback((event: ActivityBankEvent, connection: Pick<BankConnection, 'id' | 'provider' | 'sandbox' | 'institutionName'>, options = {}) =>
    writeBankActivity([{ event, connection, options }]), []);

  async function finishAuthorization(current: Extract<Flow, { step: 'waiting' }>, poll: Exclude<PollState, { status: 'waiting' }>) {
    if (poll.status !== 'complete') {
      send({ type: 'auth-ended', status: poll.status });
      return;
    }
    const now = new Date().toISOString();
    const auth = { provider: 'enablebanking' as const, sandbox: false, institution: current.institution, result: poll.result, now };
    const change = (p: Plan) => (current.reauth ? renewConnection(p, current.reauth, auth) : saveAuthorizedConnection(p, auth));
    try {
      change(plan);
    } catch (e) {
      send({ type: 'auth-save-failed', text: errorMessage(e, tr('Aktion fehlgeschlagen.', 'Action failed.')) });
      return;
    }
    if (!(await update(change))) {
      send({ type: 'auth-save-failed', text: store.error || tr('Die Freigabe konnte nicht gespeichert werden.', 'The authorisation could not be saved.') });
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
    send({ type: 'auth-saved', institution: current.institution, result: poll.result, renewal: !!current.reauth, revokeFailed });
  }

  // The poll below always finishes with the latest plan and store.
  const finishRef = useRef(finishAuthorization);
  useEffect(() => { finishRef.current = finishAuthorization; });

  // Polling while waiting for the bank.
  const waitingKey = flow.step === 'waiting' ? flow.start.authorizationId : null;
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
      if (stopped || current.step !== 'waiting' || current.start.authorizationId !== waitingKey || poll.status === 'waiting') return;
      stopped = true;
      clearInterval(timer);
      void finishRef.current(current, poll);
    };
    const timer = setInterval(() => void tick(), pollIntervalMs);
    return () => { stopped = true; clearInterval(timer); };
  }, [waitingKey, canPoll, mode, gateway]);

  const startAuthorization = async (institution: Institution, consentDays: number, reauth?: string) => {
    if (!provider) return;
    send({ type: 'auth-starting' });
    try {
      const start = await provider.beginAuthorization({ institutionId: institution.id, consentDays, redirectUrl: 'open-system-browser' });
      send({ type: 'auth-started', institution, start, reauth });
    } catch (e) {
      send({ type: 'auth-start-failed', error: e });
    }
  };

  const sync = async (connection: BankConnection) => {
    if (!provider) return;
    send({ type: 'fetch-started' });
    const now = new Date().toISOString();
    let result: FetchResult;
    try {
      const onProgress = (p: FetchProgress) => send({ type: 'fetch-progress', progress: p });
      const preview = await fetchSyncPreview(provider, expireConnections(plan, now), connection.id, todayBerlin(), now, onProgress);
      if (preview.error) {
        const change = previewExpiryChange(preview);
        if (change) await update(change);
        void activity(preview.error === 'expired' ? 'expired' : 'sync-failed', connection, { failed: true });
        result = { kind: 'code', code: preview.error };
      } else {
        result = { kind: 'preview', preview };
      }
    } catch (e) {
      result = { kind: 'error', error: e };
    }
    send({ type: 'fetched', result });
  };

  const map = async (connection: BankConnection, providerAccountId: string, target: MappingTarget) => {
    const now = new Date().toISOString();
    const change = (p: Plan) => mapBankAccount(p, connection.id, providerAccountId, target, todayBerlin(), now);
    try {
      change(plan);
    } catch (e) {
      send({ type: 'failed', error: e });
      return;
    }
    if (await update(change)) void activity(target ? 'account-linked' : 'account-unlinked', connection);
  };

  const disconnect = async (connection: BankConnection, deleteBookings: boolean) => {
    send({ type: 'disconnect-started' });
    try {
      if (provider) await provider.revokeConnection(connection.id);
      const now = new Date().toISOString();
      if (!(await update((p) => disconnectConnection(p, connection.id, deleteBookings, now)))) throw new Error('not stored');
      void activity('revoked', connection);
      send({ type: 'disconnected' });
    } catch {
      send({ type: 'disconnect-failed' });
    }
  };

  const confirm = async (choice: { applyBalanceIds: string[]; importBookingIds: string[] }) => {
    if (!proposal) return;
    const connection = connections.find((c) => c.id === proposal.connectionId);
    send({ type: 'confirm-started' });
    try {
      const outcome = await confirmBankPreview({ plan, preview: proposal, choice, institutionName: connection?.institutionName ?? 'Bank', replace });
      if (outcome.ok && connection && outcome.report) void activity(syncEvent(outcome.report), connection, { report: outcome.report });
      send({ type: 'confirmed', outcome });
    } catch (e) {
      send({ type: 'confirm-failed', error: e });
    }
  };

  const decide = async (change: BankDecision, event: ActivityBankEvent | null, connection: BankConnection | null) => {
    const now = new Date().toISOString();
    try {
      change(plan, now);
    } catch (e) {
      send({ type: 'failed', error: e });
      return;
    }
    if (await update((p) => change(p, now)) && event && connection) void activity(event, connection);
  };

  const close = () => send({ type: 'close' });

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
              <button type="button" className="button primary" disabled={busy} onClick={() => send({ type: 'open', step: 'search' })}>{tr('Echte Bank suchen & verbinden', 'Search & connect real bank')}</button>
              <button type="button" className="button ghost" disabled={busy} onClick={() => send({ type: 'open', step: 'pair' })}>
                {native ? tr('Enable-Banking-Zugang verwalten', 'Manage Enable Banking access') : tr('Gateway-Einstellungen', 'Gateway settings')}
              </button>
            </>
          ) : (
            <>
              <button type="button" className="button primary" onClick={() => send({ type: 'open', step: 'pair' })}>
                {native ? tr('Enable Banking in der App einrichten', 'Set up Enable Banking in the app')
                  : paired ? tr('Gateway prüfen / neu koppeln', 'Check / re-pair gateway') : tr('Lokales Bank-Gateway koppeln', 'Pair local bank gateway')}
              </button>
              {!native && gateway ? (
                <button type="button" className="button ghost" onClick={async () => {
                  const health = await checkGateway(gateway.baseUrl, gateway.deviceCode);
                  send({ type: 'health', health, report: true });
                }}>{tr('Verbindung prüfen', 'Check connection')}</button>
              ) : null}
            </>
          )}
        </div>
      ) : null}
      {connections.map((connection) => (
        <BankConnectionCard key={connection.id} connection={connection} plan={plan} now={now} busy={busy || !configured}
          onSync={() => void sync(connection)}
          onReauth={() => send({ type: 'reauth', connection })}
          onReconnect={() => send({ type: 'open', step: 'search' })}
          onMap={(providerAccountId, target) => void map(connection, providerAccountId, target)}
          onDisconnect={(deleteBookings) => void disconnect(connection, deleteBookings)} />
      ))}
      {proposal ? <BankProposalReview key={proposal.syncedAt} preview={proposal} busy={busy} onConfirm={(c) => void confirm(c)}
        onDiscard={() => send({ type: 'discarded' })} /> : null}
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

      {flow.step === 'pair' && native ? (
        <NativeSetupDialog status={status} close={close}
          onSaved={(s) => send({ type: 'native-saved', status: s })}
          onCleared={() => send({ type: 'native-cleared' })} />
      ) : null}
      {flow.step === 'pair' && !native ? (
        <GatewayPairDialog config={gateway} close={close}
          onPaired={(config) => send({ type: 'paired', config })}
          onUnpaired={() => send({ type: 'unpaired' })} />
      ) : null}
      {flow.step === 'search' && provider ? (
        <InstitutionSearch title={tr('Echte Bank oder Sparkasse auswählen', 'Choose real bank or Sparkasse')}
          fieldLabel={tr('Institut in Deutschland suchen', 'Search institution in Germany')}
          placeholder="z. B. Sparkasse KölnBonn, ING, DKB, Volksbank …"
          hint={tr('Live-Verzeichnis über Enable Banking (PSD2 AIS, nur lesend). Jede regionale Sparkasse/Volksbank ist einzeln aufgeführt.', 'Live directory via Enable Banking (PSD2 AIS, read-only). Every regional Sparkasse/Volksbank is listed separately.')}
          emptyText={tr('Keine passende Bank gefunden.', 'No matching bank found.')}
          errorText={tr('Bankenliste konnte nicht geladen werden. Prüfe deine Application ID und deinen .pem-Schlüssel.', 'Bank list could not be loaded. Check your application ID and your .pem key.')}
          delayMs={searchDelayMs} limit={searchLimit} search={searchFn}
          detail={(i) => `${i.group}${i.bic ? ` · ${i.bic}` : ''} · max. ${tr(`${i.maxConsentDays} Tage`, `${i.maxConsentDays} days`)}`}
          onChoose={(institution) => send({ type: 'choose', institution })} close={close} />
      ) : null}
      {flow.step === 'consent' ? (
        <ConsentDialog title={tr(`Lesende Freigabe für ${flow.institution.name}`, `Read-only authorisation for ${flow.institution.name}`)}
          institution={flow.institution} limitsHeading={tr('Technisch ausgeschlossen', 'Technically impossible')}
          choiceLabel={tr('Gültigkeit der PSD2-Freigabe', 'Validity of the PSD2 authorisation')}
          hint={tr('Es öffnet sich dein normaler Systembrowser mit der offiziellen Freigabeseite deiner Bank.', "Your normal system browser opens with your bank's official authorisation page.")}
          submitLabel={tr('Im Systembrowser öffnen', 'Open in system browser')} busy={busy || !provider}
          onSubmit={(days) => void startAuthorization(flow.institution, days, flow.reauth)} close={close} />
      ) : null}
      {flow.step === 'waiting' ? (
        <WaitingDialog institution={flow.institution} start={flow.start} canPaste={native || gateway !== null} error={waitingError}
          close={close}
          onPaste={async (address) => {
            const taken = native ? await submitCallbackUrl(address) : await submitGatewayCallbackUrl(gateway!.baseUrl, gateway!.deviceCode, address);
            send({ type: 'paste-answered', taken });
          }} />
      ) : null}
      {flow.step === 'map' ? (
        <BankMappingDialog result={flow.result} plan={plan} close={close}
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
              send({ type: 'mapping-failed', error: e });
              return;
            }
            const saved = await update(change);
            if (saved) void writeBankActivity([...targets.values()].filter((t) => t !== null).map(() => ({ event: 'account-linked' as const, connection })));
            send({ type: 'mapping-saved', saved });
          }} />
      ) : null}
    </section>
  );
}
