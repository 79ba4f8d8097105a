import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listRestorePoints } from '@/lib/backup';
import { setLanguage } from '@/lib/i18n';
import { createDemoPlan, createEmptyPlan } from '@/lib/store';
import { freshStorage, type TestEnvironment } from '@/lib/store/testSupport';
import { authConfigKey, setupVault } from '@/lib/vault';
import { checkForUpdate, installUpdate, readUpdateInfo, type UpdateInfo } from './bridge';
import { InstallController, progressEventName, progressPercent, readProgress } from './installState';

type Invoke = (name: string, args: unknown) => Promise<unknown>;
const host = globalThis as { __VELLANORDA__?: { invoke: Invoke } };
const update: UpdateInfo = { version: '1.0.12', currentVersion: '1.0.11', notes: null };
const today = '2026-05-04';

let env: TestEnvironment;
beforeEach(() => {
  env = freshStorage();
});
afterEach(() => {
  delete host.__VELLANORDA__;
  setLanguage('de');
});

function bridge(invoke: Invoke) {
  const spy = vi.fn(invoke);
  host.__VELLANORDA__ = { invoke: spy };
  return spy;
}

describe('checkForUpdate', () => {
  it('resolves null without the desktop host, asking nothing', async () => {
    await expect(checkForUpdate()).resolves.toBeNull();
  });

  it('passes on the host\'s update or null', async () => {
    const reply = { version: '1.0.12', currentVersion: '1.0.11', notes: 'Neu\nSchneller' };
    const invoke = bridge(async () => reply);
    await expect(checkForUpdate()).resolves.toEqual(reply);
    expect(invoke).toHaveBeenCalledWith('update_check', {});
    bridge(async () => null);
    await expect(checkForUpdate()).resolves.toBeNull();
  });

  it.each([
    ['the native text', 'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.',
      'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.'],
    ['a blank text', '   ', 'Die Suche nach Updates ist fehlgeschlagen.'],
    ['nothing', undefined, 'Die Suche nach Updates ist fehlgeschlagen.'],
    ['an object', { code: 5 }, 'Die Suche nach Updates ist fehlgeschlagen.'],
    ['a number', 42, 'Die Suche nach Updates ist fehlgeschlagen.'],
    ['an error of the bridge', new Error('[object Object]'), 'Die Suche nach Updates ist fehlgeschlagen.'],
  ])('rejects with %s', async (_label, reason, message) => {
    bridge(() => Promise.reject(reason));
    await expect(checkForUpdate()).rejects.toThrow(new Error(message));
  });

  it('treats a reply it cannot read as a failed search, in the current language', async () => {
    setLanguage('en');
    for (const reply of [{ version: 3 }, 'Update', { version: '', currentVersion: '1.0.11', notes: null },
      { version: '1.0.12', currentVersion: '1.0.11', notes: 5 }]) {
      bridge(async () => reply);
      await expect(checkForUpdate()).rejects.toThrow('Searching for updates failed.');
    }
    expect(readUpdateInfo({ version: '1.0.12', currentVersion: '1.0.11' })).toEqual({ ...update, notes: null });
  });
});

describe('installUpdate', () => {
  it('makes a restore point of the plan before the host is asked', async () => {
    const plan = { ...createEmptyPlan(today), bufferCents: 12_300 };
    let pointsWhenAsked: string[] = [];
    const invoke = bridge(async () => {
      pointsWhenAsked = (await listRestorePoints()).map((p) => p.reason);
      return null;
    });
    await installUpdate(update, plan);
    expect(invoke).toHaveBeenCalledWith('update_install', { version: '1.0.12' });
    expect(pointsWhenAsked).toEqual(['Vor dem Update auf VELLANORDA 1.0.12']);
  });

  it.each([
    ['the demo plan', () => createDemoPlan(today)],
    ['no plan', () => null],
  ])('installs %s without a restore point', async (_label, plan) => {
    const invoke = bridge(async () => null);
    await installUpdate(update, plan());
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(await listRestorePoints()).toEqual([]);
  });

  it('does not ask the host when no restore point can be made', async () => {
    // Local sign-in is on but locked: restore points cannot be written.
    const { config } = await setupVault({ passphrase: 'long enough pass', iterations: 5 });
    env.storage.setItem(authConfigKey, JSON.stringify(config));
    const invoke = bridge(async () => null);
    await expect(installUpdate(update, createEmptyPlan(today))).rejects.toThrow(
      'Es konnte kein Wiederherstellungspunkt angelegt werden. Das Update wurde deshalb nicht gestartet.');
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['the native text', 'Das Update ist nicht korrekt signiert und wurde nicht installiert.',
      'Das Update ist nicht korrekt signiert und wurde nicht installiert.'],
    ['a blank text', '', 'Das Update konnte nicht installiert werden. Deine Daten sind unverändert.'],
    ['an object', { status: 500 }, 'Das Update konnte nicht installiert werden. Deine Daten sind unverändert.'],
    ['a number', 42, 'Das Update konnte nicht installiert werden. Deine Daten sind unverändert.'],
  ])('rejects with %s', async (_label, reason, message) => {
    bridge(() => Promise.reject(reason));
    await expect(installUpdate(update, null)).rejects.toThrow(new Error(message));
  });

  it('refuses without the desktop host', async () => {
    setLanguage('en');
    await expect(installUpdate(update, createEmptyPlan(today))).rejects.toThrow('Updates are only available in the desktop app.');
    expect(await listRestorePoints()).toEqual([]);
  });
});

