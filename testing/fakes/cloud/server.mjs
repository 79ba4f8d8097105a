// Fake of the cloud-sync service on 127.0.0.1: the authentication endpoints (sign-up, password and
// refresh-token grants, recovery, password change, logout) and the table endpoint for
// `encrypted_vaults`, backed by a throw-away PostgreSQL cluster that runs the shipped schema. The fake
// only tells the database who is signed in; the schema's row-level security decides what that user sees.
import http from 'node:http';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { startPostgres } from './postgres.mjs';

const require = createRequire(new URL('../../../web/package.json', import.meta.url));
const { Pool } = require('pg');
const schemaFile = fileURLToPath(new URL('../../../supabase/schema.sql', import.meta.url));

/** What the service provides before a project's own SQL runs: its roles, the auth schema and auth.uid(). */
const serviceSql = `
  create role anon nologin;
  create role authenticated nologin;
  create schema auth;
  grant usage on schema auth to anon, authenticated;
  create table auth.users (
    id uuid primary key default gen_random_uuid(),
    email text not null unique,
    password_hash text not null,
    display_name text not null default ''
  );
  create function auth.uid() returns uuid language sql stable
    as $$ select nullif(current_setting('request.jwt.claim.sub', true), '')::uuid $$;
  grant execute on function auth.uid() to anon, authenticated;
  grant usage on schema public to anon, authenticated;
`;

const vaultColumns = ['user_id', 'ciphertext_bundle', 'device_label', 'updated_at'];

function hashPassword(password, salt = crypto.randomBytes(16).toString('hex')) {
  return `${salt}:${crypto.scryptSync(password, salt, 32).toString('hex')}`;
}

function passwordMatches(password, stored) {
  const [salt, hash] = stored.split(':');
  const probe = crypto.scryptSync(password, salt, 32);
  return crypto.timingSafeEqual(probe, Buffer.from(hash, 'hex'));
}

const token = (prefix) => `${prefix}.${crypto.randomBytes(24).toString('base64url')}`;

/**
 * Starts the database and the server. Options: `key` (the publishable key every request must carry),
 * `accessTokenSeconds` (lifetime of access tokens, 3600), `confirmEmail` (sign-up answers without a session).
 */
