'use client';
// The demo card: the whole bank flow against the simulated bank, in the demo's own plan.
import { FlaskConical } from 'lucide-react';
import { useCallback, useReducer } from 'react';
import { todayBerlin } from '@/lib/dates';
import { localeTag, tr } from '@/lib/i18n';
import type { ActivityBankEvent } from '@/lib/activity';
import type { BankConnection, Plan } from '@/lib/plan';
import { writeBankActivity, type BankActivityOptions } from './activity';
import { BankConnectionCard } from './BankConnectionCard';
import { ConsentDialog, InstitutionSearch } from './BankDialogs';
import { BankMappingDialog } from './BankMappingDialog';
import { BankProposalReview } from './BankProposalReview';
import { BankResultsPanel } from './BankResultsPanel';
import { disconnectConnection, expireConnections, mapBankAccount, renewConnection, saveAuthorizedConnection, type MappingTarget } from './bookkeeping';
import { DemoBankDialog } from './DemoBankDialog';
import { demoCardReducer, initialDemoCardState, type DemoFlow, type DemoOutcome } from './demoCardFlow';
import { BankError, bankCodeText, bankErrorMessages } from './errors';
import { applySyncPreview, fetchFailed, fetchSyncPreview, previewExpiryChange, safeToSpendMark, syncEvent, type SafeToSpendMark, type SyncPreview } from './fetch';
import type { SyncReport } from './merge';
import type { Institution } from './provider';
import type { BankMessage } from './realCardFlow';
import {
  actionState, buildDemoBankPlan, createSandboxProvider, demoInstitutions, newSandboxState, simulatedDay, type DemoWorkspace, type SandboxState,
} from './sandbox';

type Connection = Pick<BankConnection, 'id' | 'provider' | 'sandbox' | 'institutionName'>;
interface Entry { event: ActivityBankEvent; connection: Connection; options?: Omit<BankActivityOptions, 'labels'> }

interface ActionResult {
  plan?: Plan;
  before?: SafeToSpendMark | null;
  lastReport?: SyncReport | null;
  activity?: Entry[];
  message?: BankMessage;
  /** What the action ended with, for the card's state machine. */
  outcome?: DemoOutcome;
}

type Action = (state: SandboxState, plan: Plan) => Promise<ActionResult>;

export interface DemoCardProps {
  workspace: DemoWorkspace | null;
  store: (workspace: DemoWorkspace | null) => void;
  setMessage: (message: BankMessage | null) => void;
}

function failureText(error: unknown): string {
  if (error instanceof BankError) return bankErrorMessages[error.code] ?? error.message;
  if (error instanceof Error && error.message) return error.message;
  return tr('Aktion fehlgeschlagen.', 'Action failed.');
}

function longDay(date: string): string {
  return new Intl.DateTimeFormat(localeTag(), { day: '2-digit', month: 'long', year: 'numeric', timeZone: 'UTC' }).format(new Date(`${date}T12:00:00Z`));
}

const sandboxConnection = (id: string, institution: Pick<Institution, 'name'>): Connection => ({ id, provider: 'sandbox', sandbox: true, institutionName: institution.name });

