// One installation state for the whole page, shared by the update bar and the settings card, so
// that only one installation can be started at a time.
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { installUpdate as nativeInstall, type UpdateInfo } from './bridge';

/** Native event with the download's progress: detail {received, total} in bytes, total may be null. */
export const progressEventName = 'vellanorda:update-progress';

export interface DownloadProgress {
  received: number;
  total: number | null;
}

export interface InstallState {
  installing: boolean;
  error: string;
  progress: DownloadProgress | null;
}

const idle: InstallState = { installing: false, error: '', progress: null };

/** The progress an event carries, or null for anything malformed. */
export function readProgress(detail: unknown): DownloadProgress | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const { received, total } = detail as Record<string, unknown>;
  if (typeof received !== 'number' || !Number.isFinite(received) || received < 0) return null;
  const knownTotal = typeof total === 'number' && Number.isFinite(total) && total > 0 ? total : null;
  return { received, total: knownTotal };
}

/** Whole percent of the download, when its size is known. */
export function progressPercent(progress: DownloadProgress | null): number | null {
  if (!progress || progress.total === null) return null;
  return Math.min(100, Math.floor((progress.received * 100) / progress.total));
}

export interface InstallControllerOptions {
  install?: (update: UpdateInfo, plan?: Plan | null) => Promise<void>;
  /** Where the progress events arrive (the window); none in tests without a page. */
  events?: Pick<EventTarget, 'addEventListener' | 'removeEventListener'> | null;
}

export class InstallController {
  private state: InstallState = idle;
  private readonly listeners = new Set<() => void>();
  private readonly install: (update: UpdateInfo, plan?: Plan | null) => Promise<void>;
  private readonly events: InstallControllerOptions['events'];

  constructor(options: InstallControllerOptions = {}) {
    this.install = options.install ?? nativeInstall;
    this.events = options.events === undefined ? (typeof window === 'undefined' ? null : window) : options.events;
  }

  readonly getState = (): InstallState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(next: InstallState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  private readonly onProgress = (event: Event): void => {
    const progress = readProgress((event as CustomEvent<unknown>).detail);
    if (progress && this.state.installing) this.set({ ...this.state, progress });
  };

  /**
   * Starts one installation with a restore point of `plan` first; does nothing while one runs.
   * `plan` is null only for a page without a loaded plan store, which installs without one.
   */
  async start(update: UpdateInfo, plan: Plan | null): Promise<void> {
    if (this.state.installing) return;
    this.set({ installing: true, error: '', progress: null });
    this.events?.addEventListener(progressEventName, this.onProgress);
    try {
      await this.install(update, plan);
      // The app is about to close for the new version: the state stays "installing".
    } catch (error) {
      this.events?.removeEventListener(progressEventName, this.onProgress);
      const message = error instanceof Error && error.message
        ? error.message
        : tr('Das Update konnte nicht installiert werden.', 'The update could not be installed.');
      this.set({ installing: false, error: message, progress: null });
    }
  }
}

/** The page's one controller. */
export const updateInstall = new InstallController();
