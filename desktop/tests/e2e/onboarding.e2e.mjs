// A new user's first plan in the real window: the welcome card of the empty start, the terms tick,
// the four steps of the guided setup, and the free amount the dashboard then shows.
// Run by CTest inside `dbus-run-session` and `xvfb-run`.
import {
  berlinDay, check, clickElement, element, endSession, exec, navigate, openFreshHome, run, screenshot, storedPlan, until,
} from './harness.mjs';

const button = (text, scope = 'document') => `
  const root = ${scope};
  if (!root) return null;
  return [...root.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(${JSON.stringify(text)}) && !b.disabled) ?? null;`;

// Sets the value of the open dialog's field named by its label text (the fields are read on submit).
const fill = (label, value) => exec(`
  const dialog = document.querySelector('dialog[open]');
  const name = [...dialog.querySelectorAll('.rec-field-label')].find((s) => s.textContent.trim() === arguments[0]);
  const input = name && (dialog.querySelector('[aria-labelledby="' + name.id + '"]') ?? name.parentElement.querySelector('input, select'));
  if (!input) return false;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, arguments[1]);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  input.dispatchEvent(new Event('change', { bubbles: true }));
  return true;`, [label, value]);

const stepHeading = () => exec(`return document.querySelector('dialog[open] .setup-step-title')?.textContent ?? null;`);

async function main() {
  await openFreshHome('vn-e2e-onboarding');
  await navigate('app://main/dashboard/');
  const welcome = await until('the welcome card', () => exec(`return document.getElementById('welcome-title')?.textContent ?? null;`), 20000).catch((e) => e.message);
  check('an empty start shows the welcome card', welcome === 'Willkommen bei VELLANORDA', String(welcome));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await clickElement(await element(`return document.getElementById('welcome-terms');`, 'the terms box'));
  await clickElement(await element(button('Geführt einrichten'), 'the guided setup'));
  const first = await until('the first step', stepHeading).catch((e) => e.message);
  check('the guided setup opens on its first step', first === 'Konto und Einkommen', String(first));

  const filled = [
    await fill('Verfügbarer Kontostand', '1.500,00'),
    await fill('Monatliches Nettoeinkommen (optional)', '2.000,00'),
    await fill('Nächstes Einkommen', berlinDay(10)),
  ];
  check('the first step takes balance, income and payday', filled.every(Boolean), JSON.stringify(filled));
  const next = button('Weiter', "document.querySelector('dialog[open]')");
  // A click that lands while the last field is still being committed is pressed again, once a second.
  await until('the second step', async () => {
    if ((await stepHeading()) === 'Regelmäßige Ausgaben') return true;
    await clickElement(await element(next, 'the next button'));
    return false;
  }, 20000, 1000);
  await clickElement(await element(next, 'the next button'));
  await until('the third step', async () => (await stepHeading()) === 'Sparziel und Reserve');
  await fill('Reserve', '200');
  await clickElement(await element(next, 'the next button'));
  await until('the last step', async () => (await stepHeading()) === 'Über dich (optional)');
  await clickElement(await element(button('Finanzplan erstellen', "document.querySelector('dialog[open]')"), 'the create button'));

  const safe = await until('the free amount', () => exec(`
    const value = document.querySelector('[data-widget="safe"] .metric-value');
    return value ? (value.querySelector('.visually-hidden') ?? value).textContent : null;`), 20000)
    .catch((e) => e.message);
  // 1.500 € and no payment before the salary, less the 200 € buffer.
  check('the dashboard shows the free amount of the new plan', String(safe).replace(/\u00a0/g, ' ') === '1.300,00 €', String(safe));
  const plan = await storedPlan();
  check('the new plan is stored in the web view\u2019s database',
    plan?.account?.openingBalanceCents === 150000 && plan?.bufferCents === 20000 && plan?.events?.length === 1 && plan?.events?.[0]?.title === 'Gehalt',
    JSON.stringify(plan?.account));

  await screenshot('onboarding-dashboard.png');
  await endSession();
}

await run(main, 150000);
