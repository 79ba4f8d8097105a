import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBObjectStore as FakeObjectStore } from 'fake-indexeddb';
import {
  PlanController, appVersionKey, applyVaultKey, createDemoPlan, createEmptyPlan, loadPlan, readRawPlan, savePlan, type PlanState,
} from '@/lib/store';
import { listRestorePoints } from '@/lib/backup';
import { listActivity } from '@/lib/activity';
import { createEvent, planSchema, type Plan } from '@/lib/plan';
import { setupVault, writeAuthConfig } from '@/lib/vault';
import { freshStorage, type TestEnvironment } from './testSupport';

const today = '2025-03-10';
let env: TestEnvironment;
const controllers: PlanController[] = [];

function controller(options: { desktop?: boolean } = {}): PlanController {
  const c = new PlanController({ ...options, today: () => today });
  controllers.push(c);
  return c;
}

beforeEach(() => {
  env = freshStorage({ BroadcastChannel });
  env.storage.setItem(appVersionKey, '1.0.11');
});

afterEach(() => {
  for (const c of controllers.splice(0)) c.stop();
});

function withEvent(plan: Plan, title: string): Plan {
  return { ...plan, events: [...plan.events, createEvent({ title, amountCents: 1000, startDate: today })] };
}

function waitFor(c: PlanController, test: (state: PlanState) => boolean): Promise<PlanState> {
  return new Promise((resolve, reject) => {
    if (test(c.getState())) return resolve(c.getState());
    const timer = setTimeout(() => reject(new Error('timed out')), 3000);
    const off = c.subscribe((state) => {
      if (!test(state)) return;
      clearTimeout(timer);
      off();
      resolve(state);
    });
  });
}

describe('start', () => {
  it('saves a fresh plan on first start, and a second window keeps the first one', async () => {
    const a = controller();
    const b = controller();
    expect(a.getState().ready).toBe(false);
    await Promise.all([a.start(), b.start()]);
    expect(a.getState()).toMatchObject({ ready: true, error: '' });
    expect(await loadPlan()).toEqual(a.getState().plan);
    expect(b.getState().plan).toEqual(a.getState().plan);
  });

  it('reports an unreadable stored plan and stays not ready', async () => {
    await savePlan(() => createEmptyPlan(today));
    const db = await new Promise<IDBDatabase>((r) => { const q = env.indexedDB.open('vellanorda-local-v1'); q.onsuccess = () => r(q.result); });
    await new Promise((r) => { const tx = db.transaction('plans', 'readwrite'); tx.objectStore('plans').put({ version: 1 }, 'active'); tx.oncomplete = r; });
    const c = controller();
    await c.start();
    expect(c.getState()).toMatchObject({
      ready: false,
      error: 'Der lokale Finanzplan konnte nicht geöffnet werden. Bitte prüfe den Browserspeicher und lade die Seite erneut.',
    });
    expect(await readRawPlan()).toEqual({ version: 1 });
  });

  it.each([
    { name: 'web edition keeps the demo plan', desktop: false, own: false, events: 12, isDemo: true, points: 0 },
    { name: 'desktop turns an untouched demo plan into an empty plan after a restore point', desktop: true, own: false, events: 0, isDemo: false, points: 1 },
    { name: 'desktop keeps what the user added to the demo plan', desktop: true, own: true, events: 1, isDemo: false, points: 1 },
  ])('$name', async ({ desktop, own, events, isDemo, points }) => {
    const demo = createDemoPlan(today);
    await savePlan(() => (own ? withEvent(demo, 'Eigene Miete') : demo));
    const c = controller({ desktop });
    await c.start();
    const { plan } = c.getState();
    expect(plan.isDemo).toBe(isDemo);
    expect(plan.events).toHaveLength(events);
    if (own) expect(plan.events[0].title).toBe('Eigene Miete');
    const list = await listRestorePoints();
    expect(list).toHaveLength(points);
    if (points) expect(list[0]).toMatchObject({ reason: 'Vor dem Start mit leerem Plan', isDemo: true });
  });

  it('strips demo records next to a real bank connection but keeps the connection', async () => {
    const demo = withEvent(createDemoPlan(today), 'Eigene Zahlung');
    await savePlan(() => planSchema.parse({
      ...demo,
      bankConnections: [{
        id: 'c1', provider: 'enablebanking', sandbox: false, institutionId: 'x', institutionName: 'Bank', status: 'connected',
        createdAt: today + 'T00:00:00.000Z',
      }],
    }));
    const c = controller();
    await c.start();
    const { plan } = c.getState();
    expect(plan.bankConnections).toHaveLength(1);
    expect(plan.events.map((e) => e.title)).toEqual(['Eigene Zahlung']);
    expect(plan.goals).toEqual([]);
    expect(plan.bufferCents).toBe(0);
  });

  it('makes the first-start restore point of a new version once, and none for a demo plan', async () => {
    env.storage.setItem(appVersionKey, '1.0.10');
    await savePlan(() => createEmptyPlan(today));
    await controller().start();
    await controller().start();
    expect((await listRestorePoints()).map((p) => p.reason)).toEqual(['Beim ersten Start von VELLANORDA 1.0.11']);
    expect(env.storage.getItem(appVersionKey)).toBe('1.0.11');

    env = freshStorage({ BroadcastChannel });
    env.storage.setItem(appVersionKey, '1.0.10');
    await savePlan(() => createDemoPlan(today));
    await controller().start();
    expect(await listRestorePoints()).toEqual([]);
    expect(env.storage.getItem(appVersionKey)).toBe('1.0.11');
  });
});

