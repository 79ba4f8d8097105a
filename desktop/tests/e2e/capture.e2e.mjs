// One booking captured from a typed sentence in the real window: the top bar's capture button, the
// dialog's text tab, the review form and the save through the plan store into the web view's
// IndexedDB, then the undo toast. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifacts, check, clickElement, exec, execAsync, newSession, run, scratchFolder, session, startDriver, until, wd } from './harness.mjs';

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

async function element(script, what) {
  const found = await until(what, () => exec(script), 20000);
  return found[elementKey];
}

const type = (id, text) => wd('POST', `/session/${session}/element/${id}/value`, { text });

const button = (text, scope = 'document') => `
  const root = ${scope};
  return root ? [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null : null;`;

const control = (label) => `
  const dialog = document.querySelector('dialog[open]');
  if (!dialog) return null;
  const name = [...dialog.querySelectorAll('.rec-field-label')].find((s) => s.textContent.trim() === ${JSON.stringify(label)});
  return name ? dialog.querySelector('[aria-labelledby="' + name.id + '"]') : null;`;

const storedEvents = () => execAsync(`
  const done = arguments[0];
  const open = indexedDB.open('vellanorda-local-v1', 1);
  open.onsuccess = () => {
    let request;
    try {
      request = open.result.transaction('plans', 'readonly').objectStore('plans').get('active');
    } catch {
      // The page has not made its database yet.
      open.result.close();
      done(null);
      return;
    }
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
  const home = scratchFolder('vn-e2e-capture');
  mkdirSync(path.join(home, 'data'), { recursive: true });
  mkdirSync(path.join(home, 'config'), { recursive: true });
  await startDriver({ env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }, cwd: home });
  await newSession();

  await wd('POST', `/session/${session}/url`, { url: 'app://main/dashboard/' });
  await until('the dashboard', () => exec(`return document.querySelector('main .vn-route-stage') !== null;`), 30000);
  const fresh = await until('the stored plan', async () => {
    const events = await storedEvents();
    return Array.isArray(events) ? events : false;
  }, 30000).catch((e) => e.message);
  check('a fresh plan holds no payments', JSON.stringify(fresh) === '[]', JSON.stringify(fresh));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await clickElement(await element(button('Erfassen', "document.querySelector('header.topbar')"), 'the capture button'));
  await clickElement(await element(`return document.querySelector('dialog[open] [role="tab"][id="capture-tab-text"]');`, 'the text tab'));
  const sentence = await element(control('Satz'), 'the sentence field');
  await type(sentence, '12,50 Euro Kino mit Karte bezahlt');
  await clickElement(await element(button('Verstehen', "document.querySelector('dialog[open]')"), 'the understand button'));
  const described = await until('the review form', () => exec(`
    const d = document.querySelector('dialog[open]');
    const field = (label) => { const n = [...d.querySelectorAll('.rec-field-label')].find((s) => s.textContent.trim() === label); return n ? d.querySelector('[aria-labelledby="' + n.id + '"]')?.value : null; };
    return d && field('Art') ? [field('Art'), field('Betrag (€)'), field('Beschreibung'), field('Kategorie (Vorschlag)'), field('Konto')] : null;`)).catch((e) => e.message);
  check('the sentence is understood as an expense of 12,50 € for the cinema, paid by card from the account',
    JSON.stringify(described) === JSON.stringify(['expense', '12,50', 'Kino', 'Freizeit', 'primary']), JSON.stringify(described));

  await clickElement(await element(button('Speichern', "document.querySelector('dialog[open]')"), 'the save button'));
  const events = await until('the saved payment', async () => {
    const list = await storedEvents();
    return Array.isArray(list) && list.length === 1 ? list : false;
  }).catch((e) => e.message);
  const saved = Array.isArray(events) ? events[0] : null;
  check('the booking is stored in the web view\u2019s database',
    saved?.title === 'Kino' && saved?.amountCents === 1250 && saved?.direction === 'expense' && saved?.recurrenceType === 'once', JSON.stringify(saved));
  const toast = await until('the toast', () => exec(`return document.querySelector('.capture-toast')?.textContent ?? null;`)).catch((e) => e.message);
  check('the toast names the booking', String(toast).replace(/\u00a0/g, ' ').includes('Gespeichert: Kino 12,50 € (Girokonto).'), String(toast));
  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, 'capture-toast.png'), Buffer.from(shot, 'base64'));

  await clickElement(await element(button('Rückgängig', "document.querySelector('.capture-toast')"), 'the undo button'));
  const undone = await until('the undo', async () => JSON.stringify(await storedEvents()) === '[]').catch((e) => e.message);
  check('undo removes the booking again', undone === true, String(undone));
  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 150000);