export function DemoCard({ workspace, store, setMessage }: DemoCardProps) {
  const [{ busy, flow, proposal }, send] = useReducer(demoCardReducer, initialDemoCardState);

  const run = useCallback(async (action: Action) => {
    if (!workspace) return;
    send({ type: 'action-started' });
    setMessage(null);
    const state = actionState(workspace.sandbox, new Date().toISOString());
    try {
      const result = await action(state, workspace.plan);
      store({
        sandbox: state,
        plan: result.plan ?? workspace.plan,
        before: result.before !== undefined ? result.before : workspace.before,
        lastReport: result.lastReport !== undefined ? result.lastReport : workspace.lastReport,
      });
      if (result.activity?.length) void writeBankActivity(result.activity);
      send(result.outcome ?? { type: 'action-ended' });
      if (result.message) setMessage(result.message);
    } catch (error) {
      setMessage({ tone: 'warn', text: failureText(error) });
      store({ ...workspace, sandbox: state });
      send({ type: 'action-ended' });
    }
  }, [workspace, store, setMessage]);

  const startDemo = () => {
    const now = new Date().toISOString();
    const today = todayBerlin();
    store({ sandbox: newSandboxState(today, now), plan: buildDemoBankPlan(today), before: null, lastReport: null });
    setMessage(null);
    send({ type: 'open-search' });
  };

  const plan = workspace?.plan ?? null;
  const sandbox = workspace?.sandbox ?? null;
  const searchDemo = useCallback((q: string) => createSandboxProvider(newSandboxState('', '')).listInstitutions(q), []);
  const connections = (plan?.bankConnections ?? []).filter((c) => c.sandbox);
  const day = sandbox ? simulatedDay(sandbox) : null;
  const openSession = sandbox ? Object.values(sandbox.sessions).some((s) => !s.revoked && Date.parse(s.validUntil) > Date.parse(sandbox.clock)) : false;
  const showResults = !!plan && (connections.some((c) => !!c.lastSyncAt) || plan.transactions.some((t) => !!t.connectionId));

  const close = () => send({ type: 'close' });

  const complete = (current: Extract<DemoFlow, { step: 'waiting' }>, granted: boolean) => run(async (state, p) => {
    const provider = createSandboxProvider(state);
    try {
      const result = await provider.completeAuthorization({
        authorizationId: current.start.authorizationId, state: current.start.state, code: granted ? 'demo-code' : null, error: granted ? null : 'access_denied',
      });
      const auth = { provider: 'sandbox' as const, sandbox: true, institution: current.institution, result, now: state.clock };
      const connected = { event: 'connected' as const, connection: sandboxConnection(result.connectionId, current.institution) };
      if (current.reauth) {
        const next = renewConnection(p, current.reauth, auth);
        await provider.revokeConnection(current.reauth);
        return { plan: next, activity: [connected], outcome: { type: 'auth-granted', institution: current.institution, result, renewal: true }, message: { tone: 'ok', text: tr('Erneut freigegeben. Zuordnung übernommen.', 'Authorised again. Mapping applied.') } };
      }
      return {
        plan: saveAuthorizedConnection(p, auth), activity: [connected], outcome: { type: 'auth-granted', institution: current.institution, result, renewal: false },
        message: { tone: 'ok', text: tr('Freigabe erteilt (Demo). Bitte Konten zuordnen.', 'Authorisation granted (demo). Please map the accounts.') },
      };
    } catch (error) {
      return {
        outcome: { type: 'auth-refused' },
        activity: [{ event: 'authorization-failed', connection: sandboxConnection(current.start.authorizationId, current.institution) }],
        message: { tone: 'warn', text: failureText(error) },
      };
    }
  });

  const sync = (connection: BankConnection) => run(async (state, p) => {
    const preview = await fetchSyncPreview(createSandboxProvider(state), expireConnections(p, state.clock), connection.id, simulatedDay(state), state.clock);
    if (preview.error) {
      const change = previewExpiryChange(preview);
      return {
        plan: change ? change(p) : p,
        activity: [{ event: preview.error === 'expired' ? 'expired' : 'sync-failed', connection, options: { failed: true } }],
        message: { tone: 'warn', text: bankCodeText(preview.error) },
      };
    }
    return {
      outcome: { type: 'fetched', preview },
      message: { tone: 'ok', text: tr(
        'Bankdaten abgerufen – bitte unten prüfen und explizit bestätigen. Bisher wurde nichts übernommen.',
        'Bank data fetched – please check below and confirm explicitly. Nothing has been applied yet.',
      ) },
    };
  });

  const confirm = (preview: SyncPreview, choice: { applyBalanceIds: string[]; importBookingIds: string[] }) => run(async (state, p) => {
    const connection = (p.bankConnections ?? []).find((c) => c.id === preview.connectionId);
    const before = safeToSpendMark(p, state.clock);
    const { plan: next, report } = applySyncPreview(p, preview, choice);
    const activity: Entry[] = connection ? [{ event: syncEvent(report), connection, options: { report } }] : [];
    if (connection && report.possibleDuplicates > 0) activity.push({ event: 'duplicate-detected', connection, options: { report } });
    const failed = fetchFailed(report);
    const message: BankMessage = failed
      ? { tone: 'warn', text: report.failedAccounts[0] ? bankCodeText(report.failedAccounts[0].error) : tr('Abruf fehlgeschlagen. Dein Plan bleibt unverändert.', 'Fetch failed. Your plan stays unchanged.') }
      : report.partial
        ? { tone: 'warn', text: tr(
          `Teilweise übernommen: ${report.failedAccounts.length} Konto nicht erreichbar – dessen Stand bleibt alt und ist markiert.`,
          `Partly applied: ${report.failedAccounts.length} account not reachable – its balance stays old and is marked.`,
        ) }
        : { tone: 'ok', text: tr(
          `Übernommen: ${report.balancesUpdated} Kontostände, ${report.imported} neue Buchungen, ${report.suggested} Zuordnungsvorschläge zur Prüfung.`,
          `Applied: ${report.balancesUpdated} balances, ${report.imported} new bookings, ${report.suggested} matching suggestions to check.`,
        ) };
    return { plan: next, before, lastReport: report, activity, outcome: { type: 'confirmed' }, message };
  });

  const mapOne = (connection: BankConnection, providerAccountId: string, target: MappingTarget) => run(async (state, p) => ({
    plan: mapBankAccount(p, connection.id, providerAccountId, target, simulatedDay(state), state.clock),
    activity: [{ event: target ? 'account-linked' : 'account-unlinked', connection }],
  }));

  const disconnect = (connection: BankConnection, deleteBookings: boolean) => run(async (state, p) => {
    await createSandboxProvider(state).revokeConnection(connection.id);
    return {
      outcome: { type: 'disconnected' },
      plan: disconnectConnection(p, connection.id, deleteBookings, state.clock),
      activity: [{ event: 'revoked', connection }],
      message: { tone: 'ok', text: deleteBookings
        ? tr('Getrennt. Abgerufene Buchungen gelöscht, Kontostände bleiben als manueller Stand.', 'Disconnected. Fetched bookings deleted, balances stay as manual balance.')
        : tr('Getrennt. Buchungen und letzte Kontostände bleiben erhalten.', 'Disconnected. Bookings and last balances are kept.') },
    };
  });

  const control = (change: (state: SandboxState) => void, text: string) => run(async (state) => {
    change(state);
    return { message: { tone: 'ok', text } };
  });

  return (
    <section className="rec-card bank-card bank-demo" aria-labelledby="bank-demo-title">
      <div className="bank-card-head">
        <div>
          <span className="bank-chip bank-chip-demo"><FlaskConical size={14} aria-hidden /> {tr('Demo / Testverbindung', 'Demo / test connection')}</span>
          <h2 id="bank-demo-title">{tr('Sparkasse-Demo', 'Sparkasse demo')}</h2>
          <p className="bank-hint">
            {tr(
              'Fiktive Sparkasse, fiktive Konten (Girokonto 2.500 €, Tagesgeld 4.200 €, Bargeld 50 € manuell) und synthetische Umsätze. Läuft in einem eigenen Demo-Plan –',
              'Fictional Sparkasse, fictional accounts (current account 2.500 €, savings 4.200 €, cash 50 € manual) and synthetic transactions. Runs in its own demo plan –',
            )}{' '}
            <strong>{tr('dein Finanzplan wird nicht verändert', 'your financial plan is not changed')}</strong>
            {tr('. Die Demo zeigt den echten Ablauf, beweist aber nichts über eine echte Bank.', '. The demo shows the real flow but proves nothing about a real bank.')}
          </p>
        </div>
      </div>
      {!workspace ? (
        <div className="bank-actions">
          <button type="button" className="button primary" onClick={startDemo}>{tr('Demo starten', 'Start demo')}</button>
        </div>
      ) : (
        <>
          {connections.length === 0 ? (
            <div className="bank-actions">
              <button type="button" className="button primary" disabled={busy} onClick={() => send({ type: 'open-search' })}>{tr('Bank suchen und verbinden', 'Search and connect bank')}</button>
            </div>
          ) : null}
          {connections.map((connection) => {
            const institution = demoInstitutions.find((i) => i.id === connection.institutionId) ?? { ...demoInstitutions[0], id: connection.institutionId, name: connection.institutionName };
            return (
              <BankConnectionCard key={connection.id} connection={connection} plan={workspace.plan} now={workspace.sandbox.clock} busy={busy}
                onSync={() => void sync(connection)}
                onReauth={() => send({ type: 'reauth', institution, connectionId: connection.id })}
                onReconnect={() => send({ type: 'open-search' })}
                onMap={(providerAccountId, target) => void mapOne(connection, providerAccountId, target)}
                onDisconnect={(deleteBookings) => void disconnect(connection, deleteBookings)} />
            );
          })}
          {proposal ? (
            <BankProposalReview key={proposal.syncedAt} preview={proposal} busy={busy} onConfirm={(choice) => void confirm(proposal, choice)}
              onDiscard={() => { send({ type: 'discarded' }); setMessage({ tone: 'ok', text: tr('Bankvorschlag verworfen. Dein Plan blieb unverändert.', 'Bank suggestion discarded. Your plan stayed unchanged.') }); }} />
          ) : null}
          {showResults ? (
            <BankResultsPanel view={{ plan: workspace.plan, sandbox: workspace.sandbox, before: workspace.before, lastReport: workspace.lastReport }} busy={busy} liveMode={false}
              onDecide={(change, event, connection) => void run(async (state, p) => ({
                plan: change(p, state.clock),
                activity: event && connection ? [{ event, connection }] : [],
              }))} />
          ) : null}
          <details className="bank-advanced bank-demo-controls">
            <summary>{tr('Demo steuern (simulierte Bank)', 'Control demo (simulated bank)')}</summary>
            <p>{tr('Simulierter Banktag:', 'Simulated bank day:')} <strong>{day ? longDay(day) : ''}</strong></p>
            <div className="bank-actions">
              <button type="button" className="button ghost" disabled={busy || workspace.sandbox.step >= 2}
                onClick={() => void control((s) => { s.step = Math.min(2, s.step + 1) as SandboxState['step']; }, tr(
                  'Ein Tag später: vorgemerkte Buchungen sind gebucht, eine verspätete Abbuchung ist eingegangen. Jetzt synchronisieren.',
                  'One day later: pending bookings are booked, a late debit has arrived. Sync now.',
                ))}>
                {tr('Einen Tag weiter (neue Umsätze)', 'One day ahead (new transactions)')}
              </button>
              <button type="button" className="button ghost" disabled={busy || !openSession}
                onClick={() => void control((s) => {
                  const session = Object.values(s.sessions).find((x) => !x.revoked && Date.parse(x.validUntil) > Date.parse(s.clock));
                  if (session) session.validUntil = s.clock;
                }, tr('Freigabe bei der Bank abgelaufen. Der nächste Abruf verlangt eine neue Freigabe.', 'Authorisation at the bank expired. The next fetch requires a new authorisation.'))}>
                {tr('Freigabe ablaufen lassen', 'Let consent expire')}
              </button>
            </div>
            <label className="bank-check">
              <input type="checkbox" disabled={busy} checked={workspace.sandbox.faults.unavailable}
                onChange={(e) => { const on = e.target.checked; void control((s) => { s.faults.unavailable = on; }, on ? tr('Bank simuliert nicht erreichbar.', 'Bank simulated as unreachable.') : tr('Bank wieder erreichbar.', 'Bank reachable again.')); }} />
              {tr('Bank nicht erreichbar', 'Bank unreachable')}
            </label>
            <label className="bank-check">
              <input type="checkbox" disabled={busy} checked={workspace.sandbox.faults.partial}
                onChange={(e) => { const on = e.target.checked; void control((s) => { s.faults.partial = on; }, on ? tr('Tagesgeld wird beim nächsten Abruf nicht geliefert.', 'Savings account is not delivered on the next fetch.') : tr('Alle Konten werden wieder geliefert.', 'All accounts are delivered again.')); }} />
              {tr('Teilabruf (Tagesgeld fällt aus)', 'Partial fetch (savings account missing)')}
            </label>
            <div className="bank-actions">
              <button type="button" className="button danger" disabled={busy} onClick={() => {
                send({ type: 'deleted' });
                store(null);
                setMessage({ tone: 'ok', text: tr('Demo gelöscht. Dein eigener Finanzplan war nie betroffen.', 'Demo deleted. Your own financial plan was never affected.') });
              }}>{tr('Demo löschen', 'Delete demo')}</button>
            </div>
          </details>
        </>
      )}

      {flow.step === 'search' && workspace ? (
        <InstitutionSearch title={tr('Bank auswählen', 'Choose bank')} fieldLabel={tr('Bank suchen', 'Search bank')}
          placeholder={tr('Name der Sparkasse oder Bank', 'Name of the Sparkasse or bank')}
          hint={tr(
            'Jede Sparkasse ist ein eigenes Institut – bitte genau deine auswählen. In der Demo gibt es nur fiktive Institute.',
            'Every Sparkasse is its own institution – please pick exactly yours. The demo only has fictional institutions.',
          )}
          emptyText={tr('Keine Bank gefunden.', 'No bank found.')} errorText={tr('Keine Bank gefunden.', 'No bank found.')}
          delayMs={0} limit={60} search={searchDemo}
          detail={(i) => `${i.group} · Demo`} onChoose={(institution) => send({ type: 'choose', institution })} close={close} />
      ) : null}
      {flow.step === 'consent' ? (
        <ConsentDialog title={tr(`Freigabe für ${flow.institution.name}`, `Authorisation for ${flow.institution.name}`)} institution={flow.institution}
          chip={tr('Demo / Testverbindung – synthetische Daten', 'Demo / test connection – synthetic data')}
          limitsHeading={tr('Ausgeschlossen', 'Not possible')} choiceLabel={tr('Gültigkeit der Freigabe', 'Validity of the authorisation')}
          hint={tr(
            'Danach musst du erneut bei deiner Bank freigeben. Du kannst die Freigabe jederzeit hier trennen.',
            'After that you have to authorise again at your bank. You can disconnect the authorisation here at any time.',
          )}
          submitLabel={tr('Weiter zur Bank (Demo)', 'Continue to bank (demo)')} busy={busy}
          onSubmit={(consentDays) => {
            const current = flow;
            void run(async (state) => {
              const start = await createSandboxProvider(state).beginAuthorization({ institutionId: current.institution.id, consentDays, redirectUrl: 'sandbox://return' });
              return { outcome: { type: 'auth-begun', institution: current.institution, start, reauth: current.reauth } };
            });
          }}
          close={close} />
      ) : null}
      {flow.step === 'waiting' ? (
        <DemoBankDialog institution={flow.institution} start={flow.start} busy={busy} onAnswer={(granted) => void complete(flow, granted)} />
      ) : null}
      {flow.step === 'map' && workspace ? (
        <BankMappingDialog result={flow.result} plan={workspace.plan} close={close}
          onMapped={(result, targets) => {
            const connectionId = flow.result.connectionId;
            const connection = sandboxConnection(connectionId, flow.institution);
            void run(async (state, p) => {
              let next = p;
              for (const account of result.accounts) {
                next = mapBankAccount(next, connectionId, account.providerAccountId, targets.get(account.providerAccountId) ?? null, simulatedDay(state), state.clock);
              }
              return {
                plan: next,
                outcome: { type: 'mapped' },
                activity: [...targets.values()].filter((t) => t !== null).map(() => ({ event: 'account-linked' as const, connection })),
                message: { tone: 'ok', text: tr(
                  'Konten zugeordnet. Jetzt „Abrufen & prüfen“ wählen, um Vorschläge für Kontostände und Umsätze zu sehen.',
                  'Accounts mapped. Now choose “Fetch & check” to see suggestions for balances and transactions.',
                ) },
              };
            });
          }} />
      ) : null}
    </section>
  );
}
