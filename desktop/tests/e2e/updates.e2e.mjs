// Updates in the real window: the update bar finds a newer version on the fake update server
// (HTTPS, CA made at start), an update signed by another key is refused with the installed
// executable untouched, and the correctly signed one is installed after a restore point of the
// plan: the executable is replaced, keeps its mode, and the new one starts and reports its
// version. Keys and signatures are made now with the minisign tool; the host is a copy of the
// build that takes the endpoint, CA file and key from the environment, in a folder of the test.
// Run by CTest inside `dbus-run-session` and `xvfb-run`.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  arg, binary, check, exec, execAsync, newSession, run, scratchFolder, session, startDriver, startLineProcess, until, wd,
} from './harness.mjs';

const serverPath = arg('update-server');
const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const modeOf = (file) => statSync(file).mode & 0o7777;
const target = `linux-${{ x64: 'x86_64', arm64: 'aarch64', ia32: 'i686', arm: 'armv7' }[process.arch]}`;
const signatureMessage = 'Das Update ist nicht korrekt signiert und wurde nicht installiert.';

// The fake update server as a child process: its first line is {baseUrl, caFile}; each command
// line is answered with one JSON line, {ok: true, ...} or {ok: false, error}.
function startServer() {
  const server = startLineProcess(serverPath, [], 'the fake update server');
  return {
    ready: server.ready,
    async ask(command) {
      const answer = await server.ask(command);
      if (!answer.ok) throw new Error(`fake update server: ${answer.error}`);
      return answer;
    },
  };
}

const minisign = (...args) => execFileSync('minisign', args, { stdio: ['ignore', 'ignore', 'pipe'] });
function keyPair(folder) {
  mkdirSync(folder, { recursive: true });
  const pub = path.join(folder, 'key.pub');
  const sec = path.join(folder, 'key.sec');
  minisign('-G', '-f', '-W', '-p', pub, '-s', sec);
  return { sec, setting: readFileSync(pub).toString('base64') };
}
function signature(keys, file, comment) {
  const out = `${file}.${path.basename(path.dirname(keys.sec))}.minisig`;
  minisign('-S', '-s', keys.sec, '-m', file, '-x', out, '-t', comment);
  return readFileSync(out).toString('base64');
}

const bar = (script) => exec(`const bar = document.querySelector('.app-update-bar'); ${script}`);

