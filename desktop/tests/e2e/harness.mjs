// Shared harness of the real-window tests: command-line arguments, checks and their summary, child
// processes, and a W3C WebDriver session on WebKitWebDriver driving the host binary.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { isRunning, processesBelow } from './common.mjs';

export { changeStoredPlan, processesBelow } from './common.mjs';

const argv = process.argv.slice(2);
export const arg = (name) => {
  const i = argv.indexOf(`--${name}`);
  if (i < 0 || i + 1 >= argv.length) throw new Error(`missing --${name}`);
  return argv[i + 1];
};
export const binary = arg('binary');
export const driverPath = arg('driver');
export const artifacts = arg('artifacts');
mkdirSync(artifacts, { recursive: true });

// Every child started, stopped in reverse order when the test ends.
export const children = [];
let failures = 0;
let passes = 0;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function check(name, ok, detail = '') {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` — ${detail}` : ''}`);
}

/** Today in Europe/Berlin plus n days, as the page counts days. */
export function berlinDay(n = 0) {
  const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Berlin', year: 'numeric', month: '2-digit', day: '2-digit' }).format(new Date());
  const t = new Date(`${today}T12:00:00Z`);
  t.setUTCDate(t.getUTCDate() + n);
  return t.toISOString().slice(0, 10);
}

const canListen = (port) => new Promise((resolve) => {
  const server = net.createServer();
  server.once('error', () => resolve(false));
  server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
});

/**
 * A free port for a listener the host opens only later. It lies below the range the system hands out
 * for port 0 and outgoing connections, so no other test's socket can take it meanwhile.
 */
export async function laterPort() {
  const low = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  const from = Math.max(1024, low - 12000);
  for (let attempt = 0; attempt < 50; attempt++) {
    const port = from + Math.floor(Math.random() * (low - from));
    if (await canListen(port)) return port;
  }
  throw new Error('no free port below the system range');
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// Starts a child whose output (stdout and stderr together) collects in `child.output`.
export function start(cmd, args, options = {}) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.output = '';
  child.stdout?.on('data', (d) => (child.output += d));
  child.stderr?.on('data', (d) => (child.output += d));
  children.push(child);
  return child;
}

// A fake service as a child process that speaks JSON lines: its first line of output says it is
// ready (`ready` resolves with it); each command line written to it is answered by one line.
export function startLineProcess(program, args, label, timeoutMs = 20000) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  child.output = '';
  child.stderr.on('data', (d) => (child.output += d));
  children.push(child);
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  const next = () => new Promise((resolve, reject) => {
    waiting.push(resolve);
    setTimeout(() => reject(new Error(`${label} did not answer`)), timeoutMs);
  });
  return {
    ready: next(),
    ask(command) {
      const reply = next();
      child.stdin.write(`${command}\n`);
      return reply;
    },
  };
}

export async function until(what, fn, timeoutMs = 15000, stepMs = 100) {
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

// A folder below the system's temporary folder, emptied now and removed when the test ends.
const scratch = [];
export function scratchFolder(prefix) {
  const folder = path.join(os.tmpdir(), `${prefix}-${process.pid}`);
  rmSync(folder, { recursive: true, force: true });
  scratch.push(folder);
  return folder;
}

// The driver's address and the current session id (live bindings for the tests' routes).
export let base;
export let session;

export async function wd(method, route, body) {
  const res = await fetch(`${base}${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// WebKitWebDriver on a free loopback port; the host it starts inherits `options` (env, cwd).
// `wrapper` runs the driver under another program (its command and arguments before the driver's);
// `extra` are further driver arguments.
export let driverProcess;
export async function startDriver(options, wrapper = [], extra = []) {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  const command = [...wrapper, driverPath, `--port=${port}`, '--host=127.0.0.1', ...extra];
  const driver = start(command[0], command.slice(1), options);
  driverProcess = driver;
  await until('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok);
  return driver;
}

// The host that the test started itself (see persistentHome), while it runs.
let ownHost = null;
export const hostProcess = () => (ownHost && isRunning(ownHost.pid) ? { pid: ownHost.pid, name: 'vellanorda' } : null);

// Ends the test's own host with `signal` (SIGTERM: as the session's end or the window's close
// does; SIGKILL: a crash), waits until it and the web engine's processes are gone and stops the
// driver. The time the host took to go is returned.
export async function endHost(signal = 'SIGTERM', timeoutMs = 20000) {
  const host = hostProcess();
  if (!host) throw new Error('no host process');
  const all = [host, ...processesBelow(host.pid)];
  const started = Date.now();
  process.kill(host.pid, signal);
  await until('the host to end', () => !all.some((p) => isRunning(p.pid)), timeoutMs);
  const took = Date.now() - started;
  ownHost = null;
  driverProcess.kill('SIGTERM');
  return took;
}

// A new session on the test's own host, through a driver attached to it; also after the web
// process died, which ends the session before.
export async function attachSession() {
  // The driver keeps a session that the page's death ended until it is deleted.
  if (session) await wd('DELETE', `/session/${session}`).catch(() => {});
  const created = await until('a session on the host', () =>
    wd('POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {} } } }), 30000, 250);
  session = created.sessionId;
  await wd('POST', `/session/${session}/timeouts`, { script: 60000, pageLoad: 30000 });
}

// Every file below `folder`, as paths relative to it.
export function filesBelow(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true, withFileTypes: true }).filter((e) => e.isFile())
    .map((e) => path.relative(folder, path.join(e.parentPath ?? e.path, e.name)));
}

// Every file below `folder` that holds one of `texts` as UTF-8 or UTF-16 (little endian), as
// "file: text" lines.
export function filesHolding(folder, texts) {
  const found = [];
  for (const file of filesBelow(folder)) {
    let bytes;
    try { bytes = readFileSync(path.join(folder, file)); } catch { continue; }
    for (const text of texts) {
      if (bytes.includes(Buffer.from(text, 'utf8')) || bytes.includes(Buffer.from(text, 'utf16le'))) found.push(`${file}: ${text}`);
    }
  }
  return found;
}

// A session running the host binary (or `program`) in automation mode, with generous script and
// load timeouts.
export async function newSession(program = binary) {
  const created = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } } },
  });
  session = created.sessionId;
  await wd('POST', `/session/${session}/timeouts`, { script: 60000, pageLoad: 30000 });
  return created;
}

