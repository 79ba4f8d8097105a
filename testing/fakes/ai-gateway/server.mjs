// Fake of the local AI gateway on 127.0.0.1, written from the protocol its client speaks:
//   GET  /v1/health   -> { configured, provider, providerId, model, localOcr, today: { requests, requestLimit, documents, exhausted } }
//   POST /v1/extract  <- { kind, consent: true, file: { name, mime, data (Base64) } }
//                     -> { ok: true, provider, model, result, usage } or { ok: true, source: 'local-ocr', text, notice }
//                        or { ok: false, code, error } with a failure status
// Every call carries "Authorization: Bearer <code>" and "X-VELLANORDA-Device"; a browser page of another
// origin sends a CORS preflight first. Tests script failures through `gateway.next` and read `gateway.requests`.
//
// Use from tests: `const gateway = await startFakeAiGateway({ code })`, then `gateway.url`, `gateway.close()`.
// From a shell: `node server.mjs --code <code> [--port <port>]` prints the address and serves until killed.
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readBody as readBodyUpTo } from '../http/body.mjs';

const kinds = new Set(['receipt', 'invoice', 'subscription']);
const maxBodyBytes = 12 * 1024 * 1024;
const maxFileBytes = 8 * 1024 * 1024;
const base64 = /^[A-Za-z0-9+/]*={0,2}$/;

/** Pixel size from a JPEG's first start-of-frame segment, or null. */
export function jpegSize(bytes) {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
    }
    at += 2 + length;
  }
  return null;
}

export const defaultHealth = () => ({
  configured: true,
  provider: 'Google Gemini',
  providerId: 'gemini',
  model: 'gemini-flash-lite',
  localOcr: true,
});

export const defaultReceiptResult = () => ({
  readable: true,
  merchant: 'Bäckerei Sonnenschein',
  date: '2026-03-05',
  totalAmount: '12.40',
  vatAmount: '0.81',
  currency: 'EUR',
  categoryHint: 'Lebensmittel',
  paymentMethod: 'card',
  lineItems: [{ description: 'Brötchen' }, { description: 'Kaffee' }],
  warnings: [],
});

