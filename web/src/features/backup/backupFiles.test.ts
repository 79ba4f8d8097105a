import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { planSchema } from '@/lib/plan';
import { backupJson } from '@/lib/backup';
import { encryptSyncFile } from '@/lib/sync';
import { fixturePlan } from '@/lib/fixtures/plan';
import { loadBackupFile, maxBackupBytes, translateRestoreReason } from './backupFiles';

afterEach(() => setLanguage('de'));

/** A file of the given text, optionally claiming another size. */
function file(text: string, size = new TextEncoder().encode(text).length): Blob {
  return { size, text: async () => text } as unknown as Blob;
}
const readText = (blob: Blob) => blob.text();

describe('loading a backup', () => {
  it('loads a plain backup whose plan mentions the encrypted format word', async () => {
    const plan = fixturePlan();
    const named = planSchema.parse({ ...plan, events: plan.events.map((e, i) => (i === 0 ? { ...e, title: '"vellanorda-e2e-sync"', note: 'vellanorda-e2e-sync' } : e)) });
    const result = await loadBackupFile(file(await backupJson(named, '1.0.11')), readText);
    expect(result.plan.events[0].title).toBe('"vellanorda-e2e-sync"');
    expect(result.legacy).toBe(false);
  });

  it('points an encrypted backup, even named .json, to the sync import', async () => {
    const text = await encryptSyncFile(fixturePlan(), 'sicherungs-passwort', '1.0.11', { iterations: 500 });
    await expect(loadBackupFile(file('\uFEFF' + text), readText)).rejects.toThrow('Importiere sie unter „Anmeldung & Sicherheit“');
  });

  it('reads a file of exactly 8 MiB and refuses one byte more before reading it', async () => {
    const read = vi.fn(readText);
    await expect(loadBackupFile(file('{}', maxBackupBytes + 1), read)).rejects.toThrow('Die Sicherungsdatei ist zu groß (maximal 8 MB).');
    expect(read).not.toHaveBeenCalled();
    const text = await backupJson(fixturePlan(), '1.0.11');
    const exact = text + ' '.repeat(maxBackupBytes - new TextEncoder().encode(text).length);
    expect(new TextEncoder().encode(exact).length).toBe(maxBackupBytes);
    await expect(loadBackupFile(file(exact), read)).resolves.toMatchObject({ legacy: false });
  });

  it.each([
    ['not JSON', 'kein json', 'Die Datei ist kein gültiges JSON. Bitte wähle eine VELLANORDA-Sicherung.'],
    ['a foreign object', '{"hello": 1}', 'Die Datei ist keine VELLANORDA-Sicherung.'],
  ])('shows the reader\'s own message for %s', async (_name, text, message) => {
    await expect(loadBackupFile(file(text), readText)).rejects.toThrow(message);
  });
});

describe('restore-point reasons', () => {
  it.each([
    ['Vor Bankabruf (Sparkasse Köln (Bonn))', 'Before bank fetch (Sparkasse Köln (Bonn))'],
    ['Vor dem Import', 'Before the import'],
    ['Vor dem Import einer Sicherung', 'Before importing a backup'],
    ['Beim ersten Start von VELLANORDA 1.0.11', 'On the first start of VELLANORDA 1.0.11'],
    ['Vor dem Update auf VELLANORDA 1.0.12', 'Before the update to VELLANORDA 1.0.12'],
    ['Vor dem Wiederherstellen vom 3 Mar 2026, 14:05', 'Before restoring the state of 3 Mar 2026, 14:05'],
    ['Plan ersetzt', 'Plan replaced'],
    ['Vor dem Import von etwas', 'Vor dem Import von etwas'],
    ['Eigener Grund', 'Eigener Grund'],
  ])('%j is shown in English as %j', (stored, english) => {
    setLanguage('en');
    expect(translateRestoreReason(stored)).toBe(english);
    setLanguage('de');
    expect(translateRestoreReason(stored)).toBe(stored);
  });
});
