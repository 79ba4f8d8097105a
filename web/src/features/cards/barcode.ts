// Barcodes as module strings ("1" dark, "0" light): EAN-13 and Code 128 (sets B and C).
import { tr } from '@/lib/i18n';

export type CardFormat = 'auto' | 'ean13' | 'code128' | 'text';

export interface Barcode {
  format: 'ean13' | 'code128';
  modules: string;
}

// Left-hand odd parity (set A); set C is its complement and set B set C reversed.
const setA = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011'];
const setC = setA.map((code) => code.replace(/./g, (bit) => (bit === '1' ? '0' : '1')));
const setB = setC.map((code) => [...code].reverse().join(''));
// Parity of digits 2 to 7 by the first digit ("A" odd, "B" even).
const parity = ['AAAAAA', 'AABABB', 'AABBAB', 'AABBBA', 'ABAABB', 'ABBAAB', 'ABBBAA', 'ABABAB', 'ABABBA', 'ABBABA'];

function checkDigit(body: string): number {
  let sum = 0;
  for (let i = 0; i < body.length; i++) sum += Number(body[i]) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10;
}

/** Exactly 13 digits whose last is the check digit of the first 12 (weights 1, 3, 1, …). */
export function isValidEan13(text: string): boolean {
  return /^\d{13}$/.test(text) && checkDigit(text.slice(0, 12)) === Number(text[12]);
}

export function encodeEan13(digits: string): string {
  if (!isValidEan13(digits)) throw new Error(tr('Keine gültige EAN-13', 'Not a valid EAN-13'));
  const pattern = parity[Number(digits[0])];
  let modules = '101';
  for (let i = 1; i <= 6; i++) modules += (pattern[i - 1] === 'A' ? setA : setB)[Number(digits[i])];
  modules += '01010';
  for (let i = 7; i <= 12; i++) modules += setC[Number(digits[i])];
  return modules + '101';
}

// Bar and space widths of the 107 Code 128 symbols by value (the stop symbol has seven).
const code128Widths = [
  '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
  '221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
  '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
  '212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
  '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
  '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
  '314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
  '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
  '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
  '214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
  '114131', '311141', '411131', '211412', '211214', '211232', '2331112',
];
const startB = 104;
const startC = 105;
const stop = 106;

function symbolModules(value: number): string {
  let out = '';
  const widths = code128Widths[value];
  for (let i = 0; i < widths.length; i++) out += (i % 2 === 0 ? '1' : '0').repeat(Number(widths[i]));
  return out;
}

/** The symbol values of a text: start, data, check value and stop. */
export function code128Values(text: string): number[] {
  if (text === '') throw new Error(tr('Leere Nummer', 'Empty number'));
  const values: number[] = [];
  if (/^\d+$/.test(text) && text.length % 2 === 0) {
    values.push(startC);
    for (let i = 0; i < text.length; i += 2) values.push(Number(text.slice(i, i + 2)));
  } else {
    values.push(startB);
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code < 32 || code > 126) {
        throw new Error(tr('Nur Buchstaben, Ziffern und einfache Zeichen sind möglich.', 'Only letters, digits and simple characters are possible.'));
      }
      values.push(code - 32);
    }
  }
  let check = values[0];
  for (let i = 1; i < values.length; i++) check += values[i] * i;
  values.push(check % 103, stop);
  return values;
}

export function encodeCode128(text: string): string {
  return code128Values(text).map(symbolModules).join('');
}

/** The barcode of a card number in its format, or null when it is shown as a number. */
export function barcodeFor(number: string, format: CardFormat): Barcode | null {
  const text = number.trim();
  if (text === '' || format === 'text') return null;
  if ((format === 'auto' || format === 'ean13') && isValidEan13(text)) return { format: 'ean13', modules: encodeEan13(text) };
  if (format === 'ean13') return null;
  try {
    return { format: 'code128', modules: encodeCode128(text) };
  } catch {
    return null;
  }
}
