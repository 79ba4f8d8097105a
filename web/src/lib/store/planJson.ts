// The JSON text of a plan as UTF-8 bytes, for encryption. A plan from `validatePlan` is frozen all
// the way down, so the text of its long lists and of their records can be kept and reused while
// they live: after a small change only the changed records are written out again.
import type { Plan } from '@/lib/plan';
import { utf8Encode } from '@/lib/vault/bytes';
import { isValidatedPlan } from './validate';
import { onForget } from './runtime';

let itemBytes = new WeakMap<object, Uint8Array>();
let listBytes = new WeakMap<readonly unknown[], Uint8Array>();
onForget(() => {
  itemBytes = new WeakMap();
  listBytes = new WeakMap();
});
/** Lists shorter than this are written out whole each time; keeping their records would gain little. */
const keptFrom = 64;
const comma = utf8Encode(',');
const open = utf8Encode('[');
const close = utf8Encode(']');

function hasToJson(value: unknown): boolean {
  return typeof (value as { toJSON?: unknown }).toJSON === 'function';
}

function concat(chunks: readonly Uint8Array[]): Uint8Array<ArrayBuffer> {
  let length = 0;
  for (const chunk of chunks) length += chunk.length;
  const out = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

function bytesOfItem(item: unknown): Uint8Array {
  if (typeof item !== 'object' || item === null) return utf8Encode(JSON.stringify(item) ?? 'null');
  let bytes = itemBytes.get(item);
  if (!bytes) {
    bytes = utf8Encode(JSON.stringify(item) ?? 'null');
    itemBytes.set(item, bytes);
  }
  return bytes;
}

function bytesOfList(list: readonly unknown[]): Uint8Array {
  if (list.length < keptFrom) return utf8Encode(JSON.stringify(list));
  let bytes = listBytes.get(list);
  if (!bytes) {
    const chunks: Uint8Array[] = [open];
    for (let i = 0; i < list.length; i++) {
      if (i > 0) chunks.push(comma);
      chunks.push(bytesOfItem(list[i]));
    }
    chunks.push(close);
    bytes = concat(chunks);
    listBytes.set(list, bytes);
  }
  return bytes;
}

/** Exactly the UTF-8 bytes of `JSON.stringify(plan)`. */
export function planJsonBytes(plan: Plan): Uint8Array<ArrayBuffer> {
  if (!isValidatedPlan(plan) || hasToJson(plan)) return utf8Encode(JSON.stringify(plan));
  const record = plan as unknown as Record<string, unknown>;
  const chunks: Uint8Array[] = [];
  let text = '{';
  let first = true;
  for (const key of Object.keys(record)) {
    const value = record[key];
    if (Array.isArray(value) && !hasToJson(value)) {
      text += (first ? '' : ',') + JSON.stringify(key) + ':';
      chunks.push(utf8Encode(text), bytesOfList(value));
      text = '';
    } else {
      const json = JSON.stringify(value);
      if (json === undefined) continue;
      text += (first ? '' : ',') + JSON.stringify(key) + ':' + json;
    }
    first = false;
  }
  chunks.push(utf8Encode(text + '}'));
  return concat(chunks);
}
