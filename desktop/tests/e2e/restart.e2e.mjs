// The real window quit and started again on its own store: a plan entered survives the restart, the
// web engine's write-ahead logs are folded back into its databases when the host ends, and once
// local sign-in is on nothing of the plan is in clear on disk, after quitting and at the lock screen
// of the next start. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import {
  buttonNamed, check, clickElement, element, endHost, enterPayment, exec, filesBelow, filesHolding, navigate, persistentHome,
  run, screenshot, storedEvents, typeText, until,
} from './harness.mjs';

const field = (name) => `return document.querySelector('input[name="${name}"]');`;
const title = 'Zebrafink-Miete';
// What of the plan must not be readable on disk: the payment's title and its amount as stored.
const secrets = ['Zebrafink', '"amountCents":85050'];
const password = 'Fahrrad-Kette-42';

async function main() {
  const { store, open } = persistentHome('vn-e2e-restart');
  const quit = () => endHost('SIGTERM');
  const wal = () => filesBelow(store).filter((f) => f.endsWith('-wal'));

  // A payment entered through the payments page.
  await open('/payments/');
  await enterPayment(title, '850,50');
  const saved = await until('the saved payment', async () => {
    const events = await storedEvents();
    return Array.isArray(events) && events.some((e) => e.title === title);
  }).catch((e) => e.message);
  check('the payment is saved in the window', saved === true, String(saved));

  // Quitting ends the engine's session: the databases close and leave no write-ahead log behind.
  const took = await quit();
  check('the host ends promptly on SIGTERM', took < 10000, `${took} ms`);
  check('no write-ahead log is left after quitting', wal().length === 0, wal().join(', '));

  await open('/payments/');
  const listed = await until('the payment after the restart', () =>
    exec(`return document.querySelector('main')?.textContent.includes(arguments[0]) ? true : null;`, [title]), 30000).catch((e) => e.message);
  check('the payment entered survives a restart', listed === true, String(listed));
  await screenshot('restart-payments.png');

  // Local sign-in on, then quit: nothing of the plan is in clear in the store's files.
  await navigate('app://main/login/');
  await typeText(await element(field('password'), 'the password field'), password);
  await typeText(await element(field('confirm'), 'the confirm field'), password);
  await clickElement(await element(buttonNamed('Mit Passwort schützen'), 'the protect button'));
  const sealed = await until('the recovery code', () =>
    exec(`return document.querySelector('main, body')?.textContent.includes('Dein lokaler Finanzplan ist jetzt mit AES-256-GCM verschlüsselt') ? true : null;`), 60000)
    .catch((e) => e.message);
  check('local sign-in is switched on', sealed === true, String(sealed));
  await quit();
  const afterQuit = filesHolding(store, secrets);
  check('with sign-in on, the plan is not in clear on disk after quitting', afterQuit.length === 0, afterQuit.join('; '));

  // The next start stops at the lock screen: still nothing in clear; unlocking shows the plan.
  await open('/payments/');
  const locked = await until('the lock screen', () => exec(`return document.querySelector('.vn-auth-title')?.textContent ?? null;`), 30000).catch((e) => e.message);
  check('the next start stops at the lock screen', typeof locked === 'string' && !locked.startsWith('timed out'), String(locked));
  const atLock = filesHolding(store, secrets);
  check('at the lock screen the plan is not in clear on disk', atLock.length === 0, atLock.join('; '));
  await typeText(await element(field('password'), 'the password field'), password);
  await exec(`document.querySelector('.vn-auth-form').requestSubmit();`);
  const unlocked = await until('the payment after unlocking', () =>
    exec(`return document.querySelector('main')?.textContent.includes(arguments[0]) ? true : null;`, [title]), 60000).catch((e) => e.message);
  check('after unlocking the restarted window shows the plan', unlocked === true, String(unlocked));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000).catch(() => {});
  await screenshot('restart-unlocked.png');
  await quit();
  const atEnd = filesHolding(store, secrets);
  check('after the unlocked session ends the plan is still not in clear', atEnd.length === 0, atEnd.join('; '));
}

await run(main, 200000);
