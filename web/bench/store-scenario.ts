// The plan store benchmark scenario, shared by the Node run (fake-indexeddb) and the Chromium page
// (real IndexedDB and Web Crypto): the benches' large plan saved, loaded and changed with the vault
// off and on.
import {
  PlanController, applyVaultKey, configureStorage, loadPlan, savePlan, setVaultKey,
  type StorageEnvironment,
} from '@/lib/store';
import { backupJson, parseBackup } from '@/lib/backup';
import { setupVault, writeAuthConfig } from '@/lib/vault';
import { largePlan } from './largePlan';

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
    const env = await platform.reset();
    configureStorage(env);
    await savePlan(() => plan);
    let dek: CryptoKey | null = null;
    if (mode === 'vault on') {
      const setup = await setupVault({ passphrase: 'benchmark passphrase', iterations: 1000 });
      dek = setup.dek;
      writeAuthConfig(setup.config, env.storage);
      await applyVaultKey(dek);
    }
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
    await run('update via queue', mode, () => controller.update((p) => ({
      ...p, events: p.events.map((e, i) => (i === 0 ? { ...e, amountCents: 1000 + (++n % 500) } : e)),
    })), 15, 'one changed payment; activity entry included');
    controller.stop();
    setVaultKey(null);
  }
  configureStorage(await platform.reset());
  await run('backupJson + parseBackup', undefined, async () => parseBackup(await backupJson(plan, '1.0.11')), 7);
  return rows;
}

/** Vault on/off ratios of the rows, for the log. */
export function vaultRatios(rows: ScenarioRow[]): string {
  const by = new Map(rows.map((r) => [r.name, r.medianMs]));
  return rows
    .filter((r) => r.baseline && by.has(r.baseline))
    .map((r) => `${r.name}: ${(r.medianMs / by.get(r.baseline!)!).toFixed(2)}x`)
    .join('; ');
}
