// The real window on its own store when something dies: a host killed during a save starts again
// on the last or the one before last confirmed plan; a web process that dies is replaced, the page
// reloaded and the user told, but one that keeps dying is not restarted without end. Run by CTest
// inside `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  artifacts, attachSession, check, endHost, enterPayment, exec, hostProcess, navigate, persistentHome, processesBelow, run, screenshot,
  sleep, storedEvents, until,
} from './harness.mjs';

const titles = () => storedEvents().then((events) => (Array.isArray(events) ? events.map((e) => e.title) : events));
const confirmed = (list) => until(`the plan with ${list.join(', ')}`, async () => {
  const stored = await titles();
  const closed = await exec(`return !document.querySelector('dialog[open]');`);
  return closed && JSON.stringify(stored) === JSON.stringify(list);
}, 30000);

async function main() {
  const { open } = persistentHome('vn-e2e-killed');

  await open('/payments/');
  await enterPayment('Posten 1', '10,00');
  await confirmed(['Posten 1']);
  await enterPayment('Posten 2', '20,00');
  await confirmed(['Posten 1', 'Posten 2']);
  // The third save is under way when the host is killed.
  await enterPayment('Posten 3', '30,00');
  await endHost('SIGKILL');

  await open('/payments/');
  const after = await until('the plan after the crash', async () => {
    const stored = await titles();
    return Array.isArray(stored) ? stored : null;
  }, 30000).catch((e) => e.message);
  const allowed = [['Posten 1', 'Posten 2'], ['Posten 1', 'Posten 2', 'Posten 3']].map((l) => JSON.stringify(l));
  check('a host killed during a save starts on the last or the one before last confirmed plan',
    allowed.includes(JSON.stringify(after)), JSON.stringify(after));
  const count = Array.isArray(after) ? `${after.length} Einträge` : 'a plan';
  const shown = await until('the payments page', () => exec(`
    const main = document.querySelector('main');
    return main?.querySelector('.vn-route-stage') && main.textContent.includes(arguments[0]) ? true : null;`, [count]), 30000)
    .catch((e) => e.message);
  check('the restarted window opens the plan, not the recovery panel', shown === true, String(shown));
  await screenshot('killed-restart.png');

  // The web process killed: the window loads the page again and says that nothing was lost.
  await navigate('app://main/dashboard/');
  await until('the dashboard', () => exec(`return !!document.querySelector('main .vn-route-stage') && !document.querySelector('.launch');`), 30000);
  await exec('window.__vnBeforeCrash = 1;');
  const webProcess = () => processesBelow(hostProcess()?.pid ?? 0).find((p) => p.name.startsWith('WebKitWebProces')) ?? null;
  let killed = webProcess().pid;
  process.kill(killed, 'SIGKILL');
  // The page's death ends the driver's session; once the window has started a new web process, a
  // new session finds the reloaded page.
  await until('a new web process', () => webProcess() && webProcess().pid !== killed, 30000);
  await attachSession();
  const notice = await until('the reloaded page and its notice', () => exec(`
    const box = document.getElementById('vn-view-restarted');
    return window.__vnBeforeCrash === undefined && box && document.querySelector('main .vn-route-stage') ? box.textContent : null;`), 30000)
    .catch((e) => e.message);
  check('a killed web process is replaced and the page reloaded with a notice',
    String(notice).startsWith('Die Ansicht wurde neu gestartetSie war unerwartet beendet worden. Es ging nichts verloren'), String(notice));
  check('the plan is still there after the view restarted', JSON.stringify(await titles()) === JSON.stringify(after), JSON.stringify(await titles()));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000).catch(() => {});
  await screenshot('killed-view-restarted.png');

  // A web process that dies again soon after each reload: after a few reloads the window stops.
  // (Each is given a moment to start: one killed before it has told the engine its id takes
  // the engine's own process down with it.)
  for (let i = 0; i < 3; i++) {
    const next = await until('a new web process', () => {
      const p = webProcess();
      return p && p.pid !== killed ? p : null;
    }, 30000);
    await sleep(1000);
    killed = next.pid;
    process.kill(killed, 'SIGKILL');
  }
  await sleep(3000);
  check('a web process that keeps dying is not restarted without end', webProcess() === null && hostProcess() !== null,
    JSON.stringify(processesBelow(hostProcess()?.pid ?? 0)));
  try { execFileSync('import', ['-window', 'root', path.join(artifacts, 'killed-view-failing.png')]); } catch { /* optional */ }
  await endHost('SIGTERM');
}

await run(main, 200000);
