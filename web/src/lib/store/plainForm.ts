// The unencrypted stored form of a plan: the UTF-8 bytes of its JSON text. The database copies one
// byte array in and out instead of walking every record of a large plan, and after a small change
// the bytes are put together from the kept texts of the unchanged records (see planJson). Values of
// the older form, the plan as an object, are still read.
import { utf8Decode } from '@/lib/vault/bytes';

export function isPlanBytes(value: unknown): value is Uint8Array<ArrayBuffer> {
  return value instanceof Uint8Array;
}

/** Equal length and contents; compares four bytes at a time where the arrays allow it. */
export function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  let i = 0;
  if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
    const words = a.length >> 2;
    const wa = new Uint32Array(a.buffer, a.byteOffset, words);
    const wb = new Uint32Array(b.buffer, b.byteOffset, words);
    for (let w = 0; w < words; w++) if (wa[w] !== wb[w]) return false;
    i = words << 2;
  }
  for (; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** The JSON value held by plan bytes; raises when they are not UTF-8 JSON. */
export function parsePlanBytes(bytes: Uint8Array<ArrayBuffer>): unknown {
  return JSON.parse(utf8Decode(bytes));
}

/** What a reader outside the store sees: plan bytes as their JSON value (or text when unreadable), anything else as stored. */
export function rawStoredValue(value: unknown): unknown {
  if (!isPlanBytes(value)) return value;
  try {
    return parsePlanBytes(value);
  } catch {
    return new TextDecoder('utf-8').decode(value);
  }
}
