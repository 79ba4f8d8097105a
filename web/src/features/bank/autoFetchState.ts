// The automatic fetch at application start, the part the frame loads at once: its switch and time
// stamps in local storage, the rule which connections are due, the one run per page load, and the
// pending preview that carries a result to the bank page. The run itself loads on demand.
import { tr } from '@/lib/i18n';
import type { BankConnection, Plan } from '@/lib/plan';
import { storageEnvironment } from '@/lib/store/runtime';
import type { SyncPreview } from './fetch';
import { consentEnded, instantMs } from './time';

export const autoFetchStorageKey = 'vellanorda-bank-autofetch-v1';
export const autoFetchIntervalHours = 6;

export interface AutoFetchState {
  enabled: boolean;
  lastAuto: Record<string, string>;
}

function storage(): Storage | null {
  return storageEnvironment().storage;
}

export function readAutoFetchState(): AutoFetchState {
  try {
    const text = storage()?.getItem(autoFetchStorageKey);
    if (!text) return { enabled: false, lastAuto: {} };
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return { enabled: false, lastAuto: {} };
    const v = value as { enabled?: unknown; lastAuto?: unknown };
    const lastAuto: Record<string, string> = {};
    if (typeof v.lastAuto === 'object' && v.lastAuto !== null && !Array.isArray(v.lastAuto)) {
      for (const [id, at] of Object.entries(v.lastAuto as Record<string, unknown>)) if (typeof at === 'string') lastAuto[id] = at;
    }
    return { enabled: v.enabled === true, lastAuto };
  } catch {
    return { enabled: false, lastAuto: {} };
  }
}

function writeAutoFetchState(state: AutoFetchState): void {
  try {
    storage()?.setItem(autoFetchStorageKey, JSON.stringify(state));
  } catch {
    /* storage failures of the automatic fetch are ignored */
  }
}

export function isAutoFetchEnabled(): boolean {
  return readAutoFetchState().enabled;
}

export function setAutoFetchEnabled(enabled: boolean): void {
  writeAutoFetchState({ ...readAutoFetchState(), enabled });
}

export function recordAutoFetch(connectionId: string, at: string): void {
  const state = readAutoFetchState();
  writeAutoFetchState({ ...state, lastAuto: { ...state.lastAuto, [connectionId]: at } });
}

const intervalMs = autoFetchIntervalHours * 3_600_000;

function oldEnough(stamp: string | null | undefined, now: number): boolean {
  if (!stamp) return true;
  const at = instantMs(stamp);
  // An unreadable stamp cannot prove the connection was fetched recently.
  return at === null || now - at >= intervalMs;
}

/** The connections due for an automatic fetch, in plan order. */
export function dueAutoFetchConnections(plan: Plan, now: string, lastAuto: Record<string, string> = readAutoFetchState().lastAuto): BankConnection[] {
  if (plan.isDemo) return [];
  const at = instantMs(now);
  if (at === null) return [];
  return (plan.bankConnections ?? []).filter(
    (c) =>
      !c.sandbox && c.provider === 'enablebanking' && c.status === 'connected' && c.accounts.some((l) => !!l.accountId) &&
      !consentEnded(c.consentValidUntil, now) && oldEnough(c.lastSyncAt, at) && oldEnough(c.lastAttemptAt, at) && oldEnough(lastAuto[c.id], at),
  );
}

/** True when the preview brings new bookings or a balance that is not unchanged. */
export function previewHasNews(preview: SyncPreview): boolean {
  return !preview.error && preview.accounts.some((a) => a.newBookings.length > 0 || (a.proposedBalance !== null && !a.proposedBalance.unchanged));
}

// --- The pending preview -----------------------------------------------------------------------

let pending: SyncPreview | null = null;
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function setPendingPreview(preview: SyncPreview | null): void {
  pending = preview;
  notify();
}

export function getPendingPreview(): SyncPreview | null {
  return pending;
}

/** Reads and clears the pending preview: exactly one reader gets it. */
export function takePendingPreview(): SyncPreview | null {
  const taken = pending;
  if (taken) {
    pending = null;
    notify();
  }
  return taken;
}

export function subscribePendingPreview(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export interface BankDataAlert {
  id: string;
  severity: 'info';
  title: string;
  detail: string;
  notifyText: string;
  href: string;
}

export function bankDataAlert(connection: Pick<BankConnection, 'id' | 'institutionName'>, runAt: string): BankDataAlert {
  return {
    id: `bank:${connection.id}:${runAt.slice(0, 13)}`,
    severity: 'info',
    title: tr('Neue Bankdaten', 'New bank data'),
    detail: connection.institutionName,
    notifyText: tr('Neue Bankdaten sind da – bitte kurz prüfen.', 'New bank data has arrived – please check it.'),
    href: '/banks/',
  };
}

// One run per page load.
let started = false;

/**
 * Claims the run of this page load when the plan is ready, the switch is on and a connection is
 * due: the due connections, or null (nothing is claimed then, so a later plan change is evaluated again).
 */
export function claimAutoFetchRun(plan: Plan, ready: boolean, now: string): BankConnection[] | null {
  if (!ready || started || !isAutoFetchEnabled()) return null;
  const due = dueAutoFetchConnections(plan, now);
  if (due.length === 0) return null;
  started = true;
  return due;
}

/** Tests only: a new page load. */
export function resetAutoFetchForTests(): void {
  started = false;
  pending = null;
}
