// The statement import of the settings page in headless Chromium: a 200,000-line file from the choice
// to the bookings limit's refusal, and a 19,000-row file from the choice to the wizard's first step and
// on to its second; each with the longest task the page ran meanwhile.
import { describe, it } from 'vitest';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { createEmptyPlan } from '@/lib/store';
import { windows1252 } from '@/features/import/__fixtures__/formats';
import { withSiteAndBrowser } from '../e2e/harness';
import { openPlanPage, slow } from '../e2e/planPages';
import { median, record } from './harness';

const env = withSiteAndBrowser();
const runs = 5;
const names = ['REWE Markt GmbH', 'Stadtwerke München', 'Bäckerei Müller', 'Tankstelle Nord', 'Apotheke am Markt', 'Buchhandlung Lesezeit'];

/** A statement file of `count` bookings, written to a temporary folder and handed over by path. */
function statementFile(count: number, spread: (i: number) => string): string {
  const lines = Array.from({ length: count }, (_, i) => spread(i));
  const bytes = Buffer.from(windows1252(['Buchungstag;Empfänger;Verwendungszweck;Betrag', ...lines].join('\r\n') + '\r\n'));
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vellanorda-bench-')), `auszug-${count}.csv`);
  fs.writeFileSync(file, bytes);
  return file;
}

/** Starts collecting the page's long tasks and marks the start of a phase. */
async function startPhase(page: Page): Promise<void> {
  await page.evaluate(() => {
    const probe = window as unknown as { vnStart: number; vnLongest: number; vnObserver?: PerformanceObserver };
    probe.vnLongest = 0;
    probe.vnObserver?.disconnect();
    probe.vnObserver = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) probe.vnLongest = Math.max(probe.vnLongest, entry.duration);
    });
    probe.vnObserver.observe({ type: 'longtask' });
    probe.vnStart = performance.now();
  });
}

/** Reloads the settings page and chooses the file, starting a phase just before. */
async function chooseOnFreshPage(page: Page, file: string): Promise<void> {
  await page.reload();
  await page.locator('#vn-statement-import:enabled').waitFor(slow);
  await startPhase(page);
  await page.locator('[data-testid="statement-import-input"]').setInputFiles(file);
}

/** Milliseconds from the phase's start until `selector` is in the page, and the longest task so far. */
async function phaseEnd(page: Page, selector: string): Promise<{ ms: number; longest: number }> {
  const handle = await page.waitForFunction((ready) => {
    if (!document.querySelector(ready)) return false;
    return performance.now() - (window as unknown as { vnStart: number }).vnStart;
  }, selector, { polling: 'raf', timeout: 120_000 });
  const ms = (await handle.jsonValue()) as number;
  // Long tasks are reported after they end; one frame later the last one is in.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  const longest = await page.evaluate(() => (window as unknown as { vnLongest: number }).vnLongest);
  return { ms, longest };
}

const plan = () => ({ ...createEmptyPlan('2025-01-01'), isDemo: false });
const date = (day: number) => {
  const d = new Date(Date.UTC(2024, 0, 1 + day));
  return `${String(d.getUTCDate()).padStart(2, '0')}.${String(d.getUTCMonth() + 1).padStart(2, '0')}.${d.getUTCFullYear()}`;
};

describe('statement import pages', () => {
  it('a 200,000-line statement from the choice to the refusal', async () => {
    const file = statementFile(200_000, (i) => `${String(1 + (i % 28)).padStart(2, '0')}.02.25;L${i % 9};x;-${1 + (i % 9)},${String(i % 100).padStart(2, '0')}`);
    const { page, context } = await openPlanPage(env, 'settings', plan());
    await page.locator('#vn-statement-import:enabled').waitFor(slow);
    const times: number[] = [];
    const longest: number[] = [];
    for (let i = 0; i <= runs; i++) {
      await chooseOnFreshPage(page, file);
      const end = await phaseEnd(page, 'p.settings-error[role="alert"]');
      if (i === 0) continue;
      times.push(end.ms);
      longest.push(end.longest);
    }
    const text = await page.getByRole('alert').filter({ hasText: 'Zu viele Buchungen' }).count();
    await context.close();
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
    if (text !== 1) throw new Error('The 200,000-line statement was not refused with the bookings limit.');
    const name = 'statement pages: 200,000-line file, choice → refusal';
    record({ name, medianMs: median(times), runs: times.length, note: 'aim < 3 s; 4.4 MB, read in a worker, refused at 20,000 bookings' });
    record({ name: `${name}, longest task`, medianMs: Math.round(median(longest)), runs: longest.length, unit: 'ms longest task', note: `aim < 200 ms; worst run ${Math.round(Math.max(...longest))} ms` });
  });

  it('a 19,000-row statement from the choice to the wizard and on to its second step', async () => {
    const file = statementFile(19_000, (i) => {
      const cents = 100 + ((i * 7919) % 25_000);
      return `${date(Math.floor(i / 52))};${names[i % names.length]};Beleg ${i};-${Math.floor(cents / 100)},${String(cents % 100).padStart(2, '0')}`;
    });
    const { page, context } = await openPlanPage(env, 'settings', plan());
    await page.locator('#vn-statement-import:enabled').waitFor(slow);
    const open: number[] = [];
    const openLongest: number[] = [];
    const next: number[] = [];
    const nextLongest: number[] = [];
    for (let i = 0; i <= runs; i++) {
      await chooseOnFreshPage(page, file);
      const first = await phaseEnd(page, 'dialog[open] section.import-step .import-table tbody tr');
      await startPhase(page);
      await page.locator('dialog[open]').getByRole('button', { name: 'Weiter', exact: true }).click();
      const second = await phaseEnd(page, 'dialog[open] .import-steps li:nth-child(2)[aria-current="step"]');
      if (i === 0) continue;
      open.push(first.ms);
      openLongest.push(first.longest);
      next.push(second.ms);
      nextLongest.push(second.longest);
    }
    await context.close();
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
    const opened = 'statement pages: 19,000-row file, choice → wizard step 1';
    const stepped = 'statement pages: 19,000-row file, "Weiter" → step 2';
    record({ name: opened, medianMs: median(open), runs: open.length, note: 'aim < 1.5 s; read in a worker, duplicate preview over all rows, the first page of the table' });
    record({ name: `${opened}, longest task`, medianMs: Math.round(median(openLongest)), runs: openLongest.length, unit: 'ms longest task', note: `worst run ${Math.round(Math.max(...openLongest))} ms` });
    record({ name: stepped, medianMs: median(next), runs: next.length, note: 'aim < 400 ms; recurring detection over the selected rows' });
    record({ name: `${stepped}, longest task`, medianMs: Math.round(median(nextLongest)), runs: nextLongest.length, unit: 'ms longest task', note: `worst run ${Math.round(Math.max(...nextLongest))} ms` });
  });
});
