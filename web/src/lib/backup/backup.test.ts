import { beforeEach, describe, expect, it } from 'vitest';
import {
  backupDiff, backupJson, canonicalJson, createRestorePoint, listRestorePoints, loadRestorePoint, parseBackup, sha256Hex,
} from '@/lib/backup';
import { createDemoPlan, createEmptyPlan, setVaultKey, LockedVaultError } from '@/lib/store';
import { freshStorage, type TestEnvironment } from '@/lib/store/testSupport';
import { authConfigKey, isVaultEnvelope, setupVault } from '@/lib/vault';
import { createEvent, type Plan } from '@/lib/plan';

const today = '2025-03-10';
let env: TestEnvironment;
beforeEach(() => {
  env = freshStorage();
});

function planWith(titles: string[]): Plan {
  return { ...createEmptyPlan(today), events: titles.map((title) => createEvent({ title, amountCents: 500, startDate: today })) };
}

describe('restore points', () => {
  it('keeps the newest ten, newest first', async () => {
    for (let i = 1; i <= 11; i++) await createRestorePoint(planWith(['E' + i]), 'Manuell gesichert ' + i, new Date(Date.UTC(2025, 0, i)));
    const list = await listRestorePoints();
    expect(list).toHaveLength(10);
    expect(list.map((p) => p.reason)[0]).toBe('Manuell gesichert 11');
    expect(list.map((p) => p.reason)[9]).toBe('Manuell gesichert 2');
    expect(list[0]).toMatchObject({ createdAt: '2025-01-11T00:00:00.000Z', counts: { events: 1, subscriptions: 0, goals: 0, scenarios: 0 }, isDemo: false });
    expect(list[0]).not.toHaveProperty('plan');
    expect((await loadRestorePoint(list[0].id)).events[0].title).toBe('E11');
  });

  it('encrypts with the key and refuses to write or read while locked', async () => {
    const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
    env.storage.setItem(authConfigKey, JSON.stringify(config));
    setVaultKey(dek);
    const id = await createRestorePoint(planWith(['Geheim']), 'Manuell gesichert');
    setVaultKey(null);
    await expect(loadRestorePoint(id)).rejects.toBeInstanceOf(LockedVaultError);
    await expect(createRestorePoint(planWith([]), 'x')).rejects.toThrow('Der lokale Tresor ist gesperrt. Bitte melde dich an, bevor Änderungen gespeichert werden.');
    expect(await listRestorePoints()).toHaveLength(1);
    setVaultKey(dek);
    expect((await loadRestorePoint(id)).events[0].title).toBe('Geheim');
  });

  it('reports a missing restore point', async () => {
    await expect(loadRestorePoint(99)).rejects.toMatchObject({ name: 'VaultError', message: 'Dieser Wiederherstellungspunkt existiert nicht mehr.' });
  });
});

