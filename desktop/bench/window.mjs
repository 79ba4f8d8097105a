// The desktop window against a bare WebKitGTK host serving the same export, measured in one sitting
// under Xvfb: cold start to first paint, memory after load and after 20 route round trips on the
// demo plan, and the desktop window's idle CPU on the dashboard.
// Usage (under xvfb-run and dbus-run-session): node window.mjs <host> <bare host> <export> <runs>
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { changeStoredPlan, processesBelow } from '../tests/e2e/common.mjs';

const [host, bare, exportDir, runsText] = process.argv.slice(2);
const runs = Number(runsText || 7);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const row = (o) => console.log(JSON.stringify(o));

const freePort = () => new Promise((resolve) => {
  const s = net.createServer();
  s.listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

function statusKb(pid, field) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}

function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

// One WebKitWebDriver session on `binary` with `args`; the caller ends it with `close`.
async function open(binary, args) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  const wd = async (method, route, body) => {
    const res = await fetch(base + route, { method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body) });
    return (await res.json()).value;
  };
  for (let i = 0; i < 200; i++) {
    try { if ((await fetch(`${base}/status`)).ok) break; } catch { /* not yet */ }
    await sleep(25);
  }
  const started = Date.now();
  const id = (await wd('POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } })).sessionId;
  await wd('POST', `/session/${id}/timeouts`, { script: 60000, pageLoad: 60000 });
  const exec = (script) => wd('POST', `/session/${id}/execute/sync`, { script, args: [] });
  const until = async (script, ms = 30000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = await exec(script).catch(() => null);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out: ${script.slice(0, 80)}`);
      await sleep(25);
    }
  };
  const tree = () => {
    const top = processesBelow(driver.pid).find((p) => p.name !== 'WebKitWebDriver' && !p.name.startsWith('WebKit'));
    return top ? [top, ...processesBelow(top.pid)] : [];
  };
  const close = async () => {
    for (const p of tree()) try { process.kill(p.pid, 'SIGTERM'); } catch { /* gone */ }
    driver.kill('SIGTERM');
    await sleep(500);
  };
  return { started, exec, until, tree, close, wd, id };
}

const firstPaint = `const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  return p ? performance.timeOrigin + p.startTime : 0;`;
const dashboardReady = `return !!document.querySelector('main .vn-route-stage') && !document.querySelector('.launch');`;

// The demo plan through the welcome card, as a new user would look around.
async function loadDemo(s) {
  await s.until(dashboardReady);
  await s.exec(`document.getElementById('welcome-terms')?.click();`);
  await s.exec(`[...document.querySelectorAll('button.welcome-option')].find((b) => b.textContent.includes('Beispieldaten'))?.click();`);
  await s.until(`return document.querySelector('.meta-chip.demo') ? true : null;`);
}

// Round trips from the dashboard to each other route and back, through the sidebar's links.
// (The sidebar of a new plan shows these; the other tools wait behind "Alle Werkzeuge".)
const routes = ['/future/', '/payments/', '/subscriptions/', '/goals/', '/budgets/', '/settings/'];
async function roundTrips(s, count) {
  for (let i = 0; i < count; i++) {
    for (const route of [routes[i % routes.length], '/dashboard/']) {
      // A click while the router still finishes the previous change can be dropped: click again.
      for (let attempt = 0; ; attempt++) {
        await s.until(`const a = document.querySelector('a[href="${route}"]'); if (!a) return null; a.click(); return true;`);
        const shown = await s.until(`return location.pathname === '${route}' && document.querySelector('main .vn-route-stage')?.childElementCount > 0;`, 3000)
          .catch(() => false);
        if (shown) break;
        if (attempt === 5) throw new Error(`${route} did not open`);
      }
    }
  }
}

const mb = (kb) => Math.round(kb / 1024);
const paints = { host: [], bare: [] };
const loadRss = { host: [], total: [], anon: [] };
const hosts = [['host', host, ['--automation']], ['bare', bare, [exportDir, '--automation']]];
// One unmeasured start of each first: the first window of the session also starts the session's
// accessibility bus and warms the file caches, which would count against whichever goes first.
for (const [, binary, args] of hosts) {
  const s = await open(binary, args);
  await s.until(firstPaint);
  await s.close();
}
for (let run = 0; run < runs; run++) {
  // Each goes first in every other run, so that neither always follows the other's shutdown.
  for (const [label, binary, args] of run % 2 ? [...hosts].reverse() : hosts) {
    const s = await open(binary, args);
    const at = Number(await s.until(firstPaint));
    paints[label].push(at - s.started);
    if (label === 'host') {
      await sleep(1500);
      const [top, ...rest] = s.tree();
      loadRss.host.push(statusKb(top.pid, 'VmRSS:'));
      loadRss.anon.push(statusKb(top.pid, 'RssAnon:'));
      loadRss.total.push([top, ...rest].reduce((sum, p) => sum + statusKb(p.pid, 'VmRSS:'), 0));
    }
    await s.close();
  }
}
row({ name: 'desktop: bare WebKitGTK host, cold start to first paint', medianMs: median(paints.bare), runs, note: 'same export from disk, no policy or bridge' });
row({ name: 'desktop: cold start to first paint', medianMs: median(paints.host), runs, baseline: 'desktop: bare WebKitGTK host, cold start to first paint', note: 'Xvfb, fresh profile, via WebKitWebDriver' });
row({ name: 'desktop: resident memory, host process', medianMs: mb(median(loadRss.host)), unit: 'MB', runs });
row({ name: 'desktop: resident memory, host process (private heap)', medianMs: mb(median(loadRss.anon)), unit: 'MB', runs, note: 'the rest is shared library pages' });
row({ name: 'desktop: resident memory, host + web processes', medianMs: mb(median(loadRss.total)), unit: 'MB', runs });

// Memory after 20 round trips on the demo plan, both hosts in turn.
const web = {};
for (const [label, binary, args] of [['bare', bare, [exportDir, '--automation']], ['host', host, ['--automation']]]) {
  const s = await open(binary, args);
  await loadDemo(s);
  await roundTrips(s, 20);
  await sleep(3000);
  const all = s.tree();
  web[label] = Object.fromEntries(['WebKitWebProces', 'WebKitNetworkPr'].map((n) => [n, mb(all.filter((p) => p.name === n).reduce((sum, p) => sum + statusKb(p.pid, 'VmRSS:'), 0))]));
  web[label].host = mb(statusKb(all[0].pid, 'VmRSS:'));
  await s.close();
}
const note = (w) => `host ${w.host} MB, network process ${w.WebKitNetworkPr} MB`;
row({ name: 'desktop: bare WebKitGTK host, web process after 20 round trips', medianMs: web.bare.WebKitWebProces, unit: 'MB', runs: 1, note: note(web.bare) });
row({ name: 'desktop: web process after 20 round trips', medianMs: web.host.WebKitWebProces, unit: 'MB', runs: 1, baseline: 'desktop: bare WebKitGTK host, web process after 20 round trips', note: `demo plan; ${note(web.host)}` });

// Idle CPU of the window left on the dashboard of the demo plan (kept as the user's own plan, so
// that it survives the restart), started as a user starts it: no automation, motion allowed.
const home = mkdtempSync(path.join(os.tmpdir(), 'vn-bench-idle-'));
const dataDir = path.join(home, 'data', 'app.vellanorda.finance');
mkdirSync(dataDir, { recursive: true });
{
  const s = await open(host, ['--automation', '--data-dir', dataDir]);
  await loadDemo(s);
  await s.wd('POST', `/session/${s.id}/execute/async`, { script: changeStoredPlan('plan.isDemo = false;'), args: [] });
  await s.close();
}
const user = spawn(host, [], { stdio: 'ignore', env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') } });
await sleep(10000);
const ticks = () => [{ pid: user.pid }, ...processesBelow(user.pid)].reduce((sum, p) => sum + cpuTicks(p.pid), 0);
const seconds = 20;
const before = ticks();
await sleep(seconds * 1000);
const percent = ((ticks() - before) / 100 / seconds) * 100;
user.kill('SIGTERM');
await sleep(1500);
rmSync(home, { recursive: true, force: true });
row({ name: 'desktop: idle CPU on the dashboard, default look', medianMs: Math.round(percent * 10) / 10, unit: '% of one core', runs: 1, note: `${seconds} s, demo plan, software rendering` });
