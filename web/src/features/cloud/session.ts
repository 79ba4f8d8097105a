// The signed-in state of the cloud account. The tokens are secrets: they live in memory, and are
// stored only sealed with the local vault key while local sign-in is on; without it the user signs
// in again after a restart. The account-password fingerprint lives in memory only.
import { z } from 'zod';
import { authEnabled, decryptJson, encryptJson, isVaultEnvelope } from '@/lib/vault';
import { currentVaultKey, storageEnvironment } from '@/lib/store';
import { sha256Hex } from '@/lib/backup';

export const cloudSessionKey = 'vellanorda-cloud-session-v1';

export const cloudSessionSchema = z.object({
  accessToken: z.string().min(10),
  refreshToken: z.string().min(4),
  userId: z.string().min(1),
  email: z.email(),
  displayName: z.string().max(80),
  expiresAt: z.int(),
  lastSyncedAt: z.string().nullable().default(null),
});
export type CloudSession = z.infer<typeof cloudSessionSchema>;

const storedSchema = z.object({
  userId: z.string().min(1),
  email: z.email(),
  displayName: z.string().max(80),
  expiresAt: z.int(),
  lastSyncedAt: z.string().nullable(),
  tokens: z.object({ __vnEncrypted: z.literal(1), iv: z.string().min(1), ciphertext: z.string().min(1) }),
});
const tokensSchema = z.object({ accessToken: z.string(), refreshToken: z.string() });

let memory: CloudSession | null = null;
let fingerprint: string | null = null;

function storage(): Storage | null {
  return storageEnvironment().storage;
}

/** Locked: sign-in is on and this page holds no key. The tokens held in memory are then dropped. */
function locked(): boolean {
  return currentVaultKey() === null && authEnabled(storage());
}

/** The session, validated; null when nobody is signed in (or the stored record is unreadable). */
export async function readCloudSession(): Promise<CloudSession | null> {
  if (locked()) {
    memory = null;
    return null;
  }
  if (memory) return memory;
  const key = currentVaultKey();
  if (!key) return null;
  try {
    const text = storage()?.getItem(cloudSessionKey);
    if (!text) return null;
    const stored = storedSchema.parse(JSON.parse(text));
    if (!isVaultEnvelope(stored.tokens)) return null;
    const tokens = tokensSchema.parse(await decryptJson(key, stored.tokens));
    const { tokens: _sealed, ...fields } = stored;
    memory = cloudSessionSchema.parse({ ...fields, ...tokens });
    return memory;
  } catch {
    return null;
  }
}

/** Validates and keeps the session; stores it sealed while a vault key is in memory, else not at all. */
export async function writeCloudSession(session: CloudSession): Promise<CloudSession> {
  const valid = cloudSessionSchema.parse(session);
  memory = valid;
  const key = currentVaultKey();
  try {
    if (key) {
      const { accessToken, refreshToken, ...fields } = valid;
      const tokens = await encryptJson(key, { accessToken, refreshToken });
      storage()?.setItem(cloudSessionKey, JSON.stringify({ ...fields, tokens }));
    } else {
      storage()?.removeItem(cloudSessionKey);
    }
  } catch {
    /* blocked storage: the session holds for this page only */
  }
  return valid;
}

export function clearCloudSession(): void {
  memory = null;
  fingerprint = null;
  try {
    storage()?.removeItem(cloudSessionKey);
  } catch {
    /* nothing stored */
  }
}

export async function rememberAccountPassword(password: string): Promise<void> {
  fingerprint = await sha256Hex(password);
}

/** True when the text is the account password of the last sign-up, sign-in or password change of this run. */
export async function isAccountPassword(password: string): Promise<boolean> {
  return fingerprint !== null && (await sha256Hex(password)) === fingerprint;
}
