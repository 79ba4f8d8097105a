import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '@/features/categories/memoryStorage.test-util';
import {
  canNotify, dismissAlert, dismissedAlertIds, dismissedIdsKey, isNotifyEnabled, notifiedIdsKey, notifySettingKey, queueNotifications,
  readIdList, setNotifyEnabled,
} from './notify';
import type { Alert } from './rules';

const host = globalThis as { __VELLANORDA__?: { invoke: (name: string, args: unknown) => Promise<unknown> } };
let storage: MemoryStorage;

/** The desktop bridge, recording every `notify_native` call; bodies listed in `refuse` are rejected. */
function recordingBridge(refuse: string[] = []) {
  const calls: unknown[] = [];
  host.__VELLANORDA__ = {
    invoke: async (name, args) => {
      if (name !== 'notify_native') throw new Error(`unexpected ${name}`);
      calls.push(args);
      if (refuse.includes((args as { body: string }).body)) throw 'Benachrichtigung fehlgeschlagen: kein Server';
      return null;
    },
  };
  return calls;
}

const alert = (id: string, severity: Alert['severity'] = 'warning'): Alert => ({
  id, severity, title: `Titel ${id}`, detail: 'Details', notifyText: `Text ${id}`, href: '/future/',
});

const bodies = (calls: unknown[]) => calls.map((c) => (c as { body: string }).body);

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
});

afterEach(() => {
  delete host.__VELLANORDA__;
  vi.unstubAllGlobals();
});

describe('notifications in the desktop app', () => {
  beforeEach(() => storage.setItem(notifySettingKey, JSON.stringify({ enabled: true })));

  it('sends nothing and records nothing while switched off', async () => {
    storage.setItem(notifySettingKey, JSON.stringify({ enabled: false }));
    const calls = recordingBridge();
    expect(await queueNotifications([alert('negative:2026-01-30', 'critical')])).toEqual([]);
    expect(calls).toEqual([]);
    expect(storage.getItem(notifiedIdsKey)).toBeNull();
  });

  it('sends only the notify text, once per alert, and lets only some info alerts through', async () => {
    const calls = recordingBridge();
    const list = [
      alert('negative:2026-01-30', 'critical'),
      alert('bank-stale:c1:2026-01-10', 'info'),
      alert('due:2026-01-11', 'info'),
      alert('balance-stale:2026-01-01', 'info'),
      alert('budget-2026-01-lebensmittel-near', 'info'),
      alert('budget-2026-01-lebensmittel-over', 'warning'),
      alert('bank:c1:2026-01-10T07', 'info'),
    ];
    expect(await queueNotifications(list)).toEqual(['negative:2026-01-30', 'due:2026-01-11', 'budget-2026-01-lebensmittel-over', 'bank:c1:2026-01-10T07']);
    expect(await queueNotifications(list)).toEqual([]);
    expect(calls).toEqual([
      { body: 'Text negative:2026-01-30' }, { body: 'Text due:2026-01-11' },
      { body: 'Text budget-2026-01-lebensmittel-over' }, { body: 'Text bank:c1:2026-01-10T07' },
    ]);
    expect(readIdList(notifiedIdsKey)).toEqual(['negative:2026-01-30', 'due:2026-01-11', 'budget-2026-01-lebensmittel-over', 'bank:c1:2026-01-10T07']);
  });

  it('never sends a dismissed alert, whatever its severity', async () => {
    const calls = recordingBridge();
    dismissAlert('cancel:s:2026-01-12');
    expect(await queueNotifications([alert('cancel:s:2026-01-12', 'warning')])).toEqual([]);
    expect(calls).toEqual([]);
  });

  it('goes on after a refused notification and tries the refused one again next time', async () => {
    const calls = recordingBridge(['Text price:s:t1']);
    const list = [alert('price:s:t1'), alert('iou:l:2026-01-12', 'info')];
    expect(await queueNotifications(list)).toEqual(['iou:l:2026-01-12']);
    expect(await queueNotifications(list)).toEqual([]);
    expect(bodies(calls)).toEqual(['Text price:s:t1', 'Text iou:l:2026-01-12', 'Text price:s:t1']);
  });

  it('serialises callers that fire at the same moment', async () => {
    const calls = recordingBridge();
    const list = [alert('buffer:2026-01-12'), alert('cancel:s:2026-01-12')];
    const [first, second, third] = await Promise.all([queueNotifications(list), queueNotifications(list), queueNotifications([alert('buffer:2026-01-12')])]);
    expect([first, second, third]).toEqual([['buffer:2026-01-12', 'cancel:s:2026-01-12'], [], []]);
    expect(calls).toHaveLength(2);
  });

  it('forgets the oldest of more than 300 notified ids', async () => {
    const calls = recordingBridge();
    const many = Array.from({ length: 301 }, (_, i) => alert(`due:${i}`, 'info'));
    expect(await queueNotifications(many)).toHaveLength(301);
    const kept = readIdList(notifiedIdsKey);
    expect([kept.length, kept[0], kept.at(-1)]).toEqual([300, 'due:1', 'due:300']);
    expect(await queueNotifications([alert('due:0', 'info'), alert('due:1', 'info')])).toEqual(['due:0']);
    expect(calls).toHaveLength(302);
  });

  it('switches on without asking', async () => {
    recordingBridge();
    storage.removeItem(notifySettingKey);
    expect(canNotify()).toBe(true);
    expect(await setNotifyEnabled(true)).toBe(true);
    expect(JSON.parse(storage.getItem(notifySettingKey) ?? '')).toEqual({ enabled: true });
    expect(await setNotifyEnabled(false)).toBe(false);
    expect(isNotifyEnabled()).toBe(false);
  });
});