describe('update queue', () => {
  it('applies two updates in a row, the second on the result of the first, and logs them', async () => {
    const c = controller();
    await c.start();
    const [first, second] = await Promise.all([
      c.update((p) => withEvent(p, 'Miete'), { source: 'csv' }),
      c.update((p) => ({ ...p, events: p.events.map((e) => ({ ...e, amountCents: 2000 })) })),
    ]);
    expect([first, second]).toEqual([true, true]);
    expect(c.getState().plan.events.map((e) => [e.title, e.amountCents])).toEqual([['Miete', 2000]]);
    const log = await listActivity();
    expect(log.map((e) => [e.kind, e.entity, e.source])).toEqual(expect.arrayContaining([
      ['create', 'payment', 'csv'], ['update', 'payment', null],
    ]));
  });

  it('keeps the stored plan after a throwing transform and still runs the next change', async () => {
    const c = controller();
    await c.start();
    const before = await readRawPlan();
    const results = await Promise.all([
      c.update(() => { throw new Error('boom'); }),
      c.update((p) => withEvent(p, 'Danach')),
    ]);
    expect(results).toEqual([false, true]);
    expect(before).not.toEqual(await readRawPlan());
    expect((await loadPlan())!.events.map((e) => e.title)).toEqual(['Danach']);
    expect(c.getState().error).toBe('');
  });

  /** Adds a request that fails to the plan's write, so its transaction fails after the write was handed over. */
  function failCommit(): void {
    const original = FakeObjectStore.prototype.put;
    vi.spyOn(FakeObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
      const request = original.apply(this, args as Parameters<typeof original>);
      if (args[1] === 'revision') this.add('taken', 'active');
      return request;
    });
  }

  it.each([
    { name: 'an invalid result', vault: false, change: (p: Plan) => ({ ...p, optimisticPercent: 500 }), arrange: () => {} },
    { name: 'a commit that fails after the write was handed over', vault: false, change: (p: Plan) => withEvent(p, 'X'), arrange: failCommit },
    { name: 'a commit that fails after the write was handed over (vault on)', vault: true, change: (p: Plan) => withEvent(p, 'X'), arrange: failCommit },
  ])('sets the save message and logs nothing when a change fails: $name', async ({ vault, change, arrange }) => {
    const c = controller();
    await c.start();
    if (vault) {
      const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
      writeAuthConfig(config, env.storage);
      await applyVaultKey(dek);
    }
    expect(await c.update((p) => withEvent(p, 'Vorher'))).toBe(true);
    const before = await readRawPlan();
    const logged = (await listActivity()).length;
    arrange();
    try {
      expect(await c.update(change)).toBe(false);
    } finally {
      vi.restoreAllMocks();
    }
    expect(c.getState().error).toBe('Änderung konnte nicht gespeichert werden. Prüfe die Eingaben und den verfügbaren Browserspeicher.');
    expect(await readRawPlan()).toEqual(before);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await listActivity()).toHaveLength(logged);
  });
});

