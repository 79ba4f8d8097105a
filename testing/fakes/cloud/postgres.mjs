// A throw-away PostgreSQL 15 cluster for tests: a temporary folder, a Unix socket only (no TCP), gone
// after stop(). PostgreSQL refuses to run as root, so under root the server runs as "postgres".
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const binDir = process.env.VN_PG_BIN || '/usr/lib/postgresql/15/bin';
const adminRole = 'vn_admin';

function asServerUser(args) {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return root ? ['runuser', ['-u', 'postgres', '--', ...args]] : [args[0], args.slice(1)];
}

function run(args) {
  const [cmd, rest] = asServerUser(args);
  const result = spawnSync(cmd, rest, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${args[0]} failed: ${result.stderr || result.stdout}`);
}

/** Starts a cluster; resolves with its socket folder, the admin role and stop(). */
export function startPostgres() {
  if (!fs.existsSync(path.join(binDir, 'initdb'))) throw new Error(`PostgreSQL 15 is not installed (${binDir}/initdb missing)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-pg-'));
  if (typeof process.getuid === 'function' && process.getuid() === 0) execFileSync('chown', ['postgres:postgres', dir]);
  const data = path.join(dir, 'data');
  run([path.join(binDir, 'initdb'), '-D', data, '-A', 'trust', '-U', adminRole, '-E', 'UTF8', '--no-sync']);
  run([path.join(binDir, 'pg_ctl'), '-D', data, '-o', `-k ${dir} -c listen_addresses='' -c fsync=off`, '-l', path.join(dir, 'log'), '-w', 'start']);
  let stopped = false;
  return {
    socketDir: dir,
    user: adminRole,
    database: 'postgres',
    stop() {
      if (stopped) return;
      stopped = true;
      try {
        run([path.join(binDir, 'pg_ctl'), '-D', data, '-m', 'immediate', '-w', 'stop']);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}
