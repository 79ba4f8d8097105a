// Client of the optional local AI gateway: connection test, provider probe and document extraction.
// Every operation returns its failure as a value with a message in the current language.
import { tr } from '@/lib/i18n';
import { aiDeviceId, type AiGatewayConfig } from './config';
import { prepareAiFile, type PreparedAiFile } from './prepare';

export type AiDocumentKind = 'receipt' | 'invoice' | 'subscription';
export type AiProviderId = 'gemini' | 'openai';

export type AiExtraction =
  | { ok: true; source: 'ai'; provider: AiProviderId | null; result: unknown; model: unknown; usage: unknown }
  | { ok: true; source: 'local-ocr'; text: string; notice: string }
  | { ok: false; code: string; message: string };

/** Time-outs per call in milliseconds. */
export const gatewayTimeouts = { test: 5_000, probe: 4_000, extract: 70_000 };

/** Plain http only on the loopback host; https anywhere. */
export function isAllowedGatewayUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol === 'https:') return true;
  return url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === 'localhost');
}

class GatewayTimeout extends Error {}

interface GatewayReply {
  status: number;
  ok: boolean;
  /** The body read as JSON; undefined when it was not JSON. */
  body: unknown;
}

/**
 * One request with the access code and device id, no caching and no credentials. The time-out
 * covers reading the body. An address that `isAllowedGatewayUrl` refuses is never contacted: the
 * access code would travel in clear.
 */
