// Byte helpers shared by the vault, the backup checksum and the sync file.

type Base64Native = Uint8Array & { toBase64?: () => string };
type Base64Ctor = typeof Uint8Array & { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };
/** Node's Buffer, where present (tests, benchmarks); browsers use the native Uint8Array methods or atob/btoa. */
type NodeBufferValue = Uint8Array & { toString(encoding: 'base64'): string };
type NodeBuffer = {
  from(data: ArrayBufferLike, offset: number, length: number): NodeBufferValue;
  from(text: string, encoding: 'base64'): NodeBufferValue;
};
const nodeBuffer = (globalThis as { Buffer?: NodeBuffer }).Buffer;

const CHUNK = 0x8000;

/** Standard Base64 with padding. */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = bytes as Base64Native;
  if (typeof native.toBase64 === 'function') return native.toBase64();
  if (nodeBuffer) return nodeBuffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return btoa(binary);
}

/** Decodes standard Base64; raises on text that is not Base64. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const ctor = Uint8Array as Base64Ctor;
  if (typeof ctor.fromBase64 === 'function') return ctor.fromBase64(text);
  if (nodeBuffer) {
    // Node's decoder skips what is not Base64; only text that it writes back unchanged is taken from it.
    const decoded = nodeBuffer.from(text, 'base64');
    if (decoded.toString('base64') === text) {
      const out = new Uint8Array(decoded.length);
      out.set(decoded);
      return out;
    }
  }
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Equality that looks at every position of the longer input and at the lengths, without stopping early. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  const length = Math.max(a.length, b.length);
  let diff = a.length ^ b.length;
  for (let i = 0; i < length; i++) diff |= (a[i] ?? 0) ^ (b[i] ?? 0);
  return diff === 0;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });

export function utf8Encode(text: string): Uint8Array<ArrayBuffer> {
  return encoder.encode(text) as Uint8Array<ArrayBuffer>;
}

export function utf8Decode(bytes: BufferSource): string {
  return decoder.decode(bytes);
}
