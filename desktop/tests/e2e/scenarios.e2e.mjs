// A stress test saved as a scenario in the real window: the scenarios page from app://main, a
// preset, its table, and the save through the plan store into the web view's IndexedDB, with the
// plan's payments untouched. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifacts, check, clickElement, exec, execAsync, newSession, run, scratchFolder, session, startDriver, until, wd } from './harness.mjs';

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

async function element(script, what) {
  const found = await until(what, () => exec(script), 15000);
  return found[elementKey];
}

const button = (text) => `
  return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled) ?? null;`;

const storedPlan = () => execAsync(`
  const done = arguments[0];
  const open = indexedDB.open('vellanorda-local-v1', 1);
  open.onsuccess = () => {
    const request = open.result.transaction('plans', 'readonly').objectStore('plans').get('active');
    // A plain plan is stored as the bytes of its JSON text.
    request.onsuccess = () => {
      open.result.close();
      const raw = request.result;
      done(raw instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(raw)) : raw ?? null);
    };
    request.onerror = () => done('error');
  };
  open.onerror = () => done('error');`);

async function main() {
  const home = scratchFolder('vn-e2e-scenarios');
  mkdirSync(path.join(home, 'data'), { recursive: true });
  mkdirSync(path.join(home, 'config'), { recursive: true });
  await startDriver({ env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }, cwd: home });
  await newSession();

  await wd('POST', `/session/${session}/url`, { url: 'app://main/scenarios/' });
  const heading = await until('the scenarios page', () => exec(`return document.querySelector('main h1')?.textContent ?? null;`), 20000).catch((e) => e.message);
  check('the scenarios page opens in the window', heading === 'Deine Szenarien', String(heading));
  const before = await until('the stored plan', async () => {
    const plan = await storedPlan();
    return plan && plan !== 'error' ? plan : false;
  }).catch((e) => e.message);
  check('a fresh plan holds no scenarios', Array.isArray(before?.scenarios) && before.scenarios.length === 0, JSON.stringify(before?.scenarios));
  await until('the launch overlay to go', () => exec(`return !document.querySelector('.launch');`), 15000);

  await clickElement(await element(button('Kleiner Notfall'), 'the small-emergency preset'));
  const caption = await until('the stress table', () => exec(`return document.querySelector('.stress-table caption')?.textContent ?? null;`)).catch((e) => e.message);
  check('the preset gives the table of twelve months', String(caption).startsWith('Aktueller Plan und Stresstest bis '), String(caption));
  const endRow = await exec(`return [...document.querySelectorAll('.stress-table tbody tr')][0]?.textContent ?? null;`);
  check('the stressed end balance is 300 € lower', String(endRow).replace(/\u00a0/g, ' ').includes('-300,00 €'), String(endRow));

  // The chart loads after the table and moves the button below it: clicked once it is drawn, by script.
  await until('the chart', () => exec(`return !document.querySelector('.stress-lab .chart-skeleton');`), 20000);
  const save = await element(button('Als Szenario speichern'), 'the save button');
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

  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, 'scenarios-stress.png'), Buffer.from(shot, 'base64'));
  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 150000);
