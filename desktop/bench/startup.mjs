// Cold start to first paint of the real window, and memory after load, driven by WebKitWebDriver.
// Usage (under xvfb-run and dbus-run-session): node startup.mjs <host binary> <runs>
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';

const [binary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 7);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const freePort = () =>
  new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

function rssKb(pid, field = 'VmRSS:') {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}

function descendants(pid) {
  const out = [];
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(entry), comm });
    } catch { /* gone */ }
  }
  const walk = (p) => {
    for (const c of children.get(p) || []) {
      out.push(c);
      walk(c.pid);
    }
  };
  walk(pid);
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const paints = [];
const hostRss = [];
const totalRss = [];
const hostAnon = [];

for (let run = 0; run < runs; run++) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  const wd = async (method, route, body) => {
    const res = await fetch(base + route, { method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body) });
    return (await res.json()).value;
  };
  for (let i = 0; i < 100; i++) {
    try { if ((await fetch(`${base}/status`)).ok) break; } catch { /* not yet */ }
    await sleep(50);
  }
  const started = Date.now();
  const session = (await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  })).sessionId;
  let paintAt = 0;
  for (let i = 0; i < 200 && !paintAt; i++) {
    paintAt = await wd('POST', `/session/${session}/execute/sync`, {
      script: `const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
               return p ? performance.timeOrigin + p.startTime : 0;`,
      args: [],
    });
    if (!paintAt) await sleep(25);
  }
  paints.push(paintAt - started);
  await sleep(1500); // settle after load
  const host = descendants(driver.pid).find((p) => p.comm === 'vellanorda');
  if (host) {
    hostRss.push(rssKb(host.pid) / 1024);
    hostAnon.push(rssKb(host.pid, 'RssAnon:') / 1024);
    totalRss.push([host, ...descendants(host.pid)].reduce((sum, p) => sum + rssKb(p.pid), 0) / 1024);
  }
  await wd('DELETE', `/session/${session}`).catch(() => {});
  driver.kill('SIGTERM');
  if (host) try { process.kill(host.pid, 'SIGTERM'); } catch { /* gone */ }
  await sleep(300);
}

const row = (o) => console.log(JSON.stringify(o));
row({ name: 'desktop: cold start to first paint', medianMs: median(paints), runs, note: 'Xvfb, fresh profile, via WebKitWebDriver' });
row({ name: 'desktop: resident memory, host process', medianMs: Math.round(median(hostRss)), unit: 'MB', runs });
row({ name: 'desktop: resident memory, host process (private heap)', medianMs: Math.round(median(hostAnon)), unit: 'MB', runs, note: 'the rest is shared library pages' });
row({ name: 'desktop: resident memory, host + web processes', medianMs: Math.round(median(totalRss)), unit: 'MB', runs });
