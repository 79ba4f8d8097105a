import { utf8Encode } from '@/lib/vault/bytes';
import { onForget } from '@/lib/store/runtime';

/** JSON with object keys sorted by character code, undefined values left out, and no white space. */
export function canonicalJson(value: unknown): string {
  return write(value);
}

/**
 * Sorted keys with their JSON texts, by the object's own key order: the records of one list share
 * it, so each order is sorted once. Bounded, since documents carry objects of any shape.
 */
const shapes = new Map<string, { keys: readonly string[]; sorted: ReadonlyArray<readonly [string, string]> }>();
const shapeLimit = 2_000;
// Keys of documents come from the user's data: dropped with the rest when the vault locks.
onForget(() => shapes.clear());

function compareCodes(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function sameKeys(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function sortedKeys(record: Record<string, unknown>): ReadonlyArray<readonly [string, string]> {
  const keys = Object.keys(record);
  const signature = keys.join('\u0000');
  const shape = shapes.get(signature);
  // The signature is ambiguous for keys that contain U+0000 themselves, so the keys are compared too.
  if (shape && sameKeys(shape.keys, keys)) return shape.sorted;
  const sorted = [...keys].sort(compareCodes).map((key) => [key, JSON.stringify(key)] as const);
  if (!shape && shapes.size < shapeLimit) shapes.set(signature, { keys, sorted });
  return sorted;
}

function write(value: unknown): string {
  if (typeof value !== 'object' || value === null) return JSON.stringify(value) ?? 'null';
  if (Array.isArray(value)) {
    const parts = new Array<string>(value.length);
    for (let i = 0; i < value.length; i++) parts[i] = write(value[i]);
    return '[' + parts.join(',') + ']';
  }
  const record = value as Record<string, unknown>;
  const parts: string[] = [];
  for (const [key, text] of sortedKeys(record)) {
    const item = record[key];
    if (item !== undefined) parts.push(text + ':' + write(item));
  }
  return '{' + parts.join(',') + '}';
}

/** SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', utf8Encode(text)));
  let hex = '';
  for (const byte of digest) hex += byte.toString(16).padStart(2, '0');
  return hex;
}