describe('backup file', () => {
  it('round-trips without warnings and accepts a byte-order mark', async () => {
    const plan = planWith(['Miete']);
    const text = await backupJson(plan, '1.0.11', new Date('2025-03-10T12:00:00.000Z'));
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual(['format', 'formatVersion', 'appVersion', 'exportedAt', 'sha256', 'plan']);
    expect(file.sha256).toMatch(/^[0-9a-f]{64}$/);
    expect(text).toContain('\n  "format"');
    for (const input of [text, '\uFEFF' + text]) {
      const result = await parseBackup(input);
      expect(result).toEqual({ plan, legacy: false, exportedAt: '2025-03-10T12:00:00.000Z', appVersion: '1.0.11', warnings: [] });
    }
  });

  it('accepts an older bare plan and a predecessor backup with their warnings', async () => {
    const plan = planWith(['Miete']);
    const bare = await parseBackup(JSON.stringify(plan));
    expect(bare).toMatchObject({ legacy: true, exportedAt: null, warnings: ['Ältere Sicherung ohne Prüfsumme – Unversehrtheit kann nicht bestätigt werden.'] });
    const older = await parseBackup(JSON.stringify({
      format: 'kelvaris-backup', formatVersion: 1, sha256: await sha256Hex(canonicalJson(plan)), plan,
    }));
    expect(older.warnings).toEqual(['KELVARIS-Sicherung erkannt – wird als freiwillige Migration in VELLANORDA geprüft.']);
    const demo = await parseBackup(await backupJson(createDemoPlan(today), '1.0.11'));
    expect(demo.warnings).toEqual(['Diese Sicherung enthält den Demoplan mit fiktiven Beispieldaten.']);
  });

  it('passes a file whose plan lacks fields that validation fills in', async () => {
    const { accounts: _a, loans: _l, ...partial } = planWith([]);
    const file = { format: 'vellanorda-backup', formatVersion: 1, sha256: await sha256Hex(canonicalJson(partial)), plan: partial };
    expect((await parseBackup(JSON.stringify(file))).plan.accounts).toEqual([]);
  });

  it.each([
    ['not JSON', async () => '{"format":', 'Die Datei ist kein gültiges JSON. Bitte wähle eine VELLANORDA-Sicherung.'],
    ['not an object', async () => '[1,2]', 'Die Datei enthält keinen Finanzplan.'],
    ['null', async () => 'null', 'Die Datei enthält keinen Finanzplan.'],
    ['a foreign file', async () => JSON.stringify({ format: 'other-app', data: 1 }), 'Die Datei ist keine VELLANORDA-Sicherung.'],
    ['a newer format', async () => JSON.stringify({ format: 'vellanorda-backup', formatVersion: 2, plan: {} }),
      'Diese Sicherung hat ein neueres Format. Bitte aktualisiere VELLANORDA, bevor du sie wiederherstellst.'],
    ['a missing format version', async () => JSON.stringify({ format: 'vellanorda-backup', plan: {} }),
      'Diese Sicherung hat ein neueres Format. Bitte aktualisiere VELLANORDA, bevor du sie wiederherstellst.'],
    ['a newer plan version', async () => {
      const file = JSON.parse(await backupJson(planWith([]), '1.0.11'));
      file.plan.version = 2;
      return JSON.stringify(file);
    }, 'Diese Sicherung stammt aus einer neueren VELLANORDA-Version. Bitte aktualisiere VELLANORDA, bevor du sie wiederherstellst.'],
    ['a changed amount', async () => {
      const file = JSON.parse(await backupJson(planWith(['Miete']), '1.0.11'));
      file.plan.events[0].amountCents = 501;
      return JSON.stringify(file);
    }, 'Die Prüfsumme stimmt nicht: Die Datei wurde nach dem Export verändert oder ist beschädigt. Nichts wurde übernommen.'],
    ['a missing checksum', async () => {
      const file = JSON.parse(await backupJson(planWith(['Miete']), '1.0.11'));
      delete file.sha256;
      return JSON.stringify(file);
    }, 'Die Prüfsumme stimmt nicht: Die Datei wurde nach dem Export verändert oder ist beschädigt. Nichts wurde übernommen.'],
    ['two events with one id', async () => {
      const plan = planWith(['A', 'B']);
      plan.events[1] = { ...plan.events[1], id: plan.events[0].id };
      return JSON.stringify(plan);
    }, /^Die Sicherung enthält ungültige Angaben \(events[^)]*\) und wurde nicht übernommen\.$/],
    ['a plan that is not an object', async () => JSON.stringify({ format: 'vellanorda-backup', formatVersion: 1, sha256: '', plan: 5 }),
      'Die Sicherung enthält ungültige Angaben (Plan) und wurde nicht übernommen.'],
  ])('rejects %s with a VaultError', async (_name, make, message) => {
    const error = await parseBackup(await make()).then(() => null, (e: Error) => e);
    expect(error?.name).toBe('VaultError');
    if (typeof message === 'string') expect(error?.message).toBe(message);
    else expect(error?.message).toMatch(message);
  });
});

