// Plan store speed on a large plan (3,000 payments, 20,000 bookings), vault off and on.
import { it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { measure, record } from './harness';
import { planSchema, type Plan } from '@/lib/plan';
import {
  PlanController, appVersionKey, applyVaultKey, configureStorage, createEmptyPlan, loadPlan, savePlan, setVaultKey,
} from '@/lib/store';
import { MemoryStorage } from '@/lib/store/testSupport';
import { backupJson, parseBackup } from '@/lib/backup';
import { setupVault, writeAuthConfig } from '@/lib/vault';
import { addDays } from '@/lib/dates';

const today = '2025-03-10';
const stamp = '2025-03-10T00:00:00.000Z';

function largePlan(): Plan {
  const base = createEmptyPlan(today);
  const events = Array.from({ length: 3000 }, (_, i) => ({
    id: `event-${i}`, title: `Zahlung ${i}`, category: i % 3 ? 'Wohnen' : 'Freizeit', direction: i % 10 ? 'expense' : 'income',
    amountCents: 1000 + i, recurrenceType: i % 4 ? 'monthly' : 'once', startDate: addDays(today, i % 365),
    nextOccurrenceDate: addDays(today, i % 365), accountId: 'primary', createdAt: stamp, updatedAt: stamp,
  }));
  const transactions = Array.from({ length: 20000 }, (_, i) => ({
    id: `tx-${i}`, date: addDays(today, -(i % 720)), amountCents: -((i * 37) % 50000), counterparty: `Händler ${i % 400}`,
    purpose: `Kartenzahlung ${i}`, importedAt: stamp, sourceName: 'Kontoauszug.csv', accountId: 'primary',
  }));
  return planSchema.parse({ ...base, events, transactions });
}

function fresh(): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem(appVersionKey, '1.0.11');
  configureStorage({ indexedDB: new IDBFactory(), storage, BroadcastChannel: null, events: null });
  return storage;
}

async function vaultOn(storage: MemoryStorage): Promise<void> {
  const { dek, config } = await setupVault({ passphrase: 'benchmark passphrase', iterations: 1000 });
  writeAuthConfig(config, storage);
  await applyVaultKey(dek);
}

it('measures the plan store', async () => {
  const plan = largePlan();
  const medians: Record<string, number> = {};
  const run = async (name: string, fn: () => unknown, runs: number, baseline?: string, note?: string) => {
    const { medianMs } = await measure(fn, runs, 2);
    medians[name] = medianMs;
    record({ name, medianMs, runs, ...(baseline ? { baseline } : {}), ...(note ? { note } : {}) });
  };

  for (const mode of ['vault off', 'vault on'] as const) {
    const storage = fresh();
    await savePlan(() => plan);
    if (mode === 'vault on') await vaultOn(storage);
    const baseline = mode === 'vault on' ? (op: string) => `store ${op} (vault off)` : () => undefined;
    await run(`store save (${mode})`, () => savePlan(() => plan), 9, baseline('save'));
    await run(`store load (${mode})`, () => loadPlan(), 9, baseline('load'));
    const controller = new PlanController({ today: () => today });
    await controller.start();
    let n = 0;
    await run(`store update via queue (${mode})`, () => controller.update((p) => ({
      ...p, events: p.events.map((e, i) => (i === 0 ? { ...e, amountCents: 1000 + (++n % 500) } : e)),
    })), 9, baseline('update via queue'), 'one changed payment; activity entry included');
    controller.stop();
    setVaultKey(null);
  }
  fresh();
  await run('store backupJson + parseBackup', async () => parseBackup(await backupJson(plan, '1.0.11')), 7);
  const ratio = (op: string) => (medians[`store ${op} (vault on)`] / medians[`store ${op} (vault off)`]).toFixed(2);
  console.log(`vault on/off: save ${ratio('save')}x, load ${ratio('load')}x, update ${ratio('update via queue')}x`);
});
