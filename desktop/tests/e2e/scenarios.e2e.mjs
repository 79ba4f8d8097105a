// A stress test saved as a scenario in the real window: the scenarios page from app://main, a
// preset, its table, and the save through the plan store into the web view's IndexedDB, with the
// plan's payments untouched. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import {
  check, clickElement, element, elementKey, endSession, exec, navigate, openFreshHome, run, screenshot,
  storedPlan, until,
} from './harness.mjs';

const button = (text) => `
  return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null;`;

async function main() {
  await openFreshHome('vn-e2e-scenarios');
  await navigate('app://main/scenarios/');
  const heading = await until('the scenarios page', () => exec(`return document.querySelector('main h1')?.textContent ?? null;`), 20000).catch((e) => e.message);
  check('the scenarios page opens in the window', heading === 'Deine Szenarien', String(heading));
  const before = await until('the stored plan', async () => {
    const plan = await storedPlan();
    return plan && plan !== 'error' ? plan : false;
  }).catch((e) => e.message);
  check('a fresh plan holds no scenarios', Array.isArray(before?.scenarios) && before.scenarios.length === 0, JSON.stringify(before?.scenarios));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await clickElement(await element(button('Kleiner Notfall'), 'the small-emergency preset', 15000));
  const caption = await until('the stress table', () => exec(`return document.querySelector('.stress-table caption')?.textContent ?? null;`)).catch((e) => e.message);
  check('the preset gives the table of twelve months', String(caption).startsWith('Aktueller Plan und Stresstest bis '), String(caption));
  const endRow = await exec(`return [...document.querySelectorAll('.stress-table tbody tr')][0]?.textContent ?? null;`);
  check('the stressed end balance is 300 € lower', String(endRow).replace(/\u00a0/g, ' ').includes('-300,00 €'), String(endRow));

  // The chart loads after the table and moves the button below it: clicked once it is drawn, by script.
  await until('the chart', () => exec(`return !document.querySelector('.stress-lab .chart-skeleton');`), 20000);
  const save = await element(button('Als Szenario speichern'), 'the save button', 15000);
  await exec('arguments[0].scrollIntoView({ block: "center" }); arguments[0].click();', [{ [elementKey]: save }]);
  const status = await until('the saved message', () => exec(`return document.querySelector('.stress-lab [role="status"]')?.textContent ?? null;`)).catch((e) => e.message);
  check('the page says the plan stays unchanged', status === 'Als Szenario gespeichert. Dein Plan bleibt unverändert.', String(status));
  const after = await until('the saved scenario', async () => {
    const plan = await storedPlan();
    return plan?.scenarios?.length === 1 ? plan : false;
  }).catch((e) => e.message);
  const saved = after?.scenarios?.[0];
  check('the scenario is stored in the web view\u2019s database',
    saved?.name === 'Stresstest: Unerwartete Ausgabe' && saved?.changes?.[0]?.event?.amountCents === 30000, JSON.stringify(saved));
  check('the plan\u2019s payments are untouched', JSON.stringify(after?.events) === JSON.stringify(before?.events));
  const card = await until('the scenario card', () => exec(`return document.querySelector('.scenario-card h3')?.textContent ?? null;`)).catch((e) => e.message);
  check('the list shows the new scenario', card === 'Stresstest: Unerwartete Ausgabe', String(card));

  await screenshot('scenarios-stress.png');
  await endSession();
}

await run(main, 150000);
