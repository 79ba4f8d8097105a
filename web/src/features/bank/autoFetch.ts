// The automatic fetch's run: the due connections one after another, the first preview with news
// kept for the bank page and announced.
import { todayBerlin } from '@/lib/dates';
import type { BankConnection, Plan } from '@/lib/plan';
import { bankDataAlert, claimAutoFetchRun, previewHasNews, recordAutoFetch, setPendingPreview, type BankDataAlert } from './autoFetchState';
import { expireConnections } from './bookkeeping';
import { fetchSyncPreview, previewExpiryChange, type SyncPreview } from './fetch';
import type { BankProvider } from './provider';

export * from './autoFetchState';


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

/** Starts the run when none has started in this page load and a connection is due; true when it started. */
export function maybeStartAutoFetch(plan: Plan, ready: boolean, deps: AutoFetchDeps, now: string = new Date().toISOString()): boolean {
  const due = claimAutoFetchRun(plan, ready, now);
  if (!due) return false;
  void runAutoFetch(plan, due, now, deps);
  return true;
}
