import { describe, expect, it } from 'vitest';
import { correctedRow, isCorrectable } from './corrections';
import type { RowError } from './types';

const error = (fields: Omit<Partial<RowError>, 'raw'> & { raw?: Partial<RowError['raw']> } = {}): RowError => ({
  line: 7,
  message: 'Betrag nicht lesbar',
  ...fields,
  raw: { date: '05.01.2026', amount: 'x', counterparty: 'REWE', purpose: 'Einkauf', ...fields.raw },
});

describe('correcting a rejected line', () => {
  it.each([
    ['an unreadable amount typed again', error(), '05.01.2026', '-12,34', -1234],
    ['an unreadable date typed again', error({ message: 'Datum nicht lesbar' }), '6.1.26', '-1,00', -100],
    ['a missing sign needs an explicit one', error({ code: 'sign-missing', raw: { sign: '?' } }), '05.01.2026', '12,34', null],
    ['a missing sign typed with a minus', error({ code: 'sign-missing', raw: { sign: '?' } }), '05.01.2026', '-12,34', -1234],
    ['an unclear sign needs an explicit one', error({ code: 'sign-missing', raw: { signUnclear: true } }), '05.01.2026', '12,34', null],
    ['a debit marker signs an unsigned amount', error({ raw: { sign: 'S', amount: '12,3x' } }), '05.01.2026', '12,34', -1234],
    ['a credit marker overrides an unchanged minus', error({ raw: { sign: 'H', amount: '-12,34' } }), '05.01.2026', '-12,34', 1234],
    ['a typed sign on a changed amount wins over the marker', error({ raw: { sign: 'H', amount: '12,3x' } }), '05.01.2026', '-12,34', -1234],
    ['an unknown marker without a typed sign', error({ raw: { sign: 'X' } }), '05.01.2026', '12,34', null],
    ['a foreign currency of the line', error({ raw: { currency: 'USD' } }), '05.01.2026', '-1,00', null],
    ['an impossible date', error(), '31.02.2026', '-1,00', null],
    ['an amount above the limit', error(), '05.01.2026', '-1.000.000.000,01', null],
  ])('%s', (_name, rejected, date, amount, cents) => {
    expect(correctedRow(rejected, date, amount)?.amountCents ?? null).toBe(cents);
  });

  it('never offers pending, cancelled, contradictory, column or currency lines', () => {
    for (const code of ['pending', 'cancelled', 'sign-conflict', 'columns', 'currency'] as const) {
      expect(isCorrectable(error({ code }))).toBe(false);
      expect(correctedRow(error({ code }), '05.01.2026', '-1,00')).toBeNull();
    }
  });

  it('gives the row a fingerprint id of its own that a long text shortens', () => {
    expect(correctedRow(error(), '05.01.2026', '-12,34')).toMatchObject({
      id: 'fp:2026-01-05|-1234|rewe einkauf|fix7', line: 7, counterparty: 'REWE', purpose: 'Einkauf', reference: null, balanceCents: null,
    });
    const long = correctedRow(error({ raw: { purpose: 'Einkauf '.repeat(30) } }), '05.01.2026', '-12,34')!;
    expect(long.id).toMatch(/^fp:2026-01-05\|-1234\|rewe einkauf.{71}#[0-9a-f]{16}\|fix7$/);
    expect(long.id.length).toBeLessThanOrEqual(150);
  });
});
