import { afterEach, describe, expect, it } from 'vitest';
import { webcrypto, createHash } from 'node:crypto';
import { setLanguage } from '@/lib/i18n';
import { planSchema, type Plan } from '@/lib/plan';
import { fixturePlan } from '@/lib/fixtures/plan';
import { decryptSyncFile, encryptSyncFile, maxSyncFileBytes, syncMessages } from './syncFile';

const password = 'korrekt-pferd-batterie';

afterEach(() => setLanguage('de'));

// An independent writer and reader of the file format, on Node's Web Crypto and hash functions only.
function sortedJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(sortedJson).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.entries(value).filter(([, v]) => v !== undefined).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${sortedJson(v)}`).join(',')}}`;
  }
  return JSON.stringify(value);
}
const sha = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');
const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

async function aesKey(pass: string, salt: Uint8Array, iterations: number): Promise<CryptoKey> {
  const base = await webcrypto.subtle.importKey('raw', new TextEncoder().encode(pass), 'PBKDF2', false, ['deriveKey']);
  return webcrypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

interface ScriptOptions { iterations?: number; plaintext?: string; version?: number; withChecksum?: boolean }

async function scriptFile(plan: unknown, pass: string, o: ScriptOptions = {}): Promise<string> {
  const iterations = o.iterations ?? 1_000;
  const salt = webcrypto.getRandomValues(new Uint8Array(16));
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const plaintext = o.plaintext ?? JSON.stringify({ sha256: sha(sortedJson(plan)), plan });
  const sealed = new Uint8Array(await webcrypto.subtle.encrypt({ name: 'AES-GCM', iv }, await aesKey(pass, salt, iterations), new TextEncoder().encode(plaintext)));
  const fields = {
    format: 'vellanorda-e2e-sync', version: o.version ?? 1, exportedAt: '2026-03-01T09:30:00.000Z', appVersion: '1.0.11',
    kdf: 'PBKDF2-SHA256', iterations, cipher: 'AES-256-GCM', salt: b64(salt), iv: b64(iv), ciphertext: b64(sealed),
  };
  const file: Record<string, unknown> = { ...fields };
  if (o.withChecksum !== false) file.bundleSha256 = sha(sortedJson(fields));
  return JSON.stringify(file, null, 2);
}

async function scriptRead(text: string, pass: string): Promise<{ sha256: string; plan: unknown }> {
  const file = JSON.parse(text);
  const plain = await webcrypto.subtle.decrypt(
    { name: 'AES-GCM', iv: Buffer.from(file.iv, 'base64') }, await aesKey(pass, Buffer.from(file.salt, 'base64'), file.iterations), Buffer.from(file.ciphertext, 'base64'));
  return JSON.parse(new TextDecoder().decode(plain));
}

/** Rewrites fields of a file and makes its checksum match again, as a careful forger would. */
function resealed(text: string, change: (file: Record<string, unknown>) => void): string {
  const file = JSON.parse(text);
  change(file);
  const { bundleSha256: _old, ...fields } = file;
  return JSON.stringify({ ...fields, bundleSha256: sha(sortedJson(fields)) }, null, 2);
}

describe('sync file', () => {
  it('is written in the documented format and read by an independent reader', async () => {
    const plan = fixturePlan();
    const text = await encryptSyncFile(plan, password, '1.0.11', { iterations: 2_000, now: new Date('2026-02-03T04:05:06.000Z') });
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual(['format', 'version', 'exportedAt', 'appVersion', 'kdf', 'iterations', 'cipher', 'salt', 'iv', 'ciphertext', 'bundleSha256']);
    expect(file).toMatchObject({ format: 'vellanorda-e2e-sync', version: 1, exportedAt: '2026-02-03T04:05:06.000Z', appVersion: '1.0.11', kdf: 'PBKDF2-SHA256', iterations: 2_000, cipher: 'AES-256-GCM' });
    expect(text).toContain('\n  "format": ');
    expect(Buffer.from(file.salt, 'base64')).toHaveLength(16);
    expect(Buffer.from(file.iv, 'base64')).toHaveLength(12);
    const { bundleSha256, ...fields } = file;
    expect(bundleSha256).toBe(sha(sortedJson(fields)));
    const inner = await scriptRead(text, password);
    expect(inner.plan).toEqual(JSON.parse(JSON.stringify(plan)));
    expect(inner.sha256).toBe(sha(sortedJson(inner.plan)));
    // Two files of the same plan share neither salt nor nonce.
    const again = JSON.parse(await encryptSyncFile(plan, password, '1.0.11', { iterations: 2_000 }));
    expect([again.salt, again.iv]).not.toEqual([file.salt, file.iv]);
  });

  it('reads a file written by the independent script, with its iteration count, a byte-order mark and an upper-case checksum', async () => {
    const plan = fixturePlan();
    const text = await scriptFile(plan, password, { iterations: 1_234 });
    const upper = '\uFEFF' + text.replace(/"bundleSha256": "([0-9a-f]+)"/, (_m, hex: string) => `"bundleSha256": "${hex.toUpperCase()}"`);
    for (const variant of [text, upper]) {
      const read = await decryptSyncFile(variant, password);
      expect(read).toEqual({ plan: planSchema.parse(plan), exportedAt: '2026-03-01T09:30:00.000Z', appVersion: '1.0.11' });
    }
    // Without the inner hash the content check is skipped.
    const bare = await scriptFile(plan, password, { plaintext: JSON.stringify({ plan }) });
    expect((await decryptSyncFile(bare, password)).plan).toEqual(planSchema.parse(plan));
  });

  it('round-trips through its own writer and reader', async () => {
    const plan = fixturePlan();
    const read = await decryptSyncFile(await encryptSyncFile(plan, password, undefined, { iterations: 500 }), password);
    expect(read.plan).toEqual(plan);
    expect(read.appVersion).toBe('dev');
  });

  it('refuses a short password and an invalid plan before writing anything', async () => {
    await expect(encryptSyncFile(fixturePlan(), '123456789', '1.0.11', { iterations: 500 })).rejects.toThrow(syncMessages.shortPassword());
    await expect(encryptSyncFile(fixturePlan(), '1234567890', '1.0.11', { iterations: 500 })).resolves.toContain('vellanorda-e2e-sync');
    const broken = { ...fixturePlan(), bufferCents: -1 } as Plan;
    await expect(encryptSyncFile(broken, password, '1.0.11', { iterations: 500 })).rejects.toThrow(/bufferCents/);
  });

  describe('mutated copies', () => {
    let good = '';
    const goodFile = async () => (good ||= await scriptFile(fixturePlan(), password));

    const flipByteOfCiphertext = (text: string) => {
      const file = JSON.parse(text);
      const bytes = Buffer.from(file.ciphertext, 'base64');
      bytes[5] ^= 0x01;
      return { ...file, ciphertext: bytes.toString('base64') };
    };

    type Case = [string, () => Promise<string>, () => string, string?];
    const cases: Case[] = [
      ['too large', async () => ' '.repeat(maxSyncFileBytes + 1), syncMessages.tooLarge],
      ['truncated', async () => (await goodFile()).slice(0, 200), syncMessages.notJson],
      ['not an object', async () => '[1, 2, 3]', syncMessages.notObject],
      ['a plain backup (foreign format)', async () => JSON.stringify({ format: 'vellanorda-backup', formatVersion: 1, plan: fixturePlan() }), syncMessages.foreign],
      ['a newer version', async () => scriptFile(fixturePlan(), password, { version: 2 }), syncMessages.newer],
      ['a text version', async () => resealed(await goodFile(), (f) => { f.version = '1'; }), syncMessages.newer],
      ['iterations 0', async () => resealed(await goodFile(), (f) => { f.iterations = 0; }), syncMessages.incomplete],
      ['iterations 10,000,001', async () => resealed(await goodFile(), (f) => { f.iterations = 10_000_001; }), syncMessages.incomplete],
      ['iterations as text', async () => resealed(await goodFile(), (f) => { f.iterations = '1000'; }), syncMessages.incomplete],
      ['another cipher', async () => resealed(await goodFile(), (f) => { f.cipher = 'AES-128-CBC'; }), syncMessages.incomplete],
      ['no checksum', async () => scriptFile(fixturePlan(), password, { withChecksum: false }), syncMessages.incomplete],
      ['one character of the ciphertext changed', async () => {
        const file = JSON.parse(await goodFile());
        return JSON.stringify({ ...file, ciphertext: (file.ciphertext[0] === 'A' ? 'B' : 'A') + file.ciphertext.slice(1) });
      }, syncMessages.checksum],
      ['a changed export time', async () => JSON.stringify({ ...JSON.parse(await goodFile()), exportedAt: '2030-01-01T00:00:00.000Z' }), syncMessages.checksum],
      ['a flipped ciphertext byte with a matching checksum', async () => resealed(await goodFile(), (f) => Object.assign(f, flipByteOfCiphertext(JSON.stringify(f)))), syncMessages.decrypt],
      ['ciphertext that is not Base64', async () => resealed(await goodFile(), (f) => { f.ciphertext = '***'; }), syncMessages.decrypt],
      ['the wrong password', async () => goodFile(), syncMessages.decrypt, 'falsches-passwort'],
      ['a damaged plaintext', async () => scriptFile(fixturePlan(), password, { plaintext: '{"plan": ' }), syncMessages.plaintext],
      ['a plaintext that is a list', async () => scriptFile(fixturePlan(), password, { plaintext: '[]' }), syncMessages.noPlan],
      ['a plan that fails the schema', async () => scriptFile({ ...fixturePlan(), bufferCents: -5 }, password), syncMessages.schema],
      ['a plan that does not match its inner hash', async () => scriptFile(fixturePlan(), password, {
        plaintext: JSON.stringify({ sha256: sha('something else'), plan: fixturePlan() }),
      }), syncMessages.content],
    ];

    it.each(cases)('%s', async (_name, make, message, pass = password) => {
      const text = await make();
      await expect(decryptSyncFile(text, pass)).rejects.toMatchObject({ name: 'E2ESyncError', message: message() });
    });

    it('stays usable after a wrong password', async () => {
      await expect(decryptSyncFile(await goodFile(), 'falsches-passwort')).rejects.toThrow(syncMessages.decrypt());
      expect((await decryptSyncFile(await goodFile(), password)).plan).toEqual(fixturePlan());
    });

    it('speaks English with the English interface', async () => {
      setLanguage('en');
      await expect(decryptSyncFile('{', password)).rejects.toThrow('The chosen file is not a valid VELLANORDA sync file (.vnsync).');
    });
  });
});