async function main() {
  const home = scratchFolder('vn-e2e-updates');
  const installFolder = path.join(home, 'installed');
  const fixtures = path.join(home, 'fixtures');
  for (const folder of [installFolder, fixtures, path.join(home, 'data'), path.join(home, 'config')]) mkdirSync(folder, { recursive: true });

  // The installed application: a copy of the host with an unusual mode that must survive.
  const installed = path.join(installFolder, 'vellanorda');
  copyFileSync(binary, installed);
  chmodSync(installed, 0o751);
  const installedHash = sha256(installed);
  const unchanged = () => sha256(installed) === installedHash && modeOf(installed) === 0o751
    && JSON.stringify(readdirSync(installFolder)) === JSON.stringify(['vellanorda']);

  // Version 1.0.12: an executable that reports its version and arguments when it starts.
  const report = path.join(home, 'started.txt');
  const artifact = path.join(fixtures, 'vellanorda-1.0.12');
  writeFileSync(artifact, `#!/bin/sh\nprintf 'VELLANORDA 1.0.12 %s\\n' "$*" > '${report}'\n`, { mode: 0o644 });
  const keys = keyPair(path.join(fixtures, 'maker'));
  const otherKeys = keyPair(path.join(fixtures, 'other'));
  const manifestWith = (sig, name) => {
    const file = path.join(fixtures, name);
    writeFileSync(file, JSON.stringify({
      version: '1.0.12', notes: 'Schneller Start\nWeniger Speicher', pub_date: '2026-05-01T10:00:00Z',
      platforms: { [target]: { url: '{{base}}/artifacts/vellanorda-1.0.12', signature: sig } },
    }));
    return file;
  };
  const foreignManifest = manifestWith(signature(otherKeys, artifact, 'file:vellanorda-1.0.12'), 'foreign.json');
  const goodManifest = manifestWith(signature(keys, artifact, 'file:vellanorda-1.0.12'), 'latest.json');

  const server = startServer();
  const { baseUrl, caFile } = await server.ready;
  check('the fake update server listens on https://127.0.0.1', baseUrl.startsWith('https://127.0.0.1:'), baseUrl);
  await server.ask(`manifest ${foreignManifest}`);
  await server.ask(`artifact vellanorda-1.0.12 ${artifact}`);

  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    VELLANORDA_UPDATE_ENDPOINT: `${baseUrl}/updates/latest.json`,
    VELLANORDA_UPDATE_CA_FILE: caFile,
    VELLANORDA_UPDATER_PUBKEY: keys.setting,
  };
  await startDriver({ env, cwd: home });
  await newSession(installed);
  await wd('POST', `/session/${session}/url`, { url: 'app://main/dashboard/' });

  // 1. The bar's first check, 8 s after it is mounted.
  const offered = await until('the update bar', () => bar(`return bar ? bar.textContent : null;`), 90000, 250);
  check('the bar shows the update found on the server',
    offered.includes('VELLANORDA 1.0.12 ist verfügbar. Vorher wird automatisch ein Wiederherstellungspunkt angelegt.'), offered);
  await until('the plan', () => exec(`return !!document.querySelector('main#main .vn-route-stage');`), 60000);

  // 2. Signed with another key: refused, nothing changed, the update is offered again.
  await bar(`bar.querySelector('.app-update-action').click(); return true;`);
  const refused = await until('the refusal in the bar', () => bar(`return bar.querySelector('.app-update-error')?.textContent ?? null;`), 60000);
  check('an update signed with another key is refused with the signature message', refused.trim() === signatureMessage, refused);
  check('the refused update left the installed executable as it was', unchanged());
  const again = await bar(`const b = bar.querySelector('.app-update-action'); return [b.textContent, b.disabled];`);
  check('the bar offers the update again', again[0] === 'Jetzt aktualisieren' && again[1] === false, JSON.stringify(again));

  // 3. Correctly signed: the download waits half-way, while the restore point must already exist.
  await server.ask(`manifest ${goodManifest}`);
  await server.ask(`artifact vellanorda-1.0.12 ${artifact} 20`);
  await exec(`window.__progress = []; addEventListener('vellanorda:update-progress', (e) => window.__progress.push(e.detail)); return true;`);
  await bar(`bar.querySelector('.app-update-action').click(); return true;`);
  await until('the download under way', async () => (await server.ask('state')).holding === 1, 60000);
  const size = statSync(artifact).size;
  const progress = await until('the download\'s progress in the page',
    () => exec(`return window.__progress.some((p) => p.received === 20) ? window.__progress : null;`), 30000);
  check('the host reports the download\'s progress to the page', progress.every((p) => p.total === size), JSON.stringify(progress));
  const shown = await until('the progress in the bar', () => bar(`return bar.querySelector('progress')?.value ?? null;`), 30000);
  check('the bar shows how much is loaded', shown === Math.floor((20 * 100) / size), String(shown));
  const loading = await bar(`return bar.textContent;`);
  check('the bar says the update is loading', loading.includes('VELLANORDA 1.0.12 wird geladen. Die App startet gleich neu.'), loading);
  const reasons = await execAsync(`const done = arguments[arguments.length - 1];
    const open = indexedDB.open('vellanorda-snapshots-v1');
    open.onsuccess = () => {
      const all = open.result.transaction('snapshots').objectStore('snapshots').getAll();
      all.onsuccess = () => done(all.result.map((r) => r.reason));
      all.onerror = () => done(['error']);
    };
    open.onerror = () => done(['error']);`);
  check('a restore point of the plan was made before the download began',
    Array.isArray(reasons) && reasons.includes('Vor dem Update auf VELLANORDA 1.0.12'), JSON.stringify(reasons));
  check('nothing is installed while the download runs', sha256(installed) === installedHash && modeOf(installed) === 0o751);
  await server.ask('release');

  // 4. The new executable replaced the old one and was started in its place.
  const started = await until('the new version to start', () => (existsSync(report) ? readFileSync(report, 'utf8') : null), 60000);
  check('the new executable starts and reports its version', started.trim() === 'VELLANORDA 1.0.12 --automation', started);
  check('the installed file is the signed download', sha256(installed) === sha256(artifact));
  check('the installed file kept the old mode', modeOf(installed) === 0o751, modeOf(installed).toString(8));
  check('no private download folder is left', JSON.stringify(readdirSync(installFolder)) === JSON.stringify(['vellanorda']),
    JSON.stringify(readdirSync(installFolder)));
  const requests = (await server.ask('state')).requests;
  // The other key's signature was refused before anything was downloaded.
  check('each installation asked for the manifest again; only the accepted one downloaded',
    JSON.stringify(requests) === JSON.stringify(['/updates/latest.json', '/updates/latest.json', '/updates/latest.json',
      '/artifacts/vellanorda-1.0.12']), JSON.stringify(requests));
}

await run(main, 300000);
