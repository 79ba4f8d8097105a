// End-to-end test of the real window: starts the host through WebKitWebDriver under Xvfb and drives
// it over plain W3C WebDriver HTTP. Run by CTest inside `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import {
  artifacts, changeStoredPlan, check, exec, execAsync, invoke, newSession, run, scratchFolder, screenshot, session, sleep, start, startDriver, until, wd,
} from './harness.mjs';

async function main() {
  // Notifications: a real server on the test's own session bus, and a monitor to see what it got.
  const daemon = '/usr/lib/notification-daemon/notification-daemon';
  if (existsSync(daemon)) start(daemon, []);
  const monitor = start('dbus-monitor', ['--session', "interface='org.freedesktop.Notifications',member='Notify'"]);
  await sleep(300);

  // A default handler for https links that records what it was given (the GIO opener's target).
  const home = scratchFolder('vn-e2e-home');
  mkdirSync(path.join(home, 'data', 'applications'), { recursive: true });
  mkdirSync(path.join(home, 'config'), { recursive: true });
  const opened = path.join(home, 'opened.txt');
  const handler = path.join(home, 'handler.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(path.join(home, 'data', 'applications', 'vn-e2e-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=vn e2e opener\nExec=${handler} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(path.join(home, 'config', 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=vn-e2e-opener.desktop\n');
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') };

  // The host starts in an empty folder, where the save dialog opens.
  const folder = path.join(home, 'saves');
  mkdirSync(folder);
  await startDriver({ env, cwd: folder });

  const created = await newSession();
  check('session created with the host binary', !!session, created.capabilities?.browserName);

  // The window opens on the dashboard's route: its breadcrumb and navigation item, no "not found".
  const opening = await until('the start page', () => exec(`
    const crumb = document.querySelector('.topbar')?.textContent ?? '';
    const selected = document.querySelector('.nav-item.selected');
    return crumb && selected ? { path: location.pathname, crumb, selected: selected.textContent.trim(), current: selected.getAttribute('aria-current') } : null;`), 30000)
    .catch((e) => ({ error: e.message }));
  check('the window starts on the dashboard with its breadcrumb and navigation item',
    opening.path === '/dashboard/' && opening.crumb.includes('Übersicht') && !opening.crumb.includes('nicht gefunden')
      && opening.selected === 'Übersicht' && opening.current === 'page', JSON.stringify(opening));
  await screenshot('window-start.png');

  await wd('POST', `/session/${session}/url`, { url: 'app://main/' });
  const url = await wd('GET', `/session/${session}/url`);
  check('start page is served from app://main', url.startsWith('app://main/'), url);

  const inner = await exec('return [innerWidth, innerHeight];');
  check('window opens at the size rule for a 1600 × 1000 screen', inner[0] === 1400 && inner[1] === 900, JSON.stringify(inner));
  const shrunk = await wd('POST', `/session/${session}/window/rect`, { width: 600, height: 400 }).catch((e) => ({ error: e.message }));
  const after = await exec('return [innerWidth, innerHeight];');
  check('window does not shrink below 1000 × 650', after[0] >= 1000 && after[1] >= 650, JSON.stringify({ shrunk, after }));

  // The page's inline scripts all ran: React hydrated the document (its fiber keys sit on the nodes).
  const hydrated = await until('hydration', () =>
    exec(`return [...document.querySelectorAll('body *')].some((n) => Object.keys(n).some((k) => k.startsWith('__reactFiber')));`),
  ).catch((e) => e.message);
  check('inline scripts allowed by their hashes: page hydrated', hydrated === true, String(hydrated));

  const bridge = await exec(`return typeof window.__VELLANORDA__?.invoke;`);
  check('bridge object injected', bridge === 'function', bridge);

  // The HTML response carries the policy with the page's hashes.
  const policy = await execAsync(
    `const done = arguments[0];
     fetch('/settings/').then((r) => done(r.headers.get('content-security-policy') || ''), (e) => done('error ' + e));`,
  );
  check(
    'HTML responses carry the content-security policy',
    policy.startsWith("default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-") && policy.includes("form-action 'none'"),
    policy.slice(0, 90),
  );

  // An inline script that differs from one of the page's by one byte is refused.
  const blocked = await execAsync(`
    const done = arguments[0];
    const original = [...document.scripts].find((s) => !s.src && s.textContent.length > 10);
    if (!original) return done({ error: 'no inline script' });
    const text = original.textContent;
    const changed = text.slice(0, -1) + (text.endsWith(' ') ? ';' : ' ');
    let violation = null;
    document.addEventListener('securitypolicyviolation', (e) => {
      if (e.blockedURI === 'inline') violation = e.violatedDirective;
    });
    const exact = document.createElement('script');
    exact.textContent = changed;
    document.head.append(exact);
    setTimeout(() => done({ violation }), 500);
  `);
  check('inline script changed by one byte is blocked', !!blocked.violation?.startsWith('script-src'), JSON.stringify(blocked));

  // Storage the plan store depends on works on the custom scheme.
  const idb = await execAsync(`
    const done = arguments[0];
    const req = indexedDB.open('vn-e2e', 1);
    req.onupgradeneeded = () => req.result.createObjectStore('s');
    req.onsuccess = () => { req.result.close(); done('ok'); };
    req.onerror = () => done('error ' + req.error);
  `);
  check('IndexedDB opens on app://main', idb === 'ok', idb);

  // Commands from the page.
  const notified = await invoke('notify_native', { body: 'Miete\tfällig\nmorgen' });
  check('notify_native resolves null', notified.ok === true && notified.value === null, JSON.stringify(notified));
  const blank = await invoke('notify_native', { body: ' \n\t ' });
  check('blank notification resolves null', blank.ok === true && blank.value === null, JSON.stringify(blank));
  await sleep(500);
  check(
    'notification reached the session bus with title and filtered body',
    monitor.output.includes('"VELLANORDA"') && monitor.output.includes('"Mietefälligmorgen"'),
    monitor.output.length ? '' : 'no Notify seen',
  );
  check('blank body showed nothing', (monitor.output.match(/member=Notify/g) || []).length === 1);

  // An alert of the plan reaches the bus through the app's own notification check: the stored plan
  // goes below zero, notifications are switched on, and the page is opened again.
  await wd('POST', `/session/${session}/url`, { url: 'app://main/dashboard/' });
  await until('the plan', () => exec(`return !!document.querySelector('main#main .vn-route-stage');`), 30000);
  // A page left by a full load is not kept for going back (its unfinished storage work would hold
  // up the pages after it): going back loads the dashboard afresh, and its plan opens.
  await exec('window.__vnKept = true;');
  await wd('POST', `/session/${session}/url`, { url: 'app://main/settings/' });
  await until('the settings page', () => exec(`return location.pathname === '/settings/' && !!document.querySelector('main#main .vn-route-stage');`), 30000);
  await wd('POST', `/session/${session}/back`, {});
  const back = await until('the dashboard again', () => exec(`
    return location.pathname === '/dashboard/' && document.querySelector('main#main .vn-route-stage') ? { kept: window.__vnKept === true } : null;`), 30000)
    .catch((e) => ({ error: e.message }));
  check('going back loads the page afresh and opens its plan', back.kept === false, JSON.stringify(back));
  const overdrawn = await execAsync(changeStoredPlan(`
    plan.account.openingBalanceCents = -5000;
    plan.isDemo = false;
    localStorage.setItem('vellanorda-notify-v1', JSON.stringify({ enabled: true }));`));
  check('stored plan set below zero', overdrawn === 'ok', String(overdrawn));
  await wd('POST', `/session/${session}/refresh`, {});
  const alerted = await until('the alert on the session bus', () =>
    monitor.output.includes('"Dein Konto rutscht laut Prognose heute ins Minus."'), 20000).catch(() => false);
  check('a forecast alert reached the session bus through notify_native', alerted === true,
    alerted ? '' : monitor.output.slice(-600));
  // The page records the id once the command has replied, just after the bus saw the notification.
  const sent = await until('the notified list', () => exec(`return localStorage.getItem('vellanorda-notified-v1');`), 10000).catch(() => null);
  check('the alert is recorded as notified', /^\["negative:\d{4}-\d{2}-\d{2}"\]$/.test(sent ?? ''), String(sent));

  const unknown = await invoke('Notify_native', { body: 'x' });
  check('unknown command rejects with a message naming it', unknown.ok === false && unknown.value === "Befehl 'Notify_native' nicht gefunden.", JSON.stringify(unknown));
  const badArgs = await invoke('save_export', { name: 'x.csv' });
  check('missing argument rejects naming argument and command',
    badArgs.ok === false && badArgs.value === "Ungültiges Argument 'data' für Befehl 'save_export': fehlt.", JSON.stringify(badArgs));
  const noKey = await invoke('update_check', {});
  check('a build without an update key refuses updates with its message', noKey.ok === false
    && noKey.value === 'Updates sind in dieser Version abgeschaltet, weil kein Schlüssel zum Prüfen ihrer Signatur hinterlegt ist.',
    JSON.stringify(noKey));

  // save_export through the real GTK save dialog, answered with the keyboard (XTEST).
  const target = path.join(folder, 'Bericht.csv');
  // Large enough that the bridge ships it as Base64; every byte value occurs.
  const bytes = [...Buffer.from('Datum;Betrag\n', 'utf8'), ...Array.from({ length: 70000 }, (_, i) => i % 256)];
  const saving = invoke('save_export', { name: 'Bericht.csv', data: bytes });
  const xdo = (...a) => execFileSync('xdotool', a, { encoding: 'utf8' });
  await until('the save dialog', () => xdo('search', '--name', '^Speichern unter$').trim().length > 0, 15000, 200);
  await sleep(800);
  // The proposed name is already in the name field.
  xdo('key', 'Return');
  await sleep(1000);
  try { execFileSync('import', ['-window', 'root', path.join(artifacts, 'save-dialog.png')]); } catch { /* optional */ }
  const saved = await saving;
  const content = existsSync(target) ? readFileSync(target) : Buffer.alloc(0);
  check('save_export writes the bytes through the save dialog', saved.ok === true && saved.value === target && content.equals(Buffer.from(bytes)), JSON.stringify(saved));

  // alert and confirm are native message boxes; the page goes on with the answer.
  for (const [script, key, expected] of [
    ["confirm('Zahlung wirklich löschen?')", 'Return', true],
    ["confirm('Zahlung wirklich löschen?')", 'Escape', false],
    ["(alert('Gespeichert.'), 'after alert')", 'Return', 'after alert'],
  ]) {
    await exec(`window.__vnAnswer = 'pending'; setTimeout(() => { window.__vnAnswer = ${script}; }, 50);`);
    await sleep(900);
    xdo('key', key);
    const answer = await until('the answer', async () => {
      const a = await exec('return window.__vnAnswer;');
      return a === 'pending' ? false : { a };
    }, 5000).catch(() => ({ a: 'no answer' }));
    check(`${script} answered with ${key}`, answer.a === expected, JSON.stringify(answer.a));
  }

  // Alt+2 goes to the future page: through the sidebar link when there is one (no reload), else by loading it.
  await wd('POST', `/session/${session}/url`, { url: 'app://main/dashboard/' });
  // The dashboard's sidebar holds the link (once the frame has rendered).
  const hasLink = await until('the sidebar link to /future/',
    () => exec(`return !!document.querySelector('a[href="/future/"]');`), 15000).catch(() => false);
  check('the dashboard renders a sidebar link to /future/', hasLink === true);
  // The dashboard's rolling amounts set each digit in a column as wide as its widest digit: with
  // tabular figures the column fits the digit it shows, without them a narrow "1" leaves a gap.
  await until('the dashboard', () => exec(`return !!document.querySelector('main .metric-value');`), 20000);
  const gaps = await exec(`
    const amount = document.createElement('strong');
    amount.className = 'metric-value';
    const roll = document.createElement('span');
    roll.className = 'roll';
    for (const ch of '1.812,34 €') {
      const cell = document.createElement('span');
      if (ch >= '0' && ch <= '9') {
        cell.className = 'roll-col';
        const strip = document.createElement('span');
        strip.className = 'roll-strip';
        for (const d of '0123456789') strip.append(Object.assign(document.createElement('span'), { textContent: d }));
        cell.append(strip);
        cell.dataset.digit = ch;
      } else {
        cell.className = 'roll-sep';
        cell.textContent = ch;
      }
      roll.append(cell);
    }
    const money = document.createElement('span');
    money.className = 'rolling-money';
    money.append(roll);
    amount.append(money);
    document.querySelector('main').append(amount);
    const result = [...roll.querySelectorAll('.roll-col')].map((col) => {
      const glyph = document.createRange();
      glyph.selectNodeContents(col.querySelector('.roll-strip').children[Number(col.dataset.digit)]);
      return +(col.getBoundingClientRect().width - glyph.getBoundingClientRect().width).toFixed(2);
    });
    amount.remove();
    return result;`);
  check('every digit of a rolling amount fills its column (no stray gaps)', gaps.length === 6 && gaps.every((g) => Math.abs(g) < 0.5),
    JSON.stringify(gaps));

  // Nothing animates without end on the idle dashboard (under software rendering each frame of a
  // large blurred layer costs whole cores).
  const endless = await exec(`return document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations === Infinity)
    .map((a) => a.animationName + ' ' + (a.effect.target?.className ?? '') + (a.effect.pseudoElement ?? ''));`);
  check('no endless animation runs on the idle dashboard', endless.length === 0, JSON.stringify(endless));

  await exec(`window.__vnMarker = 1; document.body.focus();`);
  await wd('POST', `/session/${session}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: '\uE00A' }, { type: 'keyDown', value: '2' },
      { type: 'keyUp', value: '2' }, { type: 'keyUp', value: '\uE00A' },
    ] }],
  });
  const path2 = await until('navigation to /future/', async () => {
    const p = await exec('return location.pathname;');
    return p === '/future/' ? p : false;
  }, 10000).catch((e) => e.message);
  check('Alt+2 navigates to /future/', path2 === '/future/', String(path2));
  const kept = await exec('return window.__vnMarker === 1;');
  check('Alt+2 used the in-page link (no full reload)', kept === true);

  const press = (...keys) => wd('POST', `/session/${session}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [
      ...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value })),
    ] }],
  });
  await exec(`const i = document.createElement('input'); i.id = 'vn-e2e-input'; document.body.append(i); i.focus();`);
  await press('\uE00A', '3');
  await sleep(400);
  check('Alt+3 while typing in a field does nothing', (await exec('return location.pathname;')) === '/future/');
  await exec(`document.getElementById('vn-e2e-input').remove(); document.body.focus();`);
  await press('\uE00A', '\uE008', '3');
  await sleep(400);
  check('Alt+Shift+3 does nothing', (await exec('return location.pathname;')) === '/future/');

  // The desktop says where it keeps the plan.
  await wd('POST', `/session/${session}/url`, { url: 'app://main/settings/' });
  const storedWhere = await until('the profile card', () => exec(`return document.querySelector('.settings-profile p')?.textContent ?? null;`), 20000)
    .catch((e) => e.message);
  check('the settings say that the plan is kept on this computer',
    storedWhere === 'Dein Finanzplan ist auf diesem Computer gespeichert, im Datenordner von VELLANORDA.', String(storedWhere));

  // A target="_blank" link goes to the system's default handler, not into the window.
  await exec(`const a = document.createElement('a'); a.id = 'vn-e2e-link'; a.href = 'https://example.org/vn-e2e?x=1';
              a.target = '_blank'; a.textContent = 'extern'; a.style = 'position:fixed;top:300px;left:300px;z-index:99999;font-size:40px';
              document.body.append(a);`);
  const link = await wd('POST', `/session/${session}/element`, { using: 'css selector', value: '#vn-e2e-link' });
  await wd('POST', `/session/${session}/element/${Object.values(link)[0]}/click`, {});
  const handed = await until('the default handler', () => existsSync(opened) && readFileSync(opened, 'utf8'), 10000).catch(() => '');
  check('a target="_blank" link is handed to the default handler', handed.trim() === 'https://example.org/vn-e2e?x=1', handed.trim());
  check('the window stays on the app', (await wd('GET', `/session/${session}/url`)).startsWith('app://main/'));

  const shot = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, 'window.png'), Buffer.from(shot, 'base64'));
  try { execFileSync('import', ['-window', 'root', path.join(artifacts, 'screen.png')]); } catch { /* optional */ }

  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 180000);
