import { beforeEach, describe, expect, it } from 'vitest';
import {
  activitySettingsKey, appendActivity, clearActivity, diffPlanActivity, exportActivityJson, listActivity, pruneActivity,
  readActivitySettings, reencryptActivity, type ActivityInput,
} from '@/lib/activity';
import { createEmptyPlan, setVaultKey } from '@/lib/store';
import { freshStorage, type TestEnvironment } from '@/lib/store/testSupport';
import { authConfigKey, decryptJson, encryptJson, setupVault } from '@/lib/vault';
import { createEvent, createGoal, createSubscription, planSchema, type Plan } from '@/lib/plan';

const today = '2025-03-10';
const now = new Date('2025-03-10T12:00:00.000Z');
let env: TestEnvironment;
beforeEach(() => {
  env = freshStorage();
});

function input(overrides: Partial<ActivityInput> = {}): ActivityInput {
  return {
    kind: 'create', entity: 'payment', actor: 'user', outcome: 'confirmed', source: null, provider: null,
    entityId: 'e1', label: 'Miete', amountCents: 1000, changes: [], counts: null, relatedId: null, ...overrides,
  };
}

async function storedValues(): Promise<unknown[]> {
  await listActivity(); // creates the database with its store when nothing was written yet
  const db = await new Promise<IDBDatabase>((r) => { const q = env.indexedDB.open('vellanorda-activity-v1'); q.onsuccess = () => r(q.result); });
  return new Promise((r) => { const q = db.transaction('events').objectStore('events').getAll(); q.onsuccess = () => r(q.result); });
}

describe('plan difference', () => {
  const base = (): Plan => ({
    ...createEmptyPlan(today),
    events: [createEvent({ id: 'rent', title: 'Miete', amountCents: 90000, startDate: today })],
  });

  it('describes a title and amount change as one update, in field order', () => {
    const before = base();
    const after = { ...before, events: [{ ...before.events[0], title: 'Warmmiete', amountCents: 95000 }] };
    expect(diffPlanActivity(before, after)).toEqual([expect.objectContaining({
      kind: 'update', entity: 'payment', entityId: 'rent', label: 'Warmmiete', amountCents: 95000, outcome: 'confirmed',
      changes: [{ field: 'title', before: 'Miete', after: 'Warmmiete' }, { field: 'amountCents', before: 90000, after: 95000 }],
    })]);
    expect(diffPlanActivity(before, after, {}, false)).toEqual([expect.objectContaining({
      label: null, changes: [{ field: 'amountCents', before: 90000, after: 95000 }],
    })]);
  });

  it('gives creates and deletes with labels, amounts and the meta', () => {
    const before = base();
    const subscription = createSubscription({ serviceName: 'S'.repeat(70), amountCents: 1299, nextBillingDate: today });
    const after = { ...before, events: [], subscriptions: [subscription] };
    const entries = diffPlanActivity(before, after, { undo: true, provider: 'gemini', relatedId: 'r1' });
    expect(entries.map((e) => [e.kind, e.entity, e.label?.length, e.amountCents, e.source, e.outcome, e.provider, e.relatedId])).toEqual([
      ['delete', 'payment', 5, 90000, 'undo', 'undone', 'gemini', 'r1'],
      ['create', 'subscription', 60, 1299, 'undo', 'undone', 'gemini', 'r1'],
    ]);
  });

  it('shows a buffer change as an update of the primary account, and a repayment by its sum', () => {
    const plain = createEmptyPlan(today);
    const loan = {
      id: 'l1', direction: 'lent', counterparty: 'Kim', principalCents: 10000, accountId: 'primary', date: today,
      dueDate: null, note: '', status: 'open', repayments: [], createdAt: now.toISOString(), updatedAt: now.toISOString(),
    };
    const before = planSchema.parse({ ...plain, loans: [loan] });
    const after = planSchema.parse({
      ...before, bufferCents: 5000,
      loans: [{ ...loan, repayments: [{ id: 'r', date: today, amountCents: 2500, accountId: 'primary' }] }],
    });
    expect(diffPlanActivity(before, after).map((e) => [e.entity, e.entityId, e.changes])).toEqual([
      ['account', 'primary', [{ field: 'bufferCents', before: 0, after: 5000 }]],
      ['loan', 'l1', [{ field: 'repaidCents', before: 0, after: 2500 }]],
    ]);
  });

  it('summarises a bulk change and more than 25 entries in one plan entry', () => {
    const before = createEmptyPlan(today);
    const transactions = Array.from({ length: 40 }, (_, i) => ({
      id: 't' + i, date: today, amountCents: -100, importedAt: now.toISOString(),
    }));
    const after = planSchema.parse({ ...before, transactions });
    expect(diffPlanActivity(before, after, { source: 'csv' })).toEqual([expect.objectContaining({
      kind: 'import', entity: 'plan', source: 'csv', entityId: null, changes: [], counts: { transaction: { added: 40, changed: 0, removed: 0 } },
    })]);
    expect(diffPlanActivity(before, before, { bulk: 'reset' })).toEqual([expect.objectContaining({ kind: 'reset', counts: {} })]);
    expect(diffPlanActivity(before, before)).toEqual([]);
    const goal = createGoal({ title: 'Auto', targetAmountCents: 100, targetDate: '2026-01-01' });
    expect(diffPlanActivity(null, { ...before, goals: [goal] }).map((e) => [e.kind, e.entity])).toEqual([
      ['create', 'goal'], ['create', 'account'],
    ]);
  });
});

