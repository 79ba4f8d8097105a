// What the plan provider does, without React: start-up, the single serial change queue,
// guarded replacements and reloads when another window announces a change.
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { createRestorePoint } from '@/lib/backup/restorePoints';
import { canonicalJson } from '@/lib/backup/canonical';
import { prepareActivity, readActivitySettings, writeActivity, type PreparedActivity } from '@/lib/activity/log';
import { diffPlanActivity, type UpdateMeta } from '@/lib/activity/diff';
import { createEmptyPlan, hasOwnRecords, hasRealBankWithDemo, stripDemoData } from './demo';
import { loadPlan, savePlan, type PlanTransform } from './planStore';
import { storageEnvironment } from './runtime';
import { validatePlan } from './validate';

export const appVersion = '1.0.11';
export const appVersionKey = 'vellanorda-app-version';
export const changesChannelName = 'vellanorda-changes';
export const defaultReplaceLabel = 'Plan ersetzt';
const desktopDemoReason = 'Vor dem Start mit leerem Plan';

export interface PlanState {
  plan: Plan;
  ready: boolean;
  error: string;
}

export interface PlanControllerOptions {
  /** True inside the desktop host (its invoke bridge is present). */
  desktop?: boolean;
  version?: string;
  /** Today's date for fresh plans; defaults to the Berlin calendar day. */
  today?: () => string;
}

export const planMessages = {
  saveFailed: () => tr(
    'Änderung konnte nicht gespeichert werden. Prüfe die Eingaben und den verfügbaren Browserspeicher.',
    'Change could not be saved. Check the entries and the available browser storage.',
  ),
  restorePointFailed: () => tr(
    'Es konnte kein Wiederherstellungspunkt angelegt werden. Der Plan wurde deshalb nicht ersetzt.',
    'No restore point could be created. So the plan was not replaced.',
  ),
  conflict: () => tr(
    'Der Plan wurde inzwischen geändert (z. B. in einem anderen Fenster). Es wurde nichts ersetzt – bitte noch einmal versuchen.',
    'The plan was changed in the meantime (e.g. in another window). Nothing was replaced – please try again.',
  ),
  openFailed: () => tr(
    'Der lokale Finanzplan konnte nicht geöffnet werden. Bitte prüfe den Browserspeicher und lade die Seite erneut.',
    'The local financial plan could not be opened. Please check the browser storage and reload the page.',
  ),
};

class ReplaceConflict extends Error {}

/** Compares plans as canonical JSON text, computing the text of `fixed` once; an object equals itself. */
function sameTextAs(fixed: Plan | null): (plan: Plan | null) => boolean {
  let fixedText: string | undefined;
  return (plan) => {
    if (plan === fixed) return true;
    if (plan === null || fixed === null) return false;
    fixedText ??= canonicalJson(fixed);
    return canonicalJson(plan) === fixedText;
  };
}

function isDemoWithoutBank(plan: Plan | null): boolean {
  return !!plan && plan.isDemo && (plan.bankConnections ?? []).length === 0;
}

export class PlanController {
  private state: PlanState;
  private readonly listeners = new Set<(state: PlanState) => void>();
  private queue: Promise<unknown> = Promise.resolve();
  private channel: BroadcastChannel | null = null;
  private stopped = false;
  private started = false;
  private readonly desktop: boolean;
  private readonly version: string;
  private readonly today: () => string;

  constructor(options: PlanControllerOptions = {}) {
    this.desktop = options.desktop ?? false;
    this.version = options.version ?? appVersion;
    this.today = options.today ?? (() => todayBerlin());
    this.state = { plan: createEmptyPlan(this.today()), ready: false, error: '' };
  }

  getState(): PlanState {
    return this.state;
  }

  subscribe(listener: (state: PlanState) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private set(patch: Partial<PlanState>): void {
    if (this.stopped) return;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener(this.state);
  }

  /** Loads the stored plan, then follows other windows through the broadcast channel. Resolves when ready (or failed). */
  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    const opened = await this.open();
    if (opened && !this.stopped) await this.firstStartOfVersion(opened);
    if (this.stopped) return;
    const Channel = storageEnvironment().BroadcastChannel;
    if (Channel) {
      try {
        this.channel = new Channel(changesChannelName);
        this.channel.onmessage = () => {
          this.enqueue(() => this.open());
        };
      } catch {
        this.channel = null;
      }
    }
  }

  stop(): void {
    this.stopped = true;
    this.listeners.clear();
    try {
      this.channel?.close();
    } catch {
      /* already closed */
    }
    this.channel = null;
  }

