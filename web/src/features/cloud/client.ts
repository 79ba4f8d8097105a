// Requests of the cloud synchronisation: the service's public authentication endpoints and its table
// endpoint for the one encrypted bundle per user. Every operation takes the service settings, so
// tests point it at a fake; the card passes the build's settings once they count as configured.
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { decryptSyncFile, encryptSyncFile } from '@/lib/sync';
import type { CloudServiceSettings } from './config';
import {
  cloudSessionSchema, isAccountPassword, readCloudSession, rememberAccountPassword, writeCloudSession, type CloudSession,
} from './session';

export interface CloudResult<T = undefined> {
  ok: boolean;
  message: string;
  data?: T;
}

export const cloudMessages = {
  notConfigured: () => tr('Cloud-Sync ist in diesem Build noch nicht konfiguriert.', 'Cloud sync is not configured in this build yet.'),
  notConfiguredShort: () => tr('Cloud-Sync ist nicht konfiguriert.', 'Cloud sync is not configured.'),
  offline: () => tr('Keine Verbindung zum Sync-Server möglich.', 'The sync server cannot be reached.'),
  shortPassword: () => tr('Bitte wähle ein Passwort mit mindestens 10 Zeichen.', 'Please choose a password with at least 10 characters.'),
};

const minPasswordLength = 10;
const refreshMarginMs = 60_000;

type Json = Record<string, unknown>;

interface Answer {
  status: number;
  ok: boolean;
  body: Json | unknown[] | null;
}

async function request(settings: CloudServiceSettings, method: string, path: string, options: { body?: unknown; token?: string; headers?: Record<string, string> } = {}): Promise<Answer> {
  const headers: Record<string, string> = { apikey: settings.publishableKey, 'Content-Type': 'application/json', ...options.headers };
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  const response = await fetch(settings.url + path, {
    method,
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
    cache: 'no-store',
    credentials: 'omit',
  });
  let body: Json | unknown[] | null;
  try {
    const text = await response.text();
    const parsed: unknown = text ? JSON.parse(text) : null;
    body = typeof parsed === 'object' ? (parsed as Json | unknown[] | null) : null;
  } catch {
    body = null;
  }
  return { status: response.status, ok: response.ok, body };
}

function field(body: Answer['body'], name: string): unknown {
  return body && !Array.isArray(body) ? body[name] : undefined;
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value ? value : null;
}

/** A session from an authentication answer, or null when it lacks the access token, the user id or the e-mail. */
export function sessionFromAuthResponse(body: unknown, fallbackName = '', now = Date.now()): CloudSession | null {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  const answer = body as Json;
  const user = (answer.user && typeof answer.user === 'object' ? answer.user : {}) as Json;
  const meta = (user.user_metadata && typeof user.user_metadata === 'object' ? user.user_metadata : {}) as Json;
  const accessToken = text(answer.access_token);
  const userId = text(user.id);
  const email = text(user.email);
  if (!accessToken || !userId || !email) return null;
  const expiresIn = typeof answer.expires_in === 'number' && Number.isFinite(answer.expires_in) ? answer.expires_in : 3600;
  const named = typeof meta.display_name === 'string' ? meta.display_name.trim() : '';
  const displayName = Array.from(named || fallbackName.trim() || email).slice(0, 80).join('');
  const parsed = cloudSessionSchema.safeParse({
    accessToken, refreshToken: text(answer.refresh_token) ?? 'none', userId, email, displayName,
    expiresAt: Math.round(now + 1000 * expiresIn), lastSyncedAt: null,
  });
  return parsed.success ? parsed.data : null;
}

function errorText(body: Answer['body'], ...names: string[]): string | null {
  for (const name of names) {
    const value = text(field(body, name));
    if (value) return value;
  }
  return null;
}

async function guarded<T>(run: () => Promise<CloudResult<T>>): Promise<CloudResult<T>> {
  try {
    return await run();
  } catch {
    return { ok: false, message: cloudMessages.offline() };
  }
}

