// Writes the web edition's own files into a static export: the service worker "/sw.js" (build
// version and precache list filled in) and the static host's header rules "/_headers", whose
// content-security policy lists the hashes of every inline script of every page. The inline scripts
// are found and hashed exactly as the desktop host's asset builder does, so both editions allow the
// same scripts. Run after `next build` and the reader assets: `node tools/web-edition.mjs out`.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import nextEnv from '@next/env';

const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f' || c === '\v';

/**
 * The bodies of the inline `script` elements of a page in document order (elements with a src
 * attribute are left out). Tag and attribute names are matched case-insensitively; quoted attribute
 * values may hold ">". An element that is not closed ends the search.
 */
export function inlineScripts(html) {
  const lowerHtml = html.toLowerCase();
  const scripts = [];
  let pos = 0;
  for (;;) {
    pos = lowerHtml.indexOf('<script', pos);
    if (pos < 0) break;
    let i = pos + 7;
    if (i < html.length && !isSpace(html[i]) && html[i] !== '>' && html[i] !== '/') {
      pos = i; // e.g. "<scripts"
      continue;
    }
    let hasSrc = false;
    let closed = false;
    while (i < html.length) {
      while (i < html.length && isSpace(html[i])) ++i;
      if (i >= html.length) break;
      if (html[i] === '>') { ++i; closed = true; break; }
      if (html[i] === '/') { ++i; continue; }
      const nameStart = i;
      while (i < html.length && !isSpace(html[i]) && html[i] !== '=' && html[i] !== '>' && html[i] !== '/') ++i;
      if (lowerHtml.slice(nameStart, i) === 'src') hasSrc = true;
      while (i < html.length && isSpace(html[i])) ++i;
      if (i < html.length && html[i] === '=') {
        ++i;
        while (i < html.length && isSpace(html[i])) ++i;
        if (i < html.length && (html[i] === '"' || html[i] === "'")) {
          const quote = html[i++];
          while (i < html.length && html[i] !== quote) ++i;
          if (i < html.length) ++i;
        } else {
          while (i < html.length && !isSpace(html[i]) && html[i] !== '>') ++i;
        }
      }
    }
    if (!closed) break;
    const end = lowerHtml.indexOf('</script', i);
    if (end < 0) break;
    if (!hasSrc) scripts.push(html.slice(i, end));
    pos = end + 8;
  }
  return scripts;
}

/** The CSP source expression of a script's exact bytes (UTF-8): 'sha256-<Base64>'. */
export function scriptHashExpression(text) {
  return `'sha256-${crypto.createHash('sha256').update(Buffer.from(text, 'utf8')).digest('base64')}'`;
}

/** The origin of an https address ("https://host[:port]"), or null for anything else. */
function httpsOrigin(address) {
  try {
    const url = new URL(String(address ?? '').trim());
    return url.protocol === 'https:' && url.hostname ? url.origin : null;
  } catch {
    return null;
  }
}

/** Local services the front end may call: document extraction, AI gateway, bank gateway. */
const localServices = ['http://127.0.0.1:4339', 'http://127.0.0.1:4340', 'http://127.0.0.1:4341'];

/**
 * The web edition's policy: the desktop policy without the IPC sources, with `manifest-src` and
 * `frame-ancestors`, and with every inline-script hash of the export in `script-src`.
 */
export function webContentSecurityPolicy({ scriptHashes, cloudProjectUrl, quoteHost }) {
  const connect = ["'self'", httpsOrigin(cloudProjectUrl), httpsOrigin(quoteHost), ...localServices].filter(Boolean);
  return [
    "default-src 'self'",
    ['script-src', "'self'", "'wasm-unsafe-eval'", ...scriptHashes].join(' '),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    "font-src 'self'",
    ['connect-src', ...connect].join(' '),
    "worker-src 'self' blob:",
    "manifest-src 'self'",
    "object-src 'none'",
    "frame-src 'none'",
    "frame-ancestors 'none'",
    "base-uri 'self'",
    "form-action 'none'",
  ].join('; ');
}

/** The header rules as [pattern, [[name, value], …]] blocks, in file order. */
export function headerRules(policy) {
  return [
    ['/*', [
      ['Content-Security-Policy', policy],
      ['X-Content-Type-Options', 'nosniff'],
      ['X-Frame-Options', 'DENY'],
      ['Referrer-Policy', 'no-referrer'],
      ['Permissions-Policy', 'geolocation=(), payment=(), usb=(), camera=(), microphone=(self), interest-cohort=()'],
      ['Strict-Transport-Security', 'max-age=31536000'],
      ['Cross-Origin-Opener-Policy', 'same-origin'],
    ]],
    ['/sw.js', [['Cache-Control', 'no-cache']]],
    ['/updates/latest.json', [['Cache-Control', 'no-cache']]],
    ['/download/*', [
      ['Cache-Control', 'no-cache'],
      ['Content-Disposition', 'attachment; filename="VELLANORDA-Setup.exe"'],
    ]],
  ];
}

