import { afterEach, describe, expect, it, vi } from 'vitest';
import { newId, uuidFromBytes } from '@/lib/ids';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => vi.unstubAllGlobals());

describe('newId', () => {
  it('gives distinct version-4 UUIDs', () => {
    const ids = new Set(Array.from({ length: 200 }, () => newId()));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(UUID_V4);
  });

  it.each([
    ['getRandomValues only', { getRandomValues: (b: Uint8Array) => b.fill(0xff) }],
    ['no crypto at all', undefined],
  ])('falls back without randomUUID (%s)', (_name, cryptoApi) => {
    vi.stubGlobal('crypto', cryptoApi);
    expect(newId()).toMatch(UUID_V4);
  });

  it('sets the version nibble and the variant bits', () => {
    expect(uuidFromBytes(new Uint8Array(16).fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(uuidFromBytes(new Uint8Array(16))).toBe('00000000-0000-4000-8000-000000000000');
  });
});
