// Whether two rows, or a row and a stored booking, are one booking.
import { normalizeMerchantText } from '@/features/merchants';
import { sameCounterpartyName } from '../duplicates';
import type { StatementRow } from '../types';

function counterpartyKey(row: { counterparty: string; counterpartyIban: string }): string {
  return normalizeMerchantText(row.counterparty ?? '') || (row.counterpartyIban ?? '');
}

/** Two rows (or a row and a stored booking) that are one booking. */
export function sameBooking(
  a: Pick<StatementRow, 'date' | 'amountCents' | 'counterparty' | 'purpose' | 'counterpartyIban' | 'reference'>,
  b: Pick<StatementRow, 'date' | 'amountCents' | 'counterparty' | 'purpose' | 'counterpartyIban' | 'reference'>,
): boolean {
  if (a.date !== b.date || a.amountCents !== b.amountCents) return false;
  const ibanA = a.counterpartyIban ?? '';
  const ibanB = b.counterpartyIban ?? '';
  if (ibanA !== '' && ibanB !== '' && ibanA !== ibanB) return false;
  const samePurpose = () => normalizeMerchantText(a.purpose ?? '') === normalizeMerchantText(b.purpose ?? '');
  const keyA = counterpartyKey(a);
  const keyB = counterpartyKey(b);
  if (a.reference && b.reference) {
    if (a.reference !== b.reference) return false;
    if (!sameCounterpartyName(normalizeMerchantText(a.counterparty ?? ''), normalizeMerchantText(b.counterparty ?? ''))) return false;
    return keyA !== '' || keyB !== '' || samePurpose();
  }
  if (keyA !== '' || keyB !== '') return sameCounterpartyName(keyA, keyB);
  return samePurpose();
}
