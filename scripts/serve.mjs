// Static server for the exported web edition, bound to 127.0.0.1 only. Text files go out Brotli- or
// gzip-compressed when the browser accepts it; compressed bodies are kept until the file changes.
// With `headerRules` it sends the headers of the export's "/_headers" file, as the static host does.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/x-icon', '.woff2': 'font/woff2',
  '.wasm': 'application/wasm', '.gz': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
};

/** Types worth compressing: text and wasm; images, fonts and .gz files are compressed already. */
const COMPRESSIBLE = new Set(['.html', '.js', '.mjs', '.css', '.json', '.txt', '.svg', '.wasm', '.webmanifest', '.map']);
const MIN_COMPRESS_BYTES = 1024;

/**
 * The encoding to answer an Accept-Encoding header with: "br" when it is accepted at least as much as
 * gzip, else "gzip", else null (the plain body). A q-value of 0 refuses; "*" stands for the others.
 */
export function chooseEncoding(header) {
  const weights = new Map();
  for (const part of String(header ?? '').split(',')) {
    const [name, ...params] = part.split(';').map((s) => s.trim());
    if (!name) continue;
    let q = 1;
    for (const param of params) {
      const m = /^q=([0-9.]+)$/i.exec(param);
      if (m) q = Number(m[1]);
    }
    weights.set(name.toLowerCase(), Number.isFinite(q) ? q : 0);
  }
  const weight = (name) => weights.get(name) ?? weights.get('*') ?? 0;
  const br = weight('br');
  const gzip = weight('gzip');
  if (br > 0 && br >= gzip) return 'br';
  if (gzip > 0) return 'gzip';
  return null;
}

function compress(data, encoding) {
  return new Promise((resolve, reject) => {
    const done = (err, out) => (err ? reject(err) : resolve(out));
    if (encoding === 'br') {
      zlib.brotliCompress(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 9, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length } }, done);
    } else {
      zlib.gzip(data, { level: 9 }, done);
    }
  });
}

/**
 * Reads header rules: a line with a path pattern starts a block, indented "Name: value" lines below
 * it are its headers; blank lines and lines starting with "#" are skipped.
 */
export function parseHeaderRules(text) {
  const rules = [];
  for (const line of String(text).split(/\r?\n/)) {
    if (!line.trim() || line.trim().startsWith('#')) continue;
    if (!/^\s/.test(line)) {
      rules.push({ pattern: line.trim(), headers: [] });
      continue;
    }
    const colon = line.indexOf(':');
    const current = rules[rules.length - 1];
    if (!current || colon < 0) continue;
    current.headers.push([line.slice(0, colon).trim(), line.slice(colon + 1).trim()]);
  }
  return rules;
}

/** True when a pattern matches the path: exact, or with a final "*" matching any rest. */
export function patternMatches(pattern, pathname) {
  return pattern.endsWith('*') ? pathname.startsWith(pattern.slice(0, -1)) : pathname === pattern;
}

/** The headers of every matching rule in file order; a later rule's header of the same name wins. */
export function headersFor(rules, pathname) {
  const out = {};
  for (const rule of rules) {
    if (!patternMatches(rule.pattern, pathname)) continue;
    for (const [name, value] of rule.headers) out[name] = value;
  }
  return out;
}

/** A worker without a fetch handler: it caches nothing and every request goes to the network. */
const passThroughWorker = '// Stand-in of the service worker: no caching.\nself.addEventListener("install", () => self.skipWaiting());\n';

/**
 * `headerRules`: send the headers of "/_headers". `serviceWorker` false: answer "/sw.js" with a
 * pass-through worker, so that pages keep going to the network (browser tests of other features).
 */
export function createStaticServer(rootDir, { headerRules = false, serviceWorker = true } = {}) {
  const root = path.resolve(rootDir);
  let rulesCache = { stamp: '', rules: [] };
  const rulesFor = (pathname) => {
    if (!headerRules) return {};
    const file = path.join(root, '_headers');
    let stamp = '';
    try {
      const stat = fs.statSync(file);
      stamp = `${stat.mtimeMs} ${stat.size}`;
    } catch { /* no rules */ }
    if (stamp !== rulesCache.stamp) {
      let text = '';
      try { text = stamp ? fs.readFileSync(file, 'utf8') : ''; } catch { /* no rules */ }
      rulesCache = { stamp, rules: parseHeaderRules(text) };
    }
    return headersFor(rulesCache.rules, pathname);
  };
  /** file + encoding → { stamp, body: Promise<Buffer> } */
  const compressed = new Map();

  const compressedBody = (file, stat, data, encoding) => {
    const key = `${encoding} ${file}`;
    const stamp = `${stat.mtimeMs} ${stat.size}`;
    const cached = compressed.get(key);
    if (cached && cached.stamp === stamp) return cached.body;
    const body = compress(data, encoding);
    compressed.set(key, { stamp, body });
    body.catch(() => compressed.delete(key));
    return body;
  };

  const send = async (req, res, status, file, stat, data, headers) => {
    const ext = path.extname(file);
    const encoding = COMPRESSIBLE.has(ext) && data.length >= MIN_COMPRESS_BYTES ? chooseEncoding(req.headers['accept-encoding']) : null;
    const all = { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', ...headers };
    if (COMPRESSIBLE.has(ext)) all.Vary = 'Accept-Encoding';
    let body = data;
    if (encoding) {
      try {
        body = await compressedBody(file, stat, data, encoding);
        all['Content-Encoding'] = encoding;
      } catch {
        body = data;
      }
    }
    all['Content-Length'] = body.length;
    res.writeHead(status, all);
    res.end(req.method === 'HEAD' ? undefined : body);
  };

  const read = (file) => new Promise((resolve) => {
    fs.stat(file, (statErr, stat) => {
      if (statErr || !stat.isFile()) { resolve(null); return; }
      fs.readFile(file, (err, data) => resolve(err ? null : { stat, data }));
    });
  });

  return http.createServer(async (req, res) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (!serviceWorker && pathname === '/sw.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8', 'Cache-Control': 'no-cache' }).end(passThroughWorker);
      return;
    }
    let file = path.resolve(root, '.' + pathname);
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      if (fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    } catch { /* handled below */ }
    try {
      const found = await read(file);
      if (found) {
        await send(req, res, 200, file, found.stat, found.data, { 'Cache-Control': 'no-cache', ...rulesFor(pathname) });
        return;
      }
      const notFoundFile = path.join(root, '404.html');
      const notFound = await read(notFoundFile);
      if (notFound) await send(req, res, 404, notFoundFile, notFound.stat, notFound.data, rulesFor(pathname));
      else res.writeHead(404, { 'Content-Type': TYPES['.html'] }).end('Not found');
    } catch {
      if (!res.headersSent) res.writeHead(500).end();
      else res.destroy();
    }
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const [dir, port] = process.argv.slice(2);
  createStaticServer(dir, { headerRules: true }).listen(Number(port ?? 3077), '127.0.0.1');
}
