// The real window on its own store when something dies: a host killed during a save starts again
// on the last or the one before last confirmed plan. Run by CTest inside `dbus-run-session` and
// `xvfb-run`.
import {
  check, endHost, enterPayment, exec, persistentHome, run, screenshot, storedEvents, until,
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
  await endHost('SIGTERM');
}

await run(main, 200000);
