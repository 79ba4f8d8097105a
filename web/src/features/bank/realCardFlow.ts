// The real bank card as a state machine: access (native status or paired gateway), the dialog
// flow search → consent → waiting → map, and fetch, review and disconnect. The card runs the
// provider and plan calls and sends the events; every state change and message is decided here.
import { tr } from '@/lib/i18n';
import type { BankConnection } from '@/lib/plan';
import { bankCodeText, bankErrorText } from './errors';
import type { ConfirmOutcome, FetchProgress, SafeToSpendMark, SyncPreview } from './fetch';
import type { GatewayConfig, GatewayHealth } from './gateway';
import type { SyncReport } from './merge';
import { defaultRedirectUrl, type BankStatus } from './native';
import type { AuthorizationOutcome, AuthorizationStart, Institution } from './provider';

export interface BankMessage {
  tone: 'ok' | 'warn';
  text: string;
}

export type Flow =
  | { step: 'closed' }
  | { step: 'pair' }
  | { step: 'search' }
  | { step: 'consent'; institution: Institution; reauth?: string }
  | { step: 'waiting'; institution: Institution; start: AuthorizationStart; reauth?: string }
  | { step: 'map'; institution: Institution; result: AuthorizationOutcome };

export interface RealCardState {
  mode: 'native' | 'gateway';
  /** The last native status (native mode). */
  status: BankStatus | null;
  /** The stored pairing (gateway mode). */
  gateway: GatewayConfig | null;
  /** Native: the status says so; gateway: the last health check succeeded. */
  configured: boolean;
  /** The paired gateway answers but lacks its provider access. */
  gatewayNeedsSetup: boolean;
  flow: Flow;
  proposal: SyncPreview | null;
  lastReport: SyncReport | null;
  before: SafeToSpendMark | null;
  busy: boolean;
  message: BankMessage | null;
  progress: FetchProgress | null;
  /** The error shown in the waiting dialog. */
  waitingError: string;
}

export type FetchResult =
  | { kind: 'preview'; preview: SyncPreview }
  | { kind: 'code'; code: string }
  | { kind: 'error'; error: unknown };

export type RealCardEvent =
  | { type: 'status-read'; status: BankStatus }
  | { type: 'status-failed' }
  | { type: 'gateway-read'; config: GatewayConfig | null }
  /** A health check; `report` says it in the message line. */
  | { type: 'health'; health: GatewayHealth; report?: boolean }
  | { type: 'native-saved'; status: BankStatus }
  | { type: 'native-cleared' }
  | { type: 'paired'; config: GatewayConfig }
  | { type: 'unpaired' }
  | { type: 'open'; step: 'pair' | 'search' }
  | { type: 'reauth'; connection: Pick<BankConnection, 'id' | 'institutionId' | 'institutionName'> }
  | { type: 'choose'; institution: Institution }
  | { type: 'close' }
  | { type: 'auth-starting' }
  | { type: 'auth-started'; institution: Institution; start: AuthorizationStart; reauth?: string }
  | { type: 'auth-start-failed'; error: unknown }
  | { type: 'auth-ended'; status: 'cancelled' | 'failed' }
  | { type: 'auth-save-failed'; text: string }
  | { type: 'auth-saved'; institution: Institution; result: AuthorizationOutcome; renewal: boolean; revokeFailed: boolean }
  | { type: 'paste-answered'; taken: boolean }
  | { type: 'mapping-failed'; error: unknown }
  | { type: 'mapping-saved'; saved: boolean }
  | { type: 'fetch-started' }
  | { type: 'fetch-progress'; progress: FetchProgress }
  | { type: 'fetched'; result: FetchResult }
  | { type: 'pending-preview'; preview: SyncPreview }
  | { type: 'confirm-started' }
  | { type: 'confirmed'; outcome: ConfirmOutcome }
  | { type: 'confirm-failed'; error: unknown }
  | { type: 'discarded' }
  | { type: 'disconnect-started' }
  | { type: 'disconnected' }
  | { type: 'disconnect-failed' }
  | { type: 'failed'; error: unknown };

export const gatewayScript = 'Bank-Gateway einrichten & starten.cmd';

/** What a running gateway without its provider access tells the user. */
export function gatewaySetupText(baseUrl: string): string {
  return tr(
    `Das lokale Bank-Gateway unter ${baseUrl} läuft, hat aber noch keinen Enable-Banking-Zugang. Starte „${gatewayScript}“ erneut mit deiner Application ID und deiner .pem-Schlüsseldatei (--app-id ID --key DATEI.pem) und prüfe dann noch einmal.`,
    `The local bank gateway at ${baseUrl} is running but has no Enable Banking access yet. Start “${gatewayScript}” again with your application ID and your .pem key file (--app-id ID --key FILE.pem), then check again.`,
  );
}