// Clicks an element, waiting while something else lies over it (the launch overlay fading out, a
// toast sliding away) instead of failing on the first intercepted click.
export async function clickElement(id, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await wd('POST', `/session/${session}/element/${id}/click`, {});
    } catch (e) {
      const blocked = /element click intercepted|element not interactable/.test(String(e?.message));
      if (!blocked || Date.now() > end) throw e;
      await sleep(200);
    }
  }
}

export const exec = (script, args = []) => wd('POST', `/session/${session}/execute/sync`, { script, args });
export const execAsync = (script, args = []) => wd('POST', `/session/${session}/execute/async`, { script, args });

// The key under which WebDriver carries an element reference.
export const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

/** The element a page script returns, as a WebDriver element id, once the script finds it. */
export async function element(script, what, timeoutMs = 20000) {
  const found = await until(what, () => exec(script), timeoutMs);
  return found[elementKey];
}

export const typeText = (id, text) => wd('POST', `/session/${session}/element/${id}/value`, { text });

// A page script returning the control named by a label's text inside the open dialog.
export const dialogControl = (label) => `
  const dialog = document.querySelector('dialog[open]');
  if (!dialog) return null;
  const name = [...dialog.querySelectorAll('.rec-field-label')].find((s) => s.textContent.trim() === ${JSON.stringify(label)});
  return name ? dialog.querySelector('[aria-labelledby="' + name.id + '"]') : null;`;

// A fresh home (data and config folders) for the host, the driver started in it and a session.
export async function openFreshHome(prefix) {
  const home = scratchFolder(prefix);
  mkdirSync(path.join(home, 'data'), { recursive: true });
  mkdirSync(path.join(home, 'config'), { recursive: true });
  await startDriver({ env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }, cwd: home });
  await newSession();
  return home;
}

