import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import {
  formatHeaderRules, headerRules, inlineScripts, precacheList, scriptHashExpression, stampServiceWorker,
  webContentSecurityPolicy, writeWebEdition,
// @ts-expect-error plain ES module without types
} from '../tools/web-edition.mjs';
// @ts-expect-error plain ES module without types
import { createStaticServer, headersFor, parseHeaderRules } from '../../scripts/serve.mjs';

// The same page and hashes as the desktop asset builder's test, so both editions allow the same scripts.
const hashOfAbc = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";
const hashOfEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
const startPage =
  '<!DOCTYPE html><html><head><script src="/_next/static/chunks/a.js" async=""></script>'
  + '<SCRIPT id="_R_">abc</SCRIPT><script></script>'
  + "<script type='text/javascript' data-x=\"a>b\">x(1)</script></head><body>start</body></html>";

describe('inline scripts and their hashes', () => {
  it.each([
    ['the desktop fixture page', startPage, ['abc', '', 'x(1)']],
    ['a "<scripts" tag and a src in capitals', '<scripts>no</scripts><script SRC=a.js></script><script>y()</script>', ['y()']],
    ['an unquoted attribute and a self-closing slash', '<script type=module / >m()</script>', ['m()']],
    ['an element that is never closed', '<script>a()</script><script>b()', ['a()']],
    ['a tag that never ends', '<script>a()</script><script type="x', ['a()']],
    ['bytes outside ASCII kept exactly', '<script>t("Gehalt · März")</script>', ['t("Gehalt · März")']],
  ])('%s', (_name, html, bodies) => {
    expect(inlineScripts(html)).toEqual(bodies);
  });

  it('hashes the exact UTF-8 bytes', () => {
    expect(scriptHashExpression('abc')).toBe(hashOfAbc);
    expect(scriptHashExpression('')).toBe(hashOfEmpty);
    expect(scriptHashExpression('abd')).not.toBe(hashOfAbc);
    expect(scriptHashExpression('ä')).toBe("'sha256-M+bXP+6CkEyNevt43hFU0ejcKg7bCBIOY99bk4XC2cw='"); // two UTF-8 bytes, not one UTF-16 unit
  });
});

describe('content-security policy of the web edition', () => {
  it('lists the directives in order, with the hashes, the project host and the local services', () => {
    const policy = webContentSecurityPolicy({
      scriptHashes: ["'sha256-A'", "'sha256-B'"],
      cloudProjectUrl: 'https://abc.supabase.co/',
      quoteHost: 'https://quotes.example/path',
    });
    expect(policy).toBe(
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-A' 'sha256-B'; style-src 'self' 'unsafe-inline'; "
      + "img-src 'self' data: blob:; font-src 'self'; connect-src 'self' https://abc.supabase.co https://quotes.example "
      + 'http://127.0.0.1:4339 http://127.0.0.1:4340 http://127.0.0.1:4341; '
      + "worker-src 'self' blob:; manifest-src 'self'; object-src 'none'; frame-src 'none'; frame-ancestors 'none'; "
      + "base-uri 'self'; form-action 'none'",
    );
    expect(policy).not.toContain('ipc');
  });

  it.each([
    ['no cloud project', ''],
    ['a plain-http project address', 'http://abc.supabase.co'],
    ['no address at all', 'not a url'],
  ])('leaves out %s', (_name, cloudProjectUrl) => {
    const policy = webContentSecurityPolicy({ scriptHashes: [], cloudProjectUrl, quoteHost: 'https://q.example' });
    expect(policy).toContain("connect-src 'self' https://q.example http://127.0.0.1:4339 ");
    expect(policy).not.toContain('supabase');
  });
});

describe('precache list', () => {
  it('holds page folders and files, never the worker, the header rules, the text-recognition files or the not-found page', () => {
    const files = [
      '404.html', '404/index.html', '_headers', '_next/static/chunks/a.js', '_not-found/index.html', '_not-found/index.txt',
      'dashboard/index.html', 'dashboard/index.txt', 'favicon.ico', 'icons/icon-192.png', 'index.html', 'index.txt',
      'manifest.webmanifest', 'ocr/deu.traineddata.gz', 'ocr/worker.min.js', 'pdf.worker.min.mjs', 'sw.js', 'space name/x%.json',
    ];
    expect(precacheList(files)).toEqual([
      '/404/', '/_next/static/chunks/a.js', '/dashboard/', '/dashboard/index.txt', '/favicon.ico', '/icons/icon-192.png', '/',
      '/index.txt', '/manifest.webmanifest', '/pdf.worker.min.mjs', '/space%20name/x%25.json',
    ]);
  });

  it('refuses a worker template without its placeholders', () => {
    expect(() => stampServiceWorker('const VERSION = "x";', 'v', [])).toThrow(/placeholders/);
  });
});