export async function cloudSignUp(settings: CloudServiceSettings, input: { name: string; email: string; password: string }): Promise<CloudResult<CloudSession | null>> {
  if (Array.from(input.password).length < minPasswordLength) return { ok: false, message: cloudMessages.shortPassword() };
  const email = input.email.trim();
  const displayName = Array.from(input.name.trim() || email.split('@')[0]).slice(0, 80).join('');
  return guarded(async () => {
    const answer = await request(settings, 'POST', '/auth/v1/signup', { body: { email, password: input.password, data: { display_name: displayName } } });
    if (!answer.ok) {
      return { ok: false, message: errorText(answer.body, 'msg', 'error_description', 'message') ?? tr('Registrierung fehlgeschlagen. Bitte Eingaben prüfen.', 'Sign-up failed. Please check your entries.') };
    }
    await rememberAccountPassword(input.password);
    const session = sessionFromAuthResponse(answer.body, displayName);
    if (!session) {
      return { ok: true, message: tr('Konto erstellt! Bitte bestätige kurz den Link in deiner E-Mail und melde dich dann an.', 'Account created! Please confirm the link in your e-mail, then sign in.'), data: null };
    }
    const stored = await writeCloudSession(session);
    return { ok: true, message: tr(`Konto erstellt und angemeldet (${stored.displayName}).`, `Account created and signed in (${stored.displayName}).`), data: stored };
  });
}

export async function cloudSignIn(settings: CloudServiceSettings, input: { email: string; password: string }): Promise<CloudResult<CloudSession>> {
  return guarded(async () => {
    const answer = await request(settings, 'POST', '/auth/v1/token?grant_type=password', { body: { email: input.email.trim(), password: input.password } });
    if (!answer.ok || !answer.body) return { ok: false, message: tr('E-Mail oder Passwort ist ungültig.', 'E-mail or password is not valid.') };
    await rememberAccountPassword(input.password);
    const session = sessionFromAuthResponse(answer.body);
    if (!session) return { ok: false, message: tr('Anmeldung unvollständig.', 'Sign-in incomplete.') };
    const stored = await writeCloudSession(session);
    return { ok: true, message: tr(`Angemeldet als ${stored.displayName}.`, `Signed in as ${stored.displayName}.`), data: stored };
  });
}

/** A name, an at sign and a domain with a dot, without blanks. */
export function plausibleEmail(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim());
}

/** The reset link's target: this origin's settings page, or in the desktop the web edition's (the host's own origin opens in no browser). */
export function resetRedirectTarget(options: { desktop: boolean; origin: string; webEditionUrl: string }): string {
  return `${options.desktop ? options.webEditionUrl : options.origin}/settings/`;
}

export async function requestPasswordReset(settings: CloudServiceSettings, email: string, redirectTo: string): Promise<CloudResult> {
  if (!plausibleEmail(email)) return { ok: false, message: tr('Bitte gib deine E-Mail-Adresse ein.', 'Please enter your e-mail address.') };
  return guarded(async () => {
    const answer = await request(settings, 'POST', `/auth/v1/recover?redirect_to=${encodeURIComponent(redirectTo)}`, { body: { email: email.trim() } });
    if (answer.status === 429) return { ok: false, message: tr('Zu viele Versuche. Bitte warte ein paar Minuten.', 'Too many attempts. Please wait a few minutes.') };
    return {
      ok: true,
      message: tr(
        'Falls es zu dieser E-Mail ein Konto gibt, kommt gleich ein Link zum Zurücksetzen. Schau auch im Spam-Ordner nach.',
        'If there is an account for this e-mail, a reset link is on its way. Check your spam folder too.',
      ),
    };
  });
}

export interface RecoveryLink {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
}

