// Builds a small page script from the front end's own modules, for browser tests and benchmarks of
// modules that no page uses yet. The script is one IIFE; the test serves it on the site's origin.
import http, { type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { build } from 'vite';
// @ts-expect-error plain ES module without types
import { createStaticServer } from '../../scripts/serve.mjs';
import { OUT_DIR, type Site } from './harness';

const webDir = path.resolve(__dirname, '..');

export async function buildPageScript(entry: string, name: string): Promise<string> {
  const output = await build({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    resolve: { alias: { '@': path.join(webDir, 'src') } },
    define: { 'process.env.NODE_ENV': '"production"' },
    mode: 'production',
    oxc: { jsx: { runtime: 'automatic', development: false } },
    build: {
      write: false,
      minify: false,
      emptyOutDir: false,
      lib: { entry: path.resolve(webDir, entry), formats: ['iife'], name, fileName: () => `${name}.js` },
    },
  });
  let script = '';
  for (const result of Array.isArray(output) ? output : [output]) {
    for (const chunk of (result as { output: Array<{ type: string; code?: string }> }).output) {
      if (chunk.type === 'chunk' && chunk.code) script += chunk.code;
    }
  }
  return script;
}

/**
 * The exported site on 127.0.0.1 plus a few extra files (a probe page and its script) on the same
 * origin. Served for real rather than through request interception, which changes how the browser
 * handles cross-origin requests and their preflights.
 */
export async function serveSiteWith(extra: Record<string, { type: string; body: string }>): Promise<Site> {
  const site: Server = createStaticServer(OUT_DIR);
  const serveExport = site.listeners('request')[0] as (req: IncomingMessage, res: ServerResponse) => void;
  const server = http.createServer((req, res) => {
    const file = extra[new URL(req.url ?? '/', 'http://127.0.0.1').pathname];
    if (!file) return serveExport(req, res);
    res.writeHead(200, { 'Content-Type': file.type, 'Cache-Control': 'no-cache' });
    res.end(file.body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

/** A blank page that runs one script; serve both with `serveSiteWith`. */
export function probePage(title: string, scriptPath: string): { type: string; body: string } {
  return {
    type: 'text/html; charset=utf-8',
    body: `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>${title}</title><script src="${scriptPath}"></script></head><body></body></html>`,
  };
}
