// Fake of the local AI document-extraction service on 127.0.0.1, written from the protocol its
// client speaks:
//   GET  /status   -> { provider, model }
//   POST /extract  <- { mode: 'text', text, consent: true } or { mode: 'file', file: { name, mime, data (Base64) }, consent: true }
//                  -> { findings: [{ field, value, evidence }] }, or { error } with a failure status
// A browser page of another origin sends a CORS preflight for the JSON post. Tests script replies
// through `service.next` and read `service.requests`.
//
// Use from tests: `const service = await startFakeAiExtract()`, then `service.url`, `service.close()`.
// From a shell: `node server.mjs [--port <port>]` prints the address and serves until killed.
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readBody as readBodyUpTo } from '../http/body.mjs';

const maxBodyBytes = 8 * 1024 * 1024;
const base64 = /^[A-Za-z0-9+/]*={0,2}$/;
const mimes = new Set(['application/pdf', 'image/png', 'image/jpeg', 'image/webp']);

/** The findings it answers with when nothing is scripted. */
export const defaultFindings = () => [
  { field: 'provider', value: 'KI Mobilfunk', evidence: 'KI Mobilfunk GmbH' },
  { field: 'plan', value: 'Smart 10', evidence: 'Tarif Smart 10' },
  { field: 'price', value: '19,99', evidence: 'monatlich 19,99 €' },
  { field: 'frequency', value: 'monthly', evidence: 'monatlich 19,99 €' },
  { field: 'term', value: '24', evidence: 'Mindestlaufzeit 24 Monate' },
];

export async function startFakeAiExtract(options = {}) {
  const service = {
    url: '',
    /** Every request as it arrived: { method, path, origin, json, file }. */
    requests: [],
    /** Scripted replies, used once each: `status` and `extract` take { status, body, raw, delayMs }. */
    next: { status: null, extract: null },
    status: { provider: 'Google Gemini', model: 'gemini-flash-lite' },
    findings: defaultFindings(),
    close: () => Promise.resolve(),
  };

  const cors = (req) => (req.headers.origin ? { 'Access-Control-Allow-Origin': req.headers.origin, Vary: 'Origin' } : {});
  const send = (req, res, status, body) => {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': typeof body === 'string' ? 'text/plain; charset=utf-8' : 'application/json', 'Cache-Control': 'no-store', ...cors(req) });
    res.end(text);
  };
  const scripted = async (req, res, which) => {
    const reply = service.next[which];
    if (!reply) return false;
    service.next[which] = null;
    if (reply.delayMs) await new Promise((resolve) => setTimeout(resolve, reply.delayMs));
    if (res.destroyed) return true;
    send(req, res, reply.status ?? 200, reply.raw !== undefined ? String(reply.raw) : reply.body ?? {});
    return true;
  };
  const readBody = (req) => readBodyUpTo(req, maxBodyBytes);

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const entry = { method: req.method, path: url.pathname, origin: req.headers.origin ?? null };
    service.requests.push(entry);
    try {
      if (req.method === 'OPTIONS') {
        const headers = { ...cors(req), 'Access-Control-Allow-Methods': 'GET, POST', 'Access-Control-Allow-Headers': 'Content-Type', 'Access-Control-Max-Age': '600' };
        if (req.headers['access-control-request-private-network'] === 'true') headers['Access-Control-Allow-Private-Network'] = 'true';
        res.writeHead(204, headers);
        res.end();
        return;
      }
      if (url.pathname === '/status' && req.method === 'GET') {
        if (await scripted(req, res, 'status')) return;
        send(req, res, 200, service.status);
        return;
      }
      if (url.pathname !== '/extract' || req.method !== 'POST') return send(req, res, 404, { error: 'Unbekannter Pfad.' });
      if (!String(req.headers['content-type'] ?? '').startsWith('application/json')) return send(req, res, 415, { error: 'JSON erwartet.' });
      let json;
      try {
        json = JSON.parse((await readBody(req)).toString('utf8'));
      } catch (error) {
        return send(req, res, error.status === 413 ? 413 : 400, { error: 'Ungültige Anfrage.' });
      }
      entry.json = json;
      if (json?.consent !== true) return send(req, res, 400, { error: 'Ohne Einwilligung wird nichts ausgewertet.' });
      if (json.mode === 'text') {
        if (typeof json.text !== 'string' || json.text.trim() === '') return send(req, res, 400, { error: 'Text fehlt.' });
      } else if (json.mode === 'file') {
        const file = json.file;
        if (!file || typeof file.name !== 'string' || !mimes.has(file.mime) || typeof file.data !== 'string' || !base64.test(file.data)) {
          return send(req, res, 400, { error: 'Die Datei fehlt oder ist beschädigt.' });
        }
        const bytes = Buffer.from(file.data, 'base64');
        if (bytes.length === 0) return send(req, res, 400, { error: 'Leere Datei.' });
        entry.file = { name: file.name, mime: file.mime, bytes: bytes.length };
      } else {
        return send(req, res, 400, { error: 'Unbekannte Art.' });
      }
      if (await scripted(req, res, 'extract')) return;
      send(req, res, 200, { findings: service.findings });
    } catch {
      if (!res.headersSent) send(req, res, 500, { error: 'Interner Fehler.' });
    }
  });

  await new Promise((resolve) => server.listen(options.port ?? 0, '127.0.0.1', resolve));
  service.url = `http://127.0.0.1:${server.address().port}`;
  service.close = () => new Promise((resolve) => {
    server.closeAllConnections?.();
    server.close(() => resolve());
  });
  return service;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--port');
  const service = await startFakeAiExtract({ port: at > 0 ? Number(process.argv[at + 1]) : 0 });
  console.log(service.url);
}
