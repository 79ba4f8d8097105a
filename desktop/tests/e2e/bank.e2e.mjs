// Bank commands from the real window: configuration, institution search and a whole authorisation
// through the loopback listener. The host runs under WebKitWebDriver with a fresh data folder and
// talks HTTPS to the fake provider (its own process, CA made at start, every request's RS256 token
// verified). The key file is picked through the real GTK open dialog. Run by CTest inside
// `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import { generateKeyPairSync } from 'node:crypto';
import { writeFileSync, readFileSync, readdirSync, statSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  arg, artifacts, startLineProcess, check, exec, invoke as invokeInPage, laterPort, newSession, run, scratchFolder, session,
  sleep, startDriver, until, wd,
} from './harness.mjs';

const providerPath = arg('provider');

// Every reply the page got, to look for secrets in afterwards.
const replies = [];
async function invoke(name, args) {
  const reply = await invokeInPage(name, args);
  replies.push(reply.json);
  return reply;
}

// The fake provider as a child process: first line of its output is {baseUrl, caFile}; each
// command line on its input ("requests", "code") is answered with one JSON line.
const startProvider = (args) => startLineProcess(providerPath, args, 'the fake provider', 10000);

// Deep equality that ignores key order (the web view's reply transfer does not keep it).
const canonical = (v) => Array.isArray(v) ? v.map(canonical)
  : v && typeof v === 'object' ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonical(v[k])])) : v;
const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));

// Every file below `folder`, recursively.
function filesBelow(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    return entry.isDirectory() ? filesBelow(full) : [full];
  });
}

const appId = 'a1b2c3d4-e5f6-4890-abcd-ef0123456789';
const defaultRedirect = 'https://localhost:4341/callback';

