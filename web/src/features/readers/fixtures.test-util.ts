// Small files made by the tests: PDFs written object by object (optionally encrypted with the
// standard security handler, so that opening them needs a password), and a receipt photo drawn by
// ImageMagick. Also points the readers at the npm packages, for tests that run in Node.
import '../../../test/node-polyfills.cjs';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import type { OcrLibrary, PdfLibrary, ReaderRuntime } from './runtime';

export interface PdfOptions {
  /** Encrypts the file (RC4, 40 bits) so that it opens only with this password. */
  userPassword?: string;
}

const padding = Buffer.from('28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a', 'hex');

function rc4(key: Buffer, data: Buffer): Buffer {
  const s = Array.from({ length: 256 }, (_, i) => i);
  for (let i = 0, j = 0; i < 256; i++) {
    j = (j + s[i] + key[i % key.length]) & 255;
    [s[i], s[j]] = [s[j], s[i]];
  }
  const out = Buffer.alloc(data.length);
  for (let n = 0, i = 0, j = 0; n < data.length; n++) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    [s[i], s[j]] = [s[j], s[i]];
    out[n] = data[n] ^ s[(s[i] + s[j]) & 255];
  }
  return out;
}

const md5 = (...parts: Buffer[]) => createHash('md5').update(Buffer.concat(parts)).digest();
const padded = (password: string) => Buffer.concat([Buffer.from(password, 'latin1'), padding]).subarray(0, 32);

/** A PDF string body in WinAnsi: Latin-1 letters as they are, the euro sign as byte 0x80. */
function escapePdfText(text: string): string {
  return text.replace(/[\\()]/g, (c) => `\\${c}`).replace(/€/g, '\\200');
}

/**
 * A PDF with one page per entry; each page shows its lines in Helvetica (WinAnsi, so German letters
 * work). A page given as null has no text layer: it only paints a rectangle, like a scan.
 */
export function makePdf(pages: ReadonlyArray<readonly string[] | null>, options: PdfOptions = {}): Uint8Array {
  const fileId = createHash('md5').update(JSON.stringify(pages)).digest();
  const permissions = -4;
  let key: Buffer | null = null;
  let ownerEntry: Buffer | null = null;
  let userEntry: Buffer | null = null;
  if (options.userPassword !== undefined) {
    ownerEntry = rc4(md5(padded('owner-' + options.userPassword)).subarray(0, 5), padded(options.userPassword));
    const p = Buffer.alloc(4);
    p.writeInt32LE(permissions);
    key = md5(padded(options.userPassword), ownerEntry, p, fileId).subarray(0, 5);
    userEntry = rc4(key, padding);
  }
  const objectKey = (number: number) => {
    const suffix = Buffer.from([number & 255, (number >> 8) & 255, (number >> 16) & 255, 0, 0]);
    return md5(key!, suffix).subarray(0, 10);
  };

  const objects: Buffer[] = [];
  const add = (body: Buffer | string) => {
    objects.push(typeof body === 'string' ? Buffer.from(body, 'latin1') : body);
    return objects.length;
  };
  const stream = (number: number, content: string) => {
    let data: Buffer = Buffer.from(content, 'latin1');
    if (key) data = rc4(objectKey(number), data);
    return Buffer.concat([Buffer.from(`<< /Length ${data.length} >>\nstream\n`, 'latin1'), data, Buffer.from('\nendstream', 'latin1')]);
  };

  add('<< /Type /Catalog /Pages 2 0 R >>');
  add(''); // the page tree, filled in below
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  const kids: number[] = [];
  for (const lines of pages) {
    const contentNumber = objects.length + 1;
    // Long pages get a smaller leading, so that every line stays on the page.
    const leading = lines === null ? 14 : Math.min(14, 720 / Math.max(1, lines.length));
    const content = lines === null
      ? '0.8 g 72 500 300 200 re f'
      : `BT /F1 ${(leading * 0.8).toFixed(2)} Tf 40 790 Td ${leading.toFixed(2)} TL ${lines.map((line) => `(${escapePdfText(line)}) Tj T*`).join(' ')} ET`;
    add(stream(contentNumber, content));
    kids.push(add(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${contentNumber} 0 R /Resources << /Font << /F1 ${font} 0 R >> >> >>`));
  }
  objects[1] = Buffer.from(`<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${kids.length} >>`, 'latin1');
  const encrypt = ownerEntry && userEntry
    ? add(`<< /Filter /Standard /V 1 /R 2 /O <${ownerEntry.toString('hex')}> /U <${userEntry.toString('hex')}> /P ${permissions} >>`)
    : null;

  const chunks: Buffer[] = [Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n', 'latin1')];
  let length = chunks[0].length;
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(length);
    const chunk = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`, 'latin1'), body, Buffer.from('\nendobj\n', 'latin1')]);
    chunks.push(chunk);
    length += chunk.length;
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`)].join('');
  const id = fileId.toString('hex');
  const trailer = `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /ID [<${id}> <${id}>]${encrypt ? ` /Encrypt ${encrypt} 0 R` : ''} >>\nstartxref\n${length}\n%%EOF\n`;
  chunks.push(Buffer.from(xref + trailer, 'latin1'));
  return new Uint8Array(Buffer.concat(chunks));
}

/** A PNG of black text lines on white, drawn by ImageMagick. */
export function textPng(lines: readonly string[], options: { width?: number; pointSize?: number } = {}): Uint8Array {
  const pointSize = options.pointSize ?? 30;
  const step = Math.round(pointSize * 1.6);
  const args = ['-size', `${options.width ?? 720}x${step * lines.length + step}`, 'xc:white', '-font', 'DejaVu-Sans', '-pointsize', String(pointSize), '-fill', 'black'];
  lines.forEach((line, i) => args.push('-annotate', `+30+${step * (i + 1)}`, line));
  args.push('png:-');
  return new Uint8Array(execFileSync('convert', args, { maxBuffer: 64 * 1024 * 1024 }));
}

export const receiptLines = ['Bäckerei Sonnenschein', 'Datum 05.03.2026', 'Brötchen 2,40', 'SUMME EUR 12,40', 'MwSt 7% 0,81', 'Kartenzahlung girocard'];

const require = createRequire(import.meta.url);
const webDir = path.resolve(path.dirname(require.resolve('pdfjs-dist/package.json')), '..', '..');

/** The readers with the npm packages' Node builds (PDF.js legacy build, tesseract.js in worker threads). */
export function nodeReaderRuntime(overrides: Partial<ReaderRuntime> = {}): ReaderRuntime {
  return {
    loadPdf: async () => (await import('pdfjs-dist/legacy/build/pdf.mjs')) as unknown as PdfLibrary,
    pdfWorkerSrc: pathToFileURL(require.resolve('pdfjs-dist/legacy/build/pdf.worker.mjs')).href,
    loadOcr: async () => (await import('tesseract.js')).default as unknown as OcrLibrary,
    ocrPaths: { langPath: path.join(webDir, 'node_modules', '@tesseract.js-data', 'deu', '4.0.0_best_int') },
    ocrStallMs: 30_000,
    ...overrides,
  };
}
