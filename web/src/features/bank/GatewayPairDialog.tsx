'use client';
// Pairing the web edition with the local bank gateway: loopback address and pairing code,
// checked against the running gateway before they are stored.
import { useState } from 'react';
import { tr } from '@/lib/i18n';
import { Modal } from '@/components/ui';
import { checkGateway, clearGatewayConfig, defaultGatewayUrl, normalizeGatewayUrl, writeGatewayConfig, type GatewayConfig } from './gateway';
import { gatewayScript, gatewaySetupText } from './realCardFlow';

export function GatewayPairDialog({ config, close, onPaired, onUnpaired }: {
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
