// The JSON text of a plan as UTF-8 bytes, for storing and encryption. A plan from `validatePlan` is
// frozen all the way down, so the bytes of its long lists and of their records can be kept and
// reused while they live. A record's bytes are a view into the bytes of the list it was first put
// together in, so records carried over side by side are copied as one span: after a small change
// only the changed records are written out again, and the text is put together from a few spans.
import type { Plan } from '@/lib/plan';
import { utf8Encode } from '@/lib/vault/bytes';
import { isValidatedPlan } from './validate';
import { onForget } from './runtime';

let itemBytes = new WeakMap<object, Uint8Array>();
/** The bytes of a long list ("[", records, commas, "]") as spans of kept bytes. */
let listSpans = new WeakMap<readonly unknown[], readonly Uint8Array[]>();
/** Buffers written by `ownBytes`: records, each followed by a comma but the last. */
let listBuffers = new WeakSet<ArrayBufferLike>();
/** The buffer `withPlanJsonBytes` reuses, while it is not lent out; emptied when the stores forget. */
let scratch: Uint8Array<ArrayBuffer> | null = null;
let generation = 0;
onForget(() => {
  itemBytes = new WeakMap();
  listSpans = new WeakMap();
  listBuffers = new WeakSet();
  scratch?.fill(0);
  scratch = null;
  generation++;
});
/** Lists shorter than this are written out whole each time; keeping their records would gain little. */
const keptFrom = 64;
/** A list whose kept spans grow beyond this many is written into bytes of its own again. */
const maxSpans = 64;
const open = utf8Encode('[');
const close = utf8Encode(']');
const comma = utf8Encode(',');

function hasToJson(value: unknown): boolean {
  return typeof (value as { toJSON?: unknown }).toJSON === 'function';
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

function lengthOf(spans: readonly Uint8Array[]): number {
  let length = 0;
  for (const span of spans) length += span.length;
  return length;
}

function join(spans: readonly Uint8Array[], target: Uint8Array): void {
  let offset = 0;
  for (const span of spans) {
    target.set(span, offset);
    offset += span.length;
  }
}

/**
 * Spans of bytes that merges a record with the one before when both lie side by side in a buffer
 * of `ownBytes`, one byte apart: that byte is the comma between them.
 */
class SpanList {
  readonly spans: Uint8Array[] = [];
  private buffer: ArrayBufferLike | null = null;
  private inList = false;
  private start = 0;
  private end = 0;

  push(bytes: Uint8Array): void {
    this.flush();
    this.buffer = bytes.buffer;
    this.inList = listBuffers.has(bytes.buffer);
    this.start = bytes.byteOffset;
    this.end = bytes.byteOffset + bytes.length;
  }

  /** Appends a comma and the record. */
  pushAfterComma(bytes: Uint8Array): void {
    if (this.inList && this.buffer === bytes.buffer && this.end + comma.length === bytes.byteOffset) {
      this.end = bytes.byteOffset + bytes.length;
      return;
    }
    this.push(comma);
    this.push(bytes);
  }

  done(): Uint8Array[] {
    this.flush();
    return this.spans;
  }

  private flush(): void {
    if (this.buffer) this.spans.push(new Uint8Array(this.buffer, this.start, this.end - this.start));
    this.buffer = null;
  }
}

/** Writes the list into bytes of its own; its records' bytes become views into them. */
function ownBytes(list: readonly unknown[], spans: readonly Uint8Array[]): Uint8Array {
  const bytes = new Uint8Array(lengthOf(spans));
  join(spans, bytes);
  listBuffers.add(bytes.buffer);
  let offset = open.length;
  for (const item of list) {
    const length = bytesOfItem(item).length;
    if (typeof item === 'object' && item !== null) itemBytes.set(item, bytes.subarray(offset, offset + length));
    offset += length + comma.length;
  }
  return bytes;
}

function spansOfList(list: readonly unknown[]): readonly Uint8Array[] {
  let spans = listSpans.get(list);
  if (spans) return spans;
  const out = new SpanList();
  out.push(open);
  for (let i = 0; i < list.length; i++) {
    const bytes = bytesOfItem(list[i]);
    if (i === 0) out.push(bytes);
    else out.pushAfterComma(bytes);
  }
  out.push(close);
  spans = out.done();
  if (spans.length > maxSpans) spans = [ownBytes(list, spans)];
  listSpans.set(list, spans);
  return spans;
}

/** The plan's JSON text as spans of bytes, in order. */
function planSpans(plan: Plan): Uint8Array[] {
  if (!isValidatedPlan(plan) || hasToJson(plan)) return [utf8Encode(JSON.stringify(plan))];
  const record = plan as unknown as Record<string, unknown>;
  const spans: Uint8Array[] = [];
  let text = '{';
  let first = true;
  for (const key of Object.keys(record)) {
    const value = record[key];
    if (Array.isArray(value) && value.length >= keptFrom && !hasToJson(value)) {
      text += (first ? '' : ',') + JSON.stringify(key) + ':';
      spans.push(utf8Encode(text), ...spansOfList(value));
      text = '';
    } else {
      const json = JSON.stringify(value);
      if (json === undefined) continue;
      text += (first ? '' : ',') + JSON.stringify(key) + ':' + json;
    }
    first = false;
  }
  spans.push(utf8Encode(text + '}'));
  return spans;
}

/** Exactly the UTF-8 bytes of `JSON.stringify(plan)`, in a buffer of their own. */
export function planJsonBytes(plan: Plan): Uint8Array<ArrayBuffer> {
  const spans = planSpans(plan);
  const bytes = new Uint8Array(lengthOf(spans));
  join(spans, bytes);
  return bytes;
}

/**
 * Hands the bytes of `planJsonBytes` to `read`, written into a buffer that is reused from call to
 * call, so that a large plan's text needs no fresh memory each time. The bytes are valid until the
 * promise of `read` settles (encryption copies them at once); meanwhile another call writes into a
 * buffer of its own.
 */
export async function withPlanJsonBytes<T>(plan: Plan, read: (bytes: Uint8Array<ArrayBuffer>) => Promise<T>): Promise<T> {
  const spans = planSpans(plan);
  const length = lengthOf(spans);
  let buffer = scratch;
  scratch = null;
  if (!buffer || buffer.length < length) buffer = new Uint8Array(length + (length >> 3));
  const bytes = buffer.subarray(0, length);
  join(spans, bytes);
  const lentIn = generation;
  try {
    return await read(bytes);
  } finally {
    if (lentIn === generation) scratch = buffer;
    else buffer.fill(0);
  }
}
