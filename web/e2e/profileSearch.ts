// Byte search through every file of a browser profile, for tests that check what stays on disk.
// LevelDB tables (.ldb, .sst) are read block by block with Snappy blocks unpacked; LevelDB logs
// (.log, MANIFEST) are read record by record, so a text split across two log blocks is still found;
// values that Chromium's IndexedDB stored Snappy-compressed (in a table, a log or a blob file) are
// unpacked too. Every file is also searched as it is, so nothing depends on recognising its format.
import fs from 'node:fs';
import path from 'node:path';

/** Unpacks one raw Snappy block (bytes after it are left alone); raises on input that is not one. */
export function snappyDecompress(input: Uint8Array): Uint8Array {
  let pos = 0;
  const varint = (): number => {
    let result = 0;
    let shift = 0;
    for (;;) {
      if (pos >= input.length || shift > 28) throw new Error('bad snappy length');
      const byte = input[pos++];
      result += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return result;
      shift += 7;
    }
  };
  const length = varint();
  // Snappy packs no more than a few dozen bytes into one byte: anything longer is no Snappy block.
  if (length > 64 * (input.length - pos) + 64) throw new Error('not a snappy block');
  const out = new Uint8Array(length);
  let written = 0;
  const little = (count: number): number => {
    if (pos + count > input.length) throw new Error('truncated snappy block');
    let value = 0;
    for (let i = 0; i < count; i++) value += input[pos + i] * 2 ** (8 * i);
    pos += count;
    return value;
  };
  const copy = (offset: number, count: number) => {
    if (offset === 0 || offset > written || written + count > length) throw new Error('bad snappy copy');
    for (let i = 0; i < count; i++, written++) out[written] = out[written - offset];
  };
  while (written < length) {
    if (pos >= input.length) throw new Error('truncated snappy block');
    const tag = input[pos++];
    const kind = tag & 3;
    if (kind === 0) {
      let count = tag >> 2;
      if (count >= 60) count = little(count - 59);
      count += 1;
      if (pos + count > input.length || written + count > length) throw new Error('bad snappy literal');
      out.set(input.subarray(pos, pos + count), written);
      pos += count;
      written += count;
    } else if (kind === 1) {
      const count = ((tag >> 2) & 7) + 4;
      copy(((tag >> 5) << 8) | little(1), count);
    } else if (kind === 2) {
      copy(little(2), (tag >> 2) + 1);
    } else {
      copy(little(4), (tag >> 2) + 1);
    }
  }
  return out;
}

function readVarint(bytes: Uint8Array, at: { pos: number }): number {
  let result = 0;
  let shift = 0;
  for (;;) {
    if (at.pos >= bytes.length || shift > 63) throw new Error('bad varint');
    const byte = bytes[at.pos++];
    result += (byte & 0x7f) * 2 ** shift;
    if (byte < 0x80) return result;
    shift += 7;
  }
}

const tableMagic = [0x57, 0xfb, 0x80, 0x8b, 0x24, 0x75, 0x47, 0xdb];

/** The contents of one table block (Snappy unpacked) at a block handle. */
function tableBlock(file: Uint8Array, offset: number, size: number): Uint8Array {
  if (offset + size + 5 > file.length) throw new Error('block outside the table');
  const raw = file.subarray(offset, offset + size);
  const type = file[offset + size];
  if (type === 0) return raw;
  if (type === 1) return snappyDecompress(raw);
  throw new Error(`unknown block compression ${type}`);
}

/** Values of the entries of a table block (the handles, in an index block). */
function blockValues(block: Uint8Array): Uint8Array[] {
  if (block.length < 4) return [];
  const restarts = new DataView(block.buffer, block.byteOffset, block.length).getUint32(block.length - 4, true);
  const end = block.length - 4 - 4 * restarts;
  const values: Uint8Array[] = [];
  const at = { pos: 0 };
  while (at.pos < end) {
    readVarint(block, at);
    const unshared = readVarint(block, at);
    const valueLength = readVarint(block, at);
    at.pos += unshared;
    values.push(block.subarray(at.pos, at.pos + valueLength));
    at.pos += valueLength;
  }
  return values;
}

