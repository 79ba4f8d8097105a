// Helpers shared by the window tests' harness and the desktop benchmarks (which cannot load the
// harness: it reads the tests' command line).
import { readFileSync, readdirSync } from 'node:fs';

// True while `pid` runs (an ended process not yet reaped does not count).
export function isRunning(pid) {
  try {
    return !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// The running processes below `pid` (children first), as {pid, name}.
export function processesBelow(pid) {
  const byParent = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const [state, parent] = stat.slice(close + 2).split(' ');
      if (state === 'Z') continue;
      if (!byParent.has(Number(parent))) byParent.set(Number(parent), []);
      byParent.get(Number(parent)).push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, close) });
    } catch { /* gone */ }
  }
  const out = [];
  const walk = (p) => { for (const c of byParent.get(p) ?? []) { out.push(c); walk(c.pid); } };
  walk(pid);
  return out;
}

// An asynchronous page script that changes the stored plan in the web view's IndexedDB: `change`
// is JavaScript run on `plan` before it is written back; the script ends with 'ok' or the error.
export const changeStoredPlan = (change) => `
  const done = arguments[arguments.length - 1];
  const open = indexedDB.open('vellanorda-local-v1', 1);
  open.onerror = () => done('open ' + open.error);
  open.onsuccess = () => {
    const store = open.result.transaction('plans', 'readwrite').objectStore('plans');
    const read = store.get('active');
    read.onsuccess = () => {
      // A plain plan is stored as the bytes of its JSON text, and written back so.
      const raw = read.result;
      const plan = raw instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(raw)) : raw;
      ${change}
      const write = store.put(new TextEncoder().encode(JSON.stringify(plan)), 'active');
      write.onsuccess = () => { open.result.close(); done('ok'); };
      write.onerror = () => done('write ' + write.error);
    };
    read.onerror = () => done('read ' + read.error);
  };`;
