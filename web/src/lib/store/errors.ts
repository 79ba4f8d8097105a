import { tr } from '@/lib/i18n';

/** Raised when an encrypted value must be read or written while no data key is in memory. */
export class LockedVaultError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'LockedVaultError';
  }
}

export const lockedOnWrite = () => new LockedVaultError(tr(
  'Der lokale Tresor ist gesperrt. Bitte melde dich an, bevor Änderungen gespeichert werden.',
  'The local vault is locked. Please sign in before changes are saved.',
));

export const lockedOnRead = () => new LockedVaultError(tr(
  'Der lokale Tresor ist gesperrt. Bitte melde dich an, um deine Finanzdaten zu entschlüsseln.',
  'The local vault is locked. Please sign in to decrypt your financial data.',
));
