// The schedule of the notification check: 4 s after the plan is loaded or changed, and 4 s after
// each 15-minute step, while the plan is ready, is not the demo plan and notifications are on. A
// burst of changes gives one check, 4 s after the last.
import type { Plan } from '@/lib/plan';

export const checkDelayMs = 4000;
export const tickIntervalMs = 900_000;

export interface NotificationTickOptions {
  /** Runs one check for the plan. */
  check: (plan: Plan) => void;
  /** Whether notifications are switched on; read each time a check would be scheduled. */
  enabled: () => boolean;
}

export class NotificationTick {
  private plan: Plan | null = null;
  private ready = false;
  private pending: ReturnType<typeof setTimeout> | undefined;
  private interval: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly options: NotificationTickOptions) {}

  /** Starts the 15-minute steps. */
  start(): void {
    if (this.interval !== undefined) return;
    this.interval = setInterval(() => this.schedule(), tickIntervalMs);
  }

  /** The plan or its readiness changed: any waiting check is replaced. */
  planChanged(plan: Plan, ready: boolean): void {
    this.plan = plan;
    this.ready = ready;
    this.schedule();
  }

  stop(): void {
    clearInterval(this.interval);
    clearTimeout(this.pending);
    this.interval = undefined;
    this.pending = undefined;
  }

  private schedule(): void {
    clearTimeout(this.pending);
    this.pending = undefined;
    const plan = this.plan;
    if (!plan || !this.ready || plan.isDemo || !this.options.enabled()) return;
    this.pending = setTimeout(() => {
      this.pending = undefined;
      this.options.check(plan);
    }, checkDelayMs);
  }
}
