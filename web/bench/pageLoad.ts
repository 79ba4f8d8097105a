// Helpers of the browser benchmarks: the scripts a page fetches, sized as served compressed.
import zlib from 'node:zlib';
import type { Page } from 'playwright-core';

export interface ScriptLoad { url: string; body: Buffer }

/**
 * Collects the bodies of every script the page fetches until `stop` is called. Bodies that can no
 * longer be read (the context closed first) are left out instead of rejecting later.
 */
export function collectScripts(page: Page): { stop: () => Promise<ScriptLoad[]> } {
  const pending: Promise<ScriptLoad | null>[] = [];
  const onResponse = (response: import('playwright-core').Response) => {
    if (response.request().resourceType() !== 'script') return;
    pending.push(response.body().then((body) => ({ url: new URL(response.url()).pathname, body }), () => null));
  };
  page.on('response', onResponse);
  return {
    stop: async () => {
      page.off('response', onResponse);
      return (await Promise.all(pending)).filter((s): s is ScriptLoad => s !== null);
    },
  };
}

/** Splits the scripts into those the page's HTML references and those fetched on demand. */
export function splitByHtml(html: string, all: ScriptLoad[]): { initial: Buffer[]; later: Buffer[] } {
  return {
    initial: all.filter((s) => html.includes(`src="${s.url}"`)).map((s) => s.body),
    later: all.filter((s) => !html.includes(`src="${s.url}"`)).map((s) => s.body),
  };
}

export const brotliKb = (bodies: Buffer[]) => kb(bodies, (b) => zlib.brotliCompressSync(b));
export const gzipKb = (bodies: Buffer[]) => kb(bodies, (b) => zlib.gzipSync(b, { level: 9 }));
export const rawKb = (bodies: Buffer[]) => kb(bodies, (b) => b);

function kb(bodies: Buffer[], pack: (b: Buffer) => Buffer): string {
  return (bodies.reduce((n, b) => n + pack(b).length, 0) / 1024).toFixed(1);
}
