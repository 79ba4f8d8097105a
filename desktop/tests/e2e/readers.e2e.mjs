// The PDF and photo readers' libraries in the real window, under the host's content-security policy:
// PDF.js and tesseract.js are imported from app://main with the same files and options the readers
// use (web/src/features/readers/runtime.ts, ocr.ts, pdf.ts), a PDF and a receipt photo are read, and
// nothing reaches the network. The whole driver, host and web-process tree runs under strace, which
// records every connect(); only loopback addresses may appear. Run by CTest inside
// `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { check, exec, execAsync, newSession, run, scratchFolder, session, startDriver, until, wd } from './harness.mjs';

const straceArg = process.argv.indexOf('--strace');
const strace = straceArg > 0 ? process.argv[straceArg + 1] : null;

/** A one-page PDF with the given lines in Helvetica. */
function onePagePdf(lines) {
  const content = `BT /F1 12 Tf 72 770 Td 16 TL ${lines.map((l) => `(${l}) Tj T*`).join(' ')} ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

function receiptPng() {
  const lines = ['EDEKA Markt Hansen', 'SUMME EUR 12,40', 'MwSt 19% 1,98'];
  const args = ['-size', '720x260', 'xc:white', '-font', 'DejaVu-Sans', '-pointsize', '30', '-fill', 'black'];
  lines.forEach((line, i) => args.push('-annotate', `+30+${60 + 60 * i}`, line));
  return execFileSync('convert', [...args, 'png:-']);
}

// Runs in the page: the libraries from the app's own files, exactly as the readers load them.
const readInPage = `
  const [pdfData, pngData, done] = arguments;
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
  (async () => {
    const started = performance.now();
    const pdfjs = await import('/pdf.min.mjs');
    pdfjs.GlobalWorkerOptions.workerSrc = '/pdf.worker.min.mjs';
    const task = pdfjs.getDocument({ data: bytes(pdfData), useWorkerFetch: false, disableFontFace: true, isEvalSupported: false, verbosity: 0 });
    let pdfText = '';
    try {
      const doc = await task.promise;
      const page = await doc.getPage(1);
      for (const item of (await page.getTextContent()).items) pdfText += item.str + (item.hasEOL ? '\\n' : ' ');
    } finally {
      await task.destroy();
    }
    const tesseract = (await import('/ocr/tesseract.esm.min.js')).default;
    const statuses = new Set();
    const worker = await tesseract.createWorker('deu', 1, {
      workerPath: '/ocr/worker.min.js', corePath: '/ocr', langPath: '/ocr', workerBlobURL: false,
      gzip: true, cacheMethod: 'none', logger: (m) => statuses.add(m.status), errorHandler: () => {},
    });
    let ocrText = '';
    try {
      ocrText = (await worker.recognize(bytes(pngData))).data.text;
    } finally {
      await worker.terminate();
    }
    const resources = performance.getEntriesByType('resource').map((e) => e.name);
    done({ pdfText: pdfText.trim(), ocrText, statuses: [...statuses], violations, resources, ms: Math.round(performance.now() - started) });
  })().catch((e) => done({ error: String(e && e.message || e), violations }));
`;

/** The connect() calls to network addresses in the trace, split into loopback and outside ones. */
function networkConnects(trace) {
  const outside = [];
  const loopback = [];
  for (const line of trace.split('\n')) {
    if (!line.includes('connect(')) continue;
    const v4 = /sin_addr=inet_addr\("([^"]+)"\)/.exec(line);
    const v6 = /inet_pton\(AF_INET6, "([^"]+)"/.exec(line);
    const address = v4?.[1] ?? v6?.[1];
    if (!address) continue;
    // A name lookup counts as going outside even when the resolver listens on loopback.
    const lookup = /htons\(53\)/.test(line);
    if (!lookup && (address.startsWith('127.') || address === '::1' || address.startsWith('::ffff:127.'))) loopback.push(address);
    else outside.push(line.trim());
  }
  return { outside, loopback };
}

async function main() {
  const folder = scratchFolder('vn-e2e-readers');
  const traceFile = path.join(folder, 'connect.trace');
  execFileSync('mkdir', ['-p', folder]);
  const wrapper = strace ? [strace, '-f', '-qq', '--seccomp-bpf', '-e', 'trace=connect', '-o', traceFile] : [];
  await startDriver({ env: { ...process.env, XDG_DATA_HOME: path.join(folder, 'data') }, cwd: folder }, wrapper);
  await newSession();
  await wd('POST', `/session/${session}/url`, { url: 'app://main/' });
  await until('hydration', () =>
    exec(`return [...document.querySelectorAll('body *')].some((n) => Object.keys(n).some((k) => k.startsWith('__reactFiber')));`));

  const result = await execAsync(readInPage, [onePagePdf(['Kontoauszug', 'Saldo 1.234,56 EUR']).toString('base64'), receiptPng().toString('base64')]);
  check('no error while reading', !result.error, result.error ?? '');
  check('PDF text read by the PDF.js module and worker from app://main', result.pdfText === 'Kontoauszug\nSaldo 1.234,56 EUR', JSON.stringify(result.pdfText));
  check('receipt photo recognised with the OCR worker, engine and German model from app://main',
    /SUMME EUR 12,40/.test(result.ocrText ?? '') && /EDEKA/.test(result.ocrText ?? ''), JSON.stringify(result.ocrText));
  check('the German model was loaded', (result.statuses ?? []).includes('loading language traineddata'), JSON.stringify(result.statuses));
  check('no content-security violation while reading', (result.violations ?? []).length === 0, JSON.stringify(result.violations));
  // WebKit keeps no resource timing for its custom scheme; anything else the page loaded would be listed.
  const foreign = (result.resources ?? []).filter((url) => !url.startsWith('app://main/'));
  check('the page loaded nothing from another origin', foreign.length === 0, JSON.stringify(foreign));
  console.log(`read in ${result.ms} ms`);

  await wd('DELETE', `/session/${session}`).catch(() => {});
  if (strace) {
    await until('the trace', () => existsSync(traceFile), 5000).catch(() => false);
    const trace = existsSync(traceFile) ? readFileSync(traceFile, 'utf8') : '';
    const { outside, loopback } = networkConnects(trace);
    // The driver reaches the host's inspector over loopback: the trace covers the whole process tree.
    check('strace recorded the network connects of the process tree', loopback.length > 0, `${loopback.length} on loopback`);
    check('no connection left the loopback interface', outside.length === 0, outside.slice(0, 5).join(' | '));
  } else {
    check('strace is available for the network check', false, 'strace not found');
  }
}

await run(main, 150000);
