import { beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBObjectStore as FakeObjectStore } from 'fake-indexeddb';
import {
  applyVaultKey, createDemoPlan, createEmptyPlan, currentVaultKey, encryptSideStores, loadPlan, onStoredPlanFound, readRawPlan,
  restorePlan, savePlan, setVaultKey, LockedVaultError,
} from '@/lib/store';
import { createRestorePoint, listRestorePoints, loadRestorePoint } from '@/lib/backup';
import { appendActivity, listActivity } from '@/lib/activity';
import {
  authConfigKey, decryptJson, encryptJson, isVaultEnvelope, setupVault, unlockVault, writeAuthConfig, type AuthConfig,
} from '@/lib/vault';
import { createEvent, type Plan } from '@/lib/plan';
import { freshStorage, type TestEnvironment } from './testSupport';

const today = '2025-03-10';
let env: TestEnvironment;

beforeEach(() => {
  env = freshStorage();
});

function withEvent(plan: Plan, title: string, amountCents = 1000): Plan {
  return { ...plan, events: [...plan.events, createEvent({ title, amountCents, startDate: today })] };
}

async function turnVaultOn(): Promise<{ dek: CryptoKey; config: AuthConfig }> {
  const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
  writeAuthConfig(config, env.storage);
  await applyVaultKey(dek);
  return { dek, config };
}

/**
 * Reads every value of a database through a cursor; a plan stored as JSON bytes is shown as its JSON
 * value. The plan's revision is left out.
 */
async function dump(name: string, store: string): Promise<Array<{ key: IDBValidKey; value: unknown }>> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = env.indexedDB.open(name);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  return new Promise((resolve) => {
    const rows: Array<{ key: IDBValidKey; value: unknown }> = [];
    const request = db.transaction(store).objectStore(store).openCursor();
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) {
        db.close();
        resolve(rows);
        return;
      }
      const value: unknown = cursor.value;
      if (cursor.key !== 'revision') rows.push({ key: cursor.key, value: value instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(value)) : value });
      cursor.continue();
    };
  });
}

/**
 * Writes `active` as another window does, with a new revision, or, without one, as a writer outside
 * the store must: removing the store's revision.
 */
async function putActive(value: unknown, revision?: string): Promise<void> {
  const db = await new Promise<IDBDatabase>((resolve) => {
    const r = env.indexedDB.open('vellanorda-local-v1');
    r.onsuccess = () => resolve(r.result);
  });
  await new Promise<void>((resolve) => {
    const tx = db.transaction('plans', 'readwrite');
    tx.objectStore('plans').put(value, 'active');
    if (revision === undefined) tx.objectStore('plans').delete('revision');
    else tx.objectStore('plans').put(revision, 'revision');
    tx.oncomplete = () => resolve();
  });
  db.close();
}

function containsPlainPlan(value: unknown): boolean {
  return JSON.stringify(value).includes('"openingBalanceCents"');
}

