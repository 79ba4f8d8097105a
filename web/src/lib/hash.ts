// FNV-1a text hashes over UTF-16 code units. The results are part of stored ids
// (bookings, accounts, statement keys): never change them.

const offsetBasis = 0x811c9dc5;
const prime = 0x01000193;
const laneBBasis = 0x050c5d1f;

function hex8(value: number): string {
  return (value >>> 0).toString(16).padStart(8, '0');
}

/** FNV-1a, 32 bits, over the UTF-16 code units of the text, as 8 lower-case hex digits. */
export function fnv1a32Hex(text: string): string {
  let hash = offsetBasis;
  for (let i = 0; i < text.length; i++) {
    hash = Math.imul(hash ^ text.charCodeAt(i), prime) >>> 0;
  }
  return hex8(hash);
}

/** FNV-1a, 32 bits, over raw bytes (file hashes), as 8 lower-case hex digits. */
export function fnv1a32HexBytes(bytes: Uint8Array): string {
  let hash = offsetBasis;
  for (let i = 0; i < bytes.length; i++) {
    hash = Math.imul(hash ^ bytes[i], prime) >>> 0;
  }
  return hex8(hash);
}

/**
 * Two FNV lanes over the UTF-16 code units: lane A is plain FNV-1a, lane B starts at
 * 0x050c5d1f and mixes in A (just updated) shifted right by 7. 16 lower-case hex digits.
 */
export function hash64(text: string): string {
  let a = offsetBasis;
  let b = laneBBasis;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    a = Math.imul(a ^ unit, prime) >>> 0;
    b = (Math.imul(b ^ unit, prime) ^ (a >>> 7)) >>> 0;
  }
  return hex8(a) + hex8(b);
}