/** A stand-in for the browser's notification API that records what it was asked to show. */
function browserNotifications(permission: NotificationPermission, answer: NotificationPermission = permission) {
  const shown: { title: string; options: NotificationOptions }[] = [];
  const asked = vi.fn(async () => answer);
  class FakeNotification {
    static permission = permission;
    static requestPermission = asked;
    constructor(title: string, options: NotificationOptions) {
      shown.push({ title, options });
    }
  }
  vi.stubGlobal('Notification', FakeNotification);
  return { shown, asked };
}

describe('notifications in a browser', () => {
  it('shows a granted notification with the product title, the alert id as tag and the icon', async () => {
    storage.setItem(notifySettingKey, JSON.stringify({ enabled: true }));
    const { shown } = browserNotifications('granted');
    expect(await queueNotifications([alert('negative:2026-02-01', 'critical')])).toEqual(['negative:2026-02-01']);
    expect(shown).toEqual([{ title: 'VELLANORDA', options: { body: 'Text negative:2026-02-01', tag: 'negative:2026-02-01', icon: '/icons/icon-192.png' } }]);
  });

  it('shows through the service worker registration when there is one', async () => {
    storage.setItem(notifySettingKey, JSON.stringify({ enabled: true }));
    const { shown } = browserNotifications('granted');
    const showNotification = vi.fn(async () => {});
    vi.stubGlobal('navigator', { serviceWorker: { getRegistration: async () => ({ showNotification }) } });
    expect(await queueNotifications([alert('buffer:2026-02-01')])).toEqual(['buffer:2026-02-01']);
    expect(showNotification).toHaveBeenCalledWith('VELLANORDA', { body: 'Text buffer:2026-02-01', tag: 'buffer:2026-02-01', icon: '/icons/icon-192.png' });
    expect(shown).toEqual([]);
  });

  it('sends nothing without permission, even with the switch stored on', async () => {
    storage.setItem(notifySettingKey, JSON.stringify({ enabled: true }));
    const { shown } = browserNotifications('denied');
    expect(await queueNotifications([alert('negative:2026-02-01', 'critical')])).toEqual([]);
    expect(shown).toEqual([]);
    expect(storage.getItem(notifiedIdsKey)).toBeNull();
  });

  it.each([
    ['granted after asking', 'default', 'granted', true, 1],
    ['refused after asking', 'default', 'denied', false, 1],
    ['denied before', 'denied', 'denied', false, 1],
    ['granted before: no question', 'granted', 'granted', true, 0],
  ] as const)('switching on: %s', async (_name, before, answer, enabled, questions) => {
    const { asked } = browserNotifications(before, answer);
    expect(await setNotifyEnabled(true)).toBe(enabled);
    expect(isNotifyEnabled()).toBe(enabled);
    expect(asked).toHaveBeenCalledTimes(questions);
  });

  it('cannot switch on without a notification API', async () => {
    expect(canNotify()).toBe(false);
    expect(await setNotifyEnabled(true)).toBe(false);
  });
});

describe('stored lists and the switch', () => {
  it.each([
    ['not JSON', '[oops', []],
    ['not an array', '{"0":"a"}', []],
    ['an array with non-text members', '["a", 1, null, "b"]', ['a', 'b']],
  ])('reads a list that is %s defensively', (_name, value, expected) => {
    storage.setItem(dismissedIdsKey, value);
    expect(readIdList(dismissedIdsKey)).toEqual(expected);
    expect([...dismissedAlertIds()]).toEqual(expected);
  });

  it.each([
    ['missing', null],
    ['not JSON', 'on'],
    ['a truthy non-boolean', '{"enabled":"true"}'],
    ['blocked storage', 'blocked'],
  ])('reads the switch as off when %s', (_name, value) => {
    if (value === 'blocked') storage.blocked = true;
    else if (value !== null) storage.setItem(notifySettingKey, value);
    expect(isNotifyEnabled()).toBe(false);
  });

  it('moves a dismissed id to the end and keeps the newest 300', () => {
    for (let i = 0; i < 300; i++) dismissAlert(`x${i}`);
    dismissAlert('x0');
    const ids = readIdList(dismissedIdsKey);
    expect([ids.length, ids[0], ids.at(-1)]).toEqual([300, 'x1', 'x0']);
    dismissAlert('new');
    expect(readIdList(dismissedIdsKey)[0]).toBe('x2');
  });

  it('ignores a failed write', () => {
    storage.blocked = true;
    expect(() => dismissAlert('a')).not.toThrow();
  });
});
