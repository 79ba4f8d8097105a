// The automatic fetch at application start: its switch and time stamps in local storage, the
// rule which connections are due, the run itself, and the pending preview it hands to the bank page.
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { BankConnection, Plan } from '@/lib/plan';
import { storageEnvironment } from '@/lib/store';
import { expireConnections } from './bookkeeping';
import { fetchSyncPreview, previewExpiryChange, type SyncPreview } from './fetch';
import type { BankProvider } from './provider';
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

// --- The run -----------------------------------------------------------------------------------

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

export interface AutoFetchDeps {
  /** The provider by the usual rule; null ends the run. */
  provider: () => Promise<BankProvider | null>;
  /** The plan store's `update`: a transform of the plan as stored at that moment. */
  update: (transform: (plan: Plan) => Plan) => Promise<boolean>;
  notify: (alerts: BankDataAlert[]) => unknown;
  today?: () => string;
}

/**
 * One automatic run over the due connections of `plan`, one after another: each connection's
 * fetch time is recorded first, an expired consent is stored, and the first preview with news is
 * kept as the pending preview and announced. Failures of a connection are swallowed.
 */
export async function runAutoFetch(plan: Plan, due: readonly BankConnection[], now: string, deps: AutoFetchDeps): Promise<SyncPreview | null> {
  let provider: BankProvider | null;
  try {
    provider = await deps.provider();
  } catch {
    provider = null;
  }
  if (!provider) return null;
  const today = deps.today?.() ?? todayBerlin();
  const base = expireConnections(plan, now);
  for (const connection of due) {
    try {
      recordAutoFetch(connection.id, now);
      const preview = await fetchSyncPreview(provider, base, connection.id, today, now);
      const change = previewExpiryChange(preview);
      if (preview.error) {
        if (change) await deps.update(change);
        continue;
      }
      if (!previewHasNews(preview)) continue;
      setPendingPreview(preview);
      try {
        await deps.notify([bankDataAlert(connection, now)]);
      } catch {
        /* a notification that cannot be sent is skipped */
      }
      return preview;
    } catch {
      /* the next connection */
    }
  }
  return null;
}

// One run per page load.
let started = false;

/** Starts the run when none has started in this page load and a connection is due; true when it started. */
export function maybeStartAutoFetch(plan: Plan, ready: boolean, deps: AutoFetchDeps, now: string = new Date().toISOString()): boolean {
  if (!ready || started || !isAutoFetchEnabled()) return false;
  const due = dueAutoFetchConnections(plan, now);
  if (due.length === 0) return false;
  started = true;
  void runAutoFetch(plan, due, now, deps);
  return true;
}

/** Tests only: a new page load. */
export function resetAutoFetchForTests(): void {
  started = false;
  pending = null;
}