describe('replace', () => {
  it('makes a restore point first and replaces the plan', async () => {
    const c = controller();
    await c.start();
    const old = c.getState().plan;
    const next = withEvent(createEmptyPlan(today), 'Aus der Sicherung');
    expect(await c.replace(next, 'Vor dem Import einer Sicherung', { bulk: 'restore', source: 'backup-file' }, old)).toBe(true);
    expect((await loadPlan())!.events[0].title).toBe('Aus der Sicherung');
    expect((await listRestorePoints())[0]).toMatchObject({ reason: 'Vor dem Import einer Sicherung' });
    expect((await listActivity())[0]).toMatchObject({ kind: 'restore', entity: 'plan', counts: { payment: { added: 1, changed: 0, removed: 0 } } });
  });

  it('raises an invalid plan at once and queues nothing', async () => {
    const c = controller();
    await c.start();
    expect(() => c.replace({ ...createEmptyPlan(today), version: 2 } as unknown as Plan)).toThrow();
    expect(await listRestorePoints()).toEqual([]);
  });

  it.each([
    {
      name: 'a stale expected plan',
      arrange: async (c: PlanController) => ({ expected: withEvent(c.getState().plan, 'Vorschau-Basis') }),
      message: 'Der Plan wurde inzwischen geändert (z. B. in einem anderen Fenster). Es wurde nichts ersetzt – bitte noch einmal versuchen.',
      points: 1,
    },
    {
      name: 'a failing restore point',
      arrange: async () => {
        vi.spyOn(FakeObjectStore.prototype, 'add').mockImplementation(() => { throw new DOMException('full', 'QuotaExceededError'); });
        return { expected: undefined };
      },
      message: 'Es konnte kein Wiederherstellungspunkt angelegt werden. Der Plan wurde deshalb nicht ersetzt.',
      points: 0,
    },
  ])('leaves the plan unchanged on $name', async ({ arrange, message, points }) => {
    const c = controller();
    await c.start();
    const before = await readRawPlan();
    const { expected } = await arrange(c);
    try {
      expect(await c.replace(withEvent(createEmptyPlan(today), 'Neu'), 'Plan ersetzt', {}, expected)).toBe(false);
    } finally {
      vi.restoreAllMocks();
    }
    expect(c.getState().error).toBe(message);
    expect(await readRawPlan()).toEqual(before);
    expect(await listRestorePoints()).toHaveLength(points);
  });

  it('reports a plan changed by another window between the restore point and the write', async () => {
    const c = controller();
    await c.start();
    const original = FakeObjectStore.prototype.add;
    // While the restore point is written, another window saves; its transaction is ordered before the replacement's.
    const spy = vi.spyOn(FakeObjectStore.prototype, 'add').mockImplementationOnce(function (this: IDBObjectStore, ...args) {
      void savePlan((p) => withEvent(p!, 'Anderes Fenster'));
      return original.apply(this, args as Parameters<typeof original>);
    });
    try {
      expect(await c.replace(createEmptyPlan(today))).toBe(false);
    } finally {
      spy.mockRestore();
    }
    expect(c.getState().error).toMatch(/^Der Plan wurde inzwischen geändert/);
    expect((await loadPlan())!.events.map((e) => e.title)).toEqual(['Anderes Fenster']);
    expect(await listRestorePoints()).toHaveLength(1);
  });
});

describe('broadcast', () => {
  it('reloads the plan in another window after a change', async () => {
    const a = controller();
    const b = controller();
    await a.start();
    await b.start();
    await a.update((p) => withEvent(p, 'Aus Fenster A'));
    const state = await waitFor(b, (s) => s.plan.events.length === 1);
    expect(state.plan.events[0].title).toBe('Aus Fenster A');
  });
});

describe('own changes', () => {
  it('do not make the changing window reload its plan', async () => {
    const a = controller();
    const b = controller();
    await a.start();
    await b.start();
    const published: PlanState[] = [];
    a.subscribe((state) => published.push(state));
    await a.update((p) => withEvent(p, 'Eins'));
    await waitFor(b, (s) => s.plan.events.length === 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
    await a.update((p) => withEvent(p, 'Zwei'));
    expect(published.map((s) => s.plan.events.length)).toEqual([1, 2]);
  });
});
