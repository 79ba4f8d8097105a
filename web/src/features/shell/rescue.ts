// The raw rescue copy: the stored plan value exactly as it is stored (a plain plan or an encrypted
// envelope), neither parsed nor decrypted, so a plan that cannot be opened can still be kept.

export interface RescueFile {
  name: string;
  text: string;
  type: string;
}

/** "VELLANORDA-Rohdaten-<UTC date>.json" with the value as JSON indented by two spaces; null when nothing can be written. */
export function rawRescueFile(raw: unknown, now: Date = new Date()): RescueFile | null {
  if (raw === null || raw === undefined) return null;
  let text: string | undefined;
  try {
    text = JSON.stringify(raw, null, 2);
  } catch {
    return null;
  }
  if (typeof text !== 'string') return null;
  return { name: `VELLANORDA-Rohdaten-${now.toISOString().slice(0, 10)}.json`, text, type: 'application/json' };
}