describe('the shared installation', () => {
  function deferred() {
    let settle!: { resolve: () => void; reject: (e: unknown) => void };
    const promise = new Promise<void>((resolve, reject) => { settle = { resolve, reject }; });
    return { promise, ...settle };
  }

  it('starts only one installation however often it is asked', async () => {
    const running = deferred();
    const install = vi.fn(() => running.promise);
    const controller = new InstallController({ install, events: null });
    const first = controller.start(update, createEmptyPlan(today));
    const second = controller.start(update, createEmptyPlan(today));
    expect(controller.getState().installing).toBe(true);
    running.resolve();
    await Promise.all([first, second]);
    expect(install).toHaveBeenCalledTimes(1);
    // The app restarts after a successful installation: nothing else may start meanwhile.
    expect(controller.getState()).toEqual({ installing: true, error: '', progress: null });
    await controller.start(update, null);
    expect(install).toHaveBeenCalledTimes(1);
  });

  it('shows a failure and allows the next attempt', async () => {
    const install = vi.fn<(u: UpdateInfo) => Promise<void>>()
      .mockRejectedValueOnce(new Error('Das Update ist nicht korrekt signiert und wurde nicht installiert.'))
      .mockRejectedValueOnce('not an error')
      .mockResolvedValueOnce(undefined);
    const controller = new InstallController({ install, events: null });
    const seen: boolean[] = [];
    controller.subscribe(() => seen.push(controller.getState().installing));
    await controller.start(update, null);
    expect(controller.getState()).toEqual({
      installing: false, error: 'Das Update ist nicht korrekt signiert und wurde nicht installiert.', progress: null,
    });
    await controller.start(update, null);
    expect(controller.getState().error).toBe('Das Update konnte nicht installiert werden.');
    await controller.start(update, null);
    expect(controller.getState()).toEqual({ installing: true, error: '', progress: null });
    expect(seen).toEqual([true, false, true, false, true]);
  });

  it('follows the host\'s progress events only while installing', async () => {
    const events = new EventTarget();
    const send = (detail: unknown) => events.dispatchEvent(new CustomEvent(progressEventName, { detail }));
    const running = deferred();
    const controller = new InstallController({ install: () => running.promise, events });
    send({ received: 10, total: 100 });
    expect(controller.getState().progress).toBeNull();
    const started = controller.start(update, null);
    send({ received: 40, total: 100 });
    expect(controller.getState().progress).toEqual({ received: 40, total: 100 });
    send({ received: 'x' });
    expect(controller.getState().progress).toEqual({ received: 40, total: 100 });
    running.reject(new Error('Das Update konnte nicht installiert werden. Deine Daten sind unverändert.'));
    await started;
    send({ received: 90, total: 100 });
    expect(controller.getState().progress).toBeNull();
  });

  it.each([
    [{ received: 512, total: 1024 }, 50],
    [{ received: 1024, total: 1024 }, 100],
    [{ received: 2048, total: 1024 }, 100],
    [{ received: 5, total: null }, null],
    [{ received: 5, total: 0 }, null],
    [{ received: -1, total: 10 }, null],
    ['text', null],
  ])('reads the progress %j as %s %%', (detail, percent) => {
    expect(progressPercent(readProgress(detail))).toBe(percent);
  });
});
