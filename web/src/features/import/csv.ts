// Statement CSV reading: byte decoding, delimiter detection and quote-aware records.
import { tr } from '@/lib/i18n';

export type StatementEncoding = 'utf-8' | 'windows-1252';

// Windows-1252 code points of the bytes 0x80..0x9f; the five unassigned bytes keep their C1
// value, as browsers decode them. Decoding by table gives the same text on every platform
// (some runtimes decode this label as Latin-1 and lose "€", "„" and "–").
const windows1252High = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

function decodeWindows1252(bytes: Uint8Array): string {
  const chunk = 8192;
  const units = new Uint16Array(Math.min(chunk, bytes.length));
  let text = '';
  for (let offset = 0; offset < bytes.length; offset += chunk) {
    const end = Math.min(offset + chunk, bytes.length);
    for (let i = offset; i < end; i++) {
      const byte = bytes[i];
      units[i - offset] = byte >= 0x80 && byte <= 0x9f ? windows1252High[byte - 0x80] : byte;
    }
    text += String.fromCharCode(...units.subarray(0, end - offset));
  }
  return text;
}

/** Strict UTF-8 with a leading byte-order mark removed; anything else is read as Windows-1252. */
export function decodeStatementBytes(bytes: Uint8Array | ArrayBuffer): { text: string; encoding: StatementEncoding } {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    // ignoreBOM false: the decoder drops one leading byte-order mark itself.
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: false }).decode(view);
    return { text, encoding: 'utf-8' };
  } catch {
    return { text: decodeWindows1252(view), encoding: 'windows-1252' };
  }
}

const sampledUnits = 2000;

/**
 * True for a UTF-16 file read as one of the two 8-bit encodings: its byte-order mark decoded as
 * "ÿþ" or "þÿ", or, without one, a NUL in every second or third unit of its start.
 */
export function looksLikeUtf16(text: string): boolean {
  if (text.startsWith('ÿþ') || text.startsWith('þÿ')) return true;
  const end = Math.min(text.length, sampledUnits);
  let nuls = 0;
  for (let i = 0; i < end; i++) if (text.charCodeAt(i) === 0) nuls++;
  return end >= 8 && nuls * 3 >= end;
}

const QUOTE = 34;
const CR = 13;
const LF = 10;
const candidates = [';', ',', '\t', '|'] as const;
const detectionLines = 30;

function isBlankCode(code: number): boolean {
  // Exactly the characters String.prototype.trim removes (line breaks are handled apart).
  if (code > 32 && code < 0xa0) return false;
  return code === 32 || code === 9 || code === 11 || code === 12 || code === 0xa0 || code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f ||
    code === 0x205f || code === 0x3000 || code === 0xfeff;
}

function isBlankText(text: string): boolean {
  return text.trim() === '';
}

/**
 * Splits one record into trimmed fields. A quote while the field so far is blank starts a
 * quoted part; inside, a doubled quote is one quote and a single quote ends the part;
 * text after the closing quote belongs to the same field.
 */
export function splitStatementLine(record: string, delimiter: string): string[] {
  const fields: string[] = [];
  const delim = delimiter.charCodeAt(0);
  let field = '';
  let start = 0; // start of the pending plain run
  let inQuotes = false;
  const n = record.length;
  let i = 0;
  while (i < n) {
    const code = record.charCodeAt(i);
    if (inQuotes) {
      if (code === QUOTE) {
        field += record.slice(start, i);
        if (i + 1 < n && record.charCodeAt(i + 1) === QUOTE) {
          field += '"';
          i += 2;
        } else {
          inQuotes = false;
          i += 1;
        }
        start = i;
        continue;
      }
      i += 1;
      continue;
    }
    if (code === delim) {
      fields.push((field + record.slice(start, i)).trim());
      field = '';
      i += 1;
      start = i;
      continue;
    }
    if (code === QUOTE && isBlankText(field + record.slice(start, i))) {
      field = '';
      inQuotes = true;
      i += 1;
      start = i;
      continue;
    }
    i += 1;
  }
  fields.push((field + record.slice(start, n)).trim());
  return fields;
}

function detectDelimiter(text: string): string {
  const lines: string[] = [];
  for (const line of text.split(/\r\n|\n|\r/)) {
    if (line.trim() === '') continue;
    lines.push(line);
    if (lines.length === detectionLines) break;
  }
  let best: string = ';';
  let bestScore = 0;
  for (const candidate of candidates) {
    const frequency = new Map<number, number>();
    for (const line of lines) {
      const count = splitStatementLine(line, candidate).length;
      if (count > 1) frequency.set(count, (frequency.get(count) ?? 0) + 1);
    }
    if (frequency.size === 0) continue;
    // Most frequent field count; a tie keeps the count met first (Map keeps insertion order).
    let topCount = 0;
    let topFrequency = 0;
    for (const [count, times] of frequency) {
      if (times > topFrequency) {
        topCount = count;
        topFrequency = times;
      }
    }
    const score = topCount * topFrequency;
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return best;
}

export function unclosedQuoteMessage(): string {
  return tr(
    'Ein Anführungszeichen in der Datei wird nicht geschlossen – sie kann nicht sicher gelesen werden.',
    'A quotation mark in the file is not closed – it cannot be read safely.',
  );
}

/**
 * Splits statement text into records of trimmed cells. Quoted fields may span lines; blank
 * records are dropped; a quote left open at the end of the file fails.
 */
export function splitStatementCsv(input: string): { delimiter: string; rows: string[][] } {
  const text = input.charCodeAt(0) === 0xfeff ? input.slice(1) : input;
  const delimiter = detectDelimiter(text);
  const delim = delimiter.charCodeAt(0);
  const rows: string[][] = [];
  const n = text.length;
  let recordStart = 0;
  let inQuotes = false;
  let fieldBlank = true; // nothing but blanks since the record start or the last delimiter
  let i = 0;
  const endRecord = (end: number) => {
    const record = text.slice(recordStart, end);
    if (!isBlankText(record)) rows.push(splitStatementLine(record, delimiter));
  };
  while (i < n) {
    const code = text.charCodeAt(i);
    if (inQuotes) {
      if (code === QUOTE) {
        if (i + 1 < n && text.charCodeAt(i + 1) === QUOTE) {
          i += 2;
          continue;
        }
        inQuotes = false;
      }
      i += 1;
      continue;
    }
    if (code === CR || code === LF) {
      endRecord(i);
      i += code === CR && i + 1 < n && text.charCodeAt(i + 1) === LF ? 2 : 1;
      recordStart = i;
      fieldBlank = true;
      continue;
    }
    if (code === QUOTE && fieldBlank) {
      inQuotes = true;
      fieldBlank = false;
    } else if (code === delim) {
      fieldBlank = true;
    } else if (!isBlankCode(code)) {
      fieldBlank = false;
    }
    i += 1;
  }
  if (inQuotes) throw new Error(unclosedQuoteMessage());
  endRecord(n);
  return { delimiter, rows };
}
