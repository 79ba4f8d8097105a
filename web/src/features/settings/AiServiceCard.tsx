'use client';
// The AI service card: the preferred scanner mode and the connection to the local AI gateway.
import { useEffect, useState, type FormEvent } from 'react';
import { tr } from '@/lib/i18n';
import { storageEnvironment } from '@/lib/store';
import { Field } from '@/components/ui';
import {
  defaultAiGatewayUrl, loadAiGatewayConfig, readAiGatewayUrl, saveAiGatewayConfig, testAiGateway, type AiGatewayConfig,
} from '@/features/ai';
import { useOnClient } from './clientOnly';
import {
  accessCodeProblem, aiProviderIds, aiProviderLabels, aiProviderPrefMessage, gatewayAddress, gatewayAddressProblem, readAiProviderPref,
  storeAiProviderPref, type AiProviderChoice,
} from './aiSettings';

type Note = { text: string; ok: boolean };

export function AiServiceCard() {
  const onClient = useOnClient();
  const [started, setStarted] = useState(false);
  const [pref, setPref] = useState<AiProviderChoice>('gemini');
  const [prefNote, setPrefNote] = useState('');
  const [connected, setConnected] = useState<AiGatewayConfig | null>(null);
  const [address, setAddress] = useState(defaultAiGatewayUrl);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note | null>(null);

  if (onClient && !started) {
    setStarted(true);
    setPref(readAiProviderPref(storageEnvironment().storage));
    setAddress(readAiGatewayUrl() ?? defaultAiGatewayUrl);
  }

  useEffect(() => {
    let live = true;
    // A sealed access code is opened with the vault key this page holds.
    loadAiGatewayConfig().then((config) => {
      if (live && config) setConnected(config);
    }, () => {});
    return () => {
      live = false;
    };
  }, []);

  const choose = (choice: AiProviderChoice) => {
    setPref(choice);
    storeAiProviderPref(storageEnvironment().storage, choice);
    setPrefNote(aiProviderPrefMessage(choice));
  };

  const connect = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const problem = gatewayAddressProblem(address) ?? accessCodeProblem(code);
    if (problem) {
      setNote({ text: problem, ok: false });
      return;
    }
    const config = { url: gatewayAddress(address), code: code.trim() };
    setBusy(true);
    setNote(null);
    const result = await testAiGateway(config);
    if (result.ok) {
      await saveAiGatewayConfig(config);
      setConnected(config);
      setCode('');
    }
    setBusy(false);
    setNote({ text: result.message, ok: result.ok });
  };

  const check = async () => {
    if (!connected || busy) return;
    const problem = gatewayAddressProblem(connected.url);
    if (problem) {
      setNote({ text: problem, ok: false });
      return;
    }
    setBusy(true);
    const result = await testAiGateway(connected);
    setBusy(false);
    setNote({ text: result.message, ok: result.ok });
  };

  const disconnect = async () => {
    await saveAiGatewayConfig(null);
    setConnected(null);
    setAddress(defaultAiGatewayUrl);
    setNote({ text: tr('Getrennt. Der Zugangscode wurde von diesem Gerät entfernt.', 'Disconnected. The access code was removed from this device.'), ok: true });
  };

  return (
    <section id="ki" className="rec-card settings-card" aria-labelledby="ki-title">
      <h2 id="ki-title">{tr('KI-Dienst (optional)', 'AI service (optional)')}</h2>
      <p className="muted">
        {tr(
          'Liest Fotos von Kassenbons, Rechnungen und Verträgen. Kostenlos direkt auf diesem Gerät oder genauer über einen KI-Dienst. An einen KI-Dienst geht ein Foto nur, wenn du zustimmst, und jeden Eintrag bestätigst du selbst. Ohne KI-Dienst funktioniert alles andere ganz normal.',
          'Reads photos of receipts, invoices and contracts. Free directly on this device or more precisely through an AI service. A photo goes to an AI service only with your consent, and you confirm every entry yourself. Without an AI service everything else works as usual.',
        )}
      </p>
      <Field label={tr('Bevorzugter Scanner-Modus', 'Preferred scanner mode')}>
        <select value={pref} disabled={!onClient} onChange={(e) => choose(e.target.value as AiProviderChoice)}>
          {aiProviderIds.map((id) => <option key={id} value={id}>{aiProviderLabels[id]}</option>)}
        </select>
      </Field>
      {prefNote ? <p role="status" className="settings-hint">{prefNote}</p> : null}

      {connected ? (
        <div className="settings-form">
          <p>{tr('Verbunden mit', 'Connected to')} <code>{connected.url}</code></p>
          <div className="settings-actions">
            <button type="button" className="button" disabled={busy} aria-busy={busy} onClick={() => void check()}>
              {busy ? tr('Prüfe …', 'Checking …') : tr('Verbindung prüfen', 'Check connection')}
            </button>
            <button type="button" className="button ghost" disabled={busy} onClick={() => void disconnect()}>{tr('Trennen', 'Disconnect')}</button>
          </div>
        </div>
      ) : (
        <form className="settings-form" onSubmit={(e) => void connect(e)} noValidate aria-busy={busy}>
          <div className="settings-form-row">
            <Field label={tr('Adresse des KI-Dienstes', 'Address of the AI service')}>
              <input type="url" inputMode="url" autoComplete="off" spellCheck={false} value={address} disabled={!onClient} onChange={(e) => setAddress(e.target.value)} />
            </Field>
            <Field label={tr('Zugangscode', 'Access code')}>
              <input type="password" autoComplete="off" spellCheck={false} placeholder={tr('vom PC: ai-key.ps1 token', 'from the PC: ai-key.ps1 token')} value={code} disabled={!onClient} onChange={(e) => setCode(e.target.value)} />
            </Field>
          </div>
          <div className="settings-actions">
            <button type="submit" className="button primary" disabled={busy || !onClient}>{busy ? tr('Prüfe …', 'Checking …') : tr('Verbinden', 'Connect')}</button>
          </div>
        </form>
      )}
      {note ? <p role={note.ok ? 'status' : 'alert'} className={note.ok ? 'settings-hint' : 'settings-form-error'}>{note.text}</p> : null}
    </section>
  );
}