export async function startCloudFake(options = {}) {
  const key = options.key ?? 'sb_publishable_fakefakefakefakefakefakefakefak';
  const cluster = startPostgres();
  const pool = new Pool({ host: cluster.socketDir, user: cluster.user, database: cluster.database, max: 8 });
  await pool.query(serviceSql);
  await pool.query(fs.readFileSync(schemaFile, 'utf8'));

  const state = {
    accessTokenSeconds: options.accessTokenSeconds ?? 3600,
    confirmEmail: options.confirmEmail ?? false,
    recoverStatus: 200,
    /** Recovery requests received: {email, redirectTo}. */
    recoveries: [],
    /** Requests received: {method, path, prefer}. */
    requests: [],
  };
  const access = new Map(); // token → {userId, expiresAt}
  const refresh = new Map(); // token → userId

  function userRecord(row) {
    return { id: row.id, email: row.email, aud: 'authenticated', role: 'authenticated', user_metadata: { display_name: row.display_name } };
  }

  function issueSession(row) {
    const accessToken = token('at');
    const refreshToken = token('rt');
    access.set(accessToken, { userId: row.id, expiresAt: Date.now() + state.accessTokenSeconds * 1000 });
    refresh.set(refreshToken, row.id);
    return { access_token: accessToken, token_type: 'bearer', expires_in: state.accessTokenSeconds, refresh_token: refreshToken, user: userRecord(row) };
  }

  function bearer(req) {
    const header = req.headers.authorization ?? '';
    const match = /^Bearer (.+)$/.exec(header);
    if (!match) return null;
    const entry = access.get(match[1]);
    return entry && entry.expiresAt > Date.now() ? { token: match[1], ...entry } : null;
  }

  async function userById(id) {
    return (await pool.query('select * from auth.users where id = $1', [id])).rows[0] ?? null;
  }

  /** Runs queries as the signed-in user: the table's policies apply. */
  async function asUser(userId, work) {
    const client = await pool.connect();
    try {
      await client.query('begin');
      await client.query('set local role authenticated');
      await client.query("select set_config('request.jwt.claim.sub', $1, true)", [userId]);
      const result = await work(client);
      await client.query('commit');
      return result;
    } catch (error) {
      await client.query('rollback').catch(() => {});
      throw error;
    } finally {
      client.release();
    }
  }

  async function handle(req, url, body) {
    const path = url.pathname;
    if (path === '/auth/v1/signup' && req.method === 'POST') {
      const email = String(body?.email ?? '').trim().toLowerCase();
      const password = String(body?.password ?? '');
      if (!email.includes('@')) return [400, { code: 400, error_code: 'validation_failed', msg: 'Unable to validate email address: invalid format' }];
      if (password.length < 6) return [422, { code: 422, error_code: 'weak_password', msg: 'Password should be at least 6 characters.' }];
      const name = String(body?.data?.display_name ?? '');
      try {
        const { rows } = await pool.query('insert into auth.users (email, password_hash, display_name) values ($1, $2, $3) returning *', [email, hashPassword(password), name]);
        return [200, state.confirmEmail ? userRecord(rows[0]) : issueSession(rows[0])];
      } catch (error) {
        if (error.code === '23505') return [422, { code: 422, error_code: 'user_already_exists', msg: 'User already registered' }];
        throw error;
      }
    }
    if (path === '/auth/v1/token' && req.method === 'POST') {
      const grant = url.searchParams.get('grant_type');
      if (grant === 'password') {
        const { rows } = await pool.query('select * from auth.users where email = $1', [String(body?.email ?? '').trim().toLowerCase()]);
        if (!rows[0] || !passwordMatches(String(body?.password ?? ''), rows[0].password_hash)) {
          return [400, { code: 400, error_code: 'invalid_credentials', msg: 'Invalid login credentials' }];
        }
        return [200, issueSession(rows[0])];
      }
      if (grant === 'refresh_token') {
        const userId = refresh.get(String(body?.refresh_token ?? ''));
        if (!userId) return [400, { code: 400, error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token: Refresh Token Not Found' }];
        refresh.delete(String(body.refresh_token));
        return [200, issueSession(await userById(userId))];
      }
      return [400, { code: 400, error_code: 'validation_failed', msg: 'unsupported_grant_type' }];
    }
    if (path === '/auth/v1/recover' && req.method === 'POST') {
      state.recoveries.push({ email: String(body?.email ?? ''), redirectTo: url.searchParams.get('redirect_to') });
      if (state.recoverStatus === 429) return [429, { code: 429, error_code: 'over_email_send_rate_limit', msg: 'email rate limit exceeded' }];
      return [200, {}];
    }
    if (path === '/auth/v1/user' && req.method === 'PUT') {
      const who = bearer(req);
      if (!who) return [401, { code: 401, error_code: 'bad_jwt', msg: 'invalid JWT' }];
      const row = await userById(who.userId);
      const password = String(body?.password ?? '');
      if (passwordMatches(password, row.password_hash)) {
        return [422, { code: 422, error_code: 'same_password', msg: 'New password should be different from the old password.' }];
      }
      const { rows } = await pool.query('update auth.users set password_hash = $2 where id = $1 returning *', [row.id, hashPassword(password)]);
      return [200, userRecord(rows[0])];
    }
    if (path === '/auth/v1/logout' && req.method === 'POST') {
      const who = bearer(req);
      if (who) {
        access.delete(who.token);
        for (const [t, id] of refresh) if (id === who.userId) refresh.delete(t);
      }
      return [204, null];
    }
    if (path === '/rest/v1/encrypted_vaults') {
      const who = bearer(req);
      if (!who) return [401, { code: 'PGRST301', message: 'JWT expired' }];
      if (req.method === 'POST') {
        const prefer = String(req.headers.prefer ?? '').split(',').map((s) => s.trim());
        const merge = url.searchParams.get('on_conflict') === 'user_id' && prefer.includes('resolution=merge-duplicates');
        const row = vaultColumns.map((c) => body?.[c] ?? null);
        const sql = `insert into public.encrypted_vaults (${vaultColumns.join(', ')}) values ($1, $2, $3, $4)`
          + (merge ? ' on conflict (user_id) do update set ciphertext_bundle = excluded.ciphertext_bundle, device_label = excluded.device_label, updated_at = excluded.updated_at' : '');
        try {
          await asUser(who.userId, (client) => client.query(sql, row));
        } catch (error) {
          return postgrestError(error);
        }
        return prefer.includes('return=minimal') ? [201, null] : [201, []];
      }
      if (req.method === 'GET') {
        const filter = url.searchParams.get('user_id') ?? '';
        if (!filter.startsWith('eq.')) return [400, { code: 'PGRST100', message: 'failed to parse filter' }];
        const columns = (url.searchParams.get('select') ?? '*').split(',').map((c) => c.trim());
        if (columns.some((c) => c !== '*' && !vaultColumns.includes(c))) return [400, { code: '42703', message: 'column does not exist' }];
        const list = columns.includes('*') ? vaultColumns : columns;
        try {
          const { rows } = await asUser(who.userId, (client) => client.query(
            `select ${list.join(', ')} from public.encrypted_vaults where user_id::text = $1`, [filter.slice(3)]));
          return [200, rows.map((r) => ({ ...r, ...(r.updated_at instanceof Date ? { updated_at: r.updated_at.toISOString() } : {}) }))];
        } catch (error) {
          return postgrestError(error);
        }
      }
    }
    return [404, { code: 404, msg: 'Not found' }];
  }

  function postgrestError(error) {
    if (error.code === '42501') return [403, { code: '42501', message: error.message }];
    if (error.code === '23505') return [409, { code: '23505', message: error.message }];
    if (error.code === '23502' || error.code === '23514' || error.code === '22P02' || error.code === '22007' || error.code === '23503') return [400, { code: error.code, message: error.message }];
    throw error;
  }

  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'apikey, authorization, content-type, prefer, x-client-info',
    'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
    'Access-Control-Max-Age': '600',
  };

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', async () => {
      const send = (status, body) => {
        res.writeHead(status, { ...cors, ...(body === null ? {} : { 'Content-Type': 'application/json' }) });
        res.end(body === null ? undefined : JSON.stringify(body));
      };
      if (req.method === 'OPTIONS') return send(204, null);
      const url = new URL(req.url ?? '/', 'http://127.0.0.1');
      state.requests.push({ method: req.method, path: url.pathname, search: url.search, prefer: req.headers.prefer ?? null });
      if (req.headers.apikey !== key) return send(401, { message: 'Invalid API key' });
      let body = null;
      try {
        const text = Buffer.concat(chunks).toString('utf8');
        body = text ? JSON.parse(text) : null;
      } catch {
        return send(400, { code: 400, msg: 'Could not parse request body as JSON' });
      }
      try {
        const [status, answer] = await handle(req, url, body);
        send(status, answer);
      } catch (error) {
        send(500, { code: 500, msg: String(error?.message ?? error) });
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();

  return {
    url: `http://127.0.0.1:${port}`,
    key,
    state,
    pool,
    /** Runs SQL as the given user (the policies apply), for tests that act behind the client's back. */
    asUser,
    async close() {
      await new Promise((resolve) => server.close(() => resolve()));
      await pool.end();
      cluster.stop();
    },
  };
}