async function main() {
  const home = scratchFolder('vn-e2e-bank');
  const dataHome = path.join(home, 'data');
  const keys = path.join(home, 'keys');
  const fixtures = path.join(home, 'fixtures');
  const config = path.join(home, 'config');
  for (const folder of [dataHome, keys, fixtures, path.join(config, 'glib-2.0', 'settings')]) mkdirSync(folder, { recursive: true });
  // GTK's file dialogs start in the working folder (settings in a key file of the test's own).
  writeFileSync(path.join(config, 'glib-2.0', 'settings', 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");

  // The application's key pair, made now; the provider knows only the public half.
  const { privateKey, publicKey } = generateKeyPairSync('rsa', {
    modulusLength: 2048,
    privateKeyEncoding: { type: 'pkcs8', format: 'pem' },
    publicKeyEncoding: { type: 'spki', format: 'pem' },
  });
  const keyFile = path.join(keys, 'vn-test-app.pem');
  writeFileSync(keyFile, privateKey, { mode: 0o600 });
  writeFileSync(path.join(fixtures, 'public.pem'), publicKey);
  // Pieces of the key that must never come back: its base64 body lines.
  const keyLines = privateKey.split('\n').filter((l) => l.length > 40 && !l.startsWith('-----'));

  const aspsps = [
    { name: 'Musterbank Berlin', country: 'DE', bic: 'MUSTDEBBXXX', maximum_consent_validity: 7776000 },
    { name: 'Sparkasse Köln:Bonn', country: 'DE', bic: 'COLSDE33', maximum_consent_validity: 86400, sandbox: true },
    { name: '', country: 'DE' },
    { country: 'DE', bic: 'NONAMEXX' },
    { name: 'Kreissparkasse Nord', maximum_consent_validity: 15552000.5, sandbox: 'yes' },
  ];
  const institutionsFile = path.join(fixtures, 'aspsps.json');
  writeFileSync(institutionsFile, JSON.stringify(aspsps));
  const grant = {
    validUntil: '2027-06-29T10:00:00.000Z',
    accounts: [
      { uid: 'acc-1', identification_hash: 'hash-giro', name: 'Girokonto', account_id: { iban: 'DE89370400440532013000' }, currency: 'EUR', cash_account_type: 'CACC' },
      { uid: 'acc-2', product: 'Tagesgeld', cash_account_type: 'SVGS' },
    ],
  };
  const grantFile = path.join(fixtures, 'grant.json');
  writeFileSync(grantFile, JSON.stringify(grant));
  const provider = startProvider(['--app-id', appId, '--public-key', path.join(fixtures, 'public.pem'),
    '--institutions', institutionsFile, '--grant', grantFile]);

  // The user's browser: a default handler for https addresses that records what it was given.
  const opened = path.join(fixtures, 'opened.txt');
  const handler = path.join(fixtures, 'browser.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  mkdirSync(path.join(dataHome, 'applications'));
  writeFileSync(path.join(dataHome, 'applications', 'vn-e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=vn e2e browser\nExec=${handler} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(path.join(config, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=vn-e2e-browser.desktop\n');
  // The redirect goes to the one-shot loopback listener, on a port free now.
  const loopbackRedirect = `http://127.0.0.1:${await laterPort()}/callback`;
  const { baseUrl, caFile } = await provider.ready;
  check('fake provider listens on https://127.0.0.1', baseUrl.startsWith('https://127.0.0.1:'), baseUrl);

  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: config,
    GSETTINGS_BACKEND: 'keyfile',
    VELLANORDA_PROVIDER_API_BASE: baseUrl,
    VELLANORDA_PROVIDER_CA_FILE: caFile,
  };
  // The driver starts the host with its own environment and working folder.
  const driver = await startDriver({ env, cwd: keys });
  await newSession();
  await wd('POST', `/session/${session}/url`, { url: 'app://main/banks/' });
  await until('the bridge', () => exec(`return typeof window.__VELLANORDA__?.invoke === 'function';`));

  // 1. Nothing configured yet.
  const fresh = await invoke('eb_status', {});
  check('eb_status in a fresh data folder: not configured, default redirect',
    fresh.ok && same(fresh.value, { configured: false, appIdMasked: null, redirectUrl: defaultRedirect, stagedPemName: null }),
    fresh.json);
  check('the reply keeps its fields in the record\'s order',
    fresh.ok && Object.keys(fresh.value).join(',') === 'configured,appIdMasked,redirectUrl,stagedPemName', fresh.json);
  const noKey = await invoke('eb_save_config', { appId, redirectUrl: loopbackRedirect });
  check('saving without a key file asks for it', !noKey.ok && noKey.value === 'Bitte wähle deine heruntergeladene .pem-Schlüsseldatei aus.', noKey.json);

  // 2. The key file through the real open dialog: the location typed in, then Open.
  const picking = invoke('eb_pick_pem', {});
  const xdo = (...a) => execFileSync('xdotool', a, { encoding: 'utf8' });
  const title = 'Enable Banking Private Key (.pem) auswählen';
  const dialogOpen = () => {
    try { return xdo('search', '--name', `^${title.replace(/[.()]/g, '\\$&')}$`).trim().length > 0; } catch { return false; }
  };
  await until('the open dialog', () => dialogOpen(), 15000, 200);
  await sleep(1000);
  // The dialog opens in the host's working folder, where the key file is the only entry: select
  // it with the keyboard and open it.
  xdo('key', 'Down');
  await sleep(300);
  try { execFileSync('import', ['-window', 'root', path.join(artifacts, 'bank-open-dialog.png')]); } catch { /* optional */ }
  for (let i = 0; i < 3 && dialogOpen(); i++) {
    xdo('key', 'Return');
    await sleep(700);
  }
  const picked = await picking;
  check('eb_pick_pem answers the staged file name', picked.ok && picked.value === 'vn-test-app.pem', picked.json);
  const staged = await invoke('eb_status', {});
  check('eb_status names the staged file, still not configured',
    staged.ok && staged.value.configured === false && staged.value.stagedPemName === 'vn-test-app.pem', staged.json);
  const beforeSave = filesBelow(dataHome).map((f) => readFileSync(f, 'latin1')).join('\n');
  check('picking put nothing of the key on disk', !keyLines.some((l) => beforeSave.includes(l)) && !beforeSave.includes('PRIVATE KEY'));

  // 3. Bad arguments: the commands' own messages, nothing changed, the staged file kept.
  for (const [label, args, expected] of [
    ['an application id with a dot', { appId: 'abcd.efgh', redirectUrl: loopbackRedirect }, 'Bitte eine gültige Enable Banking Application ID eingeben.'],
    ['an application id of 7 characters', { appId: 'abcdefg', redirectUrl: loopbackRedirect }, 'Bitte eine gültige Enable Banking Application ID eingeben.'],
    ['http on a private network address', { appId, redirectUrl: 'http://192.168.0.10:4341/callback' },
      'Die Redirect-URL muss mit https:// beginnen (http:// nur für localhost oder 127.0.0.1).'],
    ['an ftp address on localhost', { appId, redirectUrl: 'ftp://localhost/callback' },
      'Die Redirect-URL muss mit https:// beginnen (http:// nur für localhost oder 127.0.0.1).'],
  ]) {
    const refused = await invoke('eb_save_config', args);
    check(`eb_save_config refuses ${label}`, !refused.ok && refused.value === expected, refused.json);
  }
  const missing = await invoke('eb_save_config', { appId });
  check('a missing argument names the argument and the command',
    !missing.ok && String(missing.value).includes("'redirectUrl'") && String(missing.value).includes("'eb_save_config'"), missing.json);
  const wrongType = await invoke('eb_begin_auth', { institutionId: 'DE:Musterbank Berlin', consentDays: -1 });
  check('a negative consentDays is refused naming the argument', !wrongType.ok && String(wrongType.value).includes("'consentDays'"), wrongType.json);
  const noColon = await invoke('eb_begin_auth', { institutionId: 'Musterbank Berlin', consentDays: 90 });
  check('an institution id without ":" is refused', !noColon.ok && noColon.value === 'Ungültige Instituts-ID.', noColon.json);
  const kept = await invoke('eb_status', {});
  check('refused saves changed nothing and kept the staged file',
    kept.ok && same(kept.value, { configured: false, appIdMasked: null, redirectUrl: defaultRedirect, stagedPemName: 'vn-test-app.pem' }),
    kept.json);

  // 4. Save: the id trimmed, the key moved into the vault.
  const saved = await invoke('eb_save_config', { appId: `  ${appId}\t`, redirectUrl: ` ${loopbackRedirect} ` });
  const configured = { configured: true, appIdMasked: 'a1b2c3d4…6789', redirectUrl: loopbackRedirect, stagedPemName: null };
  check('eb_save_config answers the configured status with the masked id', saved.ok && same(saved.value, configured), saved.json);
  const status = await invoke('eb_status', {});
  check('eb_status shows the masked id only', status.ok && same(status.value, configured), status.json);

  const stored = filesBelow(dataHome);
  const vaultFile = stored.find((f) => f.endsWith(`${path.sep}bank-vault${path.sep}vault.enc`));
  check('the vault file exists in the data folder', !!vaultFile, stored.join(', '));
  if (vaultFile) {
    check('the vault folder is private to the user', (statSync(path.dirname(vaultFile)).mode & 0o077) === 0,
      (statSync(path.dirname(vaultFile)).mode & 0o777).toString(8));
  }
  const onDisk = stored.map((f) => readFileSync(f, 'latin1')).join('\n');
  check('neither the key nor the application id is stored in the clear',
    !keyLines.some((l) => onDisk.includes(l)) && !onDisk.includes('PRIVATE KEY') && !onDisk.includes(appId));

  // 5. Institutions from the provider, mapped; each request carried a valid token.
  const all = await invoke('eb_list_institutions', { query: '' });
  const expected = [
    { id: 'DE:Musterbank Berlin', name: 'Musterbank Berlin', group: 'Bank', country: 'DE', bic: 'MUSTDEBBXXX', sandbox: false, maxConsentDays: 90, limitations: [] },
    { id: 'DE:Sparkasse Köln:Bonn', name: 'Sparkasse Köln:Bonn', group: 'Sparkasse', country: 'DE', bic: 'COLSDE33', sandbox: true, maxConsentDays: 1, limitations: [] },
    { id: 'DE:Kreissparkasse Nord', name: 'Kreissparkasse Nord', group: 'Sparkasse', country: 'DE', bic: null, sandbox: false, maxConsentDays: 90, limitations: [] },
  ];
  check('eb_list_institutions answers the provider\'s list, mapped and in order', all.ok && same(all.value, expected), all.json);
  const sparkassen = await invoke('eb_list_institutions', { query: '  SPARKASSE ' });
  check('the query is trimmed and matched without case',
    sparkassen.ok && JSON.stringify(sparkassen.value.map((i) => i.id)) === JSON.stringify(['DE:Sparkasse Köln:Bonn', 'DE:Kreissparkasse Nord']),
    sparkassen.json);
  const seen = await provider.ask('requests');
  check('the provider saw two institution searches, each with a valid signed token',
    seen.length === 2 && seen.every((r) => r.method === 'GET' && r.target === '/aspsps?country=DE&psu_type=personal' && r.tokenValid),
    JSON.stringify(seen));

  // 6. A whole authorisation: the bank's address goes to the browser, which comes back to the
  // loopback listener; the page learns the outcome by polling.
  const begun = await invoke('eb_begin_auth', { institutionId: 'DE:Sparkasse Köln:Bonn', consentDays: 365 });
  const authorizationId = begun.value?.authorizationId;
  check('eb_begin_auth answers the bank address, an authorisation id and the window end',
    begun.ok && begun.value.url.startsWith('https://bank.invalid/authorize?state=') && /^[0-9a-f]{32}$/.test(authorizationId)
      && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000Z$/.test(begun.value.validUntil)
      && Math.abs(Date.parse(begun.value.validUntil) - Date.now() - 900000) < 60000,
    begun.json);
  const handed = await until('the browser', () => existsSync(opened) && readFileSync(opened, 'utf8').trim(), 10000).catch(() => '');
  check('the bank address is handed to the default browser', handed === begun.value?.url, handed);
  const waiting = await invoke('eb_poll_auth', { authorizationId });
  check('the consent waits for the bank', waiting.ok && same(waiting.value, { status: 'waiting' }), waiting.json);

  const favicon = await until('the loopback listener', () => fetch(new URL('/favicon.ico', loopbackRedirect)).catch(() => null), 10000);
  check('a stray browser request gets the bare 404', favicon.status === 404 && (await favicon.text()) === '', String(favicon.status));
  const state = new URL(handed || 'https://x/').searchParams.get('state');
  const { code } = await provider.ask('code');
  const back = await fetch(`${loopbackRedirect}?state=${encodeURIComponent(state)}&code=${encodeURIComponent(code)}`);
  const page = await back.text();
  check('the return from the bank gets the success page under a strict policy',
    back.status === 200 && back.headers.get('content-security-policy') === "default-src 'none'; style-src 'unsafe-inline'"
      && back.headers.get('cache-control') === 'no-store' && page.includes('Bankfreigabe abgeschlossen'),
    `${back.status} ${page.slice(0, 60)}`);
  const complete = await invoke('eb_poll_auth', { authorizationId });
  check('the poll answers the stored session with its accounts',
    complete.ok && complete.value.status === 'complete' && /^[0-9a-f]{32}$/.test(complete.value.connectionId)
      && same({ ...complete.value, connectionId: 'x' }, {
        status: 'complete', connectionId: 'x', consentValidUntil: grant.validUntil,
        accounts: [
          { providerAccountId: 'hash-giro', name: 'Girokonto', ibanLast4: '3000', currency: 'EUR', kind: 'checking' },
          { providerAccountId: 'acc-2', name: 'Tagesgeld', ibanLast4: '', currency: 'EUR', kind: 'savings' },
        ],
      }),
    complete.json);
  const again = await invoke('eb_poll_auth', { authorizationId });
  check('the result is handed out once', again.ok && same(again.value, { status: 'failed' }), again.json);
  const replayed = await invoke('eb_complete_callback_url', { callbackUrl: `${loopbackRedirect}?state=${encodeURIComponent(state)}&code=${encodeURIComponent(code)}` });
  check('the same return pasted again is refused',
    !replayed.ok && replayed.value === 'Diese Freigabe ist abgelaufen oder gehört zu einem anderen Vorgang.', replayed.json);
  const signed = await provider.ask('requests');
  check('consent and session requests carried valid tokens',
    ['POST /auth', 'POST /sessions'].every((t) => signed.some((r) => `${r.method} ${r.target}` === t && r.tokenValid)),
    JSON.stringify(signed.slice(2)));

  // A look at the window during the flow, once the launch overlay has gone.
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000, 200).catch(() => {});
  await exec(`const p = document.createElement('pre'); p.id = 'vn-e2e-bank';
    p.style = 'position:fixed;right:16px;bottom:16px;z-index:99999;max-width:640px;white-space:pre-wrap;overflow-wrap:anywhere;background:#111827;color:#a7f3d0;font:12px monospace;padding:12px;border:1px solid #34d399';
    p.textContent = 'eb_status → ' + arguments[0] + '\\n\\neb_list_institutions → ' + arguments[1]
      + '\\n\\neb_poll_auth → ' + arguments[2]; document.body.append(p);`,
  [status.json, JSON.stringify(all.value.map((i) => i.id)), complete.json]);
  await sleep(300);
  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, 'bank-window.png'), Buffer.from(shot, 'base64'));
  await exec(`document.getElementById('vn-e2e-bank')?.remove();`);

  // 6. Clearing removes key, id and redirect.
  const cleared = await invoke('eb_clear_config', {});
  check('eb_clear_config answers null', cleared.ok && cleared.value === null, cleared.json);
  const after = await invoke('eb_status', {});
  check('after clearing: not configured, no id, the default redirect',
    after.ok && same(after.value, { configured: false, appIdMasked: null, redirectUrl: defaultRedirect, stagedPemName: null }),
    after.json);

  // Secrets: the key, the full id, the bank's code and the provider's session id.
  const secrets = [...keyLines, 'PRIVATE KEY', appId, code, 'session-1'];
  const everything = replies.join('\n');
  check('no reply carries a secret', !secrets.some((t) => everything.includes(t)), `${replies.length} replies`);
  const hostLog = driver.output;
  check('the host\'s output carries no secret', !secrets.some((t) => hostLog.includes(t)), `${hostLog.length} bytes`);

  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 150000);
