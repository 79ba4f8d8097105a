// A planned payment created in the real window: the payments page from app://main, the editor's own
// check, the save through the plan store into the web view's IndexedDB, and the calendar after it.
// Run by CTest inside `dbus-run-session` and `xvfb-run`.
import {
  check, clickElement, dialogControl, element, elementKey, endSession, exec, navigate, openFreshHome, run,
  screenshot, session, storedEvents, typeText, until, wd,
} from './harness.mjs';

const click = (id) => clickElement(id);
const clear = (id) => wd('POST', `/session/${session}/element/${id}/clear`, {});

const button = (text, scope = 'document') => `
  return [...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null;`;

async function main() {
  await openFreshHome('vn-e2e-planning');
  await navigate('app://main/payments/');
  const heading = await until('the payments page', () => exec(`return document.querySelector('main h1')?.textContent ?? null;`), 20000).catch((e) => e.message);
  check('the payments page opens in the window', heading === 'Zahlungskalender', String(heading));
  check('a fresh plan holds no payments', JSON.stringify(await until('the stored plan', storedEvents)) === '[]');
  // The launch overlay covers the page until it has faded out.
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await click(await element(button('Zahlung hinzufügen', "document.querySelector('.rec-page-head')"), 'the add button', 15000));
  const title = await element(dialogControl('Bezeichnung'), 'the name field', 15000);
  const focused = await exec(`return document.activeElement?.getAttribute('aria-labelledby') === arguments[0].getAttribute('aria-labelledby');`, [{ [elementKey]: title }]);
  check('the editor opens with focus on its first field', focused === true);

  // The editor's own check: no amount, nothing stored.
  await typeText(title, 'Miete');
  await click(await element(button('Speichern', "document.querySelector('dialog[open]')"), 'the save button', 15000));
  const alert = await until('the alert line', () => exec(`return document.querySelector('dialog[open] [role="alert"]')?.textContent ?? null;`)).catch((e) => e.message);
  check('an amount of zero is refused beside the field', alert === 'Der Betrag muss größer als null sein.', String(alert));
  check('nothing is stored after the refused save', JSON.stringify(await storedEvents()) === '[]');

  const amount = await element(dialogControl('Betrag'), 'the amount field', 15000);
  await clear(amount);
  await typeText(amount, '850,50');
  const recurrence = await element(dialogControl('Wiederholung'), 'the repeat select', 15000);
  await exec(`arguments[0].value = 'monthly'; arguments[0].dispatchEvent(new Event('change', { bubbles: true }));`, [{ [elementKey]: recurrence }]);
  await click(await element(button('Speichern', "document.querySelector('dialog[open]')"), 'the save button', 15000));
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

  await screenshot('planning-payments.png');
  await endSession();
}

await run(main, 150000);
