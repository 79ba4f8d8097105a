import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { BankError } from './errors';
import type { ConfirmOutcome, SyncPreview } from './fetch';
import type { SyncReport } from './merge';
import type { AuthorizationOutcome, AuthorizationStart, Institution } from './provider';
import { initialRealCardState, realCardReducer, type RealCardEvent, type RealCardState } from './realCardFlow';

afterEach(() => setLanguage('de'));

const institution: Institution = { id: 'DE:Musterbank', name: 'Musterbank', group: 'Bank', country: 'DE', bic: null, sandbox: false, maxConsentDays: 90, limitations: [] };
const start: AuthorizationStart = { url: 'https://bank.example/auth', authorizationId: 'a-1', validUntil: '2026-01-10T12:15:00.000Z', state: '' };
const result: AuthorizationOutcome = { connectionId: 'conn-1', accounts: [], consentValidUntil: '2026-04-10T00:00:00Z' };
const preview = { connectionId: 'conn-1', syncedAt: '2026-01-10T12:00:00.000Z' } as SyncPreview;

const run = (events: RealCardEvent[], from: RealCardState = initialRealCardState('gateway')) => events.reduce(realCardReducer, from);

describe('real bank card flow', () => {
  it('goes from search through consent and waiting to the mapping, then closes', () => {
    let state = run([{ type: 'open', step: 'search' }, { type: 'choose', institution }, { type: 'auth-starting' }]);
    expect(state.flow).toEqual({ step: 'consent', institution });
    expect(state.busy).toBe(true);
    state = run([{ type: 'auth-started', institution, start }], state);
    expect(state).toMatchObject({ busy: false, flow: { step: 'waiting', institution, start } });
    state = run([{ type: 'paste-answered', taken: false }], state);
    expect(state.waitingError).toContain('URL konnte nicht verarbeitet werden.');
    state = run([{ type: 'auth-saved', institution, result, renewal: false, revokeFailed: false }], state);
    expect(state).toMatchObject({ waitingError: '', flow: { step: 'map', institution, result } });
    expect(state.message).toEqual({ tone: 'ok', text: 'Bankfreigabe abgeschlossen! Bitte ordne jetzt deine Konten zu.' });
    expect(run([{ type: 'mapping-saved', saved: true }], state)).toMatchObject({ flow: { step: 'closed' }, message: { tone: 'ok', text: expect.stringContaining('Echte Bankkonten zugeordnet!') } });
    // A mapping the store refused closes and leaves the message to the store.
    expect(run([{ type: 'mapping-saved', saved: false }], state)).toMatchObject({ flow: { step: 'closed' }, message: state.message });
  });

  it('renews a connection through a consent for its own institution', () => {
    const state = run([{ type: 'reauth', connection: { id: 'conn-0', institutionId: 'DE:Musterbank', institutionName: 'Musterbank' } }]);
    expect(state.flow).toEqual({ step: 'consent', reauth: 'conn-0', institution: { ...institution, maxConsentDays: 180 } });
  });

  it.each([
    [false, 'ok', 'Bankfreigabe erneuert. Zuordnung blieb erhalten.'],
    [true, 'warn', 'Bankfreigabe erneuert. Die alte Freigabe konnte beim Anbieter nicht beendet werden.'],
  ] as const)('a renewal whose old consent %s failed to end closes with a %s message', (revokeFailed, tone, text) => {
    const state = run([{ type: 'auth-saved', institution, result, renewal: true, revokeFailed }]);
    expect(state.flow).toEqual({ step: 'closed' });
    expect(state.message).toEqual({ tone, text: expect.stringContaining(text) });
  });

  it.each([
    ['cancelled', 'Die Freigabe wurde bei der Bank abgebrochen. Es wurde nichts verbunden.'],
    ['failed', 'Die Bankfreigabe konnte nicht abgeschlossen werden. Bitte erneut starten.'],
  ] as const)('an authorisation that ended %s closes the flow with a warning', (status, text) => {
    expect(run([{ type: 'auth-started', institution, start }, { type: 'auth-ended', status }])).toMatchObject({ flow: { step: 'closed' }, message: { tone: 'warn', text } });
  });

  it.each([
    ['a bank error with a text', new BankError('rate-limited'), 'Zu viele Abrufe. Bitte später erneut versuchen.'],
    ['a plain error', new Error('Ungültige Instituts-ID.'), 'Freigabe konnte nicht gestartet werden. Prüfe deine Application ID und Redirect-URL in Enable Banking.'],
  ])('a start refused with %s says so', (_label, error, text) => {
    expect(run([{ type: 'choose', institution }, { type: 'auth-starting' }, { type: 'auth-start-failed', error }]))
      .toMatchObject({ busy: false, flow: { step: 'closed' }, message: { tone: 'warn', text } });
  });

  it.each([
    ['a preview', { kind: 'preview', preview } as const, preview, { tone: 'ok', text: 'Echte Bankdaten lesend abgerufen – bitte unten prüfen und explizit bestätigen.' }],
    ['an expired consent', { kind: 'code', code: 'expired' } as const, null, { tone: 'warn', text: 'Die Freigabe ist abgelaufen. Bitte erneut freigeben.' }],
    ['a code without a text', { kind: 'code', code: 'not-found' } as const, null, { tone: 'warn', text: 'not-found' }],
    ['a plain failure', { kind: 'error', error: new TypeError('Failed to fetch') } as const, null,
      { tone: 'warn', text: 'Bankabruf fehlgeschlagen. Bitte prüfe deine Internetverbindung und deine Enable-Banking-Einstellungen.' }],
  ])('a fetch that ends with %s', (_label, fetched, proposal, message) => {
    const state = run([{ type: 'fetch-started' }, { type: 'fetch-progress', progress: { index: 1, total: 2, accountName: 'Giro', providerAccountId: 'pa-giro' } }, { type: 'fetched', result: fetched }]);
    expect(state).toMatchObject({ busy: false, progress: null, proposal, message });
  });

  it('keeps the proposal when the confirm was refused and drops it once applied', () => {
    const shown = run([{ type: 'pending-preview', preview }, { type: 'confirm-started' }]);
    expect(shown.message?.text).toBe('Beim Öffnen automatisch abgerufen – bitte unten prüfen und explizit bestätigen.');
    const refused: ConfirmOutcome = { ok: false, tone: 'warn', message: 'Plan konnte nicht ersetzt werden.', report: null, before: null };
    expect(run([{ type: 'confirmed', outcome: refused }], shown)).toMatchObject({ busy: false, proposal: preview, message: { tone: 'warn', text: refused.message } });
    const report = { imported: 2 } as SyncReport;
    const applied: ConfirmOutcome = { ok: true, tone: 'ok', message: 'Übernommen.', report, before: { amountCents: 100, at: preview.syncedAt } };
    expect(run([{ type: 'confirmed', outcome: applied }], shown))
      .toMatchObject({ busy: false, proposal: null, lastReport: report, before: applied.before, message: { tone: 'ok', text: 'Übernommen.' } });
  });

  it('drops the proposal when disconnecting and asks to try again when that fails', () => {
    const state = run([{ type: 'pending-preview', preview }, { type: 'disconnect-started' }]);
    expect(state).toMatchObject({ busy: true, proposal: null });
    expect(run([{ type: 'disconnect-failed' }], state).message?.text).toContain('Der Widerruf beim Anbieter hat noch nicht geklappt.');
  });

  it('tells a paired gateway without provider access apart from one that is down, in both languages', () => {
    const paired = run([{ type: 'gateway-read', config: { baseUrl: 'http://127.0.0.1:4341', deviceCode: 'c'.repeat(43) } }]);
    const opened = run([{ type: 'health', health: { ok: false, error: 'needs-setup' } }], paired);
    expect(opened).toMatchObject({ configured: false, gatewayNeedsSetup: true, message: null });
    setLanguage('en');
    const checked = run([{ type: 'health', health: { ok: false, error: 'needs-setup' }, report: true }], paired);
    expect(checked.message?.text).toContain('The local bank gateway at http://127.0.0.1:4341 is running but has no Enable Banking access yet.');
    const down = run([{ type: 'health', health: { ok: false, error: 'unavailable' }, report: true }], opened);
    expect(down).toMatchObject({ gatewayNeedsSetup: false, message: { tone: 'warn', text: 'Gateway at http://127.0.0.1:4341 not reachable.' } });
    expect(run([{ type: 'paired', config: paired.gateway! }], down)).toMatchObject({ configured: true, gatewayNeedsSetup: false, flow: { step: 'closed' } });
  });
});
