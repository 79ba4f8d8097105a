// Page script of the readers' browser test and benchmark: the real PDF and photo readers and the AI
// gateway client, called from the test through `window.__readers`.
import {
  aiDeviceId, extractWithAiGateway, gatewayTimeouts, grantAiConsent, loadAiGatewayConfig, probeAiGateway,
  readAiGatewayConfig, saveAiGatewayConfig, testAiGateway, type AiDocumentKind, type AiGatewayConfig,
} from '@/features/ai';
import { ocrImage, readPdf, type ReaderPhase } from '@/features/readers';
import { applyVaultKey, setVaultKey } from '@/lib/store';
import { setupVault, writeAuthConfig } from '@/lib/vault';

function fromBase64(data: string): Uint8Array<ArrayBuffer> {
  return Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
}

type Outcome = { ok: true; text: string; ms: number; progress: string[] } | { ok: false; error: string; ms: number };

async function timed(read: (progress: (percent: number, phase: ReaderPhase) => void) => Promise<string>): Promise<Outcome> {
  const started = performance.now();
  const progress: string[] = [];
  try {
    const text = await read((percent, phase) => progress.push(`${phase} ${percent} ${Math.round(performance.now() - started)}`));
    return { ok: true, text, ms: performance.now() - started, progress };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error), ms: performance.now() - started };
  }
}

/** A photo of the given size (a white page with a few dark bars), as a PNG file. */
async function photo(width: number, height: number): Promise<File> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d')!;
  context.fillStyle = '#fff';
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#222';
  for (let y = 0; y < height; y += Math.ceil(height / 12)) context.fillRect(width / 10, y, width / 2, height / 40);
  return new File([await canvas.convertToBlob({ type: 'image/png' })], 'IMG_4711.PNG', { type: 'image/png' });
}

/** Every value in the page's local and session storage and IndexedDB, as one text. */
async function allStoredText(): Promise<string> {
  const parts: string[] = [];
  for (const store of [localStorage, sessionStorage]) {
    for (let i = 0; i < store.length; i++) parts.push(store.key(i)!, store.getItem(store.key(i)!)!);
  }
  for (const info of await indexedDB.databases()) {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const open = indexedDB.open(info.name!);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    for (const name of Array.from(db.objectStoreNames)) {
      const values = await new Promise<unknown[]>((resolve, reject) => {
        const request = db.transaction(name).objectStore(name).getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      parts.push(JSON.stringify(values));
    }
    db.close();
  }
  return parts.join('\n');
}

const readers = {
  readPdf: (data: string, name = 'vertrag.pdf') => timed((progress) => readPdf(new File([fromBase64(data)], name, { type: 'application/pdf' }), progress)),
  ocrImage: (data: string, type = 'image/png') => timed((progress) => ocrImage(new File([fromBase64(data)], 'bon.png', { type }), progress)),
  test: (config: AiGatewayConfig) => testAiGateway(config),
  probe: (config: AiGatewayConfig) => probeAiGateway(config),
  /** Sends a PDF (Base64) or, with `photo`, a PNG of that size; `consent` false sends without the tick. */
  extract: async (config: AiGatewayConfig, options: {
    pdf?: string; photo?: [number, number]; kind?: AiDocumentKind; consent?: boolean; timeoutMs?: number;
  }) => {
    const file = options.photo ? await photo(...options.photo) : new File([fromBase64(options.pdf ?? '')], 'rechnung.pdf', { type: 'application/pdf' });
    if (options.timeoutMs) gatewayTimeouts.extract = options.timeoutMs;
    try {
      return await extractWithAiGateway(config, file, options.kind ?? 'receipt', options.consent === false ? null : grantAiConsent(file));
    } finally {
      gatewayTimeouts.extract = 70_000;
    }
  },
  /** Switches local sign-in on, stores the gateway configuration, locks and unlocks again. */
  sealedConfig: async (config: AiGatewayConfig) => {
    const { dek, config: auth } = await setupVault({ passphrase: 'ein langes Passwort', iterations: 1000 });
    writeAuthConfig(auth);
    await applyVaultKey(dek);
    aiDeviceId();
    await saveAiGatewayConfig(config);
    const stored = await allStoredText();
    setVaultKey(null);
    const locked = readAiGatewayConfig();
    setVaultKey(dek);
    const unlocked = await loadAiGatewayConfig();
    return { stored, locked, unlocked };
  },
};

(window as unknown as { __readers: typeof readers }).__readers = readers;
export type ReadersProbe = typeof readers;