describe('plan store', () => {
  it('saves, loads and hands the transform the stored plan', async () => {
    expect(await loadPlan()).toBeNull();
    const first = await savePlan((stored) => {
      expect(stored).toBeNull();
      return withEvent(createEmptyPlan(today), '  Miete  ');
    });
    expect(first.events[0].title).toBe('Miete');
    const second = await savePlan((stored) => withEvent(stored!, 'Strom'));
    expect(second.events.map((e) => e.title)).toEqual(['Miete', 'Strom']);
    expect(await loadPlan()).toEqual(second);
  });

  it('tells listeners that a read found a stored plan, also one it cannot open yet', async () => {
    const found = vi.fn();
    const stop = onStoredPlanFound(found);
    expect(await loadPlan()).toBeNull();
    expect(found).not.toHaveBeenCalled();
    await savePlan(() => createEmptyPlan(today));
    await loadPlan();
    expect(found).toHaveBeenCalledTimes(1);
    await turnVaultOn();
    setVaultKey(null);
    await expect(loadPlan()).rejects.toBeInstanceOf(LockedVaultError);
    expect(found).toHaveBeenCalledTimes(2);
    stop();
    await expect(loadPlan()).rejects.toBeInstanceOf(LockedVaultError);
    expect(found).toHaveBeenCalledTimes(2);
  });

  it('keeps the previous value as a recovered copy on restore', async () => {
    const before = await savePlan(() => withEvent(createEmptyPlan(today), 'Alt'));
    await restorePlan(createEmptyPlan(today), new Date('2025-03-10T08:00:00.000Z'));
    const rows = await dump('vellanorda-local-v1', 'plans');
    expect(rows.map((r) => r.key)).toEqual(['active', 'recovered-2025-03-10T08:00:00.000Z']);
    expect(rows[1].value).toEqual(before);
    expect((await loadPlan())!.events).toEqual([]);
  });

  it('writes envelopes while the vault is on and plain values after it is off', async () => {
    await savePlan(() => withEvent(createEmptyPlan(today), 'Miete'));
    const { dek } = await turnVaultOn();
    expect(isVaultEnvelope(await readRawPlan())).toBe(true);
    const saved = await savePlan((stored) => withEvent(stored!, 'Strom'));
    expect(await decryptJson(dek, await readRawPlan())).toEqual(saved);
    setVaultKey(null);
    await expect(loadPlan()).rejects.toBeInstanceOf(LockedVaultError);
    setVaultKey(dek);
    await applyVaultKey(null);
    expect(currentVaultKey()).toBeNull();
    expect(await readRawPlan()).toEqual(saved);
  });

  it('leaves no readable plan in any store once the vault is on', async () => {
    // A restore point, an activity entry and a recovered copy, all made while the vault is off.
    const plan = await savePlan(() => withEvent(createEmptyPlan(today), 'Gehalt'));
    await createRestorePoint(plan, 'Manuell gesichert');
    await appendActivity([{ kind: 'create', entity: 'payment', actor: 'user', outcome: 'confirmed', source: null, provider: null,
      entityId: 'x', label: 'Gehalt', amountCents: 1, changes: [], counts: null, relatedId: null }]);
    await restorePlan(createEmptyPlan(today));
    const { dek } = await turnVaultOn();

    const stores = [
      ...(await dump('vellanorda-local-v1', 'plans')).map((r) => r.value),
      ...(await dump('vellanorda-snapshots-v1', 'snapshots')).map((r) => (r.value as { plan: unknown }).plan),
      ...(await dump('vellanorda-activity-v1', 'events')).map((r) => r.value),
    ];
    expect(stores).toHaveLength(4);
    for (const value of stores) {
      expect(containsPlainPlan(value) || JSON.stringify(value).includes('Gehalt')).toBe(false);
    }
    const recovered = (await dump('vellanorda-local-v1', 'plans')).find((r) => String(r.key).startsWith('recovered-'))!;
    expect(await decryptJson(dek, recovered.value)).toEqual(plan);

    // Switching off again makes every copy readable with the key gone.
    await applyVaultKey(null);
    const after = (await dump('vellanorda-local-v1', 'plans')).map((r) => r.value);
    expect(after.every((v) => !isVaultEnvelope(v))).toBe(true);
    expect((await listRestorePoints())).toHaveLength(1);
    expect(await loadRestorePoint((await listRestorePoints())[0].id)).toEqual(plan);
    expect(await listActivity()).toHaveLength(1);
  });

  it('keeps restore points and activity encrypted when switching off fails at the plan', async () => {
    const plan = await savePlan(() => withEvent(createEmptyPlan(today), 'Gehalt'));
    await turnVaultOn();
    await createRestorePoint(plan, 'Manuell gesichert');
    await appendActivity([{ kind: 'create', entity: 'payment', actor: 'user', outcome: 'confirmed', source: null, provider: null,
      entityId: 'x', label: 'Gehalt', amountCents: 1, changes: [], counts: null, relatedId: null }]);
    const original = FakeObjectStore.prototype.put;
    const spy = vi.spyOn(FakeObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
      if (this.name === 'plans') throw new DOMException('full', 'QuotaExceededError');
      return original.apply(this, args as Parameters<typeof original>);
    });
    try {
      await expect(applyVaultKey(null)).rejects.toThrow();
    } finally {
      spy.mockRestore();
    }
    const stores = [
      ...(await dump('vellanorda-local-v1', 'plans')).map((r) => r.value),
      ...(await dump('vellanorda-snapshots-v1', 'snapshots')).map((r) => (r.value as { plan: unknown }).plan),
      ...(await dump('vellanorda-activity-v1', 'events')).map((r) => r.value),
    ];
    expect(stores).toHaveLength(3);
    for (const value of stores) expect(JSON.stringify(value).includes('Gehalt')).toBe(false);
    expect(await loadRestorePoint((await listRestorePoints())[0].id)).toEqual(plan);
  });

  it('encrypts kept copies that are still plain after an unlock', async () => {
    await savePlan(() => createEmptyPlan(today));
    const { dek } = await turnVaultOn();
    // A plain copy left by an earlier version of the store.
    const db = await new Promise<IDBDatabase>((resolve) => {
      const r = env.indexedDB.open('vellanorda-local-v1');
      r.onsuccess = () => resolve(r.result);
    });
    await new Promise<void>((resolve) => {
      const tx = db.transaction('plans', 'readwrite');
      tx.objectStore('plans').put(createEmptyPlan(today), 'recovered-2020-01-01T00:00:00.000Z');
      tx.oncomplete = () => resolve();
    });
    db.close();
    setVaultKey(dek);
    await encryptSideStores();
    const rows = await dump('vellanorda-local-v1', 'plans');
    expect(rows.every((r) => isVaultEnvelope(r.value))).toBe(true);
  });

  it('follows a vault switched off in another window', async () => {
    await savePlan(() => createEmptyPlan(today));
    const { dek } = await turnVaultOn();
    // The other window decrypts everything and removes the configuration.
    setVaultKey(dek);
    const other = await decryptJson<Plan>(dek, await readRawPlan());
    await applyVaultKey(null);
    env.storage.removeItem(authConfigKey);
    setVaultKey(dek);
    const saved = await savePlan((stored) => withEvent(stored!, 'Neu'));
    expect(currentVaultKey()).toBeNull();
    expect(await readRawPlan()).toEqual(saved);
    expect(saved.events).toHaveLength(other.events.length + 1);
  });

  // A key left in this page after another window switched the vault off belongs to no configuration
  // any more: what is written under it could never be read again.
  it.each<{ name: string; write: () => Promise<unknown>; readBack: () => Promise<unknown> }>([
    {
      name: 'restorePlan',
      write: () => restorePlan(withEvent(createEmptyPlan(today), 'Wiederhergestellt')),
      readBack: async () => (await loadPlan())!.events.map((e) => e.title),
    },
    {
      name: 'savePlan of a first plan',
      write: async () => {
        const db = await new Promise<IDBDatabase>((resolve) => {
          const r = env.indexedDB.open('vellanorda-local-v1');
          r.onsuccess = () => resolve(r.result);
        });
        await new Promise<void>((resolve) => {
          const tx = db.transaction('plans', 'readwrite');
          tx.objectStore('plans').delete('active');
          tx.oncomplete = () => resolve();
        });
        db.close();
        return savePlan((stored) => withEvent(stored ?? createEmptyPlan(today), 'Wiederhergestellt'));
      },
      readBack: async () => (await loadPlan())!.events.map((e) => e.title),
    },
    {
      name: 'createRestorePoint',
      write: () => createRestorePoint(withEvent(createEmptyPlan(today), 'Wiederhergestellt'), 'Manuell gesichert'),
      readBack: async () => (await loadRestorePoint((await listRestorePoints())[0].id)).events.map((e) => e.title),
    },
    {
      name: 'appendActivity',
      write: () => appendActivity([{ kind: 'create', entity: 'payment', actor: 'user', outcome: 'confirmed', source: null,
        provider: null, entityId: 'x', label: 'Wiederhergestellt', amountCents: 1, changes: [], counts: null, relatedId: null }]),
      readBack: async () => (await listActivity()).map((e) => e.label),
    },
  ])('writes plain with a key left from a vault switched off in another window: $name', async ({ write, readBack }) => {
    await savePlan(() => createEmptyPlan(today));
    const { dek } = await turnVaultOn();
    await applyVaultKey(null);
    env.storage.removeItem(authConfigKey);
    setVaultKey(dek);
    await write();
    expect(currentVaultKey()).toBeNull();
    // As after a reload: no configuration, no key.
    setVaultKey(null);
    expect(await readBack()).toEqual(['Wiederhergestellt']);
  });

  it.each([
    { name: 'recomputes a change on the plan another window saved meanwhile', lock: false },
    { name: 'writes nothing when the vault locks after another window saved meanwhile', lock: true },
  ])('$name', async ({ lock }) => {
    await savePlan(() => createEmptyPlan(today));
    const { dek } = await turnVaultOn();
    const theirs = await encryptJson(dek, withEvent((await loadPlan())!, 'Anderes Fenster'));
    const db = await new Promise<IDBDatabase>((resolve) => {
      const r = env.indexedDB.open('vellanorda-local-v1');
      r.onsuccess = () => resolve(r.result);
    });
    let runs = 0;
    const whileCommitting = vi.fn();
    const saving = savePlan((stored) => {
      // Another window writes between this read and the compare-and-swap (its transaction is created first).
      if (++runs === 1) {
        const tx = db.transaction('plans', 'readwrite');
        tx.objectStore('plans').put(theirs, 'active');
        tx.objectStore('plans').put('their-revision', 'revision');
        if (lock) tx.oncomplete = () => setVaultKey(null);
      }
      return withEvent(stored!, 'Hier');
    }, whileCommitting);
    if (lock) {
      await expect(saving).rejects.toThrow('Der lokale Tresor ist gesperrt. Bitte melde dich an, bevor Änderungen gespeichert werden.');
      db.close();
      expect(runs).toBe(1);
      expect(whileCommitting).not.toHaveBeenCalled();
      expect(await readRawPlan()).toEqual(theirs);
      return;
    }
    const saved = await saving;
    db.close();
    expect(runs).toBe(2);
    expect(saved.events.map((e) => e.title)).toEqual(['Anderes Fenster', 'Hier']);
    // Told once, of the round that wrote.
    expect(whileCommitting.mock.calls).toEqual([[saved]]);
    expect(await loadPlan()).toEqual(saved);
  });
});

