import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import zlib from 'node:zlib';
import type { AddressInfo } from 'node:net';
// @ts-expect-error plain ES module without types
import { chooseEncoding, createStaticServer } from '../../scripts/serve.mjs';

describe('choosing the encoding', () => {
  it.each([
    ['gzip, deflate, br, zstd', 'br'],
    ['gzip, deflate', 'gzip'],
    ['br;q=0.5, gzip;q=0.8', 'gzip'],
    ['br;q=0, gzip;q=0', null],
    ['*', 'br'],
    ['*;q=0.3, br;q=0', 'gzip'],
    ['identity', null],
    ['', null],
    [undefined, null],
    ['GZIP', 'gzip'],
  ])('%j → %s', (header, encoding) => {
    expect(chooseEncoding(header)).toBe(encoding);
  });
});

describe('static server', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-serve-'));
  const script = `console.log(${JSON.stringify('x'.repeat(4000))});\n`;
  let server: http.Server;
  let base = '';
  beforeAll(async () => {
    fs.mkdirSync(path.join(dir, 'app'));
    fs.writeFileSync(path.join(dir, 'app', 'main.js'), script);
    fs.writeFileSync(path.join(dir, 'app', 'index.html'), `<!doctype html><title>App</title>${'<p>text</p>'.repeat(200)}`);
    fs.writeFileSync(path.join(dir, 'icon.png'), Buffer.alloc(4000, 7));
    fs.writeFileSync(path.join(dir, 'small.js'), 'ok();');
    fs.writeFileSync(path.join(dir, '404.html'), `<!doctype html><title>Not found</title>${'<p>none</p>'.repeat(200)}`);
    server = createStaticServer(dir);
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(async () => {
    await new Promise<void>((resolve) => server.close(() => resolve()));
    fs.rmSync(dir, { recursive: true, force: true });
  });

  function get(url: string, acceptEncoding?: string): Promise<{ status: number; headers: http.IncomingHttpHeaders; body: Buffer }> {
    return new Promise((resolve, reject) => {
      const req = http.get(base + url, { headers: acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding } }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }));
      });
      req.on('error', reject);
    });
  }

  const decode = (encoding: string | undefined, body: Buffer) =>
    encoding === 'br' ? zlib.brotliDecompressSync(body) : encoding === 'gzip' ? zlib.gunzipSync(body) : body;

  it.each([
    ['/app/main.js', 'gzip, deflate, br', 200, 'br'],
    ['/app/main.js', 'gzip', 200, 'gzip'],
    ['/app/main.js', undefined, 200, undefined],
    ['/app/', 'br', 200, 'br'],
    ['/missing/', 'gzip', 404, 'gzip'],
    // Already compressed or too small to gain anything: sent as they are.
    ['/icon.png', 'br', 200, undefined],
    ['/small.js', 'br', 200, undefined],
  ])('%s with Accept-Encoding %j → %d, %s', async (url, accept, status, encoding) => {
    const res = await get(url, accept);
    expect({ status: res.status, encoding: res.headers['content-encoding'] }).toEqual({ status, encoding });
    expect(Number(res.headers['content-length'])).toBe(res.body.length);
    const plain = decode(encoding, res.body);
    const file = url === '/missing/' ? '404.html' : url.endsWith('/') ? `${url.slice(1)}index.html` : url.slice(1);
    expect(plain.equals(fs.readFileSync(path.join(dir, file)))).toBe(true);
    if (!url.endsWith('.png')) expect(res.headers.vary).toBe('Accept-Encoding');
  });

  it('sends a compressed body far smaller than the file, and the new content once the file changes', async () => {
    const first = await get('/app/main.js', 'br');
    expect(first.body.length).toBeLessThan(script.length / 10);
    const changed = `console.log(${JSON.stringify('y'.repeat(5000))});\n`;
    fs.writeFileSync(path.join(dir, 'app', 'main.js'), changed);
    fs.utimesSync(path.join(dir, 'app', 'main.js'), new Date(), new Date(Date.now() + 5000));
    const second = await get('/app/main.js', 'br');
    expect(zlib.brotliDecompressSync(second.body).toString()).toBe(changed);
  });

  it('never leaves the served folder', async () => {
    const res = await get('/../../etc/passwd', 'br');
    expect(res.status).toBe(404);
  });
});