describe('canonical JSON and differences', () => {
  it('sorts keys, drops undefined values and writes no blanks', () => {
    expect(canonicalJson({ b: [1, { d: 'x y', c: undefined }], a: null })).toBe('{"a":null,"b":[1,{"d":"x y"}]}');
  });

  it.each([
    ['keys by character code, not by locale', { b: 1, B: 2, a: 3, 'ä': 4, 'a\u0000': 5, '10': 6, '9': 7, '\ud83d\ude00': 8, 'z': 9 }],
    ['escapes in keys and texts', { 'say "hi"\n': 'tab\tquote"back\\slash\u2028', control: '\u0001', lone: '\ud800' }],
    ['numbers, booleans, null and undefined in lists', [0, -0, 1.5, -2e21, NaN, Infinity, true, false, null, undefined, 'x']],
    ['values without JSON form and objects JSON would convert', { f: () => 1, d: new Date(0), nested: { m: new Map([[1, 2]]) }, u: undefined }],
    ['a plan fixture', planWith(['Miete', 'Strom'])],
    ['objects whose keys join to the same text', [{ 'a\u0000': 1, b: 2 }, { a: 3, '\u0000b': 4 }, { 'a\u0000': 5, b: 6 }]],
  ])('writes %s as the reference definition does', (_name, value) => {
    // The definition: sorted keys (undefined values left out), lists in order, other values as JSON.
    const reference = (v: unknown): string => {
      if (Array.isArray(v)) return '[' + v.map(reference).join(',') + ']';
      if (typeof v === 'object' && v !== null) {
        const r = v as Record<string, unknown>;
        const keys = Object.keys(r).filter((k) => r[k] !== undefined).sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
        return '{' + keys.map((k) => JSON.stringify(k) + ':' + reference(r[k])).join(',') + '}';
      }
      return JSON.stringify(v) ?? 'null';
    };
    expect(canonicalJson(value)).toBe(reference(value));
  });

  it('hashes UTF-8 text', async () => {
    expect(await sha256Hex('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(await sha256Hex('ä')).toBe(await sha256Hex('\u00e4'));
  });

  it('counts added, changed and removed records per list', () => {
    const current = planWith(['A', 'B', 'C']);
    const incoming = {
      ...current,
      account: { ...current.account, openingBalanceCents: 5000 },
      events: [{ ...current.events[0], amountCents: 1 }, current.events[1], createEvent({ title: 'D', amountCents: 1, startDate: today })],
    };
    const diff = backupDiff(current, incoming);
    expect(diff.rows.map((r) => r.kind)).toEqual(['events', 'subscriptions', 'goals', 'scenarios']);
    expect(diff.rows[0]).toMatchObject({ label: 'Zahlungen', current: 3, incoming: 3, added: 1, changed: 1, removed: 1 });
    expect(diff.balance).toEqual({ current: 0, incoming: 5000 });
    expect(diff.identical).toBe(false);
    expect(backupDiff(current, current).identical).toBe(true);
    const fresh = backupDiff(null, current);
    expect(fresh).toMatchObject({ identical: false, balance: { current: null }, asOf: { current: null, incoming: today } });
    expect(fresh.rows[0]).toMatchObject({ current: 0, added: 3 });
  });
});

describe('encryption of stored copies', () => {
  it('stores envelopes while a key is set', async () => {
    const { dek, config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
    env.storage.setItem(authConfigKey, JSON.stringify(config));
    setVaultKey(dek);
    await createRestorePoint(planWith(['X']), 'Manuell gesichert');
    const db = await new Promise<IDBDatabase>((r) => { const q = env.indexedDB.open('vellanorda-snapshots-v1'); q.onsuccess = () => r(q.result); });
    const all = await new Promise<Array<{ plan: unknown }>>((r) => { const q = db.transaction('snapshots').objectStore('snapshots').getAll(); q.onsuccess = () => r(q.result); });
    expect(isVaultEnvelope(all[0].plan)).toBe(true);
  });
});
