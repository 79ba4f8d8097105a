// The activity entry of every bank event.
import { appendActivity, readActivitySettings, type ActivityBankEvent, type ActivityCounts, type ActivityInput } from '@/lib/activity';
import type { BankConnection } from '@/lib/plan';
import type { SyncReport } from './merge';

const systemEvents = new Set<ActivityBankEvent>(['sync-completed', 'sync-partial', 'sync-failed', 'matched', 'duplicate-detected', 'expired']);

export interface BankActivityOptions {
  report?: SyncReport | null;
  failed?: boolean;
  /** The activity label setting; labels are left out when it is false. */
  labels?: boolean;
  label?: string | null;
  amountCents?: number | null;
}

type ConnectionFacts = Pick<BankConnection, 'id' | 'provider' | 'sandbox' | 'institutionName'>;

function reportCounts(report: SyncReport): Record<string, ActivityCounts> | null {
  const counts: Record<string, ActivityCounts> = {};
  const put = (key: string, n: number) => {
    if (n > 0) counts[key] = { added: n, changed: 0, removed: 0 };
  };
  put('imported', report.imported);
  put('matched', report.matched);
  put('suggested', report.suggested);
  put('duplicates', report.alreadyKnown + report.csvDuplicates);
  put('pending', report.pendingReplaced);
  put('failed', report.failedAccounts.length);
  return Object.keys(counts).length > 0 ? counts : null;
}

export function bankActivityInput(event: ActivityBankEvent, connection: ConnectionFacts, options: BankActivityOptions = {}): ActivityInput {
  const failed = options.failed === true || event === 'sync-failed' || event === 'authorization-failed';
  const labels = options.labels ?? true;
  return {
    kind: 'bank',
    entity: 'connection',
    actor: systemEvents.has(event) ? 'system' : 'user',
    outcome: failed ? 'failed' : 'confirmed',
    source: 'bank',
    provider: connection.provider,
    entityId: connection.id.slice(0, 200),
    label: labels ? (options.label ?? connection.institutionName).slice(0, 60) : null,
    amountCents: options.amountCents ?? null,
    changes: [],
    counts: options.report ? (reportCounts(options.report) as ActivityInput['counts']) : null,
    relatedId: null,
    bank: { event, sandbox: connection.sandbox },
  };
}

/** Writes bank entries with the current label setting; never fails the caller. */
export async function writeBankActivity(
  entries: readonly { event: ActivityBankEvent; connection: ConnectionFacts; options?: Omit<BankActivityOptions, 'labels'> }[],
): Promise<void> {
  try {
    const labels = readActivitySettings().labels;
    await appendActivity(entries.map((e) => bankActivityInput(e.event, e.connection, { ...e.options, labels })));
  } catch {
    /* the activity log never fails a bank action */
  }
}
