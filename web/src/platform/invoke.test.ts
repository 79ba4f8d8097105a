import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasNativeBridge, invoke, NativeCommandError } from './invoke';

const host = globalThis as { __VELLANORDA__?: unknown };

afterEach(() => {
  delete host.__VELLANORDA__;
});

describe('invoke', () => {
  it('is absent in a browser and rejects instead of hanging', async () => {
    expect(hasNativeBridge()).toBe(false);
    host.__VELLANORDA__ = { invoke: 'not a function' };
    expect(hasNativeBridge()).toBe(false);
    await expect(invoke('notify_native', { body: 'x' })).rejects.toBeInstanceOf(NativeCommandError);
  });

  it('resolves with the reply value', async () => {
    const bridge = { invoke: vi.fn(async () => null) };
    host.__VELLANORDA__ = bridge;
    await expect(invoke('notify_native', { body: 'Miete fällig' })).resolves.toBeNull();
    expect(bridge.invoke).toHaveBeenCalledWith('notify_native', { body: 'Miete fällig' });
  });

  it.each([
    ['a code', 'range', 'range'],
    ['an Error', new Error('Freigabe abgelaufen'), 'Freigabe abgelaufen'],
    ['a number', 42, '42'],
    ['no value', undefined, ''],
  ])('turns a rejection with %s into a NativeCommandError', async (_label, reason, text) => {
    host.__VELLANORDA__ = { invoke: () => Promise.reject(reason) };
    const error = await invoke('eb_status', {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeCommandError);
    expect((error as NativeCommandError).reply).toBe(text);
    expect((error as NativeCommandError).message).toBe(text);
    expect((error as NativeCommandError).command).toBe('eb_status');
  });
});
