import { afterEach, describe, expect, it, vi } from 'vitest';
import { saveRecoveryFile } from './recoveryFile';
import { gateRecoveryFileText } from './logic';

const host = globalThis as { __VELLANORDA__?: { invoke: ReturnType<typeof vi.fn> } };

afterEach(() => { delete host.__VELLANORDA__; });

describe('recovery-code file in the desktop app', () => {
  it('goes through the host save dialog as UTF-8 text under its fixed name', async () => {
    const invoke = vi.fn(async () => '/home/kim/VELLANORDA-Wiederherstellungscode.txt');
    host.__VELLANORDA__ = { invoke };
    const text = gateRecoveryFileText('ABCD-EFGH');
    await saveRecoveryFile(text);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('save_export', {
      name: 'VELLANORDA-Wiederherstellungscode.txt',
      data: Array.from(new TextEncoder().encode(text)),
    });
  });

  it('never fails, whether the dialog is cancelled or the host refuses', async () => {
    host.__VELLANORDA__ = { invoke: vi.fn(async () => null) };
    await expect(saveRecoveryFile('x')).resolves.toBeUndefined();
    host.__VELLANORDA__ = { invoke: vi.fn(async () => { throw 'Datei konnte nicht gespeichert werden.'; }) };
    await expect(saveRecoveryFile('x')).resolves.toBeUndefined();
  });
});
