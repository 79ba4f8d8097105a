// One booking captured from a typed sentence in the real window: the top bar's capture button, the
// dialog's text tab, the review form and the save through the plan store into the web view's
// IndexedDB, then the undo toast. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import {
  check, clickElement, dialogControl, element, endSession, exec, navigate, openFreshHome, run, screenshot,
  storedEvents, typeText, until,
} from './harness.mjs';

const button = (text, scope = 'document') => `
  const root = ${scope};
  return root ? [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null : null;`;

async function main() {
  await openFreshHome('vn-e2e-capture');
  await navigate('app://main/dashboard/');
  await until('the dashboard', () => exec(`return document.querySelector('main .vn-route-stage') !== null;`), 30000);
  const fresh = await until('the stored plan', async () => {
    const events = await storedEvents();
    return Array.isArray(events) ? events : false;
  }, 30000).catch((e) => e.message);
  check('a fresh plan holds no payments', JSON.stringify(fresh) === '[]', JSON.stringify(fresh));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await clickElement(await element(button('Erfassen', "document.querySelector('header.topbar')"), 'the capture button'));
  await clickElement(await element(`return document.querySelector('dialog[open] [role="tab"][id="capture-tab-text"]');`, 'the text tab'));
  const sentence = await element(dialogControl('Satz'), 'the sentence field');
  await typeText(sentence, '12,50 Euro Kino mit Karte bezahlt');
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
  await screenshot('capture-toast.png');

  await clickElement(await element(button('Rückgängig', "document.querySelector('.capture-toast')"), 'the undo button'));
  const undone = await until('the undo', async () => JSON.stringify(await storedEvents()) === '[]').catch((e) => e.message);
  check('undo removes the booking again', undone === true, String(undone));
  await endSession();
}

await run(main, 150000);