/** What the address's fragment says: an error of a reset link, a recovery link, or nothing. */
export function readRecoveryFragment(hash: string): { kind: 'error'; message: string } | { kind: 'recovery'; link: RecoveryLink } | null {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  if (params.has('error') || params.has('error_code')) {
    const expired = params.get('error_code') === 'otp_expired';
    if (expired || params.get('type') === 'recovery' || params.has('error_description')) {
      return {
        kind: 'error',
        message: expired
          ? tr('Der Link ist abgelaufen oder wurde schon benutzt. Fordere einfach einen neuen an.', 'The link has expired or was already used. Just request a new one.')
          : tr('Der Link funktioniert nicht. Fordere bitte einen neuen an.', 'The link does not work. Please request a new one.'),
      };
    }
    return null;
  }
  const token = params.get('access_token') ?? '';
  if (params.get('type') !== 'recovery' || token.length < 10) return null;
  const expires = Number(params.get('expires_in'));
  return { kind: 'recovery', link: { accessToken: token, refreshToken: params.get('refresh_token') ?? '', expiresIn: expires > 0 ? expires : 3600 } };
}

export async function updateCloudPassword(settings: CloudServiceSettings, link: RecoveryLink, password: string, confirm: string): Promise<CloudResult<CloudSession>> {
  if (password !== confirm) return { ok: false, message: tr('Die beiden Passwörter sind nicht gleich.', 'The two passwords are not the same.') };
  if (Array.from(password).length < minPasswordLength) return { ok: false, message: cloudMessages.shortPassword() };
  return guarded(async () => {
    const answer = await request(settings, 'PUT', '/auth/v1/user', { token: link.accessToken, body: { password } });
    if (!answer.ok) {
      const code = text(field(answer.body, 'error_code')) ?? text(field(answer.body, 'code'));
      if (code === 'same_password') return { ok: false, message: tr('Das ist dein altes Passwort. Bitte nimm ein neues.', 'That is your old password. Please choose a new one.') };
      if (answer.status === 401 || answer.status === 403) return { ok: false, message: tr('Der Link ist abgelaufen. Fordere bitte einen neuen an.', 'The link has expired. Please request a new one.') };
      return { ok: false, message: tr('Passwort konnte nicht geändert werden. Bitte versuch es noch einmal.', 'The password could not be changed. Please try again.') };
    }
    await rememberAccountPassword(password);
    const session = sessionFromAuthResponse({ access_token: link.accessToken, refresh_token: link.refreshToken || undefined, expires_in: link.expiresIn, user: answer.body });
    if (!session) return { ok: false, message: tr('Passwort geändert. Bitte melde dich jetzt neu an.', 'Password changed. Please sign in again now.') };
    const stored = await writeCloudSession(session);
    return { ok: true, message: tr(`Neues Passwort gespeichert. Du bist angemeldet als ${stored.displayName}.`, `New password saved. You are signed in as ${stored.displayName}.`), data: stored };
  });
}

/**
 * The session to use for a request: the stored one when it is the same user's and lasts longer, refreshed
 * when it expires within a minute. A failed refresh keeps the old session.
 */
