import { describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { barcodeFor, code128Values, encodeCode128, encodeEan13, isValidEan13 } from './barcode';

describe('EAN check digits', () => {
  it.each([
    ['4006381333931', true],
    ['4006381333932', false],
    ['400638133393', false],
    ['40063813339310', false],
    ['400638133393a', false],
  ])('EAN-13 %s', (text, valid) => {
    expect(isValidEan13(text)).toBe(valid);
  });
});

describe('module strings', () => {
  it('draws an EAN-13 with its guards and the parity of its first digit', () => {
    expect(encodeEan13('4006381333931')).toBe(
      '10100011010100111010111101111010001001011001101010100001010000101000010111010010000101100110101',
    );
  });

  it('draws Code 128 in set C for an even run of digits, with its check value', () => {
    expect(code128Values('123456')).toEqual([105, 12, 34, 56, 44, 106]);
    expect(encodeCode128('123456')).toBe(
      '11010011100' + '10110011100' + '10001011000' + '11100010110' + '10001101110' + '1100011101011',
    );
  });

  it('draws Code 128 in set B for anything else', () => {
    expect(code128Values('12345')).toEqual([104, 17, 18, 19, 20, 21, (104 + 17 + 36 + 57 + 80 + 105) % 103, 106]);
    expect(code128Values('AB')).toEqual([104, 33, 34, 102, 106]);
    expect(encodeCode128('AB')).toBe('11010010000' + '10100011000' + '10001011000' + '11110101110' + '1100011101011');
  });

  it('has distinct data symbols of 11 modules with three bars each, and the stop of 13', () => {
    const symbols = new Set<string>();
    for (let value = 0; value < 100; value++) {
      const modules = encodeCode128(String(value).padStart(2, '0')).slice(11, 22);
      expect(modules[0]).toBe('1');
      expect(modules[10]).toBe('0');
      expect(modules).toHaveLength(11);
      expect(modules.match(/1+/g)).toHaveLength(3);
      symbols.add(modules);
    }
    expect(symbols.size).toBe(100);
    expect(encodeCode128('00').slice(-13)).toBe('1100011101011');
  });

  it('refuses empty text and characters beyond plain ASCII, in the language of the screen', () => {
    setLanguage('de');
    expect(() => encodeCode128('')).toThrow('Leere Nummer');
    expect(() => encodeCode128('Müller')).toThrow('Nur Buchstaben, Ziffern und einfache Zeichen sind möglich.');
    setLanguage('en');
    try {
      expect(() => encodeEan13('123')).toThrow('Not a valid EAN-13');
    } finally {
      setLanguage('de');
    }
  });
});

describe('choosing the barcode of a card', () => {
  it.each([
    ['4006381333931', 'auto', 'ean13', 95],
    ['4006381333932', 'auto', 'code128', null],
    ['4006381333932', 'ean13', null, null],
    ['4006381333931', 'code128', 'code128', null],
    ['96385074', 'auto', 'code128', 11 * 6 + 13],
    ['123456', 'auto', 'code128', 11 * 5 + 13],
    ['  ABC-123  ', 'auto', 'code128', null],
    ['Müller', 'auto', null, null],
    ['4006381333931', 'text', null, null],
    ['   ', 'auto', null, null],
  ] as const)('%s as %s', (number, format, expected, length) => {
    const barcode = barcodeFor(number, format);
    expect(barcode?.format ?? null).toBe(expected);
    if (length !== null) expect(barcode?.modules).toHaveLength(length);
  });
});