export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function initialRealCardState(mode: RealCardState['mode']): RealCardState {
  return {
    mode, status: null, gateway: null, configured: false, gatewayNeedsSetup: false, flow: { step: 'closed' },
    proposal: null, lastReport: null, before: null, busy: false, message: null, progress: null, waitingError: '',
  };
}

const ok = (text: string): BankMessage => ({ tone: 'ok', text });
const warn = (text: string): BankMessage => ({ tone: 'warn', text });
const actionFailed = () => tr('Aktion fehlgeschlagen.', 'Action failed.');

function withHealth(state: RealCardState, health: GatewayHealth): RealCardState {
  return { ...state, configured: health.ok, gatewayNeedsSetup: !health.ok && health.error === 'needs-setup' };
}

function healthMessage(health: GatewayHealth, baseUrl: string): BankMessage {
  if (health.ok) return ok(tr('Lokales Bank-Gateway ist erreichbar und bereit.', 'Local bank gateway is reachable and ready.'));
  if (health.error === 'needs-setup') return warn(gatewaySetupText(baseUrl));
  return warn(tr(`Gateway unter ${baseUrl} nicht erreichbar.`, `Gateway at ${baseUrl} not reachable.`));
}

function fetchMessage(result: FetchResult): BankMessage {
  if (result.kind === 'preview') {
    return ok(tr('Echte Bankdaten lesend abgerufen – bitte unten prüfen und explizit bestätigen.', 'Real bank data fetched read-only – please check below and confirm explicitly.'));
  }
  if (result.kind === 'code') return warn(bankCodeText(result.code));
  return warn(bankErrorText(result.error, tr(
    'Bankabruf fehlgeschlagen. Bitte prüfe deine Internetverbindung und deine Enable-Banking-Einstellungen.',
    'Bank fetch failed. Please check your internet connection and your Enable Banking settings.',
  )));
}

function savedAuthorization(state: RealCardState, event: Extract<RealCardEvent, { type: 'auth-saved' }>): RealCardState {
  const next = { ...state, waitingError: '' };
  if (!event.renewal) {
    return {
      ...next, flow: { step: 'map', institution: event.institution, result: event.result },
      message: ok(tr('Bankfreigabe abgeschlossen! Bitte ordne jetzt deine Konten zu.', 'Bank authorisation completed! Now please map your accounts.')),
    };
  }
  return {
    ...next, flow: { step: 'closed' },
    message: event.revokeFailed
      ? warn(tr(
        'Bankfreigabe erneuert. Die alte Freigabe konnte beim Anbieter nicht beendet werden. Sie läuft von selbst ab, du kannst sie auch im Enable-Banking-Portal oder bei deiner Bank beenden.',
        'Bank authorisation renewed. The old one could not be ended at the provider. It expires by itself; you can also end it in the Enable Banking portal or at your bank.',
      ))
      : ok(tr('Bankfreigabe erneuert. Zuordnung blieb erhalten.', 'Bank authorisation renewed. The account mapping was kept.')),
  };
}