export async function startFakeAiGateway(options = {}) {
  const code = options.code ?? 'fake-gateway-access-code-0123456789abcdef';
  const gateway = {
    code,
    url: '',
    /** Every request as it arrived: { method, path, origin, headers, json, file }. */
    requests: [],
    /**
     * Scripted replies, used once each and then removed: `health` and `extract` take
     * { status, body, raw (a non-JSON body), delayMs }. Without one the gateway answers as it should.
     */
    next: { health: null, extract: null },
    health: defaultHealth(),
    /** Whether pages of other origins may call it (a gateway that does not allow the page's origin: false). */
    cors: true,
    today: { requests: 0, requestLimit: 1500, documents: 0, exhausted: false },
    close: () => Promise.resolve(),
  };

  const cors = (req) => {
    const origin = req.headers.origin;
    if (!origin || !gateway.cors) return {};
    const headers = { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
    return headers;
  };

  const send = (req, res, status, body, extra = {}) => {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, {
      'Content-Type': typeof body === 'string' ? 'text/plain; charset=utf-8' : 'application/json',
      'Cache-Control': 'no-store',
      ...cors(req),
      ...extra,
    });
    res.end(text);
  };

  const scripted = async (req, res, which) => {
    const reply = gateway.next[which];
    if (!reply) return false;
    gateway.next[which] = null;
    if (reply.delayMs) await new Promise((resolve) => setTimeout(resolve, reply.delayMs));
    if (res.destroyed) return true;
    if (reply.raw !== undefined) send(req, res, reply.status ?? 200, String(reply.raw));
    else send(req, res, reply.status ?? 200, reply.body ?? {});
    return true;
  };

  const readBody = (req) => readBodyUpTo(req, maxBodyBytes);

  const refuse = (req, res, status, codeText, error) => send(req, res, status, { ok: false, code: codeText, error });

  const handleExtract = async (req, res, entry) => {
    if (!String(req.headers['content-type'] ?? '').startsWith('application/json')) {
      return refuse(req, res, 415, 'format', 'JSON erwartet.');
    }
    let json;
    try {
      json = JSON.parse((await readBody(req)).toString('utf8'));
    } catch (error) {
      if (error.status === 413) return refuse(req, res, 413, 'zu-gross', 'Die Datei ist zu groß.');
      return refuse(req, res, 400, 'format', 'Die Anfrage ist kein gültiges JSON.');
    }
    entry.json = json;
    if (json?.consent !== true) return refuse(req, res, 400, 'einwilligung', 'Ohne Einwilligung wird nichts ausgewertet.');
    if (!kinds.has(json.kind)) return refuse(req, res, 400, 'art', 'Unbekannte Dokumentart.');
    const file = json.file;
    if (!file || typeof file.name !== 'string' || typeof file.mime !== 'string' || typeof file.data !== 'string'
      || !base64.test(file.data)) {
      return refuse(req, res, 400, 'datei', 'Die Datei fehlt oder ist beschädigt.');
    }
    const bytes = Buffer.from(file.data, 'base64');
    if (bytes.length === 0 || bytes.length > maxFileBytes) return refuse(req, res, 413, 'datei', 'Die Datei ist leer oder zu groß.');
    const isPdf = file.mime === 'application/pdf' && bytes.subarray(0, 5).toString('latin1') === '%PDF-';
    const size = file.mime === 'image/jpeg' ? jpegSize(bytes) : null;
    if (!isPdf && !size) return refuse(req, res, 415, 'datei', 'Nur PDF und JPEG werden ausgewertet.');
    entry.file = { name: file.name, mime: file.mime, bytes: bytes.length, ...(size ?? {}) };
    if (await scripted(req, res, 'extract')) return;
    gateway.today.requests += 1;
    gateway.today.documents += 1;
    send(req, res, 200, {
      ok: true,
      provider: gateway.health.providerId,
      model: gateway.health.model,
      result: defaultReceiptResult(),
      usage: { inputTokens: 1200, outputTokens: 90 },
    });
  };

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const entry = { method: req.method, path: url.pathname, origin: req.headers.origin ?? null, headers: { ...req.headers } };
    gateway.requests.push(entry);
    try {
      if (req.method === 'OPTIONS') {
        const preflight = {
          'Access-Control-Allow-Methods': 'GET, POST',
          'Access-Control-Allow-Headers': 'Authorization, Content-Type, X-VELLANORDA-Device',
          'Access-Control-Max-Age': '600',
        };
        if (req.headers['access-control-request-private-network'] === 'true') preflight['Access-Control-Allow-Private-Network'] = 'true';
        res.writeHead(204, { ...cors(req), ...preflight });
        res.end();
        return;
      }
      const known = url.pathname === '/v1/health' || url.pathname === '/v1/extract';
      if (!known) return refuse(req, res, 404, 'unbekannt', 'Unbekannter Pfad.');
      if (req.headers.authorization !== `Bearer ${gateway.code}`) return refuse(req, res, 401, 'zugang', 'Zugangscode falsch.');
      if (!/^[0-9a-f]{16}$|^unbekannt$/.test(String(req.headers['x-vellanorda-device'] ?? ''))) {
        return refuse(req, res, 400, 'geraet', 'Die Geräte-Kennung fehlt.');
      }
      if (url.pathname === '/v1/health') {
        if (req.method !== 'GET') return refuse(req, res, 405, 'methode', 'Nur GET.');
        if (await scripted(req, res, 'health')) return;
        send(req, res, 200, { ...gateway.health, today: { ...gateway.today } });
        return;
      }
      if (req.method !== 'POST') return refuse(req, res, 405, 'methode', 'Nur POST.');
      await handleExtract(req, res, entry);
    } catch {
      if (!res.headersSent) refuse(req, res, 500, 'intern', 'Interner Fehler.');
    }
  });

  await new Promise((resolve) => server.listen(options.port ?? 0, '127.0.0.1', resolve));
  gateway.url = `http://127.0.0.1:${server.address().port}`;
  gateway.close = () => new Promise((resolve) => {
    server.closeAllConnections?.();
    server.close(() => resolve());
  });
  return gateway;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const arg = (name) => {
    const i = process.argv.indexOf(`--${name}`);
    return i > 0 ? process.argv[i + 1] : undefined;
  };
  const gateway = await startFakeAiGateway({ code: arg('code'), port: arg('port') ? Number(arg('port')) : 0 });
  console.log(gateway.url);
}
