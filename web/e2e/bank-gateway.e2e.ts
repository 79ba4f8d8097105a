// The web edition with the local bank gateway: Chromium pairs with the running gateway program,
// searches a bank, authorises through the fake provider, maps, fetches, reviews, confirms and
// disconnects. The gateway is the real program on the bank library; the provider is the fake one
// (HTTPS with a CA made at start, every RS256 token checked).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawn, type ChildProcess } from 'node:child_process';
import { generateKeyPairSync } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import type { Locator, Page } from 'playwright-core';
import { checkDialog, expectNoSeriousAxe, withSiteAndBrowser } from './harness';
import { storedPlan } from './planPages';
import { addDays, todayBerlin } from '../src/lib/dates';

const env = withSiteAndBrowser();
const build = path.resolve(__dirname, '..', '..', 'desktop', 'build', 'Release');
const gatewayBinary = path.join(build, 'vellanorda-gateway');
const providerBinary = path.join(build, 'vn_fake_provider_server');

const appId = 'a1b2c3d4-e5f6-4890-abcd-ef0123456789';
const text = async (locator: Locator) => ((await locator.textContent()) ?? '').replace(/\s+/g, ' ');
// Booking days as the page counts them: by Berlin's calendar.
const day = (offset: number) => addDays(todayBerlin(), offset);

interface Lines {
  next(): Promise<string>;
}

function lines(child: ChildProcess): Lines {
  const reader = readline.createInterface({ input: child.stdout! });
  const queue: string[] = [];
  const waiting: ((line: string) => void)[] = [];
  reader.on('line', (line) => {
    const waiter = waiting.shift();
    if (waiter) waiter(line);
    else queue.push(line);
  });
  return {
    next: () => new Promise((resolve, reject) => {
      const line = queue.shift();
      if (line !== undefined) return resolve(line);
      waiting.push(resolve);
      setTimeout(() => reject(new Error('no answer from the child process')), 15_000);
    }),
  };
}

let folder = '';
let provider: ChildProcess | null = null;
let gateway: ChildProcess | null = null;
let providerLines: Lines;
let gatewayUrl = '';
let pairingCode = '';
let gatewayEnv: Record<string, string> = {};

async function ask(command: string): Promise<unknown> {
  provider!.stdin!.write(`${command}\n`);
  return JSON.parse(await providerLines.next());
}

interface RunningGateway {
  child: ChildProcess;
  url: string;
  code: string;
}