async function gatewayFetch(config: AiGatewayConfig, path: string, init: RequestInit, timeoutMs: number): Promise<GatewayReply> {
  if (!isAllowedGatewayUrl(config.url)) throw new Error('address not allowed');
  const headers = new Headers(init.headers);
  headers.set('Authorization', `Bearer ${config.code}`);
  headers.set('X-VELLANORDA-Device', aiDeviceId());
  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, timeoutMs);
  try {
    const response = await fetch(config.url.replace(/\/+$/, '') + path, {
      ...init, headers, cache: 'no-store', credentials: 'omit', signal: abort.signal,
    });
    const text = await response.text();
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      body = undefined;
    }
    return { status: response.status, ok: response.ok, body };
  } catch (error) {
    if (timedOut) throw new GatewayTimeout();
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

function record(value: unknown): Record<string, unknown> {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

function count(value: unknown): number | null {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : null;
}

function connectedMessage(health: Record<string, unknown>): string {
  const today = record(health.today);
  const provider = text(health.provider);
  const model = text(health.model);
  const requests = count(today.requests) ?? 0;
  const limit = count(today.requestLimit);
  const documents = count(today.documents) ?? 0;
  const german = `Verbunden (${[provider ?? 'KI', model].filter(Boolean).join(', ')}). Heute: ${requests} von ${limit ?? '?'} Anfragen, ${documents} Dokumente`
    + (today.exhausted === true ? ' – kostenloses Tageskontingent aufgebraucht, es wird lokal gelesen.' : '.')
    + (health.localOcr === true ? ' Ausweich-Texterkennung auf dem PC: an.' : '');
  const english = `Connected (${[provider ?? 'AI', model].filter(Boolean).join(', ')}). Today: ${requests} of ${limit ?? '?'} requests, ${documents} documents`
    + (today.exhausted === true ? ' – free daily quota used up, reading locally.' : '.')
    + (health.localOcr === true ? ' Fallback text recognition on the PC: on.' : '');
  return tr(german, english);
}

/** Checks address and access code; the message says what the gateway reported. */
export async function testAiGateway(config: AiGatewayConfig): Promise<{ ok: boolean; message: string }> {
  try {
    const reply = await gatewayFetch(config, '/v1/health', { method: 'GET' }, gatewayTimeouts.test);
    if (reply.status === 401) return { ok: false, message: tr('Zugangscode falsch.', 'Wrong access code.') };
    if (!reply.ok) {
      return {
        ok: false,
        message: tr(`Der KI-Dienst antwortet nicht korrekt (${reply.status}).`, `The AI service is not answering correctly (${reply.status}).`),
      };
    }
    if (reply.body === undefined) throw new Error('unreadable body');
    const health = record(reply.body);
    if (health.configured === true) return { ok: true, message: connectedMessage(health) };
    return {
      ok: false,
      message: tr('Verbunden, aber auf dem PC ist kein OpenAI-Schlüssel gespeichert.', 'Connected, but no OpenAI key is saved on the PC.'),
    };
  } catch {
    return {
      ok: false,
      message: tr(
        'Der KI-Dienst ist nicht erreichbar. Läuft er auf dem PC (ai-gateway.ps1 start)?',
        'The AI service is not reachable. Is it running on the PC (ai-gateway.ps1 start)?',
      ),
    };
  }
}

/** The gateway's provider for the consent text, or null when it does not answer. */
export async function probeAiGateway(config: AiGatewayConfig): Promise<{ id: AiProviderId | null; label: string } | null> {
  try {
    const reply = await gatewayFetch(config, '/v1/health', { method: 'GET' }, gatewayTimeouts.probe);
    if (!reply.ok || reply.body === undefined) return null;
    const health = record(reply.body);
    const id = health.providerId === 'gemini' || health.providerId === 'openai' ? health.providerId : null;
    return { id, label: typeof health.provider === 'string' ? health.provider : 'den KI-Dienst' };
  } catch {
    return null;
  }
}

// Consent: the user's tick for one file, good for one attempt. Only consents made here count.
export interface AiConsent {
  readonly file: Blob;
}
const openConsents = new WeakSet<AiConsent>();

/** The user ticked "send this document": one attempt of `extractWithAiGateway` with this very file. */
export function grantAiConsent(file: Blob): AiConsent {
  const consent: AiConsent = Object.freeze({ file });
  openConsents.add(consent);
  return consent;
}

function failure(code: string, message: string): AiExtraction {
  return { ok: false, code, message };
}

/**
 * Sends one document to the gateway. Nothing is sent without a consent from `grantAiConsent` for
 * this file; the consent is used up by the attempt, whatever its outcome.
 */
export async function extractWithAiGateway(
  config: AiGatewayConfig, file: File | Blob, kind: AiDocumentKind, consent: AiConsent | null,
): Promise<AiExtraction> {
  if (!consent || consent.file !== file || !openConsents.has(consent)) {
    return failure('einwilligung', tr('Die Freigabe für diese Datei fehlt.', 'Consent for this file is missing.'));
  }
  openConsents.delete(consent);
  let prepared: PreparedAiFile;
  try {
    prepared = await prepareAiFile(file);
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : tr('Datei nicht lesbar.', 'File not readable.');
    return failure('datei', message);
  }
  try {
    const reply = await gatewayFetch(config, '/v1/extract', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ kind, consent: true, file: prepared }),
    }, gatewayTimeouts.extract);
    const body = record(reply.body);
    if (!reply.ok || body.ok !== true) {
      const code = typeof body.code === 'string' && body.code ? body.code : String(reply.status);
      const message = text(body.error) ?? tr('Die KI-Auswertung ist fehlgeschlagen.', 'AI reading failed.');
      return failure(code, message);
    }
    if (body.source === 'local-ocr' && typeof body.text === 'string') {
      return {
        ok: true,
        source: 'local-ocr',
        text: body.text,
        notice: text(body.notice) ?? tr('Der KI-Dienst war nicht verfügbar.', 'The AI service was not available.'),
      };
    }
    const provider = body.provider === 'gemini' || body.provider === 'openai' ? body.provider : null;
    return { ok: true, source: 'ai', provider, result: body.result, model: body.model, usage: body.usage };
  } catch (error) {
    if (error instanceof GatewayTimeout) {
      return failure('zeitueberschreitung', tr('Die Auswertung hat zu lange gedauert.', 'Reading took too long.'));
    }
    return failure('offline', tr(
      'Der KI-Dienst ist nicht erreichbar. Läuft er auf dem PC, und ist dieses Gerät online?',
      'The AI service is not reachable. Is it running on the PC, and is this device online?',
    ));
  }
}