describe('every failure leaves the last good plan readable and unchanged', () => {
  type Case = {
    name: string;
    vault: boolean;
    act: (ctx: { dek: CryptoKey; config: AuthConfig; good: Plan }) => Promise<unknown>;
    error: RegExp | string;
  };
  const cases: Case[] = [
    { name: 'a throwing transform', vault: false, act: () => savePlan(() => { throw new Error('boom'); }), error: 'boom' },
    { name: 'a throwing transform (vault on)', vault: true, act: () => savePlan(() => { throw new Error('boom'); }), error: 'boom' },
    {
      name: 'an invalid result', vault: false,
      act: () => savePlan((s) => ({ ...s!, bufferCents: -1 })), error: /./,
    },
    {
      name: 'a put that throws a quota error', vault: false,
      act: async () => {
        const spy = vi.spyOn(FakeObjectStore.prototype, 'put').mockImplementation(() => {
          throw new DOMException('full', 'QuotaExceededError');
        });
        try {
          return await savePlan((s) => withEvent(s!, 'X'));
        } finally {
          spy.mockRestore();
        }
      },
      error: 'full',
    },
    {
      name: 'a transaction aborted without a cause', vault: true,
      act: async () => {
        const original = FakeObjectStore.prototype.put;
        const spy = vi.spyOn(FakeObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
          const request = original.apply(this, args as Parameters<typeof original>);
          this.transaction.abort();
          return request;
        });
        try {
          return await savePlan((s) => withEvent(s!, 'X'));
        } finally {
          spy.mockRestore();
        }
      },
      error: 'Speichern fehlgeschlagen',
    },
    {
      name: 'an encryption that fails while the stored value is read again', vault: true,
      act: async () => {
        const spy = vi.spyOn(crypto.subtle, 'encrypt').mockRejectedValueOnce(new Error('sealing failed'));
        try {
          return await savePlan((s) => withEvent(s!, 'X'));
        } finally {
          spy.mockRestore();
        }
      },
      error: 'sealing failed',
    },
    {
      name: 'a locked vault', vault: true,
      act: async () => {
        setVaultKey(null);
        return savePlan((s) => withEvent(s!, 'X'));
      },
      error: 'Der lokale Tresor ist gesperrt. Bitte melde dich an, bevor Änderungen gespeichert werden.',
    },
    {
      name: 'a restore while locked', vault: true,
      act: async () => {
        setVaultKey(null);
        return restorePlan(createEmptyPlan(today));
      },
      error: 'Der lokale Tresor ist gesperrt. Bitte melde dich an, bevor Änderungen gespeichert werden.',
    },
    {
      name: 'a wrong password', vault: true,
      act: async ({ config }) => {
        setVaultKey(null);
        const result = await unlockVault(config, 'not the password', 0);
        if (!result.ok) throw new Error(result.reason);
        return result;
      },
      error: 'invalid_secret',
    },
    {
      name: 'a wrong key', vault: true,
      act: async () => {
        const { dek: other } = await setupVault({ passphrase: 'another secret', iterations: 5 });
        setVaultKey(other);
        return savePlan((s) => withEvent(s!, 'X'));
      },
      error: 'Die verschlüsselten Finanzdaten konnten nicht entschlüsselt werden.',
    },
    {
      name: 'ten lost compare-and-swap rounds', vault: true,
      act: async ({ dek }) => {
        const original = FakeObjectStore.prototype.get;
        let reads = 0;
        const spy = vi.spyOn(FakeObjectStore.prototype, 'get').mockImplementation(function (this: IDBObjectStore, key) {
          const request = original.call(this, key);
          // Every compare inside a write transaction sees a value that differs from the one read before.
          if (this.transaction.mode === 'readwrite') {
            request.addEventListener('success', () => {
              Object.defineProperty(request, 'result', { value: { __vnEncrypted: 1, iv: 'x' + reads++, ciphertext: 'y' } });
            }, { capture: true, once: true } as AddEventListenerOptions);
          }
          return request;
        });
        void dek;
        try {
          return await savePlan((s) => withEvent(s!, 'X'));
        } finally {
          spy.mockRestore();
        }
      },
      error: 'Speichern fehlgeschlagen',
    },
  ];

  it.each(cases)('$name', async ({ vault, act, error }) => {
    const good = await savePlan(() => withEvent(createDemoPlan(today), 'Gut'));
    const ctx = vault ? await turnVaultOn() : { dek: null as unknown as CryptoKey, config: null as unknown as AuthConfig };
    const rawBefore = await readRawPlan();
    await expect(act({ ...ctx, good })).rejects.toThrow(error);
    expect(await readRawPlan()).toEqual(rawBefore);
    if (vault) setVaultKey(ctx.dek);
    expect(await loadPlan()).toEqual(good);
  });
});