export function realCardReducer(state: RealCardState, event: RealCardEvent): RealCardState {
  const closed: Flow = { step: 'closed' };
  switch (event.type) {
    case 'status-read':
      return { ...state, status: event.status, configured: event.status.configured };
    case 'status-failed':
      return { ...state, configured: false };
    case 'gateway-read':
      return { ...state, gateway: event.config };
    case 'health': {
      const next = withHealth(state, event.health);
      return event.report && state.gateway ? { ...next, message: healthMessage(event.health, state.gateway.baseUrl) } : next;
    }
    case 'native-saved':
      return {
        ...state, status: event.status, configured: event.status.configured, flow: { step: 'search' },
        message: ok(tr('Enable Banking ist eingerichtet. Such jetzt deine Bank und bestätige die Freigabe mit TAN.', 'Enable Banking is set up. Now search your bank and confirm the authorisation with a TAN.')),
      };
    case 'native-cleared':
      return {
        ...state, status: { configured: false, appIdMasked: null, redirectUrl: defaultRedirectUrl, stagedPemName: null }, configured: false, flow: closed,
        message: ok(tr('Lokale Enable-Banking-Zugangsdaten in VELLANORDA entfernt.', 'Local Enable Banking credentials removed from VELLANORDA.')),
      };
    case 'paired':
      return {
        ...withHealth(state, { ok: true, provider: 'enablebanking' }), gateway: event.config, flow: closed,
        message: ok(tr('Lokales Bank-Gateway erfolgreich gekoppelt! Du kannst jetzt deine echte Bank suchen und verbinden.', 'Local bank gateway paired successfully! You can now search and connect your real bank.')),
      };
    case 'unpaired':
      return {
        ...withHealth(state, { ok: false, error: 'unavailable' }), gateway: null, flow: closed,
        message: ok(tr('Kopplung auf diesem Gerät gelöst.', 'Pairing removed on this device.')),
      };
    case 'open':
      return { ...state, flow: { step: event.step } };
    case 'reauth': {
      const { connection } = event;
      const institution: Institution = {
        id: connection.institutionId, name: connection.institutionName, group: 'Bank', country: 'DE', bic: null, sandbox: false, maxConsentDays: 180, limitations: [],
      };
      return { ...state, flow: { step: 'consent', institution, reauth: connection.id } };
    }
    case 'choose':
      return { ...state, flow: { step: 'consent', institution: event.institution } };
    case 'close':
      return { ...state, flow: closed, waitingError: '' };
    case 'auth-starting':
      return { ...state, busy: true };
    case 'auth-started':
      return { ...state, busy: false, waitingError: '', flow: { step: 'waiting', institution: event.institution, start: event.start, reauth: event.reauth } };
    case 'auth-start-failed':
      return {
        ...state, busy: false, flow: closed,
        message: warn(bankErrorText(event.error, tr(
          'Freigabe konnte nicht gestartet werden. Prüfe deine Application ID und Redirect-URL in Enable Banking.',
          'Authorisation could not be started. Check your application ID and redirect URL in Enable Banking.',
        ))),
      };
    case 'auth-ended':
      return {
        ...state, flow: closed,
        message: warn(event.status === 'cancelled'
          ? bankCodeText('cancelled')
          : tr('Die Bankfreigabe konnte nicht abgeschlossen werden. Bitte erneut starten.', 'The bank authorisation could not be completed. Please start again.')),
      };
    case 'auth-save-failed':
      return { ...state, waitingError: event.text };
    case 'auth-saved':
      return savedAuthorization(state, event);
    case 'paste-answered':
      return {
        ...state,
        waitingError: event.taken ? '' : tr(
          'URL konnte nicht verarbeitet werden. Bitte kopiere die vollständige Adresszeile mit ?code=...&state=...',
          'URL could not be processed. Please copy the complete address bar with ?code=...&state=...',
        ),
      };
    case 'mapping-failed':
      return { ...state, flow: closed, message: warn(errorMessage(event.error, actionFailed())) };
    case 'mapping-saved':
      return {
        ...state, flow: closed,
        message: event.saved
          ? ok(tr(
            'Echte Bankkonten zugeordnet! Klicke jetzt auf „Abrufen & prüfen“, um Kontostände und Umsätze als Vorschlag zu laden.',
            'Real bank accounts mapped! Now click “Fetch & check” to load balances and transactions as a suggestion.',
          ))
          : state.message,
      };
    case 'fetch-started':
      return { ...state, busy: true, message: null };
    case 'fetch-progress':
      return { ...state, progress: event.progress };
    case 'fetched':
      return {
        ...state, busy: false, progress: null, message: fetchMessage(event.result),
        proposal: event.result.kind === 'preview' ? event.result.preview : state.proposal,
      };
    case 'pending-preview':
      return {
        ...state, proposal: event.preview,
        message: ok(tr('Beim Öffnen automatisch abgerufen – bitte unten prüfen und explizit bestätigen.', 'Fetched automatically on opening – please check below and confirm explicitly.')),
      };
    case 'confirm-started':
      return { ...state, busy: true };
    case 'confirmed': {
      const { outcome } = event;
      if (!outcome.ok) return { ...state, busy: false, message: warn(outcome.message) };
      return { ...state, busy: false, proposal: null, lastReport: outcome.report, before: outcome.before, message: { tone: outcome.tone, text: outcome.message } };
    }
    case 'confirm-failed':
      return { ...state, busy: false, message: warn(errorMessage(event.error, actionFailed())) };
    case 'discarded':
      return { ...state, proposal: null, message: ok(tr('Bankvorschlag verworfen. Dein Finanzplan blieb unverändert.', 'Bank suggestion discarded. Your financial plan stayed unchanged.')) };
    case 'disconnect-started':
      return { ...state, busy: true, proposal: null };
    case 'disconnected':
      return { ...state, busy: false, message: ok(tr('Echte Bankverbindung beim Anbieter widerrufen und getrennt.', 'Real bank connection revoked at the provider and disconnected.')) };
    case 'disconnect-failed':
      return {
        ...state, busy: false,
        message: warn(tr(
          'Der Widerruf beim Anbieter hat noch nicht geklappt. Prüfe die Internetverbindung und wähle erneut „Trennen“.',
          'The revocation at the provider has not worked yet. Check the internet connection and choose “Disconnect” again.',
        )),
      };
    case 'failed':
      return { ...state, message: warn(errorMessage(event.error, actionFailed())) };
  }
}