export async function ensureFreshSession(settings: CloudServiceSettings, session: CloudSession, now = Date.now()): Promise<CloudSession> {
  const stored = await readCloudSession();
  const current = stored && stored.userId === session.userId && stored.expiresAt > session.expiresAt ? stored : session;
  if (current.expiresAt - now > refreshMarginMs || current.refreshToken === 'none') return current;
  try {
    const answer = await request(settings, 'POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: current.refreshToken } });
    if (!answer.ok) return current;
    const fresh = sessionFromAuthResponse(answer.body, current.displayName, now);
    if (!fresh || fresh.userId !== current.userId) return current;
    return await writeCloudSession({ ...fresh, displayName: current.displayName, lastSyncedAt: current.lastSyncedAt });
  } catch {
    return current;
  }
}

export async function cloudSignOut(settings: CloudServiceSettings, session: CloudSession | null): Promise<void> {
  if (!session) return;
  try {
    await request(settings, 'POST', '/auth/v1/logout', { token: session.accessToken });
  } catch {
    /* signed out here all the same */
  }
}

export interface UploadOptions {
  appVersion: string;
  deviceLabel: string;
  iterations?: number;
  now?: () => Date;
}

export async function uploadEncryptedPlan(settings: CloudServiceSettings, session: CloudSession, plan: Plan, syncPassword: string, options: UploadOptions): Promise<CloudResult<CloudSession>> {
  if (Array.from(syncPassword).length < minPasswordLength) return { ok: false, message: tr('Bitte gib dein Sync-Passwort (mind. 10 Zeichen) ein.', 'Please enter your sync password (at least 10 characters).') };
  if (await isAccountPassword(syncPassword)) {
    return { ok: false, message: tr(
      'Das Sync-Passwort darf nicht dein Login-Passwort sein. Sonst könnte der Sync-Server deine Daten entschlüsseln.',
      'The sync password must not be your login password. Otherwise the sync server could decrypt your data.',
    ) };
  }
  try {
    const fresh = await ensureFreshSession(settings, session);
    const bundle = await encryptSyncFile(plan, syncPassword, options.appVersion, options.iterations ? { iterations: options.iterations } : {});
    const updatedAt = (options.now?.() ?? new Date()).toISOString();
    let answer: Answer;
    try {
      answer = await request(settings, 'POST', '/rest/v1/encrypted_vaults?on_conflict=user_id', {
        token: fresh.accessToken,
        headers: { Prefer: 'resolution=merge-duplicates,return=minimal' },
        body: { user_id: fresh.userId, ciphertext_bundle: bundle, device_label: options.deviceLabel, updated_at: updatedAt },
      });
    } catch {
      return { ok: false, message: cloudMessages.offline() };
    }
    if (!answer.ok) return { ok: false, message: tr('Upload fehlgeschlagen (Sitzung evtl. abgelaufen — bitte neu anmelden).', 'Upload failed (the session may have expired — please sign in again).') };
    const stored = await writeCloudSession({ ...fresh, lastSyncedAt: updatedAt });
    return { ok: true, message: tr('Finanzplan lokal mit AES-256-GCM verschlüsselt und synchronisiert.', 'Plan encrypted locally with AES-256-GCM and synchronised.'), data: stored };
  } catch (error) {
    return { ok: false, message: error instanceof Error && error.message ? error.message : tr('Verschlüsselter Upload fehlgeschlagen.', 'Encrypted upload failed.') };
  }
}

export interface CloudPreview {
  plan: Plan;
  updatedAt: string;
  deviceLabel: string;
}

export async function downloadEncryptedPlan(settings: CloudServiceSettings, session: CloudSession, syncPassword: string): Promise<CloudResult<CloudPreview>> {
  if (Array.from(syncPassword).length < minPasswordLength) return { ok: false, message: tr('Bitte gib dein Sync-Passwort zum Entschlüsseln ein.', 'Please enter your sync password to decrypt.') };
  const fresh = await ensureFreshSession(settings, session);
  let answer: Answer;
  try {
    const query = `user_id=eq.${encodeURIComponent(fresh.userId)}&select=ciphertext_bundle,updated_at,device_label`;
    answer = await request(settings, 'GET', `/rest/v1/encrypted_vaults?${query}`, { token: fresh.accessToken });
  } catch {
    return { ok: false, message: cloudMessages.offline() };
  }
  if (!answer.ok) return { ok: false, message: tr('Abruf fehlgeschlagen (Sitzung evtl. abgelaufen — bitte neu anmelden).', 'Download failed (the session may have expired — please sign in again).') };
  const row = (Array.isArray(answer.body) ? answer.body[0] : null) as Json | null | undefined;
  const bundle = row ? text(row.ciphertext_bundle) : null;
  if (!row || !bundle) return { ok: false, message: tr('Für dieses Konto wurde noch kein verschlüsselter Stand hochgeladen.', 'No encrypted state has been uploaded for this account yet.') };
  try {
    const content = await decryptSyncFile(bundle, syncPassword);
    return {
      ok: true,
      message: tr('Verschlüsselter Stand erfolgreich lokal entschlüsselt.', 'Encrypted state decrypted locally.'),
      data: { plan: content.plan, updatedAt: text(row.updated_at) ?? content.exportedAt, deviceLabel: text(row.device_label) ?? tr('Unbekanntes Gerät', 'Unknown device') },
    };
  } catch (error) {
    return { ok: false, message: error instanceof Error && error.message ? error.message : tr('Entschlüsselung fehlgeschlagen.', 'Decryption failed.') };
  }
}
