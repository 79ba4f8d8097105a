import { beforeEach, describe, expect, it } from 'vitest';
import { applyVaultKey, createEmptyPlan, loadPlan, restorePlan, savePlan } from '@/lib/store';
import { createRestorePoint, listRestorePoints, loadRestorePoint } from '@/lib/backup';
import { appendActivity, listActivity } from '@/lib/activity';
import { setupVault, writeAuthConfig } from '@/lib/vault';
import { createEvent, type Plan } from '@/lib/plan';
import { planJsonBytes } from './planJson';
import { freshStorage, type TestEnvironment } from './testSupport';

const today = '2025-03-10';
let env: TestEnvironment;

beforeEach(() => {
  env = freshStorage();
});

function withEvent(title: string): Plan {
  const plan = createEmptyPlan(today);
  return { ...plan, events: [createEvent({ title, amountCents: 1000, startDate: today })] };
}

async function databaseNames(): Promise<string[]> {
  return (await env.indexedDB.databases()).map((info) => info.name ?? '').sort();
}

/** Creates a database with the plans store holding the given values, as a page cut short would leave it. */
function createPlansDatabase(name: string, values: Record<string, unknown>): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = env.indexedDB.open(name, 1);
    request.onupgradeneeded = () => {
      const store = request.result.createObjectStore('plans');
      for (const [key, value] of Object.entries(values)) store.put(value, key);
    };
    request.onsuccess = () => {
      request.result.close();
      resolve();
    };
    request.onerror = () => reject(request.error);
  });
}

describe('writing the databases afresh when the vault is switched on', () => {
  it('keeps every record, key and index and leaves no copy behind', async () => {
    const first = await savePlan(() => withEvent('Miete'));
    const pointId = await createRestorePoint(first, 'Manuell gesichert');
    await appendActivity([{ kind: 'create', entity: 'payment', actor: 'user', outcome: 'confirmed', source: null, provider: null,
      entityId: 'x', label: 'Miete', amountCents: 1, changes: [], counts: null, relatedId: null }], new Date('2025-03-09T10:00:00Z'));
    await restorePlan(withEvent('Strom'));
    const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
    writeAuthConfig(config, env.storage);
    await applyVaultKey(dek);

    expect(await databaseNames()).toEqual(['vellanorda-activity-v1', 'vellanorda-local-v1', 'vellanorda-snapshots-v1']);
    expect((await loadPlan())!.events[0].title).toBe('Strom');
    expect(await loadRestorePoint(pointId)).toEqual(first);
    // The key generator of the restore points and the time index of the log carry on.
    const nextId = await createRestorePoint(first, 'Manuell gesichert');
    expect(nextId).toBeGreaterThan(pointId);
    expect((await listRestorePoints()).map((point) => point.id)).toEqual([nextId, pointId]);
    await appendActivity([{ kind: 'delete', entity: 'payment', actor: 'user', outcome: 'confirmed', source: null, provider: null,
      entityId: 'x', label: 'Miete', amountCents: 1, changes: [], counts: null, relatedId: null }], new Date('2025-03-10T10:00:00Z'));
    expect((await listActivity()).map((entry) => entry.kind)).toEqual(['delete', 'create']);
    expect((await savePlan((plan) => ({ ...plan!, bufferCents: 500 }))).bufferCents).toBe(500);
  });

  // A page that died during the rebuild leaves the copy, with or without the database.
  it.each([
    ['only the copy', null, 'Kopie'],
    ['the copy and the database', { active: planJsonBytes(withEvent('Original')) }, 'Original'],
    ['the copy and an empty database made meanwhile', {}, 'Kopie'],
  ])('starts on the last written plan when it finds %s', async (_, original, title) => {
    if (original) await createPlansDatabase('vellanorda-local-v1', original);
    await createPlansDatabase('vellanorda-local-v1-copy', { active: planJsonBytes(withEvent('Kopie')) });

    expect((await loadPlan())!.events[0].title).toBe(title);
    expect(await databaseNames()).toEqual(['vellanorda-local-v1']);
  });
});
