// Plan store speed on a large plan (3,000 payments, 20,000 bookings), vault off and on: once in Node
// with fake-indexeddb, once in headless Chromium with its real IndexedDB and Web Crypto.
import { afterAll, beforeAll, describe, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Browser, CDPSession } from 'playwright-core';
import { median, record } from './harness';
import { runStoreScenario, vaultRatios, type ActivityLogCase, type ScenarioRow } from './store-scenario';
import type { StoreBenchPage } from './store-page';
import { appVersionKey } from '@/lib/store';
import { MemoryStorage } from '@/lib/store/testSupport';
import { launchBrowser } from '../e2e/harness';
import { buildPageScript } from '../e2e/probe';

function report(rows: ScenarioRow[]): void {
  for (const row of rows) record(row);
  console.log(`vault on/off: ${vaultRatios(rows)}`);
}

describe('plan store', () => {
  it('Node, fake-indexeddb', async () => {
    report(await runStoreScenario({
      label: '',
      reset: async () => {
        const storage = new MemoryStorage();
        storage.setItem(appVersionKey, '1.0.11');
        return { indexedDB: new IDBFactory(), storage, BroadcastChannel: null, events: null };
      },
    }));
  });

  describe('Chromium', () => {
    let server: http.Server;
    let baseUrl = '';
    let browser: Browser;

    beforeAll(async () => {
      const bundle = await buildPageScript('bench/store-page.ts', 'StoreBench');
      // A page of its own on 127.0.0.1 (a secure context, so Web Crypto is present).
      server = http.createServer((req, res) => {
        if (req.url === '/bench.js') {
          res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(bundle);
        } else {
          res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
            .end('<!doctype html><html lang="de"><head><meta charset="utf-8"><title>bench</title><script src="/bench.js"></script></head><body></body></html>');
        }
      });
      await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
      baseUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
      browser = await launchBrowser();
    });

    afterAll(async () => {
      await browser?.close();
      await new Promise<void>((resolve) => (server ? server.close(() => resolve()) : resolve()));
    });

    it('IndexedDB and Web Crypto', async () => {
      const page = await browser.newPage();
      await page.goto(baseUrl + '/');
      const rows = await page.evaluate(() => (window as unknown as { runStoreBench(): Promise<ScenarioRow[]> }).runStoreBench());
      await page.close();
      report(rows);
    });

    // What a long-time user pays per change for the activity log: the update until it resolves, and
    // the main thread's time for the update and the prune after it, against the same on an empty log.
    it('update via queue with a long activity log', async () => {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(baseUrl + '/');
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      const taskMs = async (session: CDPSession) => {
        const { metrics } = await session.send('Performance.getMetrics');
        return (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000;
      };
      const cases: Array<ActivityLogCase & { label: string }> = [
        { entries: 0, label: 'empty activity log' },
        { entries: 4900, label: '4,900 activity entries, none due' },
        { entries: 5000, label: '5,000 activity entries, the oldest pruned' },
      ].flatMap((c) => [false, true].map((vault) => ({ ...c, vault })));
      const runs = 15;
      const warmup = 2;
      for (const logCase of cases) {
        await page.evaluate((c) => (window as unknown as StoreBenchPage).prepareActivityLog(c), { vault: logCase.vault, entries: logCase.entries });
        const update: number[] = [];
        const mainThread: number[] = [];
        const pruned: number[] = [];
        for (let i = 0; i < warmup + runs; i++) {
          const before = await taskMs(cdp);
          const step = await page.evaluate(() => (window as unknown as StoreBenchPage).activityLogStep(400));
          const busy = (await taskMs(cdp)) - before;
          if (i < warmup) continue;
          update.push(step.updateMs);
          mainThread.push(busy);
          if (step.prunedMs !== null) pruned.push(step.prunedMs);
        }
        await page.evaluate(() => (window as unknown as StoreBenchPage).finishActivityLog());
        const mode = logCase.vault ? 'vault on' : 'vault off';
        const name = (op: string, label: string) => `store ${op}, ${label} (${mode}, Chromium)`;
        const base = logCase.entries === 0 ? undefined : 'empty activity log';
        record({
          name: name('update via queue', logCase.label), medianMs: median(update), runs,
          ...(base ? { baseline: name('update via queue', base) } : {}), note: 'until the update resolves',
        });
        record({
          name: name('main thread per update via queue and its prune', logCase.label), medianMs: Math.round(median(mainThread) * 100) / 100,
          unit: 'ms main thread', runs, note: 'renderer main-thread task time from the update to the end of the prune after it',
        });
        if (pruned.length === runs) {
          record({
            name: name('update via queue until its prune notified', logCase.label), medianMs: median(pruned), runs,
            note: 'until the prune after the update posted its change',
          });
        }
      }
      await context.close();
    });
  });
});