/** Every block of a LevelDB table, unpacked: the data blocks, the index and the meta blocks. */
export function leveldbTableBlocks(file: Uint8Array): Uint8Array[] {
  if (file.length < 48 || !tableMagic.every((byte, i) => file[file.length - 8 + i] === byte)) return [];
  const footer = { pos: file.length - 48 };
  const metaOffset = readVarint(file, footer);
  const metaSize = readVarint(file, footer);
  const indexOffset = readVarint(file, footer);
  const indexSize = readVarint(file, footer);
  const index = tableBlock(file, indexOffset, indexSize);
  const blocks = [index, tableBlock(file, metaOffset, metaSize)];
  for (const handle of blockValues(index)) {
    const at = { pos: 0 };
    const offset = readVarint(handle, at);
    const size = readVarint(handle, at);
    blocks.push(tableBlock(file, offset, size));
  }
  return blocks;
}

/** The records of a LevelDB log file, fragments joined. */
export function leveldbLogRecords(file: Uint8Array): Uint8Array[] {
  const blockSize = 32768;
  const records: Uint8Array[] = [];
  let pending: Uint8Array[] = [];
  let pos = 0;
  while (pos + 7 <= file.length) {
    const left = blockSize - (pos % blockSize);
    if (left < 7) {
      pos += left;
      continue;
    }
    const length = file[pos + 4] | (file[pos + 5] << 8);
    const type = file[pos + 6];
    if (type === 0) {
      // Zero padding (a preallocated tail): go on at the next block.
      pos += left;
      continue;
    }
    const data = file.subarray(pos + 7, Math.min(file.length, pos + 7 + length));
    pos += 7 + length;
    if (type === 1) {
      records.push(data);
      pending = [];
    } else if (type === 2) {
      pending = [data];
    } else if (type === 3) {
      pending.push(data);
    } else if (type === 4) {
      pending.push(data);
      records.push(Buffer.concat(pending));
      pending = [];
    }
  }
  if (pending.length) records.push(Buffer.concat(pending));
  return records;
}

/** Header of an IndexedDB value that Chromium stored Snappy-compressed. */
const compressedValue = Buffer.from([0xff, 0x11, 0x02]);

/** Every compressed IndexedDB value inside the bytes, unpacked. */
export function compressedValues(bytes: Uint8Array): Uint8Array[] {
  const buffer = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: Uint8Array[] = [];
  for (let at = buffer.indexOf(compressedValue); at >= 0; at = buffer.indexOf(compressedValue, at + 1)) {
    try {
      out.push(snappyDecompress(buffer.subarray(at + compressedValue.length)));
    } catch {
      /* the header bytes by chance */
    }
  }
  return out;
}

/** The byte sequences a text can take in a file: UTF-8 (also V8's one-byte strings) and UTF-16LE. */
function needles(text: string): Buffer[] {
  return [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
}

export interface ProfileHit {
  /** Path of the file, relative to the profile. */
  file: string;
  /** How the text was found: "raw", "table block" or "log record". */
  where: string;
  text: string;
}

function listFiles(dir: string): string[] {
  const out: string[] = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...listFiles(full));
    else if (entry.isFile()) out.push(full);
  }
  return out;
}

/**
 * Every place in the profile where one of the texts is found. A file whose LevelDB structure cannot
 * be read is still searched as it is.
 */
export function searchProfile(profileDir: string, texts: readonly string[]): ProfileHit[] {
  const hits: ProfileHit[] = [];
  const patterns = texts.map((text) => ({ text, bytes: needles(text) }));
  for (const file of listFiles(profileDir)) {
    const content = fs.readFileSync(file);
    const parts: { where: string; bytes: Uint8Array }[] = [{ where: 'raw', bytes: content }];
    const name = path.basename(file);
    try {
      if (/\.(ldb|sst)$/.test(name)) {
        for (const block of leveldbTableBlocks(content)) parts.push({ where: 'table block', bytes: block });
      } else if (/\.log$/.test(name) || name.startsWith('MANIFEST-')) {
        for (const record of leveldbLogRecords(content)) parts.push({ where: 'log record', bytes: record });
      }
    } catch {
      /* not of the expected format: searched as it is */
    }
    for (const { where, bytes } of [...parts]) {
      for (const value of compressedValues(bytes)) parts.push({ where: `compressed value in ${where}`, bytes: value });
    }
    const relative = path.relative(profileDir, file);
    for (const { text, bytes: forms } of patterns) {
      const part = parts.find(({ bytes }) => {
        const buffer = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        return forms.some((form) => buffer.includes(form));
      });
      if (part) hits.push({ file: relative, where: part.where, text });
    }
  }
  return hits;
}
