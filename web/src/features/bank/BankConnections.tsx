'use client';
// The bank page: the real connection (native or through the local gateway) and the demo.
import Link from 'next/link';
import { ChevronLeft } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { tr } from '@/lib/i18n';
import { PageHeader, useScrollToHash } from '@/components/ui';
import { useOptionalPlan } from '@/features/store';
import { DemoCard } from './DemoCard';
import { MessageLine, RealBankCard } from './RealBankCard';
import type { BankMessage } from './realCardFlow';
import { loadDemoWorkspace, saveDemoWorkspace, type DemoWorkspace } from './sandbox';
import './bank.css';

function useOnline(): boolean {
  const [online, setOnline] = useState(() => typeof navigator === 'undefined' || navigator.onLine !== false);
  useEffect(() => {
    const read = () => setOnline(navigator.onLine !== false);
    window.addEventListener('online', read);
    window.addEventListener('offline', read);
    return () => {
      window.removeEventListener('online', read);
      window.removeEventListener('offline', read);
    };
  }, []);
  return online;
}

export function BankConnections() {
  const store = useOptionalPlan();
  const online = useOnline();
  const [loaded, setLoaded] = useState(false);
  const [workspace, setWorkspace] = useState<DemoWorkspace | null>(null);
  const [storageFailed, setStorageFailed] = useState(false);
  const [demoMessage, setDemoMessage] = useState<BankMessage | null>(null);
  const writes = useRef(0);

  useEffect(() => {
    let live = true;
    void loadDemoWorkspace().then((stored) => {
      if (!live) return;
      setWorkspace(stored);
      setLoaded(true);
    });
    return () => { live = false; };
  }, []);
  useScrollToHash(loaded && (store?.ready ?? false));

  // The demo runs on in memory when its database fails; the warning stays until a write succeeds.
  const storeWorkspace = useCallback((next: DemoWorkspace | null) => {
    setWorkspace(next);
    const write = ++writes.current;
    saveDemoWorkspace(next).then(
      () => { if (write === writes.current) setStorageFailed(false); },
      () => { if (write === writes.current) setStorageFailed(true); },
    );
  }, []);

  if (!loaded) {
    return (
      <div className="rec-page bank-page">
        <h1 className="visually-hidden">{tr('Bankverbindungen', 'Bank connections')}</h1>
        <p className="bank-hint" aria-busy="true">{tr('Lade …', 'Loading …')}</p>
      </div>
    );
  }

  return (
    <div className="rec-page bank-page">
      <Link href="/settings/" className="bank-back"><ChevronLeft size={16} aria-hidden /> {tr('Einstellungen', 'Settings')}</Link>
      <PageHeader
        title={tr('Bankverbindungen', 'Bank connections')}
        text={tr(
          'Kontostände und Umsätze automatisch lesen – nur lesend, über die offizielle Freigabe deiner Bank. VELLANORDA zeigt, was das für deine Zukunft bedeutet.',
          "Read balances and transactions automatically – read-only, through your bank's official authorisation. VELLANORDA shows what that means for your future.",
        )}
      />
      {storageFailed ? (
        <p className="bank-message" data-tone="warn" role="alert">
          {tr(
            'Die Demo konnte auf diesem Gerät nicht gespeichert werden. Sie läuft weiter, ist nach dem Neuladen aber weg.',
            'The demo could not be saved on this device. It keeps running but is gone after reloading.',
          )}
        </p>
      ) : null}
      <MessageLine message={demoMessage} />
      {!online ? (
        <p className="bank-offline" role="status">
          {tr(
            'Offline: Planung und Prognose funktionieren weiter mit den zuletzt bestätigten Daten. Echte Bankabrufe sind erst wieder online möglich.',
            'Offline: planning and forecast keep working with the last confirmed data. Real bank fetches are only possible online again.',
          )}
        </p>
      ) : null}
      {store ? <RealBankCard store={store} /> : null}
      <DemoCard workspace={workspace} store={storeWorkspace} setMessage={setDemoMessage} />
    </div>
  );
}