describe('log storage', () => {
  it('writes, lists newest first and exports', async () => {
    await appendActivity([input({ id: 'aaaaaaaa-1', at: '2025-03-09T10:00:00.000Z' }), input({ id: 'aaaaaaaa-2' })], now);
    const list = await listActivity();
    expect(list.map((e) => e.id)).toEqual(['aaaaaaaa-2', 'aaaaaaaa-1']);
    expect(list[0]).toMatchObject({ v: 1, at: now.toISOString() });
    const file = JSON.parse(await exportActivityJson('1.0.11', now));
    expect(file).toMatchObject({ format: 'vellanorda-activity', formatVersion: 1, appVersion: '1.0.11', exportedAt: now.toISOString() });
    expect(file.events).toEqual(list);
    expect(await clearActivity()).toBe(true);
    expect(await listActivity()).toEqual([]);
  });

  it.each([
    ['an unknown key', { extra: 1 } as Partial<ActivityInput>],
    ['a label of 61 characters', { label: 'x'.repeat(61) }],
    ['too many changes', { changes: Array.from({ length: 21 }, () => ({ field: 'a', before: 1, after: 2 })) }],
  ])('writes nothing for %s', async (_name, overrides) => {
    expect(await appendActivity([input(), input(overrides)], now)).toEqual([]);
    expect(await storedValues()).toEqual([]);
  });

  it('writes nothing while logging is off', async () => {
    env.storage.setItem(activitySettingsKey, JSON.stringify({ enabled: false }));
    expect(await appendActivity([input()], now)).toEqual([]);
  });

  it('reads unknown retention as 365 days', () => {
    env.storage.setItem(activitySettingsKey, JSON.stringify({ retentionDays: 7, labels: false }));
    expect(readActivitySettings()).toEqual({ enabled: true, retentionDays: 365, labels: false });
    env.storage.setItem(activitySettingsKey, '{oops');
    expect(readActivitySettings()).toEqual({ enabled: true, retentionDays: 365, labels: true });
  });

  it('prunes by retention, and by the 5,000 limit oldest first', async () => {
    env.storage.setItem(activitySettingsKey, JSON.stringify({ retentionDays: 30 }));
    await appendActivity([input({ id: 'old-entry-1', at: '2025-02-07T11:00:00.000Z' }), input({ id: 'new-entry-1', at: '2025-02-09T13:00:00.000Z' })], now);
    // Pruning runs after the append returns.
    for (let i = 0; i < 100 && (await listActivity()).length > 1; i++) await new Promise((r) => setTimeout(r, 20));
    expect((await listActivity()).map((e) => e.id)).toEqual(['new-entry-1']);

    env.storage.setItem(activitySettingsKey, JSON.stringify({ retentionDays: 0 }));
    const many = Array.from({ length: 5001 }, (_, i) => input({ id: 'entry-' + String(i).padStart(5, '0'), at: new Date(Date.UTC(2000, 0, 1) + i * 1000).toISOString() }));
    await appendActivity(many, now);
    // 5,002 entries: the background prune after the append removes exactly the two oldest.
    for (let i = 0; i < 250 && (await listActivity()).length > 5000; i++) await new Promise((r) => setTimeout(r, 20));
    const ids = (await listActivity()).map((e) => e.id);
    expect(ids).toHaveLength(5000);
    expect(ids).not.toContain('entry-00000');
    expect(ids).not.toContain('entry-00001');
    expect(ids).toContain('entry-00002');
    expect(ids).toContain('new-entry-1');
    expect(await pruneActivity(now)).toBe(0);
  });
});

describe('log encryption', () => {
  it('stores only id, time and envelope while unlocked, and nothing while locked', async () => {
    const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
    env.storage.setItem(authConfigKey, JSON.stringify(config));
    expect(await appendActivity([input()], now)).toEqual([]);
    expect(await storedValues()).toEqual([]);

    setVaultKey(dek);
    const [entry] = await appendActivity([input({ label: 'Geheim' })], now);
    const [stored] = (await storedValues()) as Array<Record<string, unknown>>;
    expect(Object.keys(stored).sort()).toEqual(['__vnEncrypted', 'at', 'ciphertext', 'id', 'iv']);
    expect(await decryptJson(dek, stored)).toEqual(entry);
    expect(await listActivity()).toEqual([entry]);

    setVaultKey(null);
    expect(await listActivity()).toEqual([]);
    expect(await reencryptActivity(dek, null)).toBe(1);
    expect(await storedValues()).toEqual([entry]);
    expect(await reencryptActivity(null, dek)).toBe(1);
    expect(JSON.stringify(await storedValues())).not.toContain('Geheim');
  });
});