describe('writing the web edition into an export', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-web-edition-'));
  const write = (relative: string, content: string) => {
    fs.mkdirSync(path.dirname(path.join(dir, relative)), { recursive: true });
    fs.writeFileSync(path.join(dir, relative), content);
  };
  let server: http.Server;
  let base = '';
  beforeAll(async () => {
    write('index.html', startPage);
    write('settings/index.html', '<html>settings<script>abc</script><script>s()</script></html>');
    write('404.html', '<html>404<script>nf()</script></html>');
    write('_next/static/chunks/a.js', 'console.log(1)');
    write('ocr/worker.min.js', 'w()');
    write('.vn-source-sha256', 'stamp');
    server = createStaticServer(dir, { headerRules: true });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(async () => {
    await new Promise<void>((resolve) => server.close(() => resolve()));
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const get = (pathname: string) => new Promise<{ status: number; headers: http.IncomingHttpHeaders; body: string }>((resolve, reject) => {
    http.get(base + pathname, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => { body += chunk; });
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body }));
    }).on('error', reject);
  });

  it('lists every distinct inline-script hash of every page once, and stamps the worker', () => {
    const first = writeWebEdition(dir, { cloudProjectUrl: '', quoteHost: 'https://q.example' });
    expect(first.scriptHashes).toEqual([
      scriptHashExpression('nf()'), // 404.html comes first by path
      hashOfAbc, hashOfEmpty, scriptHashExpression('x(1)'), scriptHashExpression('s()'),
    ]);
    expect(first.version).toMatch(/^[0-9a-f]{16}$/);
    const worker = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    expect(worker).toContain(`const VERSION = "${first.version}";`);
    expect(worker).not.toContain('__VN_');
    expect(first.addresses).toEqual(['/_next/static/chunks/a.js', '/', '/settings/']);

    // Rewriting the same export keeps the version; changing a file gives a new one.
    expect(writeWebEdition(dir, { quoteHost: 'https://q.example' }).version).toBe(first.version);
    write('_next/static/chunks/a.js', 'console.log(2)');
    expect(writeWebEdition(dir, { quoteHost: 'https://q.example' }).version).not.toBe(first.version);
  });

  it('serves every file with the header rules, and the worker without caching', async () => {
    const { policy } = writeWebEdition(dir, { quoteHost: 'https://q.example' });
    const page = await get('/settings/');
    expect(page.status).toBe(200);
    expect(page.headers['content-security-policy']).toBe(policy);
    expect(page.headers['x-frame-options']).toBe('DENY');
    expect(page.headers['cross-origin-opener-policy']).toBe('same-origin');
    const worker = await get('/sw.js');
    expect(worker.headers['cache-control']).toBe('no-cache');
    expect(worker.headers['content-security-policy']).toBe(policy);
    const missing = await get('/no/such/page');
    expect(missing.status).toBe(404);
    expect(missing.headers['content-security-policy']).toBe(policy);
  });

  it('answers the worker with a pass-through stand-in when asked to leave it out, and sends no rules by default', async () => {
    const plain: http.Server = createStaticServer(dir, { serviceWorker: false });
    await new Promise<void>((resolve) => plain.listen(0, '127.0.0.1', resolve));
    const port = (plain.address() as AddressInfo).port;
    const status = (pathname: string) => new Promise<[number, string | undefined, string]>((resolve, reject) => {
      http.get(`http://127.0.0.1:${port}${pathname}`, (res) => {
        let body = '';
        res.setEncoding('utf8');
        res.on('data', (chunk: string) => { body += chunk; });
        res.on('end', () => resolve([res.statusCode ?? 0, res.headers['content-security-policy'] as string | undefined, body]));
      }).on('error', reject);
    });
    try {
      const [code, policy, worker] = await status('/sw.js');
      expect([code, policy]).toEqual([200, undefined]);
      expect(worker).not.toContain('fetch');
      expect(worker).not.toContain('caches');
      expect((await status('/')).slice(0, 2)).toEqual([200, undefined]);
    } finally {
      await new Promise<void>((resolve) => plain.close(() => resolve()));
    }
  });
});

describe('header rules file', () => {
  it('reads back what is written, and merges the blocks that match a path', () => {
    const text = formatHeaderRules(headerRules("default-src 'self'"));
    const rules = parseHeaderRules(`# comment\n${text}`);
    expect(rules.map((rule: { pattern: string }) => rule.pattern)).toEqual(['/*', '/sw.js', '/updates/latest.json', '/download/*']);
    expect(headersFor(rules, '/download/setup.exe')).toMatchObject({
      'Content-Security-Policy': "default-src 'self'",
      'Cache-Control': 'no-cache',
      'Content-Disposition': 'attachment; filename="VELLANORDA-Setup.exe"',
    });
    expect(headersFor(rules, '/dashboard/')).not.toHaveProperty('Cache-Control');
    expect(headersFor(rules, '/sw.js.map')).not.toHaveProperty('Cache-Control');
    expect(headersFor(rules, '/')['Permissions-Policy']).toBe('geolocation=(), payment=(), usb=(), camera=(), microphone=(self), interest-cohort=()');
  });
});
