// End-to-end test of the real window: starts the host through WebKitWebDriver under Xvfb and drives
// it over plain W3C WebDriver HTTP. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, rmSync, existsSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const argv = process.argv.slice(2);
const arg = (name) => {
  const i = argv.indexOf(`--${name}`);
  if (i < 0 || i + 1 >= argv.length) throw new Error(`missing --${name}`);
  return argv[i + 1];
};
const binary = arg('binary');
const driverPath = arg('driver');
const artifacts = arg('artifacts');
mkdirSync(artifacts, { recursive: true });

const children = [];
let failures = 0;
let passes = 0;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function check(name, ok, detail = '') {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` — ${detail}` : ''}`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

function start(cmd, args, options = {}) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  children.push(child);
  return child;
}

async function until(what, fn, timeoutMs = 15000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(stepMs);
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}

let base;
async function wd(method, route, body) {
  const res = await fetch(`${base}${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

let session;
const exec = (script, args = []) => wd('POST', `/session/${session}/execute/sync`, { script, args });
const execAsync = (script, args = []) => wd('POST', `/session/${session}/execute/async`, { script, args });
// Runs `invoke` in the page and reports {ok, value} instead of throwing.
const invoke = (name, args) =>
  execAsync(
    `const done = arguments[arguments.length - 1];
     window.__VELLANORDA__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, value: error }));`,
    [name, args],
  );

async function main() {
  // Notifications: a real server on the test's own session bus, and a monitor to see what it got.
  const daemon = '/usr/lib/notification-daemon/notification-daemon';
  if (existsSync(daemon)) start(daemon, []);
  const monitor = start('dbus-monitor', ['--session', "interface='org.freedesktop.Notifications',member='Notify'"]);
  await sleep(300);

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  const driver = start(driverPath, [`--port=${port}`, '--host=127.0.0.1']);
  await until('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok);

  const created = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  session = created.sessionId;
  check('session created with the host binary', !!session, created.capabilities?.browserName);
  await wd('POST', `/session/${session}/timeouts`, { script: 60000, pageLoad: 30000 });

  await wd('POST', `/session/${session}/url`, { url: 'app://main/' });
  const url = await wd('GET', `/session/${session}/url`);
  check('start page is served from app://main', url.startsWith('app://main/'), url);

  // The page's inline scripts all ran: React hydrated the document (its fiber keys sit on the nodes).
  const hydrated = await until('hydration', () =>
    exec(`return [...document.querySelectorAll('body *')].some((n) => Object.keys(n).some((k) => k.startsWith('__reactFiber')));`),
  ).catch((e) => e.message);
  check('inline scripts allowed by their hashes: page hydrated', hydrated === true, String(hydrated));

  const bridge = await exec(`return typeof window.__VELLANORDA__?.invoke;`);
  check('bridge object injected', bridge === 'function', bridge);

  // The HTML response carries the policy with the page's hashes.
  const policy = await execAsync(
    `const done = arguments[0];
     fetch('/settings/').then((r) => done(r.headers.get('content-security-policy') || ''), (e) => done('error ' + e));`,
  );
  check(
    'HTML responses carry the content-security policy',
    policy.startsWith("default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-") && policy.includes("form-action 'none'"),
    policy.slice(0, 90),
  );

  // An inline script that differs from one of the page's by one byte is refused.
  const blocked = await execAsync(`
    const done = arguments[0];
    const original = [...document.scripts].find((s) => !s.src && s.textContent.length > 10);
    if (!original) return done({ error: 'no inline script' });
    const text = original.textContent;
    const changed = text.slice(0, -1) + (text.endsWith(' ') ? ';' : ' ');
    let violation = null;
    document.addEventListener('securitypolicyviolation', (e) => {
      if (e.blockedURI === 'inline') violation = e.violatedDirective;
    });
    const exact = document.createElement('script');
    exact.textContent = changed;
    document.head.append(exact);
    setTimeout(() => done({ violation }), 500);
  `);
  check('inline script changed by one byte is blocked', !!blocked.violation?.startsWith('script-src'), JSON.stringify(blocked));

  // Storage the plan store depends on works on the custom scheme.
  const idb = await execAsync(`
    const done = arguments[0];
    const req = indexedDB.open('vn-e2e', 1);
    req.onupgradeneeded = () => req.result.createObjectStore('s');
    req.onsuccess = () => { req.result.close(); done('ok'); };
    req.onerror = () => done('error ' + req.error);
  `);
  check('IndexedDB opens on app://main', idb === 'ok', idb);

  // Commands from the page.
  const notified = await invoke('notify_native', { body: 'Miete\tfällig\nmorgen' });
  check('notify_native resolves null', notified.ok === true && notified.value === null, JSON.stringify(notified));
  const blank = await invoke('notify_native', { body: ' \n\t ' });
  check('blank notification resolves null', blank.ok === true && blank.value === null, JSON.stringify(blank));
  await sleep(500);
  check(
    'notification reached the session bus with title and filtered body',
    monitor.output.includes('"VELLANORDA"') && monitor.output.includes('"Mietefälligmorgen"'),
    monitor.output.length ? '' : 'no Notify seen',
  );
  check('blank body showed nothing', (monitor.output.match(/member=Notify/g) || []).length === 1);

  const unknown = await invoke('Notify_native', { body: 'x' });
  check('unknown command rejects with a message naming it', unknown.ok === false && unknown.value === "Befehl 'Notify_native' nicht gefunden.", JSON.stringify(unknown));
  const badArgs = await invoke('save_export', { name: 'x.csv' });
  check('missing argument rejects naming argument and command', unknown.ok === false && String(badArgs.value).includes("'data'") && String(badArgs.value).includes("'save_export'"), JSON.stringify(badArgs));
  const notYet = await invoke('update_check', {});
  check('commands without a body reject with a plain string', notYet.ok === false && typeof notYet.value === 'string', JSON.stringify(notYet));

  // save_export through the real GTK save dialog, answered with the keyboard (XTEST).
  const folder = path.join(os.tmpdir(), `vn-e2e-${process.pid}`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const target = path.join(folder, 'Bericht.csv');
  const bytes = [...Buffer.from('Datum;Betrag\n2026-01-01;12,50\n', 'utf8')];
  const saving = invoke('save_export', { name: 'Bericht.csv', data: bytes });
  const xdo = (...a) => execFileSync('xdotool', a, { encoding: 'utf8' });
  await until('the save dialog', () => xdo('search', '--name', '^Speichern unter$').trim().length > 0, 15000, 200);
  await sleep(500);
  xdo('key', 'ctrl+a');
  xdo('type', '--delay', '5', target);
  xdo('key', 'Return');
  const saved = await saving;
  const content = existsSync(target) ? readFileSync(target, 'utf8') : '';
  check('save_export writes through the save dialog', saved.ok === true && saved.value === target && content.startsWith('Datum;Betrag'), JSON.stringify(saved));
  rmSync(folder, { recursive: true, force: true });

  // Alt+2 goes to the future page: through the sidebar link when there is one (no reload), else by loading it.
  await wd('POST', `/session/${session}/url`, { url: 'app://main/dashboard/' });
  await exec(`window.__vnMarker = 1; document.body.focus();`);
  const hadLink = await exec(`return !!document.querySelector('a[href="/future/"]');`);
  await wd('POST', `/session/${session}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: '\uE00A' }, { type: 'keyDown', value: '2' },
      { type: 'keyUp', value: '2' }, { type: 'keyUp', value: '\uE00A' },
    ] }],
  });
  const path2 = await until('navigation to /future/', async () => {
    const p = await exec('return location.pathname;');
    return p === '/future/' ? p : false;
  }, 10000).catch((e) => e.message);
  check('Alt+2 navigates to /future/', path2 === '/future/', String(path2));
  if (hadLink) {
    const kept = await exec('return window.__vnMarker === 1;');
    check('Alt+2 used the in-page link (no full reload)', kept === true);
  }

  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, 'window.png'), Buffer.from(shot, 'base64'));
  try { execFileSync('import', ['-window', 'root', path.join(artifacts, 'screen.png')]); } catch { /* optional */ }

  await wd('DELETE', `/session/${session}`).catch(() => {});
  void driver;
}

const watchdog = setTimeout(() => {
  console.log('FAIL the test took longer than 180 s');
  for (const c of children) { console.log(`--- ${c.spawnfile}\n${c.output.slice(-3000)}`); try { c.kill('SIGKILL'); } catch { /* gone */ } }
  process.exit(1);
}, 180000);

try {
  await main();
} catch (e) {
  failures++;
  console.log(`FAIL ${e.stack || e}`);
  for (const c of children) if (c.output) console.log(`--- ${c.spawnfile}\n${c.output.slice(-3000)}`);
} finally {
  for (const c of children.reverse()) {
    try { c.kill('SIGTERM'); } catch { /* gone */ }
  }
}
clearTimeout(watchdog);
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