  /** Steps of opening: load, settle demo data, publish. Returns the plan, or null after a failure. */
  private async open(): Promise<Plan | null> {
    try {
      const stored = await loadPlan();
      let plan: Plan;
      if (stored && (hasRealBankWithDemo(stored) || (this.desktop && stored.isDemo))) {
        plan = await this.settleDemo(stored);
      } else if (!stored) {
        plan = await savePlan((current) => current ?? createEmptyPlan(this.today()));
      } else {
        plan = stored;
      }
      this.set({ plan, ready: true, error: '' });
      return plan;
    } catch {
      this.set({ error: planMessages.openFailed() });
      return null;
    }
  }

  /**
   * Removes demo data at start. A demo plan without bank connections becomes a fresh plan only when
   * the user added nothing to it, and only after a restore point; otherwise the user's records stay.
   */
  private async settleDemo(stored: Plan): Promise<Plan> {
    let kept = false;
    if (isDemoWithoutBank(stored)) {
      try {
        await createRestorePoint(stored, desktopDemoReason);
        kept = true;
      } catch {
        kept = false;
      }
    }
    return savePlan((current) => {
      if (!current) return createEmptyPlan(this.today());
      if (isDemoWithoutBank(current) && kept && !hasOwnRecords(current)) return createEmptyPlan(this.today());
      return stripDemoData(current);
    });
  }

  private async firstStartOfVersion(plan: Plan): Promise<void> {
    const storage = storageEnvironment().storage;
    try {
      if (!storage || storage.getItem(appVersionKey) === this.version) return;
      if (!plan.isDemo) await createRestorePoint(plan, 'Beim ersten Start von VELLANORDA ' + this.version);
      storage.setItem(appVersionKey, this.version);
    } catch {
      /* retried at the next start */
    }
  }

  private enqueue<T>(job: () => Promise<T>): Promise<T> {
    const run = this.queue.then(job, job);
    this.queue = run.catch(() => undefined);
    return run;
  }

  /** One queued change: save, publish, tell other windows, log. */
  private async change(transform: PlanTransform, meta: UpdateMeta): Promise<Plan> {
    let before: Plan | null = null;
    let logging = null as Promise<PreparedActivity | null> | null;
    const saved = await savePlan((stored) => {
      before = stored;
      return transform(stored);
    }, (next) => {
      // The log entries are made and sealed while the database commits the change; they are
      // written only once it has.
      logging = prepareActivity(diffPlanActivity(before, next, meta, readActivitySettings().labels));
    });
    this.set({ plan: saved, error: '' });
    this.broadcast();
    try {
      await writeActivity(logging ? await logging : null);
    } catch {
      /* the log never undoes a saved change */
    }
    return saved;
  }

  /**
   * Posts through the channel this page listens on, when open: a channel never receives its own
   * messages, while another channel object of this page would, and would reload for nothing.
   */
  private broadcast(): void {
    try {
      if (this.channel) {
        this.channel.postMessage('reload');
        return;
      }
      const Channel = storageEnvironment().BroadcastChannel;
      if (!Channel) return;
      const channel = new Channel(changesChannelName);
      channel.postMessage('reload');
      channel.close();
    } catch {
      /* other windows reload at their next start */
    }
  }

  update(transform: (plan: Plan) => Plan, meta: UpdateMeta = {}): Promise<boolean> {
    return this.enqueue(async () => {
      try {
        await this.change((stored) => transform(stored ?? createEmptyPlan(this.today())), meta);
        return true;
      } catch {
        this.set({ error: planMessages.saveFailed() });
        return false;
      }
    });
  }

  /**
   * Replaces the whole plan after a restore point of the stored one. An invalid plan raises here,
   * before anything is queued. With `expected`, the stored plan must still equal it.
   */
  replace(plan: Plan, label: string = defaultReplaceLabel, meta: UpdateMeta = {}, expected?: Plan): Promise<boolean> {
    const next = validatePlan(plan);
    return this.enqueue(async () => {
      let loaded: Plan | null;
      try {
        loaded = await loadPlan();
        if (loaded) await createRestorePoint(loaded, label);
      } catch {
        this.set({ error: planMessages.restorePointFailed() });
        return false;
      }
      const sameAsLoaded = sameTextAs(loaded);
      const sameAsExpected = sameTextAs(expected ?? null);
      try {
        await this.change((stored) => {
          if (!sameAsLoaded(stored)) throw new ReplaceConflict();
          if (expected !== undefined && stored && !sameAsExpected(stored)) throw new ReplaceConflict();
          return next;
        }, meta);
        return true;
      } catch (error) {
        this.set({ error: error instanceof ReplaceConflict ? planMessages.conflict() : planMessages.saveFailed() });
        return false;
      }
    });
  }
}
