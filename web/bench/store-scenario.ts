// The plan store benchmark scenario, shared by the Node run (fake-indexeddb) and the Chromium page
// (real IndexedDB and Web Crypto): the benches' large plan saved, loaded and changed with the vault
// off and on.
import {
  PlanController, applyVaultKey, configureStorage, loadPlan, savePlan, setVaultKey,
  type StorageEnvironment,
} from '@/lib/store';
import { backupJson, parseBackup } from '@/lib/backup';
import { base64ToBytes, encryptJsonBytes, setupVault, writeAuthConfig } from '@/lib/vault';
import type { Plan } from '@/lib/plan';
import { validatePlan } from '@/lib/store';
import { planJsonBytes } from '@/lib/store/planJson';
import { largePlan } from './largePlan';
import { activityChannelName, appendActivity, pruneActivity, type ActivityInput } from '@/lib/activity';

const scenarioToday = '2025-03-10';

export interface ScenarioRow {
  name: string;
  medianMs: number;
  runs: number;
  baseline?: string;
  note?: string;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function measure(fn: () => unknown, runs: number, warmup = 2): Promise<number> {
  for (let i = 0; i < warmup; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  return median(times);
}

export interface ScenarioPlatform {
  /** Label appended to every row name, e.g. "Chromium"; empty for Node. */
  label: string;
  /** Empties every store and returns the environment to configure (version key already set). */
  reset(): Promise<Omit<StorageEnvironment, 'storage'> & { storage: Storage }>;
}

/** A fresh store holding the plan; with `vault`, sealed under a new data key (returned). */
async function storePlan(platform: ScenarioPlatform, plan: Plan, vault: boolean) {
  const env = await platform.reset();
  configureStorage(env);
  await savePlan(() => plan);
  let dek: CryptoKey | null = null;
  if (vault) {
    const setup = await setupVault({ passphrase: 'benchmark passphrase', iterations: 1000 });
    dek = setup.dek;
    writeAuthConfig(setup.config, env.storage);
    await applyVaultKey(dek);
  }
  return { env, dek };
}

/** The plan with its first payment's amount changed, differently for each n. */
function changeFirstPayment(plan: Plan, n: number): Plan {
  return { ...plan, events: plan.events.map((e, i) => (i === 0 ? { ...e, amountCents: 1000 + (n % 500) } : e)) };
}

export async function runStoreScenario(platform: ScenarioPlatform): Promise<ScenarioRow[]> {
  const plan = largePlan();
  const rows: ScenarioRow[] = [];
  const name = (op: string, mode?: string) => {
    const parts = [mode, platform.label].filter(Boolean);
    return `store ${op}` + (parts.length ? ` (${parts.join(', ')})` : '');
  };
  const run = async (op: string, mode: string | undefined, fn: () => unknown, runs: number, note?: string) => {
    const medianMs = await measure(fn, runs);
    rows.push({
      name: name(op, mode), medianMs, runs,
      ...(mode === 'vault on' ? { baseline: name(op, 'vault off') } : {}),
      ...(note ? { note } : {}),
    });
  };

  for (const mode of ['vault off', 'vault on'] as const) {
    const { env, dek } = await storePlan(platform, plan, mode === 'vault on');
    await run('save', mode, () => savePlan(() => plan), 9, 'a plan from outside the store, validated in full');
    await run('load', mode, () => {
      // As at the start of a page: nothing of the store is remembered.
      configureStorage(env);
      setVaultKey(dek);
      return loadPlan();
    }, 9, 'as at the start of a page');
    const controller = new PlanController({ today: () => scenarioToday });
    await controller.start();
    let n = 0;
    await run('update via queue', mode, () => controller.update((p) => changeFirstPayment(p, ++n)), 15, 'one changed payment; activity entry included');
    controller.stop();
    setVaultKey(null);
  }
  const env = await platform.reset();
  configureStorage(env);
  await run('backupJson + parseBackup', undefined, async () => parseBackup(await backupJson(plan, '1.0.11')), 7);
  await formCost(env.indexedDB!, plan, (op, medianMs, runs, note, baseline) => rows.push({
    name: name(op), medianMs, runs, note, ...(baseline ? { baseline: name(baseline) } : {}),
  }));
  return rows;
}

/**
 * What the stored form of a sealed plan costs: the envelope with its ciphertext as Base64 text,
 * against the same ciphertext as bytes, each written to a database of its own.
 */
async function formCost(
  factory: IDBFactory, plan: Plan, add: (op: string, medianMs: number, runs: number, note: string, baseline?: string) => void,
): Promise<void> {
  const { dek } = await setupVault({ passphrase: 'benchmark passphrase', iterations: 1000 });
  const json = planJsonBytes(validatePlan(plan));
  const envelope = await encryptJsonBytes(dek, json);
  const binary = { ...envelope, ciphertext: base64ToBytes(envelope.ciphertext) };
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = factory.open('vellanorda-bench-form', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('plans');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const write = (value: unknown) => new Promise<void>((resolve, reject) => {
    const tx = db.transaction('plans', 'readwrite');
    tx.objectStore('plans').put(value, 'active');
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  const sealed = 'write of the sealed plan, ciphertext as Base64 text';
  const bytes = 'write of the sealed plan, ciphertext as bytes';
  add(bytes, await measure(() => write(binary), 9), 9, 'for comparison; not the stored form');
  add(sealed, await measure(() => write(envelope), 9), 9, 'the stored form', bytes);
  add('seal the plan, Base64 text', await measure(() => encryptJsonBytes(dek, json), 9), 9, 'encryption and Base64 of the plan text');
  db.close();
}

/** Vault on/off ratios of the rows, for the log. */
export function vaultRatios(rows: ScenarioRow[]): string {
  const by = new Map(rows.map((r) => [r.name, r.medianMs]));
  return rows
    .filter((r) => r.baseline && by.has(r.baseline))
    .map((r) => `${r.name}: ${(r.medianMs / by.get(r.baseline!)!).toFixed(2)}x`)
    .join('; ');
}

/** A log the activity rows start from: its size, and whether the plan and the log are sealed. */
export interface ActivityLogCase {
  vault: boolean;
  entries: number;
}

export interface ActivityStep {
  /** The update until it resolves. */
  updateMs: number;
  /** Until the prune after it posted its "changed" notice; null when it deleted nothing. */
  prunedMs: number | null;
}

let activityRun: { controller: PlanController; n: number; events: EventTarget } | null = null;

/**
 * Sets up the large plan with a log of `entries` entries of the last day (sealed with the vault on),
 * and a controller whose updates each write one more entry. Nothing of the set-up is still running
 * when it returns.
 */
export async function prepareActivityLog(platform: ScenarioPlatform, logCase: ActivityLogCase): Promise<void> {
  activityRun?.controller.stop();
  setVaultKey(null);
  const { env } = await storePlan(platform, largePlan(), logCase.vault);
  const start = Date.now() - 86_400_000;
  const inputs: ActivityInput[] = Array.from({ length: logCase.entries }, (_, i) => ({
    at: new Date(start + i * 1000).toISOString(), kind: 'update', entity: 'payment', actor: 'user', outcome: 'confirmed',
    source: 'manual', provider: null, entityId: 'payment-' + (i % 3000), label: 'Zahlung ' + (i % 3000),
    amountCents: 1000 + i, changes: [{ field: 'amountCents', before: 1000 + i, after: 1001 + i }], counts: null, relatedId: null,
  }));
  for (let i = 0; i < inputs.length; i += 1000) await appendActivity(inputs.slice(i, i + 1000));
  await pruneActivity();
  await new Promise((resolve) => setTimeout(resolve, 500));
  const controller = new PlanController({ today: () => scenarioToday });
  await controller.start();
  activityRun = { controller, n: 0, events: env.events! };
}

/** One changed payment through the queue, then until the prune it starts has ended (or `quietMs` passed). */
export async function activityLogStep(quietMs: number): Promise<ActivityStep> {
  const run = activityRun!;
  let notices = 0;
  let pruned: () => void = () => undefined;
  const prunedNotice = new Promise<void>((resolve) => (pruned = resolve));
  // The first notice is the append's own, before the update resolves; a second one is the prune's.
  const onNotice = () => {
    if (++notices === 2) pruned();
  };
  run.events.addEventListener(activityChannelName, onNotice);
  const start = performance.now();
  await run.controller.update((p) => changeFirstPayment(p, ++run.n));
  const updateMs = performance.now() - start;
  const done = await Promise.race([
    prunedNotice.then(() => true),
    new Promise<false>((resolve) => setTimeout(() => resolve(false), quietMs)),
  ]);
  const prunedMs = done ? performance.now() - start : null;
  run.events.removeEventListener(activityChannelName, onNotice);
  return { updateMs, prunedMs };
}

export function finishActivityLog(): void {
  activityRun?.controller.stop();
  activityRun = null;
  setVaultKey(null);
}