describe('a stored value written behind this page\'s back', () => {

  // Changes one Base64 character in the middle, which always changes a decoded byte: near the
  // end, a character's low bits may be padding that decoding ignores.
  function flipMiddle(text: string): string {
    const at = Math.floor(text.length / 2);
    return text.slice(0, at) + (text[at] === 'A' ? 'B' : 'A') + text.slice(at + 1);
  }

  type Case = {
    name: string;
    vault: boolean;
    /** The value another window (or damage) leaves in `active`, given the current one. */
    write: (ctx: { dek: CryptoKey; good: Plan; raw: Record<string, unknown> }) => Promise<unknown> | unknown;
    /** Titles the store must read from it, or the error it must raise. */
    expected: string[] | RegExp;
  };
  const cases: Case[] = [
    { name: 'another valid plan', vault: false, write: ({ good }) => withEvent(good, 'Fremd'), expected: ['Gut', 'Fremd'] },
    { name: 'the same plan with one field changed', vault: false, write: ({ raw }) => ({ ...raw, bufferCents: 1 }), expected: ['Gut'] },
    { name: 'an invalid plan', vault: false, write: ({ raw }) => ({ ...raw, bufferCents: -5 }), expected: /bufferCents/ },
    { name: 'a date object where a date text belongs', vault: false, write: ({ good }) => ({ ...good, account: { ...good.account, balanceAsOfDate: new Date() } }), expected: /balanceAsOfDate/ },
    { name: 'another valid envelope', vault: true, write: async ({ dek, good }) => encryptJson(dek, withEvent(good, 'Fremd')), expected: ['Gut', 'Fremd'] },
    { name: 'an envelope with a changed ciphertext', vault: true, write: ({ raw }) => ({ ...raw, ciphertext: flipMiddle(raw.ciphertext as string) }), expected: /nicht entschlüsselt/ },
    { name: 'an envelope with a changed iv', vault: true, write: ({ raw }) => ({ ...raw, iv: flipMiddle(raw.iv as string) }), expected: /nicht entschlüsselt/ },
    { name: 'an envelope of an invalid plan', vault: true, write: async ({ dek, good }) => encryptJson(dek, { ...good, version: 2 }), expected: /version/ },
  ];

  it.each(cases)('is read afresh: $name', async ({ vault, write, expected }) => {
    const good = await savePlan(() => withEvent(createEmptyPlan(today), 'Gut'));
    const dek = vault ? (await turnVaultOn()).dek : (null as unknown as CryptoKey);
    expect(await loadPlan()).toEqual(good);
    const written = await write({ dek, good, raw: (await readRawPlan()) as Record<string, unknown> });
    await putActive(written);

    if (Array.isArray(expected)) {
      expect((await loadPlan())!.events.map((e) => e.title)).toEqual(expected);
      const saved = await savePlan((stored) => withEvent(stored!, 'Hier'));
      expect(saved.events.map((e) => e.title)).toEqual([...expected, 'Hier']);
      expect(await loadPlan()).toEqual(saved);
      if (!vault) expect((await loadPlan())!.bufferCents).toBe((written as Plan).bufferCents);
    } else {
      await expect(loadPlan()).rejects.toThrow(expected);
      await expect(savePlan((stored) => withEvent(stored!, 'Hier'))).rejects.toThrow(expected);
      // Nothing was written over the damaged value.
      expect(await readRawPlan()).toEqual(written);
    }
  });
  it('stores a plain plan as its JSON bytes, reads the older object form, and parses only bytes it did not write', async () => {
    expect(await loadPlan()).toBeNull();
    await putActive(JSON.parse(JSON.stringify(withEvent(createEmptyPlan(today), 'Alt'))));
    const saved = await savePlan((stored) => withEvent(stored!, 'Neu'));
    const raw = await new Promise<unknown>((resolve) => {
      const r = env.indexedDB.open('vellanorda-local-v1');
      r.onsuccess = () => {
        const get = r.result.transaction('plans').objectStore('plans').get('active');
        get.onsuccess = () => { r.result.close(); resolve(get.result); };
      };
    });
    expect(raw).toBeInstanceOf(Uint8Array);
    expect(JSON.parse(new TextDecoder().decode(raw as Uint8Array))).toEqual(saved);
    expect(await readRawPlan()).toEqual(saved);

    const parse = vi.spyOn(JSON, 'parse');
    try {
      await savePlan((stored) => withEvent(stored!, 'Drei'));
      expect(parse).not.toHaveBeenCalled();
      await putActive(new TextEncoder().encode(JSON.stringify(withEvent(saved, 'Fremd'))));
      expect((await loadPlan())!.events.map((e) => e.title)).toEqual(['Alt', 'Neu', 'Fremd']);
      expect(parse).toHaveBeenCalledTimes(1);
    } finally {
      parse.mockRestore();
    }
  });
});

