import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startCloudFake, type CloudFake } from '../../../../testing/fakes/cloud/server.mjs';
import { fixturePlan } from '@/lib/fixtures/plan';
import { planSchema } from '@/lib/plan';
import { freshStorage } from '@/lib/store/testSupport';
import { setVaultKey } from '@/lib/store';
import { setupVault, writeAuthConfig } from '@/lib/vault';
import {
  cloudSignIn, cloudSignOut, cloudSignUp, downloadEncryptedPlan, ensureFreshSession, readRecoveryFragment, requestPasswordReset,
  resetRedirectTarget, sessionFromAuthResponse, updateCloudPassword, uploadEncryptedPlan,
} from './client';
import { isCloudConfigured, type CloudServiceSettings } from './config';
import { clearCloudSession, cloudSessionKey, readCloudSession, type CloudSession } from './session';

let fake: CloudFake;
let settings: CloudServiceSettings;
const upload = { appVersion: '1.0.11', deviceLabel: 'Web / iPad', iterations: 1_000 };
const syncPassword = 'mein-sync-passwort-42';
let counter = 0;

beforeAll(async () => {
  fake = await startCloudFake();
  settings = { url: fake.url, publishableKey: fake.key };
}, 60_000);
afterAll(async () => {
  await fake?.close();
});
beforeEach(() => {
  freshStorage();
  clearCloudSession();
  fake.state.accessTokenSeconds = 3600;
});

async function newUser(name: string): Promise<{ session: CloudSession; email: string; password: string }> {
  const email = `${name.toLowerCase()}-${++counter}@example.org`;
  const password = `${name}-Konto-Passwort`;
  const result = await cloudSignUp(settings, { name, email, password });
  expect(result.ok).toBe(true);
  return { session: result.data!, email, password };
}

describe('cloud account', () => {
  it('signs up, signs in with the trimmed address and refuses a wrong password', async () => {
    const { session, email, password } = await newUser('Alex');
    expect(session).toMatchObject({ email, displayName: 'Alex', lastSyncedAt: null });
    clearCloudSession();
    expect(await cloudSignIn(settings, { email: `  ${email} `, password: 'falsches-passwort' })).toMatchObject({ ok: false, message: 'E-Mail oder Passwort ist ungültig.' });
    const signedIn = await cloudSignIn(settings, { email: `  ${email} `, password });
    expect(signedIn).toMatchObject({ ok: true, message: 'Angemeldet als Alex.' });
    expect((await readCloudSession())?.userId).toBe(session.userId);
  });

  it('names the account after the e-mail when no name is given, and reports the service\'s own sign-up errors', async () => {
    const email = `kim-${++counter}@example.org`;
    const first = await cloudSignUp(settings, { name: '  ', email, password: 'Kim-Konto-Passwort' });
    expect(first.data?.displayName).toBe(`kim-${counter}`);
    expect(await cloudSignUp(settings, { name: 'Kim', email, password: 'Kim-Konto-Passwort' })).toMatchObject({ ok: false, message: 'User already registered' });
    expect(await cloudSignUp(settings, { name: 'Kim', email, password: 'kurz' })).toMatchObject({ ok: false, message: 'Bitte wähle ein Passwort mit mindestens 10 Zeichen.' });
  });

  it('reports an unreachable server', async () => {
    const offline = { url: 'http://127.0.0.1:1', publishableKey: fake.key };
    expect(await cloudSignIn(offline, { email: 'a@b.de', password: 'irgendein-passwort' })).toMatchObject({ ok: false, message: 'Keine Verbindung zum Sync-Server möglich.' });
  });
});

