// The real window under hostile input: arguments that cannot travel as JSON, a save past the
// process's file-size limit, and the page trying to take the window elsewhere. The host runs with
// RLIMIT_FSIZE lowered to 1 MiB. Run by CTest inside
// `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  artifacts, check, exec, invoke, invokeWith, newSession, run, scratchFolder, session, sleep, startDriver, until, wd,
} from './harness.mjs';

const fileSizeLimit = 1024 * 1024;

async function main() {
  const home = scratchFolder('vn-e2e-hostile');
  const dataHome = path.join(home, 'data');
  const config = path.join(home, 'config');
  const saves = path.join(home, 'saves');
  for (const folder of [path.join(dataHome, 'applications'), config, saves]) mkdirSync(folder, { recursive: true });

  // The system's default handler for web addresses records what it was given.
  const opened = path.join(home, 'opened.txt');
  const handler = path.join(home, 'handler.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(path.join(dataHome, 'applications', 'vn-e2e-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=vn e2e opener\nExec=${handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(path.join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=vn-e2e-opener.desktop\nx-scheme-handler/https=vn-e2e-opener.desktop\n');
  const handedOver = () => (existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n') : []);

  // A foreign site on the loopback address that must never be loaded into the window.
  let foreignRequests = 0;
  const foreign = http.createServer((req, res) => {
    foreignRequests++;
    res.writeHead(200, { 'content-type': 'text/html' }).end('<h1>foreign page</h1>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  const foreignUrl = `http://127.0.0.1:${foreign.address().port}/fremd`;

  const env = { ...process.env, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: config };
  const driver = await startDriver({ env, cwd: saves });
  await newSession();
  // Only the host's own process gets the lowered limit: its web process draws into shared-memory
  // files that are larger.
  const host = execFileSync('pgrep', ['-P', String(driver.pid), '-x', 'vellanorda'], { encoding: 'utf8' }).trim();
  execFileSync('prlimit', ['--pid', host, `--fsize=${fileSizeLimit}`]);
  check('the host runs with the lowered file-size limit',
    new RegExp(`^Max file size\\s+${fileSizeLimit}\\s`, 'm').test(readFileSync(`/proc/${host}/limits`, 'utf8')), host);
  await wd('POST', `/session/${session}/url`, { url: 'app://main/' });
  await until('the bridge', () => exec(`return typeof window.__VELLANORDA__?.invoke === 'function';`));

  try {
    // 1. Arguments that JSON cannot carry are refused with the host's own message: every call settles.
    const notJson = "Ungültige Argumente für Befehl 'eb_status': kein gültiges JSON.";
    for (const [label, source] of [
      ['a function', '{ f() {} }'],
      ['a symbol', "{ s: Symbol('x') }"],
      ['a symbol as the arguments', "Symbol('x')"],
      ['a DOM node', '{ node: document.body }'],
      ['a DOM node as the arguments', 'document.body'],
      ['a map', "new Map([['a', 1]])"],
      ['a cycle', '(() => { const a = {}; a.self = a; return a; })()'],
      ['a BigInt', '{ n: 10n }'],
      ['100,000 levels of nesting', '(() => { let a = {}; for (let i = 0; i < 100000; i++) a = { a }; return a; })()'],
    ]) {
      const reply = await invokeWith('eb_status', source);
      check(`arguments with ${label} are refused with the invalid-arguments message`, !reply.ok && reply.value === notJson,
        JSON.stringify(reply.value));
    }
    const plain = await invoke('eb_status', {});
    check('plain arguments still reach the command', plain.ok && plain.value?.configured === false, plain.json);

    // 2. A save past the process's file-size limit: an error reply, the old file and the process intact.
    const target = path.join(saves, 'Sicherung.json');
    const older = '{"older":"backup"}';
    writeFileSync(target, older);
    const saving = invokeWith('save_export', `{ name: 'Sicherung.json', data: Array.from({ length: ${3 * fileSizeLimit} }, (_, i) => i % 256) }`);
    const xdo = (...a) => execFileSync('xdotool', a, { encoding: 'utf8' });
    const dialogOpen = () => {
      try { return xdo('search', '--name', '^Speichern unter$').trim().length > 0; } catch { return false; }
    };
    await until('the save dialog', () => dialogOpen(), 15000, 200);
    await sleep(800);
    // The proposed name is the existing file: accept it, then confirm the replacement.
    for (let i = 0; i < 3 && dialogOpen(); i++) {
      xdo('key', 'Return');
      await sleep(1000);
    }
    try { execFileSync('import', ['-window', 'root', path.join(artifacts, 'hostile-save.png')]); } catch { /* optional */ }
    const saved = await saving;
    check('a write past the file-size limit is an error reply', !saved.ok && saved.value === 'Speichern fehlgeschlagen: File too large',
      JSON.stringify(saved.value));
    check('the old file is intact and no temporary file is left',
      readFileSync(target, 'utf8') === older && JSON.stringify(readdirSync(saves)) === JSON.stringify(['Sicherung.json']),
      JSON.stringify(readdirSync(saves)));
    const alive = await invoke('notify_native', { body: ' ' });
    check('the host goes on answering', alive.ok && alive.value === null, JSON.stringify(alive.value));

    // 3. The page cannot take the window elsewhere; web addresses go to the system's handler.
    for (const [label, script, handed] of [
      ['location.href to a loopback site', `location.href = ${JSON.stringify(foreignUrl)};`, foreignUrl],
      ['location.assign to https', "location.assign('https://example.org/vn-hostile?x=1');", 'https://example.org/vn-hostile?x=1'],
      ['location.replace to a file', "location.replace('file:///etc/hostname');", null],
      ['a plain link to a site', `const a = document.createElement('a'); a.href = ${JSON.stringify(`${foreignUrl}?link`)};
        document.body.append(a); a.click();`, `${foreignUrl}?link`],
    ]) {
      const before = handedOver().length;
      await exec(`setTimeout(() => { ${script} }, 0); return true;`);
      if (handed) await until(`the handler for ${label}`, () => handedOver().length > before, 10000).catch(() => {});
      else await sleep(1500);
      const url = await wd('GET', `/session/${session}/url`);
      const bridge = await exec(`return typeof window.__VELLANORDA__?.invoke;`).catch((e) => e.message);
      check(`${label}: the window stays on the app`, url.startsWith('app://main/') && bridge === 'function', url);
      const now = handedOver().slice(before);
      check(`${label}: ${handed ? 'handed to the default handler' : 'not handed anywhere'}`,
        JSON.stringify(now) === JSON.stringify(handed ? [handed] : []), JSON.stringify(now));
      if (!url.startsWith('app://main/')) await wd('POST', `/session/${session}/url`, { url: 'app://main/' });
    }
    check('the foreign site was never loaded', foreignRequests === 0, `${foreignRequests} requests`);
  } finally {
    foreign.close();
  }
  await wd('DELETE', `/session/${session}`).catch(() => {});
}

await run(main, 200000);