describe('what the store remembers', () => {
  it('decrypts the plan it wrote only after the key was dropped and set again', async () => {
    await savePlan(() => withEvent(createEmptyPlan(today), 'Gut'));
    const { dek } = await turnVaultOn();
    const saved = await savePlan((stored) => withEvent(stored!, 'Zwei'));
    const decrypt = vi.spyOn(crypto.subtle, 'decrypt');
    try {
      expect(await loadPlan()).toBe(saved);
      expect(decrypt).not.toHaveBeenCalled();
      setVaultKey(null);
      await expect(loadPlan()).rejects.toBeInstanceOf(LockedVaultError);
      setVaultKey(dek);
      expect(await loadPlan()).toEqual(saved);
      expect(decrypt).toHaveBeenCalledTimes(1);
    } finally {
      decrypt.mockRestore();
    }
  });

  it.each([false, true])('does not read the plan back while the revision is its own (vault on: %s), and reads it once another window wrote', async (vault) => {
    await savePlan(() => withEvent(createEmptyPlan(today), 'Eins'));
    const dek = vault ? (await turnVaultOn()).dek : null;
    await savePlan((stored) => withEvent(stored!, 'Zwei'));
    const get = vi.spyOn(FakeObjectStore.prototype, 'get');
    const readsOfActive = () => get.mock.calls.filter(([key]) => key === 'active').length;
    try {
      await savePlan((stored) => withEvent(stored!, 'Drei'));
      expect(readsOfActive()).toBe(0);

      // Another window saves: its plan and a new revision.
      const theirs = withEvent((await loadPlan())!, 'Fremd');
      const value = dek ? await encryptJson(dek, theirs) : new TextEncoder().encode(JSON.stringify(theirs));
      await putActive(value, 'their-revision');
      get.mockClear();
      const saved = await savePlan((stored) => withEvent(stored!, 'Vier'));
      expect(saved.events.map((e) => e.title)).toEqual(['Eins', 'Zwei', 'Drei', 'Fremd', 'Vier']);
      expect(readsOfActive()).toBeGreaterThan(0);
      expect(await loadPlan()).toEqual(saved);
    } finally {
      get.mockRestore();
    }
  });
});