describe('encrypted bundle', () => {
  it('uploads from one device and downloads on another; the last upload wins', async () => {
    const { session, email, password } = await newUser('Sam');
    const plan = fixturePlan();
    const up = await uploadEncryptedPlan(settings, session, plan, syncPassword, upload);
    expect(up).toMatchObject({ ok: true, message: 'Finanzplan lokal mit AES-256-GCM verschlüsselt und synchronisiert.' });
    expect(up.data?.lastSyncedAt).toMatch(/^\d{4}-\d{2}-\d{2}T/);
    expect(fake.state.requests.filter((r) => r.path === '/rest/v1/encrypted_vaults').at(-1)).toMatchObject({
      method: 'POST', search: '?on_conflict=user_id', prefer: 'resolution=merge-duplicates,return=minimal',
    });

    // A second device: signs in and uploads a changed plan with its own label.
    clearCloudSession();
    const second = (await cloudSignIn(settings, { email, password })).data!;
    const changed = planSchema.parse({ ...plan, bufferCents: 12_345 });
    expect((await uploadEncryptedPlan(settings, second, changed, syncPassword, { ...upload, deviceLabel: 'Windows Desktop' })).ok).toBe(true);

    const down = await downloadEncryptedPlan(settings, second, syncPassword);
    expect(down).toMatchObject({ ok: true, data: { deviceLabel: 'Windows Desktop' } });
    expect(down.data!.plan.bufferCents).toBe(12_345);
    const rows = await fake.pool.query('select count(*)::int as n from public.encrypted_vaults where user_id = $1', [session.userId]);
    expect(rows.rows[0].n).toBe(1);
    const get = fake.state.requests.filter((r) => r.method === 'GET').at(-1)!;
    expect(get.search).toBe(`?user_id=eq.${session.userId}&select=ciphertext_bundle,updated_at,device_label`);

    expect(await downloadEncryptedPlan(settings, second, 'ein-anderes-passwort')).toMatchObject({ ok: false, message: 'Entschlüsselung fehlgeschlagen. Bitte prüfe das Sync-Passwort.' });
  });

  it('says so when nothing was uploaded yet, and refuses short sync passwords and the account password', async () => {
    const { session, password } = await newUser('Lou');
    expect(await downloadEncryptedPlan(settings, session, syncPassword)).toMatchObject({ ok: false, message: 'Für dieses Konto wurde noch kein verschlüsselter Stand hochgeladen.' });
    expect(await downloadEncryptedPlan(settings, session, 'kurz')).toMatchObject({ ok: false, message: 'Bitte gib dein Sync-Passwort zum Entschlüsseln ein.' });
    expect(await uploadEncryptedPlan(settings, session, fixturePlan(), 'kurz', upload)).toMatchObject({ ok: false, message: 'Bitte gib dein Sync-Passwort (mind. 10 Zeichen) ein.' });
    const before = fake.state.requests.length;
    const refused = await uploadEncryptedPlan(settings, session, fixturePlan(), password, upload);
    expect(refused.message).toContain('Das Sync-Passwort darf nicht dein Login-Passwort sein.');
    expect(fake.state.requests.length).toBe(before);
  });

  it('lets user B neither read nor overwrite user A\'s row', async () => {
    const a = await newUser('Anna');
    expect((await uploadEncryptedPlan(settings, a.session, fixturePlan(), syncPassword, upload)).ok).toBe(true);
    const b = await newUser('Ben');
    const stored = async () => (await fake.pool.query('select ciphertext_bundle, device_label from public.encrypted_vaults where user_id = $1', [a.session.userId])).rows[0];
    const before = await stored();

    // Through the table endpoint with B's token: A's row is invisible, an upsert naming A is refused.
    const headers = { apikey: fake.key, 'Content-Type': 'application/json', Authorization: `Bearer ${b.session.accessToken}` };
    const read = await fetch(`${fake.url}/rest/v1/encrypted_vaults?user_id=eq.${a.session.userId}&select=ciphertext_bundle`, { headers });
    expect(await read.json()).toEqual([]);
    const write = await fetch(`${fake.url}/rest/v1/encrypted_vaults?on_conflict=user_id`, {
      method: 'POST', headers: { ...headers, Prefer: 'resolution=merge-duplicates,return=minimal' },
      body: JSON.stringify({ user_id: a.session.userId, ciphertext_bundle: 'von B', device_label: 'B', updated_at: new Date().toISOString() }),
    });
    expect(write.status).toBe(403);
    // Straight in the database as B: no row to read, none updated.
    expect(await fake.asUser(b.session.userId, async (c) => (await c.query('select * from public.encrypted_vaults')).rows)).toEqual([]);
    const updated = await fake.asUser(b.session.userId, (c) => c.query("update public.encrypted_vaults set ciphertext_bundle = 'x' where user_id = $1", [a.session.userId]));
    expect(updated.rowCount).toBe(0);
    expect(await stored()).toEqual(before);
    // B's own download finds nothing.
    expect((await downloadEncryptedPlan(settings, b.session, syncPassword)).message).toBe('Für dieses Konto wurde noch kein verschlüsselter Stand hochgeladen.');
  });
});

