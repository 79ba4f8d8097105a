// Alerts as desktop or browser notifications, each at most once, and the alerts the user
// dismissed. The switch and both id lists live in local storage (per browser profile, per device in
// the desktop app); every send of this page runs through one promise chain, so two callers firing at
// once cannot both read the notified list before either has written it.
import { hasNativeBridge, invoke } from '@/platform';
import type { Alert } from './rules';

export const notifySettingKey = 'vellanorda-notify-v1';
export const notifiedIdsKey = 'vellanorda-notified-v1';
export const dismissedIdsKey = 'vellanorda-alerts-dismissed-v1';
/** How many ids each list keeps (the newest). */
export const idListLimit = 300;
export const notificationTitle = 'VELLANORDA';
export const notificationIcon = '/icons/icon-192.png';

/** Info alerts that are still worth a notification; other info alerts stay on screen only. */
const notifiedInfo = /^(cancel|irregular|due|price|iou|bank):/;

function storage(): Storage | null {
  try {
    return typeof globalThis.localStorage === 'undefined' ? null : globalThis.localStorage;
  } catch {
    return null;
  }
}

/** The ids stored under `key`; anything unreadable gives an empty list, non-text members are dropped. */
export function readIdList(key: string): string[] {
  try {
    const value: unknown = JSON.parse(storage()?.getItem(key) ?? 'null');
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** Stores the last 300 ids; a storage failure is ignored. */
export function writeIdList(key: string, ids: readonly string[]): void {
  try {
    storage()?.setItem(key, JSON.stringify(ids.slice(-idListLimit)));
  } catch {
    // Blocked or full storage: the list holds for this page only as far as callers keep it.
  }
  emitChange();
}

type BrowserNotification = typeof Notification;

function browserNotification(): BrowserNotification | null {
  try {
    const candidate = (globalThis as { Notification?: unknown }).Notification;
    return typeof candidate === 'function' ? (candidate as BrowserNotification) : null;
  } catch {
    return null;
  }
}

function browserPermission(): NotificationPermission | null {
  try {
    return browserNotification()?.permission ?? null;
  } catch {
    return null;
  }
}

/** True in the desktop app, or where the browser offers notifications at all. */
export function canNotify(): boolean {
  return hasNativeBridge() || browserNotification() !== null;
}

/** Whether the user switched notifications on; false on any failure. */
export function isNotifyEnabled(): boolean {
  try {
    const value: unknown = JSON.parse(storage()?.getItem(notifySettingKey) ?? 'null');
    return typeof value === 'object' && value !== null && (value as { enabled?: unknown }).enabled === true;
  } catch {
    return false;
  }
}

async function permitted(): Promise<boolean> {
  if (hasNativeBridge()) return true;
  const Api = browserNotification();
  if (!Api) return false;
  if (Api.permission === 'granted') return true;
  try {
    return (await Api.requestPermission()) === 'granted';
  } catch {
    return false;
  }
}

/**
 * Switches notifications on or off. Switching on asks the browser for permission when it has not
 * been granted yet; the switch stays off without it. Resolves with the stored state.
 */
export async function setNotifyEnabled(on: boolean): Promise<boolean> {
  const enabled = on && (await permitted());
  try {
    storage()?.setItem(notifySettingKey, JSON.stringify({ enabled }));
  } catch {
    // Blocked storage: the switch cannot be kept.
  }
  emitChange();
  return enabled;
}

async function serviceWorkerRegistration(): Promise<ServiceWorkerRegistration | null> {
  try {
    const container = (globalThis.navigator as Navigator | undefined)?.serviceWorker;
    return (await container?.getRegistration()) ?? null;
  } catch {
    return null;
  }
}

async function sendNotifications(alerts: readonly Alert[]): Promise<string[]> {
  if (!isNotifyEnabled()) return [];
  const desktop = hasNativeBridge();
  const Api = desktop ? null : browserNotification();
  if (!desktop && (!Api || browserPermission() !== 'granted')) return [];

  const notified = readIdList(notifiedIdsKey);
  const skip = new Set([...notified, ...readIdList(dismissedIdsKey)]);
  const candidates = alerts.filter((alert) => (alert.severity !== 'info' || notifiedInfo.test(alert.id)) && !skip.has(alert.id));
  if (candidates.length === 0) return [];

  const registration = desktop ? null : await serviceWorkerRegistration();
  const sent: string[] = [];
  for (const alert of candidates) {
    if (sent.includes(alert.id)) continue;
    try {
      if (desktop) {
        await invoke('notify_native', { body: alert.notifyText });
      } else {
        const options: NotificationOptions = { body: alert.notifyText, tag: alert.id, icon: notificationIcon };
        if (registration) await registration.showNotification(notificationTitle, options);
        else new Api!(notificationTitle, options);
      }
      sent.push(alert.id);
    } catch {
      // Not shown: not recorded, so it is tried again next time.
    }
  }
  if (sent.length > 0) writeIdList(notifiedIdsKey, [...notified, ...sent]);
  return sent;
}

let chain: Promise<unknown> = Promise.resolve();

/** Sends the alerts that are due a notification, after every send queued before. Never rejects. */
export function queueNotifications(alerts: readonly Alert[]): Promise<string[]> {
  const step = chain.then(() => sendNotifications(alerts)).catch(() => [] as string[]);
  chain = step;
  return step;
}

/** Hides an alert for good: it is neither shown nor notified again. */
export function dismissAlert(id: string): void {
  writeIdList(dismissedIdsKey, [...readIdList(dismissedIdsKey).filter((known) => known !== id), id]);
}

export function dismissedAlertIds(): Set<string> {
  return new Set(readIdList(dismissedIdsKey));
}

// Changes of the switch and the dismissed list, here and in other windows, for the notice panel.
const listeners = new Set<() => void>();

function emitChange(): void {
  for (const listener of [...listeners]) listener();
}

/** Calls `listener` after each change of the notification settings, also from other windows. */
export function subscribeNotifySettings(listener: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === notifySettingKey || event.key === dismissedIdsKey) listener();
  };
  listeners.add(listener);
  globalThis.addEventListener?.('storage', onStorage);
  return () => {
    listeners.delete(listener);
    globalThis.removeEventListener?.('storage', onStorage);
  };
}
