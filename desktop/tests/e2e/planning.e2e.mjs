// A planned payment created in the real window: the payments page from app://main, the editor's own
// check, the save through the plan store into the web view's IndexedDB, and the calendar after it.
// Run by CTest inside `dbus-run-session` and `xvfb-run`.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifacts, check, clickElement, exec, execAsync, newSession, run, scratchFolder, session, startDriver, until, wd } from './harness.mjs';

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

/** The element a page script returns, as a WebDriver element id. */
async function element(script, what) {
  const found = await until(what, () => exec(script), 15000);
  return found[elementKey];
}

const click = (id) => clickElement(id);
const type = (id, text) => wd('POST', `/session/${session}/element/${id}/value`, { text });
const clear = (id) => wd('POST', `/session/${session}/element/${id}/clear`, {});

// The control named by a label's text inside the open dialog.
const control = (label) => `
  const dialog = document.querySelector('dialog[open]');
  if (!dialog) return null;
  const name = [...dialog.querySelectorAll('.rec-field-label')].find((s) => s.textContent.trim() === ${JSON.stringify(label)});
  return name ? dialog.querySelector('[aria-labelledby="' + name.id + '"]') : null;`;

const button = (text, scope = 'document') => `
  return [...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null;`;

const storedEvents = () => execAsync(`
  const done = arguments[0];
  const open = indexedDB.open('vellanorda-local-v1', 1);
  open.onsuccess = () => {
    const request = open.result.transaction('plans', 'readonly').objectStore('plans').get('active');
    // A plain plan is stored as the bytes of its JSON text.
    request.onsuccess = () => {
      open.result.close();
      const raw = request.result;
      const plan = raw instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(raw)) : raw;
      done(plan ? plan.events : null);
    };
    request.onerror = () => done('error');
  };
  open.onerror = () => done('error');`);

async function main() {
  const home = scratchFolder('vn-e2e-planning');
  mkdirSync(path.join(home, 'data'), { recursive: true });
  mkdirSync(path.join(home, 'config'), { recursive: true });
  await startDriver({ env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }, cwd: home });
  await newSession();

  await wd('POST', `/session/${session}/url`, { url: 'app://main/payments/' });
  const heading = await until('the payments page', () => exec(`return document.querySelector('main h1')?.textContent ?? null;`), 20000).catch((e) => e.message);
  check('the payments page opens in the window', heading === 'Zahlungskalender', String(heading));
  check('a fresh plan holds no payments', JSON.stringify(await until('the stored plan', storedEvents)) === '[]');
  // The launch overlay covers the page until it has faded out.
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await click(await element(button('Zahlung hinzufügen', "document.querySelector('.rec-page-head')"), 'the add button'));
  const title = await element(control('Bezeichnung'), 'the name field');
  const focused = await exec(`return document.activeElement?.getAttribute('aria-labelledby') === arguments[0].getAttribute('aria-labelledby');`, [{ [elementKey]: title }]);
  check('the editor opens with focus on its first field', focused === true);

  // The editor's own check: no amount, nothing stored.
  await type(title, 'Miete');
  await click(await element(button('Speichern', "document.querySelector('dialog[open]')"), 'the save button'));
  const alert = await until('the alert line', () => exec(`return document.querySelector('dialog[open] [role="alert"]')?.textContent ?? null;`)).catch((e) => e.message);
  check('an amount of zero is refused beside the field', alert === 'Der Betrag muss größer als null sein.', String(alert));
  check('nothing is stored after the refused save', JSON.stringify(await storedEvents()) === '[]');

  const amount = await element(control('Betrag'), 'the amount field');
  await clear(amount);
  await type(amount, '850,50');
  const recurrence = await element(control('Wiederholung'), 'the repeat select');
  await exec(`arguments[0].value = 'monthly'; arguments[0].dispatchEvent(new Event('change', { bubbles: true }));`, [{ [elementKey]: recurrence }]);
  await click(await element(button('Speichern', "document.querySelector('dialog[open]')"), 'the save button'));
  const closed = await until('the editor to close', () => exec(`return !document.querySelector('dialog[open]');`)).catch((e) => e.message);
  check('the editor closes once the store saved', closed === true, String(closed));

  const events = await until('the saved payment', async () => {
    const list = await storedEvents();
    return Array.isArray(list) && list.length === 1 ? list : false;
  }).catch((e) => e.message);
  const saved = Array.isArray(events) ? events[0] : null;
  check('the payment is stored in the web view\u2019s database',
    saved?.title === 'Miete' && saved?.amountCents === 85050 && saved?.recurrenceType === 'monthly' && saved?.accountId === 'primary', JSON.stringify(saved));
  const metric = await exec(`return [...document.querySelectorAll('.rec-metric')].find((m) => m.textContent.includes('Geplante Ausgaben'))?.textContent ?? null;`);
  check('the month\u2019s planned spending shows it', String(metric).replace(/\u00a0/g, ' ').includes('850,50 €'), String(metric));

  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, 'planning-payments.png'), Buffer.from(shot, 'base64'));
  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 150000);