describe('fresh tokens', () => {
  it.each([
    [59_000, true],
    [61_000, false],
  ])('a session expiring in %i ms is refreshed before the upload: %s', async (inMs, refreshed) => {
    const { session } = await newUser('Ria');
    clearCloudSession();
    const now = Date.now();
    const near = { ...session, expiresAt: now + inMs };
    const fresh = await ensureFreshSession(settings, near, now);
    expect(fresh.accessToken !== session.accessToken).toBe(refreshed);
    expect(fresh.userId).toBe(session.userId);
  });

  it('keeps the old session when the refresh fails or names another user', async () => {
    const { session } = await newUser('Uli');
    clearCloudSession();
    const stale = { ...session, expiresAt: Date.now() - 1, refreshToken: 'rt.unbekannt' };
    expect(await ensureFreshSession(settings, stale)).toEqual(stale);
    const other = await newUser('Vera');
    clearCloudSession();
    const foreign = { ...session, expiresAt: Date.now() - 1, refreshToken: other.session.refreshToken };
    expect((await ensureFreshSession(settings, foreign)).accessToken).toBe(session.accessToken);
  });

  it('uploads with a refreshed token after the access token expired', async () => {
    fake.state.accessTokenSeconds = 1;
    const { session } = await newUser('Timo');
    await new Promise((resolve) => setTimeout(resolve, 1_100));
    const up = await uploadEncryptedPlan(settings, session, fixturePlan(), syncPassword, upload);
    expect(up.ok).toBe(true);
    expect(up.data!.accessToken).not.toBe(session.accessToken);
  });
});

describe('password reset', () => {
  it('sends the link to this origin, or from the desktop to the web edition', async () => {
    const email = (await newUser('Pia')).email;
    const browser = resetRedirectTarget({ desktop: false, origin: 'https://plan.example.org', webEditionUrl: 'https://vellanorda.app' });
    const desktop = resetRedirectTarget({ desktop: true, origin: 'app://localhost', webEditionUrl: 'https://vellanorda.app' });
    expect([browser, desktop]).toEqual(['https://plan.example.org/settings/', 'https://vellanorda.app/settings/']);
    expect(await requestPasswordReset(settings, 'kein-at-zeichen', desktop)).toMatchObject({ ok: false, message: 'Bitte gib deine E-Mail-Adresse ein.' });
    expect((await requestPasswordReset(settings, ` ${email} `, desktop)).ok).toBe(true);
    expect(fake.state.recoveries.at(-1)).toEqual({ email, redirectTo: 'https://vellanorda.app/settings/' });
    // The same answer for an unknown address.
    expect((await requestPasswordReset(settings, 'niemand@example.org', desktop)).message).toContain('Falls es zu dieser E-Mail ein Konto gibt');
  });

  it('reads the recovery link and sets a new password, refusing the old one', async () => {
    const { session, email, password } = await newUser('Ole');
    const link = readRecoveryFragment(`#access_token=${session.accessToken}&expires_in=3600&refresh_token=${session.refreshToken}&type=recovery`);
    expect(link?.kind).toBe('recovery');
    if (link?.kind !== 'recovery') return;
    expect(await updateCloudPassword(settings, link.link, 'neues-passwort-1', 'neues-passwort-2')).toMatchObject({ ok: false, message: 'Die beiden Passwörter sind nicht gleich.' });
    expect(await updateCloudPassword(settings, link.link, password, password)).toMatchObject({ ok: false, message: 'Das ist dein altes Passwort. Bitte nimm ein neues.' });
    const done = await updateCloudPassword(settings, link.link, 'neues-passwort-1', 'neues-passwort-1');
    expect(done).toMatchObject({ ok: true, message: 'Neues Passwort gespeichert. Du bist angemeldet als Ole.' });
    clearCloudSession();
    expect((await cloudSignIn(settings, { email, password: 'neues-passwort-1' })).ok).toBe(true);
    expect(await updateCloudPassword(settings, { ...link.link, accessToken: 'at.abgelaufen-xyz' }, 'drittes-passwort', 'drittes-passwort'))
      .toMatchObject({ ok: false, message: 'Der Link ist abgelaufen. Fordere bitte einen neuen an.' });
  });

  it.each([
    ['#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid', 'Der Link ist abgelaufen oder wurde schon benutzt. Fordere einfach einen neuen an.'],
    ['#error=server_error&error_description=boom', 'Der Link funktioniert nicht. Fordere bitte einen neuen an.'],
  ])('turns the link error %s into an alert', (hash, message) => {
    expect(readRecoveryFragment(hash)).toEqual({ kind: 'error', message });
  });

  it.each(['#error=x', '#type=recovery&access_token=kurz', '#type=signup&access_token=0123456789abc', ''])('ignores %j', (hash) => {
    expect(readRecoveryFragment(hash)).toBeNull();
  });
});

