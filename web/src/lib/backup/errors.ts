/** A backup file or restore point that cannot be used; the message is in the current language. */
export class VaultError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'VaultError';
  }
}
