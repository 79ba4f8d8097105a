// Plan store speed on a large plan (3,000 payments, 20,000 bookings), vault off and on: once in Node
// with fake-indexeddb, once in headless Chromium with its real IndexedDB and Web Crypto.
import { afterAll, beforeAll, describe, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Browser } from 'playwright-core';
import { record } from './harness';
import { runStoreScenario, vaultRatios, type ScenarioRow } from './store-scenario';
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
  });
});
