import { tr } from '@/lib/i18n';

/** A failure of the local vault's cryptography; the message is in the current language. */
export class VaultCryptoError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'VaultCryptoError';
  }
}

export const vaultMessages = {
  noSubtle: () => tr(
    'Die WebCrypto-Verschlüsselung (crypto.subtle) ist in dieser Umgebung nicht verfügbar. Bitte öffne VELLANORDA über HTTPS, localhost oder die Desktop-App.',
    'WebCrypto encryption (crypto.subtle) is not available here. Please open VELLANORDA via HTTPS, localhost or the desktop app.',
  ),
  noRandom: () => tr('Kryptografischer Zufallsgenerator ist nicht verfügbar.', 'Cryptographic random generator is not available.'),
  shortPassphrase: () => tr('Das Passwort muss mindestens 10 Zeichen lang sein.', 'The password must be at least 10 characters long.'),
  shortNewPassphrase: () => tr('Das neue Passwort muss mindestens 10 Zeichen lang sein.', 'The new password must be at least 10 characters long.'),
  wrongCurrent: () => tr('Das aktuelle Passwort ist nicht korrekt.', 'The current password is not correct.'),
  shortRecovery: () => tr('Der Wiederherstellungscode ist unvollständig.', 'The recovery code is incomplete.'),
  wrongRecovery: () => tr('Der Wiederherstellungscode ist ungültig.', 'The recovery code is invalid.'),
  decrypt: () => tr(
    'Die verschlüsselten Finanzdaten konnten nicht entschlüsselt werden.',
    'The encrypted financial data could not be decrypted.',
  ),
};
