import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDemoPlan, createEmptyPlan } from '@/lib/store';
import type { Plan } from '@/lib/plan';
import { checkDelayMs, NotificationTick, tickIntervalMs } from './notificationTick';
import { rawRescueFile } from './rescue';

describe('notification tick', () => {
  let checks: Plan[];
  let enabled: boolean;
  let tick: NotificationTick;

  beforeEach(() => {
    vi.useFakeTimers();
    checks = [];
    enabled = true;
    tick = new NotificationTick({ check: (plan) => checks.push(plan), enabled: () => enabled });
    tick.start();
  });

  afterEach(() => {
    tick.stop();
    vi.useRealTimers();
  });

  const plan = (balance: number): Plan => ({ ...createEmptyPlan('2026-01-10'), bufferCents: balance });

  it('checks once, 4 s after the last of a burst of changes, with the newest plan', () => {
    for (let i = 0; i < 10; i++) {
      tick.planChanged(plan(i), true);
      vi.advanceTimersByTime(300);
    }
    vi.advanceTimersByTime(checkDelayMs - 301);
    expect(checks).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(checks.map((p) => p.bufferCents)).toEqual([9]);
    vi.advanceTimersByTime(checkDelayMs * 10);
    expect(checks).toHaveLength(1);
  });

  it('checks again 4 s after each 15-minute step', () => {
    tick.planChanged(plan(1), true);
    vi.advanceTimersByTime(checkDelayMs);
    vi.advanceTimersByTime(tickIntervalMs - 1);
    expect(checks).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(checks).toHaveLength(2);
    vi.advanceTimersByTime(tickIntervalMs);
    expect(checks).toHaveLength(3);
  });

  it.each([
    ['the plan is not loaded yet', () => tick.planChanged(plan(1), false)],
    ['the plan is the demo plan', () => tick.planChanged(createDemoPlan('2026-01-10'), true)],
    ['notifications are off', () => { enabled = false; tick.planChanged(plan(1), true); }],
  ])('never schedules a check while %s', (_name, change) => {
    change();
    vi.advanceTimersByTime(tickIntervalMs * 2 + checkDelayMs);
    expect(checks).toEqual([]);
  });

  it('drops a waiting check when the plan stops being ready and when the frame goes', () => {
    tick.planChanged(plan(1), true);
    vi.advanceTimersByTime(1000);
    tick.planChanged(plan(1), false);
    vi.advanceTimersByTime(checkDelayMs);
    expect(checks).toEqual([]);
    tick.planChanged(plan(2), true);
    tick.stop();
    vi.advanceTimersByTime(tickIntervalMs + checkDelayMs);
    expect(checks).toEqual([]);
  });
});

describe('raw rescue copy', () => {
  const now = new Date('2026-05-04T23:30:00.000Z');

  it('keeps an encrypted envelope exactly as stored, indented by two spaces, under the UTC date', () => {
    const envelope = { __vnEncrypted: 1, iv: 'aXY=', ciphertext: 'Y2lwaGVy' };
    expect(rawRescueFile(envelope, now)).toEqual({
      name: 'VELLANORDA-Rohdaten-2026-05-04.json',
      text: '{\n  "__vnEncrypted": 1,\n  "iv": "aXY=",\n  "ciphertext": "Y2lwaGVy"\n}',
      type: 'application/json',
    });
  });

  it('keeps a plan that fails validation unchanged', () => {
    const broken = { version: 1, account: { openingBalanceCents: 'viel' }, extra: [1, 'zwei'] };
    expect(JSON.parse(rawRescueFile(broken, now)!.text)).toEqual(broken);
  });

  it.each([
    ['nothing stored', undefined],
    ['an empty slot', null],
    ['a value JSON cannot hold', { amount: BigInt(1) }],
  ])('gives nothing to save for %s', (_name, raw) => {
    expect(rawRescueFile(raw, now)).toBeNull();
  });
});
