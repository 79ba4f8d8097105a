import { describe, expect, it } from 'vitest';
import { fnv1a32Hex, fnv1a32HexBytes, hash64 } from './hash';

// Golden values: these hashes are inside stored ids. They were computed independently
// from the definition (FNV-1a over UTF-16 code units; lane B mixes in A >>> 7).
describe('text hashes', () => {
  it.each([
    ['', '811c9dc5', '811c9dc5050c5d1f'],
    ['a', 'e40c292c', 'e40c292c71bf3508'],
    ['foobar', 'bf9cf968', 'bf9cf9681d59fbfa'],
    ['Müller GmbH', '8c921cb7', '8c921cb73002a336'],
    ['fp:2026-01-15|-1299|netflix', '70bc5852', '70bc5852f890afbc'],
    ['€ 😀 Straße', 'b24ff5ea', 'b24ff5ea61c15a24'],
    ['iban:DE89370400440532013000', '27005811', '27005811871df6ee'],
  ])('%j', (text, fnv, h64) => {
    expect(fnv1a32Hex(text)).toBe(fnv);
    expect(hash64(text)).toBe(h64);
  });

  it('hashes bytes for files', () => {
    expect(fnv1a32HexBytes(new Uint8Array([]))).toBe('811c9dc5');
    expect(fnv1a32HexBytes(new TextEncoder().encode('foobar'))).toBe('bf9cf968');
    // Over bytes, "ü" is two UTF-8 bytes, unlike the one UTF-16 unit of the text hash.
    expect(fnv1a32HexBytes(new TextEncoder().encode('Müller GmbH'))).not.toBe(fnv1a32Hex('Müller GmbH'));
  });
});