describe('session storage', () => {
  it('keeps the tokens in memory only while the vault is off, sealed while it is on, and nothing for a locked vault', async () => {
    const env = freshStorage();
    const { session } = await newUser('Nia');
    expect(env.storage.getItem(cloudSessionKey)).toBeNull();
    expect(await readCloudSession()).toEqual(session);

    const { dek, config } = await setupVault({ passphrase: 'lokales-passwort', iterations: 10 });
    writeAuthConfig(config, env.storage);
    setVaultKey(dek);
    const signedIn = (await cloudSignIn(settings, { email: session.email, password: 'Nia-Konto-Passwort' })).data!;
    const stored = env.storage.getItem(cloudSessionKey)!;
    expect(stored).not.toContain(signedIn.accessToken);
    expect(stored).not.toContain(signedIn.refreshToken);
    expect(JSON.parse(stored)).toMatchObject({ userId: signedIn.userId, tokens: { __vnEncrypted: 1 } });

    setVaultKey(null);
    expect(await readCloudSession()).toBeNull();
    setVaultKey(dek);
    expect(await readCloudSession()).toEqual(signedIn);
    await cloudSignOut(settings, signedIn);
    clearCloudSession();
    expect(env.storage.getItem(cloudSessionKey)).toBeNull();
  });

  it('builds a session only from a complete answer', () => {
    const user = { id: 'u1', email: 'a@b.de', user_metadata: { display_name: '  ' + 'x'.repeat(90) } };
    const made = sessionFromAuthResponse({ access_token: 'access-token-1', user }, '', 1_000);
    expect(made).toMatchObject({ refreshToken: 'none', expiresAt: 1_000 + 3_600_000, displayName: 'x'.repeat(80) });
    expect(sessionFromAuthResponse({ access_token: 'access-token-1', user: { id: 'u1' } })).toBeNull();
    expect(sessionFromAuthResponse({ user })).toBeNull();
  });
});

describe('build settings', () => {
  const key = 'sb_publishable_' + 'A'.repeat(31);
  it.each([
    [{ url: 'https://abcdefgh.supabase.co', publishableKey: key }, true],
    [{ url: 'https://my-project-1.supabase.co', publishableKey: key }, true],
    [{ url: 'http://abcdefgh.supabase.co', publishableKey: key }, false],
    [{ url: 'https://abc.def.supabase.co', publishableKey: key }, false],
    [{ url: 'https://abcdefgh.supabase.co/rest', publishableKey: key }, false],
    [{ url: 'https://abcdefgh.supabase.com', publishableKey: key }, false],
    [{ url: 'https://evil.example.org/?x=.supabase.co', publishableKey: key }, false],
    [{ url: 'https://abcdefgh.supabase.co', publishableKey: key.slice(0, -1) }, false],
    [{ url: 'https://abcdefgh.supabase.co', publishableKey: 'sb_secret_' + 'A'.repeat(36) }, false],
    [{ url: '', publishableKey: '' }, false],
  ])('%j configured: %s', (candidate, expected) => {
    expect(isCloudConfigured(candidate)).toBe(expected);
  });
});

it('signs out at the service and forgets the session', async () => {
  const { session } = await newUser('Eli');
  const fetchSpy = vi.spyOn(globalThis, 'fetch');
  try {
    await cloudSignOut(settings, session);
    expect(fetchSpy.mock.calls[0][0]).toBe(`${fake.url}/auth/v1/logout`);
  } finally {
    fetchSpy.mockRestore();
  }
  expect(await downloadEncryptedPlan(settings, session, syncPassword)).toMatchObject({ ok: false });
});
