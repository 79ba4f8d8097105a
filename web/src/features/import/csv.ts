// Statement CSV reading: byte decoding, delimiter detection and quote-aware records.
import { tr } from '@/lib/i18n';

export type StatementEncoding = 'utf-8' | 'windows-1252';

/** Strict UTF-8 with a leading byte-order mark removed; anything else is read as Windows-1252. */
export function decodeStatementBytes(bytes: Uint8Array | ArrayBuffer): { text: string; encoding: StatementEncoding } {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    // ignoreBOM false: the decoder drops one leading byte-order mark itself.
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: false }).decode(view);
    return { text, encoding: 'utf-8' };
  } catch {
    return { text: new TextDecoder('windows-1252').decode(view), encoding: 'windows-1252' };
  }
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
