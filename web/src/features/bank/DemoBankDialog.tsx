'use client';
// The simulated bank page of the demo: grant or refuse the access, nothing else.
import { tr } from '@/lib/i18n';
import { Modal } from '@/components/ui';
import { formatDateTime } from './format';
import type { AuthorizationStart, Institution } from './provider';

export function DemoBankDialog({ institution, start, busy, onAnswer }: {
  institution: Institution;
  start: AuthorizationStart;
  busy: boolean;
  onAnswer: (granted: boolean) => void;
}) {
  return (
    <Modal open onClose={() => { if (!busy) onAnswer(false); }} title={tr('Simulierte Bankseite', 'Simulated bank page')}>
      <span className="bank-chip bank-chip-demo">{tr('Simulation – keine echte Bank', 'Simulation – no real bank')}</span>
      <h3>{institution.name}</h3>
      <p>
        {tr(
          'Bei einer echten Verbindung öffnet sich hier die Seite deiner Sparkasse: Anmeldung mit Anmeldename und PIN, Freigabe per S-pushTAN oder chipTAN.',
          "With a real connection your Sparkasse's page opens here: sign-in with user name and PIN, authorisation by S-pushTAN or chipTAN.",
        )}{' '}
        <strong>{tr('VELLANORDA sieht diese Daten nie.', 'VELLANORDA never sees this data.')}</strong>{' '}
        {tr('In der Demo gibt es keine Anmeldung – gib nirgends echte Zugangsdaten ein.', 'The demo has no sign-in – never enter real credentials anywhere.')}
      </p>
      <p className="bank-hint">
        {tr(`Vorgang ${start.authorizationId} · gültig bis ${formatDateTime(start.validUntil)}`, `Process ${start.authorizationId} · valid until ${formatDateTime(start.validUntil)}`)}
      </p>
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" disabled={busy} onClick={() => onAnswer(false)}>{tr('Abbrechen', 'Cancel')}</button>
        <button type="button" className="button primary" disabled={busy} onClick={() => onAnswer(true)}>{tr('Zugriff freigeben (Demo)', 'Grant access (demo)')}</button>
      </div>
    </Modal>
  );
}
