// The optional local AI extraction service on the loopback host: its status, and a source sent
// to it with the user's consent for that one source.
import { tr } from '@/lib/i18n';
import { checkFindings, type FindingsResult } from './parse';

export const aiServiceBase = 'http://127.0.0.1:4339';
export const aiExtractTimeoutMs = 65_000;

export interface AiStatus { provider: string; model: string }

/** True when the page itself is served from the loopback host, the only case the service is asked. */
export function servedFromLoopback(hostname: string = globalThis.location?.hostname ?? ''): boolean {
  return hostname === 'localhost' || hostname === '127.0.0.1';
}

const text = (value: unknown) => (typeof value === 'string' && value.trim() ? value.trim() : null);

/** The service's provider and model, or null when it does not answer as it should. */
export async function readAiStatus(signal?: AbortSignal, fetcher: typeof fetch = fetch): Promise<AiStatus | null> {
  try {
    const response = await fetcher(`${aiServiceBase}/status`, { signal, cache: 'no-store', credentials: 'omit' });
    if (!response.ok) return null;
    const body = (await response.json()) as Record<string, unknown> | null;
    const provider = text(body?.provider);
    const model = text(body?.model);
    return provider && model ? { provider, model } : null;
  } catch {
    return null;
  }
}

export class AiExtractError extends Error {}

function base64Of(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export type AiSource = { text: string } | { file: File };

/** The findings the service reads from the source; fails with a message without consent or on any failure. */
export async function extractWithAi(source: AiSource, consent: boolean, fetcher: typeof fetch = fetch, timeoutMs = aiExtractTimeoutMs): Promise<FindingsResult> {
  if (!consent) throw new AiExtractError(tr('Die Freigabe für diese Quelle fehlt.', 'Consent for this source is missing.'));
  let body: Record<string, unknown>;
  if ('text' in source) {
    body = { mode: 'text', text: source.text, consent: true };
  } else {
    let data: string;
    try {
      data = base64Of(new Uint8Array(await source.file.arrayBuffer()));
    } catch {
      throw new AiExtractError(tr('Die Datei konnte nicht gelesen werden.', 'The file could not be read.'));
    }
    body = { mode: 'file', file: { name: source.file.name, mime: source.file.type, data }, consent: true };
  }
  const failed = () => new AiExtractError(tr(
    'Die KI-Auswertung ist fehlgeschlagen. Entferne die KI-Freigabe, um lokal fortzufahren.',
    'AI reading failed. Remove the AI consent to continue locally.',
  ));
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  let response: Response;
  try {
    response = await fetcher(`${aiServiceBase}/extract`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
      signal: controller.signal, cache: 'no-store', credentials: 'omit',
    });
  } catch {
    throw failed();
  } finally {
    clearTimeout(timer);
  }
  if (!response.ok) throw failed();
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    answer = null;
  }
  const checked = checkFindings(answer);
  if (!checked) throw new AiExtractError(tr('Die KI-Antwort enthält keine prüfbaren Vertragsdaten.', 'The AI answer contains no checkable contract data.'));
  return checked;
}