/** Starts a gateway on the data folder `name`, with the provider access unless `configure` is false. */
async function startGateway(name: string, configure = true): Promise<RunningGateway> {
  const access = configure ? ['--app-id', appId, '--key', path.join(folder, 'app.pem')] : [];
  const child = spawn(gatewayBinary, ['--port', '0', '--data', path.join(folder, name), ...access], {
    env: { ...process.env, ...gatewayEnv, DBUS_SESSION_BUS_ADDRESS: 'disabled:' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr!.on('data', (d) => (errors += d));
  const out = lines(child);
  let line = await out.next().catch(() => { throw new Error(`the gateway did not start: ${errors}`); });
  if (line.startsWith('Enable-Banking-Zugang gespeichert')) line = await out.next();
  const url = /Bank-Gateway: (\S+)/.exec(line)?.[1] ?? '';
  const code = /Kopplungs-Code: (\S+)/.exec(await out.next())?.[1] ?? '';
  return { child, url, code };
}

async function stopGateway(running: RunningGateway): Promise<void> {
  if (running.child.exitCode !== null) return;
  running.child.kill('SIGTERM');
  await new Promise((resolve) => running.child.once('exit', resolve));
}

beforeAll(async () => {
  for (const binary of [gatewayBinary, providerBinary]) {
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build desktop/ first (scripts/test does).`);
  }
  folder = mkdtempSync(path.join(os.tmpdir(), 'vn-e2e-gateway-'));
  const { privateKey, publicKey } = generateKeyPairSync('rsa', {
    modulusLength: 2048, privateKeyEncoding: { type: 'pkcs8', format: 'pem' }, publicKeyEncoding: { type: 'spki', format: 'pem' },
  });
  writeFileSync(path.join(folder, 'app.pem'), privateKey, { mode: 0o600 });
  writeFileSync(path.join(folder, 'public.pem'), publicKey);
  writeFileSync(path.join(folder, 'aspsps.json'), JSON.stringify([
    { name: 'Sparkasse Musterhausen', country: 'DE', bic: 'MUSTDE33', maximum_consent_validity: 15552000 },
    { name: 'Testbank', country: 'DE', maximum_consent_validity: 7776000 },
    { name: 'Kleinbank Zehntage', country: 'DE', maximum_consent_validity: 864000 },
  ]));
  const booking = (days: number, amount: string, name: string, purpose: string, ref: string) => ({
    status: 'BOOK', transaction_amount: { amount, currency: 'EUR' }, credit_debit_indicator: 'DBIT',
    creditor: { name }, booking_date: day(days), value_date: day(days), remittance_information: [purpose], entry_reference: ref,
  });
  writeFileSync(path.join(folder, 'grant.json'), JSON.stringify({
    validUntil: new Date(Date.now() + 90 * 86_400_000).toISOString(),
    accounts: [{
      uid: 'uid-giro', identification_hash: 'giro/hash ü', name: 'Girokonto', account_id: { iban: 'DE89370400440532013000' }, currency: 'EUR', cash_account_type: 'CACC',
      balances: [{ balance_type: 'CLBD', balance_amount: { amount: '1234.56', currency: 'EUR' }, reference_date: day(-1) }],
      transactionPages: [[
        booking(-5, '42.10', 'REWE Markt', 'Einkauf', 'E-1'),
        booking(-3, '9.99', 'Streamingdienst', 'Abo', 'E-2'),
      ], [
        booking(-2, '3.50', 'Bäckerei', 'Brötchen', 'E-3'),
      ]],
    }],
  }));
  // The "system browser" of the gateway records the address instead of opening it.
  const dataHome = path.join(folder, 'data');
  const config = path.join(folder, 'config');
  mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  writeFileSync(path.join(folder, 'browser.sh'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${path.join(folder, 'opened.txt')}'\n`, { mode: 0o755 });
  writeFileSync(path.join(dataHome, 'applications', 'vn-e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=e2e browser\nExec=${path.join(folder, 'browser.sh')} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(path.join(config, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=vn-e2e-browser.desktop\n');

  provider = spawn(providerBinary, ['--app-id', appId, '--public-key', path.join(folder, 'public.pem'),
    '--institutions', path.join(folder, 'aspsps.json'), '--grant', path.join(folder, 'grant.json')], { stdio: ['pipe', 'pipe', 'pipe'] });
  providerLines = lines(provider);
  const { baseUrl, caFile } = JSON.parse(await providerLines.next()) as { baseUrl: string; caFile: string };
  gatewayEnv = { VELLANORDA_PROVIDER_API_BASE: baseUrl, VELLANORDA_PROVIDER_CA_FILE: caFile, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: config };
  const running = await startGateway('gateway');
  gateway = running.child;
  gatewayUrl = running.url;
  pairingCode = running.code;
});

afterAll(() => {
  gateway?.kill('SIGTERM');
  provider?.stdin?.end();
  provider?.kill('SIGTERM');
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const card = (page: Page) => page.locator('.bank-card', { has: page.locator('#bank-real-title') });
const cardMessage = (page: Page) => card(page).locator('.bank-message');

describe('bank page with the local gateway', () => {
  it('tells that a running gateway still needs its provider access, pairs once it has it, and caps the consent length', async () => {
    let running = await startGateway('gateway-unset', false);
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
    await context.addInitScript(() => sessionStorage.setItem('vellanorda-launch-seen', '1'));
    const page = await context.newPage();
    try {
      await page.goto(env.site.baseUrl + '/banks/');
      await card(page).getByRole('button', { name: 'Lokales Bank-Gateway koppeln' }).click();
      const pair = page.getByRole('dialog', { name: 'Lokales Bank-Gateway koppeln' });
      const check = async (url: string, code: string) => {
        await pair.getByLabel('Lokale Gateway-Adresse (nur 127.0.0.1)').fill(url);
        await pair.getByLabel('Kopplungs-Code (Geräte-Token)').fill(code);
        await pair.getByRole('button', { name: 'Prüfen & koppeln' }).click();
      };
      await check(running.url, running.code);
      const alert = pair.getByRole('alert');
      await expect.poll(() => text(alert)).toContain(`Das lokale Bank-Gateway unter ${running.url} läuft, hat aber noch keinen Enable-Banking-Zugang.`);
      expect(await text(alert)).toContain('--app-id ID --key DATEI.pem');
      expect(await text(alert)).not.toContain('nicht erreichbar');

      // Started again with its access (the pairing code stays), the same dialog pairs.
      await stopGateway(running);
      running = await startGateway('gateway-unset');
      await check(running.url, running.code);
      await expect.poll(() => text(cardMessage(page))).toContain('Lokales Bank-Gateway erfolgreich gekoppelt!');

      // An institution that allows 10 days offers no choice of length.
      await card(page).getByRole('button', { name: 'Echte Bank suchen & verbinden' }).click();
      const search = page.getByRole('dialog', { name: 'Echte Bank oder Sparkasse auswählen' });
      await search.getByLabel('Institut in Deutschland suchen').fill('Kleinbank');
      await search.getByRole('button', { name: /Kleinbank Zehntage/ }).click();
      const consent = page.getByRole('dialog', { name: 'Lesende Freigabe für Kleinbank Zehntage' });
      const length = consent.getByLabel('Gültigkeit der PSD2-Freigabe');
      expect(await length.locator('option').count()).toBe(0);
      expect(await text(consent)).not.toContain('10 Tage');
      await consent.getByRole('button', { name: 'Abbrechen' }).click();

      // The same in English, with another gateway that has no access (the first one keeps it).
      await stopGateway(running);
      running = await startGateway('gateway-unset-en', false);
      await page.evaluate(() => localStorage.setItem('vellanorda-app-lang', 'en'));
      await page.reload();
      await card(page).getByRole('button', { name: 'Pair local bank gateway' }).click();
      const pairEn = page.getByRole('dialog', { name: 'Pair local bank gateway' });
      await pairEn.getByLabel('Local gateway address (127.0.0.1 only)').fill(running.url);
      await pairEn.getByLabel('Pairing code (device token)').fill(running.code);
      await pairEn.getByRole('button', { name: 'Check & pair' }).click();
      await expect.poll(() => text(pairEn.getByRole('alert')))
        .toContain(`The local bank gateway at ${running.url} is running but has no Enable Banking access yet.`);
    } finally {
      await context.close();
      await stopGateway(running);
    }
  });

  it('pairs, connects, fetches, confirms and disconnects', async () => {
    expect(gatewayUrl).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    expect(pairingCode.length).toBeGreaterThanOrEqual(32);
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
    await context.addInitScript(() => sessionStorage.setItem('vellanorda-launch-seen', '1'));
    const page = await context.newPage();
    const pageErrors: string[] = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await page.goto(env.site.baseUrl + '/banks/');
    await page.locator('#bank-real-title').waitFor();
    expect(await text(card(page).locator('.bank-card-head'))).toContain('Nicht gekoppelt');

    // Pairing: a foreign address and a wrong code are refused, the right code pairs.
    await checkDialog(page, {
      label: 'pairing dialog',
      opener: card(page).getByRole('button', { name: 'Lokales Bank-Gateway koppeln' }),
      dialog: page.getByRole('dialog', { name: 'Lokales Bank-Gateway koppeln' }),
      close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click(),
    });
    await card(page).getByRole('button', { name: 'Lokales Bank-Gateway koppeln' }).click();
    const pair = page.getByRole('dialog', { name: 'Lokales Bank-Gateway koppeln' });
    const address = pair.getByLabel('Lokale Gateway-Adresse (nur 127.0.0.1)');
    const code = pair.getByLabel('Kopplungs-Code (Geräte-Token)');
    await address.fill('http://192.168.1.20:4341');
    await code.fill(pairingCode);
    await pair.getByRole('button', { name: 'Prüfen & koppeln' }).click();
    await expect.poll(() => text(pair)).toContain('ausschließlich lokale Loopback-Adressen');
    await address.fill(gatewayUrl + '/');
    await code.fill('x'.repeat(43));
    await pair.getByRole('button', { name: 'Prüfen & koppeln' }).click();
    await expect.poll(() => text(pair)).toContain('Kopplungs-Code stimmt nicht überein.');
    await code.fill(pairingCode);
    await pair.getByRole('button', { name: 'Prüfen & koppeln' }).click();
    await expect.poll(() => text(cardMessage(page))).toContain('Lokales Bank-Gateway erfolgreich gekoppelt!');
    expect(await text(card(page).locator('.bank-card-head'))).toContain('Gateway aktiv');
    // The code is never stored in the clear (local sign-in is off: memory only).
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-bank-gateway-v1'))).not.toContain(pairingCode);

    // Search and consent.
    await card(page).getByRole('button', { name: 'Echte Bank suchen & verbinden' }).click();
    const search = page.getByRole('dialog', { name: 'Echte Bank oder Sparkasse auswählen' });
    await search.getByRole('button', { name: /Sparkasse Musterhausen/ }).click();
    const consent = page.getByRole('dialog', { name: 'Lesende Freigabe für Sparkasse Musterhausen' });
    await expectNoSeriousAxe(page, 'consent dialog');
    await consent.getByRole('button', { name: 'Im Systembrowser öffnen' }).click();
    const waiting = page.getByRole('dialog', { name: 'Warte auf Freigabe im Browser …' });
    const link = await waiting.getByLabel('Falls sich der Browser nicht automatisch geöffnet hat, öffne diesen Link:').inputValue();
    const state = new URL(link).searchParams.get('state') ?? '';
    expect(state.length).toBe(43);

    // The bank sends the browser back to the gateway.
    const { code: bankCode } = (await ask('code')) as { code: string };
    const bank = await context.newPage();
    await bank.goto(`${gatewayUrl}/callback?code=${encodeURIComponent(bankCode)}&state=${encodeURIComponent(state)}`);
    expect(await bank.textContent('h2')).toBe('Bankfreigabe abgeschlossen');
    await bank.close();

    // Polling notices the completion; mapping.
    const map = page.getByRole('dialog', { name: 'Konten zuordnen' });
    await map.waitFor({ timeout: 15_000 });
    await map.getByLabel('Zuordnung').selectOption({ label: 'Mit „Girokonto“ verbinden (Girokonto)' });
    await map.getByRole('button', { name: 'Zuordnung speichern' }).click();
    await expect.poll(() => text(cardMessage(page))).toContain('Echte Bankkonten zugeordnet!');

    // Fetch, review, confirm.
    const connection = card(page).locator('.bank-connection');
    await connection.getByRole('button', { name: 'Abrufen & prüfen' }).click();
    const review = page.getByRole('region', { name: 'Bankvorschlag prüfen' });
    await review.waitFor({ timeout: 30_000 });
    expect(await text(review)).toContain('1.234,56 €');
    expect(await text(review)).toContain('3 neue Buchungen als Vorschlag übernehmen');
    await expectNoSeriousAxe(page, 'proposal of the real connection');
    await review.getByRole('checkbox', { name: /Kontostand der Bank übernehmen/ }).check();
    await review.getByRole('button', { name: 'Auswahl übernehmen' }).click();
    await expect.poll(() => text(cardMessage(page)), { timeout: 15_000 })
      .toContain('Übernommen (Sicherungspunkt erstellt): 1 Kontostände, 3 neue Buchungen');
    const stored = await storedPlan(page);
    expect(stored.account.openingBalanceCents).toBe(123_456);
    expect(stored.transactions.map((t) => t.amountCents).sort((a, b) => a - b)).toEqual([-4_210, -999, -350]);
    // A second fetch brings nothing new.
    await connection.getByRole('button', { name: 'Abrufen & prüfen' }).click();
    await review.waitFor();
    expect(await text(review)).toContain('Keine neuen Buchungen für dieses Konto.');
    await review.getByRole('button', { name: 'Verwerfen' }).click();

    // Disconnect: revoked at the provider through the gateway.
    await connection.getByRole('button', { name: 'Trennen' }).click();
    await page.getByRole('dialog', { name: 'Bankverbindung trennen?' }).getByRole('button', { name: 'Trennen' }).click();
    await expect.poll(() => text(cardMessage(page))).toContain('Echte Bankverbindung beim Anbieter widerrufen und getrennt.');
    const requests = (await ask('requests')) as { method: string; target: string; tokenValid: boolean }[];
    expect(requests.some((r) => r.method === 'DELETE' && r.target.startsWith('/sessions/'))).toBe(true);
    expect(requests.every((r) => r.tokenValid)).toBe(true);
    expect(await connection.getAttribute('data-status')).toBe('disconnected');

    // The gateway goes away: the card says so instead of failing silently.
    gateway!.kill('SIGTERM');
    await new Promise((resolve) => gateway!.once('exit', resolve));
    await card(page).getByRole('button', { name: 'Gateway-Einstellungen' }).waitFor();
    await page.reload();
    await page.locator('#bank-real-title').waitFor();
    // After a reload the memory-only code is gone; the address is kept.
    await expect.poll(() => text(card(page).locator('.bank-card-head'))).toContain('Nicht gekoppelt');
    expect(pageErrors).toEqual([]);
    await context.close();
  });
});