describe('reading the log again', () => {
  async function putStored(value: unknown): Promise<void> {
    const db = await new Promise<IDBDatabase>((r) => { const q = env.indexedDB.open('vellanorda-activity-v1'); q.onsuccess = () => r(q.result); });
    await new Promise<void>((r) => { const tx = db.transaction('events', 'readwrite'); tx.objectStore('events').put(value); tx.oncomplete = () => r(); });
    db.close();
  }

  type Case = { name: string; vault: boolean; change: (stored: Record<string, unknown>) => unknown; labels: Array<string | null> };
  const cases: Case[] = [
    { name: 'a plain entry changed validly', vault: false, change: (s) => ({ ...s, label: 'Strom' }), labels: ['Strom'] },
    { name: 'a plain entry made invalid', vault: false, change: (s) => ({ ...s, label: 'x'.repeat(61) }), labels: [] },
    { name: 'a plain entry with an unknown key', vault: false, change: (s) => ({ ...s, extra: undefined }), labels: [] },
    {
      name: 'a sealed entry with a changed ciphertext', vault: true,
      change: (s) => ({ ...s, ciphertext: (s.ciphertext as string).replace(/^./, (c) => (c === 'A' ? 'B' : 'A')) }), labels: [],
    },
  ];

  it.each(cases)('checks a stored entry afresh: $name', async ({ vault, change, labels }) => {
    if (vault) {
      const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
      env.storage.setItem(authConfigKey, JSON.stringify(config));
      setVaultKey(dek);
    }
    await appendActivity([input()], now);
    expect((await listActivity()).map((e) => e.label)).toEqual(['Miete']);
    const [stored] = (await storedValues()) as Array<Record<string, unknown>>;
    await putStored(change(stored));
    expect((await listActivity()).map((e) => e.label)).toEqual(labels);
  });
});

describe('pruning a long log', () => {
  const cutoff = Date.parse('2025-02-08T12:00:00.000Z'); // now less 30 days
  type Stored = { id: string; at: number; sealed?: true };
  const series = (n: number, from: number): Stored[] =>
    Array.from({ length: n }, (_, i) => ({ id: 'entry-' + String(i).padStart(5, '0'), at: from + i * 1000 }));
  type Case = { name: string; retentionDays: 0 | 30; entries: Stored[]; key: boolean; deleted: string[] };
  const cases: Case[] = [
    { name: 'a log just over the limit loses its oldest entry', retentionDays: 0, entries: series(5001, cutoff), key: false, deleted: ['entry-00000'] },
    {
      name: 'an entry that cannot be read does not count towards the limit', retentionDays: 0, key: false, deleted: [],
      entries: [...series(5000, cutoff), { id: 'sealed-newest', at: now.getTime(), sealed: true }],
    },
    ...[false, true].map((key) => ({
      name: `sealed entries past the cutoff ${key ? 'go with' : 'stay without'} the key`, retentionDays: 30 as const, key,
      entries: [{ id: 'sealed-1', at: cutoff - 86_400_000, sealed: true as const }, { id: 'sealed-2', at: cutoff - 1, sealed: true as const },
        { id: 'plain-new', at: now.getTime() }],
      deleted: key ? ['sealed-1', 'sealed-2'] : [],
    })),
    {
      name: 'entries at the cutoff stay and older ones go, equal times alike', retentionDays: 30, key: false, deleted: ['before-1', 'before-2'],
      entries: [{ id: 'before-1', at: cutoff - 1 }, { id: 'before-2', at: cutoff - 1 }, { id: 'at-1', at: cutoff }, { id: 'at-2', at: cutoff }],
    },
    {
      name: 'over the limit the cutoff applies as well, entries at it stay', retentionDays: 30, key: false,
      entries: series(5001, cutoff - 2000), deleted: ['entry-00000', 'entry-00001'],
    },
  ];

  it.each(cases)('$name', async ({ retentionDays, entries, key, deleted }) => {
    env.storage.setItem(activitySettingsKey, JSON.stringify({ retentionDays }));
    const { dek } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
    const values = await Promise.all(entries.map(async ({ id, at, sealed }) => {
      const entry = { ...input({ id, at: new Date(at).toISOString() }), v: 1 };
      return sealed ? { id, at: entry.at, ...(await encryptJson(dek, entry)) } : entry;
    }));
    await listActivity(); // creates the database
    const db = await new Promise<IDBDatabase>((r) => { const q = env.indexedDB.open('vellanorda-activity-v1'); q.onsuccess = () => r(q.result); });
    await new Promise<void>((r) => {
      const tx = db.transaction('events', 'readwrite');
      for (const value of values) tx.objectStore('events').put(value);
      tx.oncomplete = () => r();
    });
    db.close();
    setVaultKey(key ? dek : null);
    expect(await pruneActivity(now)).toBe(deleted.length);
    const left = new Set(((await storedValues()) as Array<{ id: string }>).map((v) => v.id));
    expect(entries.filter((e) => !left.has(e.id)).map((e) => e.id)).toEqual(deleted);
    expect(left.size).toBe(entries.length - deleted.length);
  });
});
