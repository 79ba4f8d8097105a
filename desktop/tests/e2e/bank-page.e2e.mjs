// The bank page in the real window, through the native bank commands against the fake provider:
// set up (the key file through the real GTK open dialog), search, consent, the bank's return to the
// loopback listener, mapping, fetch, review and confirm; the plan then holds the bookings. Run by
// CTest inside `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import { generateKeyPairSync } from 'node:crypto';
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  arg, artifacts, berlinDay, startLineProcess, changeStoredPlan, check, clickElement, exec, execAsync, laterPort, newSession, run, scratchFolder, session, sleep, startDriver, until, wd,
} from './harness.mjs';

const providerPath = arg('provider');
const appId = 'b2c3d4e5-f6a7-4890-abcd-ef0123456789';
const day = berlinDay;

const startProvider = (args) => startLineProcess(providerPath, args, 'the fake provider', 10000);

// W3C WebDriver by XPath: elements appear as React draws them, so every lookup waits.
const xpathLiteral = (s) => (s.includes("'") ? `concat('${s.split("'").join(`', "'", '`)}')` : `'${s}'`);
async function find(xpath, timeoutMs = 15000) {
  return until(`element ${xpath}`, async () => {
    const found = await wd('POST', `/session/${session}/elements`, { using: 'xpath', value: xpath });
    return found.length ? Object.values(found[0])[0] : null;
  }, timeoutMs, 150);
}
const click = async (xpath) => clickElement(await find(xpath));
async function type(xpath, text) {
  const element = await find(xpath);
  await wd('POST', `/session/${session}/element/${element}/clear`, {});
  await wd('POST', `/session/${session}/element/${element}/value`, { text });
}
const button = (label) => `//button[normalize-space(.)=${xpathLiteral(label)} and not(@disabled)]`;
const field = (label) => `//label[.//span[normalize-space(.)=${xpathLiteral(label)}]]//input`;
const textOf = (selector) => exec(`return (document.querySelector(arguments[0])?.textContent ?? '').replace(/\\s+/g, ' ');`, [selector]);

async function main() {
  const home = scratchFolder('vn-e2e-bank-page');
  const dataHome = path.join(home, 'data');
  const keys = path.join(home, 'keys');
  const fixtures = path.join(home, 'fixtures');
  const config = path.join(home, 'config');
  for (const folder of [dataHome, keys, fixtures, path.join(config, 'glib-2.0', 'settings'), path.join(dataHome, 'applications')]) {
    mkdirSync(folder, { recursive: true });
  }
  writeFileSync(path.join(config, 'glib-2.0', 'settings', 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
  const { privateKey, publicKey } = generateKeyPairSync('rsa', {
    modulusLength: 2048, privateKeyEncoding: { type: 'pkcs8', format: 'pem' }, publicKeyEncoding: { type: 'spki', format: 'pem' },
  });
  writeFileSync(path.join(keys, 'vn-test-app.pem'), privateKey, { mode: 0o600 });
  writeFileSync(path.join(fixtures, 'public.pem'), publicKey);
  writeFileSync(path.join(fixtures, 'aspsps.json'), JSON.stringify([
    { name: 'Sparkasse Musterhausen', country: 'DE', bic: 'MUSTDE33', maximum_consent_validity: 15552000 },
    { name: 'Andere Bank', country: 'DE' },
  ]));
  const booking = (offset, amount, name, ref) => ({
    status: 'BOOK', transaction_amount: { amount, currency: 'EUR' }, credit_debit_indicator: 'DBIT', creditor: { name },
    booking_date: day(offset), value_date: day(offset), remittance_information: 'Kartenzahlung', entry_reference: ref,
  });
  writeFileSync(path.join(fixtures, 'grant.json'), JSON.stringify({
    validUntil: new Date(Date.now() + 90 * 86_400_000).toISOString(),
    accounts: [{
      uid: 'uid-1', identification_hash: 'hash-giro', name: 'Girokonto', account_id: { iban: 'DE89370400440532013000' }, currency: 'EUR', cash_account_type: 'CACC',
      balances: [{ balance_type: 'CLBD', balance_amount: { amount: '2345.67', currency: 'EUR' }, reference_date: day(-1) }],
      transactionPages: [[booking(-6, '25.00', 'REWE Markt', 'B-1'), booking(-4, '12.34', 'Bäckerei', 'B-2')], [booking(-2, '60.00', 'Tankstelle', 'B-3')]],
    }],
  }));
  const provider = startProvider(['--app-id', appId, '--public-key', path.join(fixtures, 'public.pem'),
    '--institutions', path.join(fixtures, 'aspsps.json'), '--grant', path.join(fixtures, 'grant.json')]);
  const opened = path.join(fixtures, 'opened.txt');
  writeFileSync(path.join(fixtures, 'browser.sh'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(path.join(dataHome, 'applications', 'vn-e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=vn e2e browser\nExec=${path.join(fixtures, 'browser.sh')} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(path.join(config, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=vn-e2e-browser.desktop\n');
  const loopbackRedirect = `http://127.0.0.1:${await laterPort()}/callback`;
  const { baseUrl, caFile } = await provider.ready;

  await startDriver({
    env: {
      ...process.env, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: config, GSETTINGS_BACKEND: 'keyfile',
      VELLANORDA_PROVIDER_API_BASE: baseUrl, VELLANORDA_PROVIDER_CA_FILE: caFile,
    },
    cwd: keys,
  });
  await newSession();
  await wd('POST', `/session/${session}/url`, { url: 'app://main/banks/' });
  await find(`//*[@id='bank-real-title']`, 30000);
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000, 200).catch(() => {});
  check('native mode: not set up yet', (await textOf('.bank-card')).includes('Noch nicht eingerichtet'));

  // Set-up: steps 1 to 4, the key file through the GTK dialog, the loopback redirect.
  await click(button('Enable Banking in der App einrichten'));
  await click(button('Konto ist angelegt – weiter'));
  await click(button('App ist registriert – weiter'));
  await click(button('Bank ist freigeschaltet – weiter'));
  await type(field('Application ID'), appId);
  check('a UUID-shaped application id is recognised', (await textOf('[role=dialog]')).includes('✓ Format passt.'));
  await click(button('.pem-Datei auswählen …'));
  const xdo = (...a) => execFileSync('xdotool', a, { encoding: 'utf8' });
  const dialogOpen = () => {
    try { return xdo('search', '--name', '^Enable Banking Private Key \\(\\.pem\\) auswählen$').trim().length > 0; } catch { return false; }
  };
  await until('the open dialog', () => dialogOpen(), 15000, 200);
  await sleep(1000);
  xdo('key', 'Down');
  await sleep(300);
  for (let i = 0; i < 3 && dialogOpen(); i++) {
    xdo('key', 'Return');
    await sleep(700);
  }
  await find(button('✓ vn-test-app.pem'));
  await click(`//summary[normalize-space(.)='Erweitert']`);
  await type(field('Redirect-URL (wie bei Enable Banking eingetragen)'), loopbackRedirect);
  await click(button('Speichern & Bank suchen'));

  // Search and consent.
  await click(`//div[@role='dialog']//button[contains(., 'Sparkasse Musterhausen')]`);
  await click(button('Im Systembrowser öffnen'));
  const link = await until('the bank address', () => exec(`return document.querySelector('.bank-link-field')?.value ?? '';`));
  const state = new URL(link).searchParams.get('state');
  check('the consent was started with a state of 43 characters', state?.length === 43, link);

  // The bank sends the browser back to the loopback listener.
  const { code } = await provider.ask('code');
  const back = await until('the loopback listener', () => fetch(`${loopbackRedirect}?state=${encodeURIComponent(state)}&code=${encodeURIComponent(code)}`).catch(() => null));
  check('the listener shows the success page', back.status === 200 && (await back.text()).includes('Bankfreigabe abgeschlossen'));

  // Mapping, fetch, review, confirm.
  await click(`//div[@role='dialog']//option[contains(., 'Mit „Girokonto“ verbinden')]`);
  await click(button('Zuordnung speichern'));
  await until('the mapping message', async () => (await textOf('.bank-card .bank-message')).includes('Echte Bankkonten zugeordnet!'));

  // The automatic fetch: switched on, the last attempt 7 hours back, the window opened again. The
  // frame fetches at start, shows the pill, and the bank page takes the preview for review.
  await click(`//label[contains(., 'Beim Öffnen der App neue Buchungen abrufen')]/input`);
  const aged = await execAsync(changeStoredPlan(
    'plan.bankConnections[0].lastAttemptAt = new Date(Date.now() - 7 * 3600000).toISOString();'));
  check('the stored plan was aged by 7 hours', aged === 'ok', aged);
  await wd('POST', `/session/${session}/url`, { url: 'app://main/dashboard/' });
  const pill = await until('the automatic-fetch pill', async () => {
    const t = await textOf('.bank-autofetch-pill');
    return t.includes('Prüfen') ? t : null;
  }, 30000);
  check('the pill names the new bookings of the bank', pill.includes('3 neue Buchungen von Sparkasse Musterhausen'), pill);
  await click(`//a[contains(@class,'bank-autofetch-pill')]`);
  const proposal = await until('the proposal taken from the automatic fetch', async () => {
    const t = await textOf('.bank-proposal');
    return t.includes('Auswahl übernehmen') ? t : null;
  }, 30000);
  check('the bank page shows the automatic preview for confirmation',
    (await textOf('.bank-card .bank-message')).includes('Beim Öffnen automatisch abgerufen – bitte unten prüfen und explizit bestätigen.'));
  check('the pill is gone once the bank page took the preview', (await textOf('.bank-autofetch-pill')) === '');
  check('the proposal offers the bank balance and three bookings',
    proposal.includes('2.345,67 €') && proposal.includes('3 neue Buchungen als Vorschlag übernehmen'), proposal.slice(0, 300));
  await click(`//section[contains(@class,'bank-proposal')]//label[contains(., 'Kontostand der Bank übernehmen')]/input`);
  await click(button('Auswahl übernehmen'));
  const applied = await until('the confirm message', async () => {
    const t = await textOf('.bank-card .bank-message');
    return t.includes('Übernommen') ? t : null;
  }, 20000);
  check('confirming reports the balance and the bookings',
    applied.includes('Übernommen (Sicherungspunkt erstellt): 1 Kontostände, 3 neue Buchungen'), applied);

  // The plan holds them: the results panel and the stored plan.
  const results = await textOf('.bank-results');
  check('the results show the fetched balance and the report', results.includes('2.345,67 €') && results.includes('Letzter Abruf: 3 neue Buchungen'), results.slice(0, 300));
  const stored = await execAsync(`const done = arguments[arguments.length - 1];
    const open = indexedDB.open('vellanorda-local-v1', 1);
    open.onsuccess = () => {
      const request = open.result.transaction('plans', 'readonly').objectStore('plans').get('active');
      request.onsuccess = () => {
        const raw = request.result;
        done(raw instanceof Uint8Array ? new TextDecoder().decode(raw) : JSON.stringify(raw));
      };
      request.onerror = () => done('null');
    };
    open.onerror = () => done('null');`);
  const plan = JSON.parse(stored);
  check('the stored plan holds the three bookings and the bank balance',
    plan?.transactions?.filter((t) => t.connectionId).length === 3 && plan?.account?.openingBalanceCents === 234567 && plan?.account?.balanceSource === 'bank',
    JSON.stringify({ bookings: plan?.transactions?.length, balance: plan?.account?.openingBalanceCents }));

  // A fetch by hand now brings nothing new.
  await click(button('Abrufen & prüfen'));
  const again = await until('the second proposal', async () => {
    const t = await textOf('.bank-proposal');
    return t.includes('Verwerfen') ? t : null;
  }, 30000);
  check('a second fetch imports nothing', again.includes('Keine neuen Buchungen für dieses Konto.'), again.slice(0, 300));

  await exec(`document.getElementById('bank-real-title')?.scrollIntoView();`);
  await sleep(300);
  writeFileSync(path.join(artifacts, 'bank-page-window.png'), Buffer.from(await wd('GET', `/session/${session}/screenshot`), 'base64'));
  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 170000);
