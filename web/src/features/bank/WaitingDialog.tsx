'use client';
// Waiting for the bank's authorisation in the system browser, with the return address to paste.
import { useState } from 'react';
import { tr } from '@/lib/i18n';
import { Modal } from '@/components/ui';
import type { AuthorizationStart, Institution } from './provider';

export function WaitingDialog({ institution, start, canPaste, error, close, onPaste }: {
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
