// Stable ids of statement rows. Every later import and the bank merge compare against them:
// the formats below are stored and must not change.
import { hash64 } from '@/lib/hash';
import { normalizeMerchantText } from '@/features/merchants';

const maxFingerprintIdLength = 150;
const maxScopedIdLength = 200;

/**
 * "fp:" + G + "|", the start of the fingerprint id of a row without bank reference, where key G is
 * date, cents and the normalised texts. Built as one flat string: the ids of a file's rows are
 * kept, and a string joined piece by piece would keep every piece.
 */
export function fingerprintStem(date: string, amountCents: number, counterparty: string, purpose: string): string {
  return ['fp:', date, '|', amountCents, '|', normalizeMerchantText(counterparty + ' ' + purpose), '|'].join('');
}

/** The fingerprint id of the row that is the `occurrence`-th with this stem. */
export function fingerprintIdOfStem(stem: string, occurrence: number): string {
  const id = stem + occurrence;
  return id.length <= maxFingerprintIdLength ? id : fingerprintId(stem.slice(3, -1), occurrence);
}

/** "fp:" + G + "|" + n, with a long G shortened to 100 characters and its hash. */
export function fingerprintId(key: string, occurrence: number): string {
  const id = 'fp:' + key + '|' + occurrence;
  if (id.length <= maxFingerprintIdLength) return id;
  return 'fp:' + key.slice(0, 100) + '#' + hash64(key) + '|' + occurrence;
}

export function referenceId(reference: string, date: string, amountCents: number): string {
  return 'ref:' + reference + '|' + date + '|' + amountCents;
}

/** The lookup id of a row within one plan account. */
export function scopedTransactionId(accountId: string, row: { id: string }): string {
  const id = accountId + '|' + row.id;
  if (id.length <= maxScopedIdLength) return id;
  return accountId + '|h' + hash64(row.id);
}
