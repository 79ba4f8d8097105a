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
  return isBlankRange(text, 0, text.length);
}

/** True when the text from `start` to `end` holds nothing but what `trim` removes. */
function isBlankRange(text: string, start: number, end: number): boolean {
  for (let i = start; i < end; i++) {
    const code = text.charCodeAt(i);
    if (!isBlankCode(code) && code !== CR && code !== LF) return false;
  }
  return true;
}

/**
 * Splits one record into trimmed fields. A quote while the field so far is blank starts a
 * quoted part; inside, a doubled quote is one quote and a single quote ends the part;
 * text after the closing quote belongs to the same field.
 */
export function splitStatementLine(record: string, delimiter: string): string[] {
  const fields: string[] = [];
  const n = record.length;
  // Positions of the next quote and delimiter at or after `pos` (n when none), found by indexOf.
  let nextQuote = -1;
  let nextDelim = -1;
  let field = '';
  let pos = 0;
  for (;;) {
    if (nextQuote < pos) nextQuote = indexOr(record, '"', pos, n);
    if (nextDelim < pos) nextDelim = indexOr(record, delimiter, pos, n);
    if (nextDelim < nextQuote) {
      fields.push((field + record.slice(pos, nextDelim)).trim());
      field = '';
      pos = nextDelim + 1;
      continue;
    }
    if (nextQuote === n) {
      fields.push((field + record.slice(pos)).trim());
      return fields;
    }
    const before = field + record.slice(pos, nextQuote);
    if (!isBlankText(before)) {
      // A quote inside a field's text is kept as written.
      field = before + '"';
      pos = nextQuote + 1;
      continue;
    }
    // A quoted part: doubled quotes are one quote, a single quote ends it.
    field = '';
    let at = nextQuote + 1;
    for (;;) {
      const close = record.indexOf('"', at);
      if (close < 0) {
        fields.push((field + record.slice(at)).trim());
        return fields;
      }
      if (record.charCodeAt(close + 1) === QUOTE) {
        field += record.slice(at, close + 1);
        at = close + 2;
        continue;
      }
      field += record.slice(at, close);
      pos = close + 1;
      break;
    }
  }
}

function indexOr(text: string, search: string, from: number, none: number): number {
  const at = text.indexOf(search, from);
  return at < 0 ? none : at;
}

/** The first `count` non-blank lines (breaks CR LF, LF or CR), read without splitting the whole text. */
function firstLines(text: string, count: number): string[] {
  const lines: string[] = [];
  const breaks = /\r\n|\n|\r/g;
  let start = 0;
  while (lines.length < count && start <= text.length) {
    const m = breaks.exec(text);
    const end = m ? m.index : text.length;
    const line = text.slice(start, end);
    if (line.trim() !== '') lines.push(line);
    if (!m) break;
    start = breaks.lastIndex;
  }
  return lines;
}

function detectDelimiter(text: string): string {
  const lines = firstLines(text, detectionLines);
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
  const cells: string[] = [];
  let previous: readonly string[] = [];
  let start = 0;
  while (start < n) {
    let end = readPlainRecord(text, start, delim, cells, previous);
    if (end >= 0) {
      if (cells.some((cell) => cell !== '') || !isBlankRange(text, start, end)) rows.push((previous = cells.slice()));
    } else {
      end = recordEnd(text, start, delim);
      if (!isBlankRange(text, start, end)) rows.push((previous = splitStatementLine(text.slice(start, end), delimiter)));
    }
    start = afterBreak(text, end);
  }
  return { delimiter, rows };
}

function afterBreak(text: string, end: number): number {
  return end + (text.charCodeAt(end) === CR && text.charCodeAt(end + 1) === LF ? 2 : 1);
}

function isTrimmed(code: number): boolean {
  return isBlankCode(code) || code === CR || code === LF;
}

/**
 * Reads the record at `start` into `cells` in one pass when each of its fields is either
 * unquoted or one quoted part with nothing but blanks around it (what the two-step reading
 * gives for such records). Returns the record's end, or -1 when the record needs the general
 * reader. A cell equal to the same cell of the previous record is taken from it, so columns that
 * repeat one value keep one string.
 */
function readPlainRecord(text: string, start: number, delim: number, cells: string[], previous: readonly string[]): number {
  const n = text.length;
  cells.length = 0;
  let pos = start;
  for (;;) {
    let at = pos;
    let code = text.charCodeAt(at);
    while (at < n && code !== delim && isBlankCode(code)) code = text.charCodeAt(++at);
    let from: number;
    let to: number;
    let joined: string | null = null;
    if (code === QUOTE) {
      from = at + 1;
      let close = text.indexOf('"', from);
      while (close >= 0 && text.charCodeAt(close + 1) === QUOTE) {
        joined = (joined ?? '') + text.slice(from, close + 1);
        from = close + 2;
        close = text.indexOf('"', from);
      }
      if (close < 0) throw new Error(unclosedQuoteMessage());
      to = close;
      at = close + 1;
      code = text.charCodeAt(at);
      while (at < n && code !== delim && isBlankCode(code)) code = text.charCodeAt(++at);
      if (at < n && code !== delim && code !== CR && code !== LF) return -1;
    } else {
      from = at;
      while (at < n && code !== delim && code !== CR && code !== LF) code = text.charCodeAt(++at);
      to = at;
    }
    let cell: string;
    if (joined !== null) {
      cell = (joined + text.slice(from, to)).trim();
    } else {
      while (from < to && isTrimmed(text.charCodeAt(from))) from++;
      while (to > from && isTrimmed(text.charCodeAt(to - 1))) to--;
      const same = previous[cells.length];
      cell = same !== undefined && same.length === to - from && text.startsWith(same, from) ? same : text.slice(from, to);
    }
    cells.push(cell);
    if (at >= n || code !== delim) return at;
    pos = at + 1;
  }
}

/** The end of the record at `start`: the first line break outside quotes, or the end of the text. */
function recordEnd(text: string, start: number, delim: number): number {
  const n = text.length;
  // Outside quotes only line breaks and quotes matter; the text between them is skipped by search.
  let nextQuote = -1;
  let nextLf = -1;
  let nextCr = -1;
  let i = start;
  while (i < n) {
    if (nextQuote < i) nextQuote = indexOr(text, '"', i, n);
    if (nextLf < i) nextLf = indexOr(text, '\n', i, n);
    if (nextCr < i) nextCr = indexOr(text, '\r', i, n);
    i = Math.min(nextQuote, nextLf, nextCr);
    if (i === n) break;
    if (text.charCodeAt(i) !== QUOTE) return i;
    if (!quoteOpensField(text, start, i, delim)) {
      i += 1;
      continue;
    }
    // Inside quotes every character is kept; a doubled quote stays inside.
    let close = text.indexOf('"', i + 1);
    while (close >= 0 && text.charCodeAt(close + 1) === QUOTE) close = text.indexOf('"', close + 2);
    if (close < 0) throw new Error(unclosedQuoteMessage());
    i = close + 1;
  }
  return n;
}

/**
 * True when the quote at `at` starts a field: nothing but blanks lies between it and the record's
 * start or the last delimiter before it, and no quoted part opened in that stretch.
 */
function quoteOpensField(text: string, recordStart: number, at: number, delim: number): boolean {
  for (let j = at - 1; j >= recordStart; j--) {
    const code = text.charCodeAt(j);
    if (code === delim) return true;
    if (!isBlankCode(code)) return false;
  }
  return true;
}