/** The "/_headers" file text of the rules: a pattern line, then one indented line per header. */
export function formatHeaderRules(rules) {
  return rules.map(([pattern, headers]) => [pattern, ...headers.map(([name, value]) => `  ${name}: ${value}`)].join('\n')).join('\n\n') + '\n';
}

/** Relative file paths of the export (forward slashes), sorted; hidden files and folders left out. */
export function listExport(outDir) {
  const files = [];
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.name.startsWith('.')) continue;
      const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(path.join(dir, entry.name), relative);
      else if (entry.isFile()) files.push(relative);
    }
  };
  walk(outDir, '');
  return files.sort();
}

const isHtmlPage = (file) => file.endsWith('.html');

/**
 * The addresses the service worker stores at install: every page as its folder address with a
 * trailing "/", and every other file except the worker itself, the header rules, the text-recognition
 * files (stored on first use) and the not-found page's own files.
 */
export function precacheList(files) {
  const addresses = [];
  for (const file of files) {
    if (file === 'sw.js' || file === '_headers' || file.startsWith('ocr/') || file.startsWith('_not-found/')) continue;
    if (isHtmlPage(file)) {
      if (file === 'index.html') addresses.push('/');
      else if (file.endsWith('/index.html')) addresses.push(`/${file.slice(0, -'index.html'.length)}`);
      continue;
    }
    addresses.push(`/${file}`);
  }
  return addresses.map((address) => address.split('/').map((segment) => encodeURIComponent(segment)).join('/'));
}

/** A 16-digit hexadecimal version over the paths and bytes of the export's files. */
export function buildVersion(entries) {
  const hash = crypto.createHash('sha256');
  for (const [name, bytes] of entries) {
    hash.update(name);
    hash.update('\0');
    hash.update(bytes);
    hash.update('\0');
  }
  return hash.digest('hex').slice(0, 16);
}

/** The worker source with its build version and precache list filled in. */
export function stampServiceWorker(template, version, addresses) {
  if (!template.includes('__VN_BUILD_VERSION__') || !template.includes('__VN_PRECACHE_LIST__')) {
    throw new Error('web-edition: the service worker template lacks its placeholders');
  }
  return template
    .replace('"__VN_BUILD_VERSION__"', JSON.stringify(version))
    .replace('"__VN_PRECACHE_LIST__"', JSON.stringify(addresses, null, 0).replace(/","/g, '",\n  "'));
}

/** Writes "/sw.js" and "/_headers" into the export. */
export function writeWebEdition(outDir, { cloudProjectUrl = '', quoteHost = 'https://www.tradegate.de' } = {}) {
  if (!fs.existsSync(path.join(outDir, 'index.html'))) throw new Error(`web-edition: no export in ${outDir}`);
  const files = listExport(outDir);
  const scriptHashes = [];
  for (const file of files.filter(isHtmlPage)) {
    for (const script of inlineScripts(fs.readFileSync(path.join(outDir, file), 'utf8'))) {
      const expression = scriptHashExpression(script);
      if (!scriptHashes.includes(expression)) scriptHashes.push(expression);
    }
  }
  const addresses = precacheList(files);
  const version = buildVersion(files.filter((file) => file !== 'sw.js' && file !== '_headers')
    .map((file) => [file, fs.readFileSync(path.join(outDir, file))]));
  const template = fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'sw.template.js'), 'utf8');
  fs.writeFileSync(path.join(outDir, 'sw.js'), stampServiceWorker(template, version, addresses));
  const policy = webContentSecurityPolicy({ scriptHashes, cloudProjectUrl, quoteHost });
  fs.writeFileSync(path.join(outDir, '_headers'), formatHeaderRules(headerRules(policy)));
  return { version, addresses, scriptHashes, policy };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
  const out = path.resolve(process.argv[2] ?? path.join(web, 'out'));
  // The build settings as `next build` saw them: the environment, then web/.env.production.local,
  // .env.local, .env.production and .env, so the policy allows the project the bundle calls.
  nextEnv.loadEnvConfig(web, false, { info: () => {}, error: console.error });
  try {
    const { version, addresses, scriptHashes } = writeWebEdition(out, {
      cloudProjectUrl: process.env.NEXT_PUBLIC_SUPABASE_URL ?? '',
      quoteHost: process.env.VN_QUOTE_HOST || 'https://www.tradegate.de',
    });
    console.log(`web-edition: version ${version}, ${addresses.length} precached addresses, ${scriptHashes.length} inline-script hashes`);
  } catch (error) {
    console.error(error instanceof Error ? error.message : String(error));
    process.exit(1);
  }
}
