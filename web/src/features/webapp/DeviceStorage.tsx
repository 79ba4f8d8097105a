'use client';
// Where this browser keeps the plan and what it promised about it. Nothing in the desktop app.
import { useEffect, useState } from 'react';
import { tr } from '@/lib/i18n';
import { isAppleMobile, isDesktopHost, isStandalone } from './environment';
import { readStorageInfo, storageNote, type StorageInfo } from './storage';

interface Reading { standalone: boolean; apple: boolean; info: StorageInfo }

export function DeviceStorage() {
  const [reading, setReading] = useState<Reading | null>(null);
  useEffect(() => {
    if (isDesktopHost()) return;
    let live = true;
    const standalone = isStandalone();
    const apple = isAppleMobile(navigator.userAgent, navigator.platform, navigator.maxTouchPoints ?? 0);
    void readStorageInfo().then((info) => { if (live) setReading({ standalone, apple, info }); });
    return () => { live = false; };
  }, []);
  if (!reading) return null;
  return (
    <div className="device-storage">
      <p>
        <strong>{tr('Auf diesem Gerät:', 'On this device:')}</strong>
        {storageNote(reading.info, reading.standalone)}
      </p>
      {reading.apple && (
        <p className="muted">
          {tr(
            'iPad/iPhone: Safari löscht Daten von Websites, die 7 Tage nicht geöffnet wurden. Für die App auf dem Home-Bildschirm gilt das nicht. Die Daten von Safari und der Home-Bildschirm-App sind getrennt. Sichere deinen Plan regelmäßig mit dem JSON-Export.',
            'iPad/iPhone: Safari deletes data of websites that were not opened for 7 days. This does not apply to the app on the home screen. The data of Safari and of the home-screen app are separate. Back up your plan regularly with the JSON export.',
          )}
        </p>
      )}
    </div>
  );
}