// A fresh home whose web store persists in its folder `store`: `open(route)` starts the host on that
// store with a driver and a session and opens the route; after `endHost` it starts it again.
export function persistentHome(prefix) {
  const home = scratchFolder(prefix);
  const store = path.join(home, 'store');
  for (const dir of ['data', 'config', 'store']) mkdirSync(path.join(home, dir), { recursive: true });
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') };
  // The host runs as the test's own child, driven through its inspector server, so that it
  // outlives a session that its web process's death ends.
  const open = async (route) => {
    const inspector = await freePort();
    ownHost = start(binary, ['--automation', '--data-dir', store], { env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` }, cwd: home });
    await startDriver({ env, cwd: home }, [], [`--target=127.0.0.1:${inspector}`]);
    await attachSession();
    await navigate(`app://main${route}`);
  };
  return { home, store, open };
}

export const navigate = (url) => wd('POST', `/session/${session}/url`, { url });

// A page script returning the enabled button whose text is `text` inside `scope` (an expression).
export const buttonNamed = (text, scope = 'document') => `
  const root = ${scope};
  return root ? [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null : null;`;

// Enters a payment through the payments page's editor (the page must be open) and presses save;
// returns without waiting for the store.
export async function enterPayment(title, amount) {
  await until('the launch overlay to go', () => exec(`return !!document.querySelector('main h1') && !document.querySelector('.launch');`), 30000);
  await clickElement(await element(buttonNamed('Zahlung hinzufügen', "document.querySelector('.rec-page-head')"), 'the add button'));
  await typeText(await element(dialogControl('Bezeichnung'), 'the name field'), title);
  const field = await element(dialogControl('Betrag'), 'the amount field');
  await wd('POST', `/session/${session}/element/${field}/clear`, {});
  await typeText(field, amount);
  await clickElement(await element(buttonNamed('Speichern', "document.querySelector('dialog[open]')"), 'the save button'));
}

// The active plan as the page stored it in the web view's IndexedDB; null before the page made its
// database or the plan, 'error' when the read failed.
export const storedPlan = () => execAsync(`
  const done = arguments[0];
  const open = indexedDB.open('vellanorda-local-v1', 1);
  open.onsuccess = () => {
    let request;
    try {
      request = open.result.transaction('plans', 'readonly').objectStore('plans').get('active');
    } catch {
      open.result.close();
      done(null);
      return;
    }
    // A plain plan is stored as the bytes of its JSON text.
    request.onsuccess = () => {
      open.result.close();
      const raw = request.result;
      done(raw instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(raw)) : raw ?? null);
    };
    request.onerror = () => done('error');
  };
  open.onerror = () => done('error');`);

/** The stored plan's payments (null without a plan, 'error' when the read failed). */
export async function storedEvents() {
  const plan = await storedPlan();
  if (plan === 'error') return plan;
  return plan ? plan.events : null;
}

// Saves a screenshot of the window under the artifacts folder.
export async function screenshot(name) {
  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, name), Buffer.from(shot, 'base64'));
}

export const endSession = () => wd('DELETE', `/session/${session}`).catch(() => {});

// Every command call the test made in the page, to check at the end that each one settled.
const calls = [];

async function invokeScript(label, script, args) {
  const call = { label, settled: false };
  calls.push(call);
  try {
    const reply = await execAsync(script, args);
    call.settled = true;
    return { ok: reply.ok, json: reply.json, value: reply.json === undefined ? undefined : JSON.parse(reply.json) };
  } catch (e) {
    return { ok: false, json: undefined, value: `not settled: ${e.message}` };
  }
}

const settle = `const done = arguments[arguments.length - 1];
  const report = (ok) => (value) => done({ ok, json: JSON.stringify(value) });`;

// Runs the bridge's `invoke` in the page and reports {ok, json, value} instead of throwing; `json`
// is the reply as JSON text, so that its key order survives the trip.
export const invoke = (name, args) =>
  invokeScript(name, `${settle}
    window.__VELLANORDA__.invoke(arguments[0], arguments[1]).then(report(true), report(false));`, [name, args]);

// The same with arguments made in the page by the expression `argsSource`, for values that
// WebDriver cannot carry (functions, symbols, DOM nodes, very deep nesting).
export const invokeWith = (name, argsSource) =>
  invokeScript(`${name} with ${argsSource.slice(0, 60)}`, `${settle}
    const args = (${argsSource});
    window.__VELLANORDA__.invoke(arguments[0], args).then(report(true), report(false));`, [name]);

const dumpOutput = (c) => console.log(`--- ${c.spawnfile}\n${c.output.slice(-3000)}`);

// Runs the test body under a watchdog, stops every child, prints the summary and exits 0 only when
// nothing failed.
export async function run(main, timeoutMs) {
  const watchdog = setTimeout(() => {
    console.log(`FAIL the test took longer than ${timeoutMs / 1000} s`);
    for (const c of children) { dumpOutput(c); try { c.kill('SIGKILL'); } catch { /* gone */ } }
    process.exit(1);
  }, timeoutMs);

  try {
    await main();
  } catch (e) {
    failures++;
    console.log(`FAIL ${e.stack || e}`);
    for (const c of children) if (c.output) dumpOutput(c);
  } finally {
    const unsettled = calls.filter((c) => !c.settled).map((c) => c.label);
    check('every command call made in the page settled', unsettled.length === 0, unsettled.join('; '));
    for (const c of children.reverse()) {
      try { c.kill('SIGTERM'); } catch { /* gone */ }
    }
    for (const folder of scratch) rmSync(folder, { recursive: true, force: true });
  }
  clearTimeout(watchdog);
  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}
