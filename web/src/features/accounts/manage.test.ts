import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { account, event, loan, makePlan, reconciliation, transfer, tx } from '@/features/capture/testPlan.test-util';
import { recommendTransfers } from './accounts';
import { accountBadge, adviceText, simulatorProblem } from './AccountsCard';
import { applyRates, buildAccount, formatCents, isAccountInUse, maxFurtherAccounts, removeAccount, saveAccount, type AccountFields } from './manage';

afterEach(() => setLanguage('de'));

const NOW = '2026-01-12T08:00:00.000Z';
const savings = account({ id: 'spar', name: 'Sparkonto', kind: 'savings', openingBalanceCents: 50_000 });
const fields = (extra: Partial<AccountFields> = {}): AccountFields => ({
  name: 'Sparkonto', kind: 'savings', openingBalanceCents: 50_000, currency: 'EUR', bufferCents: null, transferLeadDays: 0, restricted: false, ...extra,
});

describe('accounts in use', () => {
  const base = makePlan({ accounts: [savings] });
  it.each<[string, Partial<Plan>]>([
    ['a payment', { events: [event({ accountId: 'spar' })] }],
    ['a transfer into it', { transfers: [transfer({ toAccountId: 'spar' })] }],
    ['a transfer out of it', { transfers: [transfer({ fromAccountId: 'spar', toAccountId: 'primary' })] }],
    ['a loan', { loans: [loan({ accountId: 'spar' })] }],
    ['a loan repayment', { loans: [loan({ repayments: [{ id: 'r', amountCents: 100, date: '2026-01-11', accountId: 'spar' } as never] })] }],
    ['a bank booking', { transactions: [tx({ accountId: 'spar' })] }],
    ['a reconciliation', { reconciliations: [reconciliation({ accountId: 'spar' })] }],
  ])('is refused for removal while %s uses it', (_name, extra) => {
    const plan = { ...base, ...extra } as Plan;
    expect(isAccountInUse(plan, 'spar')).toBe(true);
    expect(() => removeAccount(plan, 'spar')).toThrow('„Sparkonto“ wird noch von Zahlungen, Abos, Sparzielen, Darlehen, Buchungen oder Umbuchungen genutzt.');
  });

  it('is removed when nothing uses it, leaving the main account', () => {
    const plan = makePlan({ accounts: [savings], events: [event({ accountId: 'primary' })] });
    expect(isAccountInUse(plan, 'spar')).toBe(false);
    const next = removeAccount(plan, 'spar');
    expect(next.accounts).toEqual([]);
    expect(next.account).toBe(plan.account);
    expect(plan.accounts).toHaveLength(1);
  });

  it('names the account in English too', () => {
    setLanguage('en');
    const plan = makePlan({ accounts: [savings], events: [event({ accountId: 'spar' })] });
    expect(() => removeAccount(plan, 'spar')).toThrow('“Sparkonto” is still used by payments, subscriptions, savings goals, loans, bookings or transfers.');
  });
});

describe('saving an account', () => {
  it('adds a new account on the main account’s balance date with a new id', () => {
    const plan = makePlan();
    const created = buildAccount(plan, null, fields({ bufferCents: 20_000, transferLeadDays: 2 }), NOW);
    expect(created).toMatchObject({ name: 'Sparkonto', balanceAsOfDate: plan.account.balanceAsOfDate, createdAt: NOW, updatedAt: NOW, bufferCents: 20_000, transferLeadDays: 2 });
    expect(created.id).not.toBe('primary');
    expect(saveAccount(plan, created).accounts).toEqual([created]);
  });

  it.each([
    ['an empty name', fields({ name: '   ' }), 'Bitte gib dem Konto einen Namen.'],
    ['a name over 80 characters', fields({ name: 'x'.repeat(81) }), 'Bitte prüfe die Angaben.'],
    ['eleven lead days', fields({ transferLeadDays: 11 }), 'Bitte prüfe die Angaben.'],
    ['a lead time that is no number', fields({ transferLeadDays: Number.NaN }), 'Bitte prüfe die Angaben.'],
  ])('refuses %s', (_name, given, message) => {
    expect(() => buildAccount(makePlan(), null, given, NOW)).toThrow(message);
  });

  it('keeps the balance corrections when only the name changes, and drops them with a new balance', () => {
    const corrected = transfer({ fromAccountId: 'primary', toAccountId: 'spar', balanceCorrections: [{ accountId: 'spar', deltaCents: 500 }, { accountId: 'primary', deltaCents: -500 }] });
    const plan = makePlan({ accounts: [savings], transfers: [corrected] });
    const renamed = saveAccount(plan, buildAccount(plan, savings, fields({ name: 'Tagesgeld' }), NOW));
    expect(renamed.accounts[0]).toMatchObject({ id: 'spar', name: 'Tagesgeld', createdAt: savings.createdAt, balanceAsOfDate: savings.balanceAsOfDate });
    expect(renamed.transfers[0].balanceCorrections).toHaveLength(2);
    const rebalanced = saveAccount(plan, buildAccount(plan, savings, fields({ openingBalanceCents: 60_000 }), NOW));
    expect(rebalanced.transfers[0].balanceCorrections).toEqual([{ accountId: 'primary', deltaCents: -500 }]);
  });

  it('never goes beyond the further-account limit', () => {
    const full = makePlan({ accounts: Array.from({ length: maxFurtherAccounts }, (_, i) => account({ id: `a${i}`, name: `Konto ${i}` })) });
    expect(() => saveAccount(full, buildAccount(full, null, fields(), NOW))).toThrow();
  });
});

describe('exchange rates', () => {
  const plan = makePlan({
    exchangeRates: [
      { currency: 'USD', eurMicrosPerUnit: 920_000, asOf: '2025-12-01' },
      { currency: 'CHF', eurMicrosPerUnit: 1_050_000, asOf: '2025-12-02' },
    ],
  });

  it('keeps unchanged dates, dates changed rates today, removes emptied ones and keeps others', () => {
    const next = applyRates(plan, [{ currency: 'USD', text: '0,92' }, { currency: 'GBP', text: '1,17' }], '2026-01-12');
    expect(next.exchangeRates).toEqual([
      { currency: 'CHF', eurMicrosPerUnit: 1_050_000, asOf: '2025-12-02' },
      { currency: 'USD', eurMicrosPerUnit: 920_000, asOf: '2025-12-01' },
      { currency: 'GBP', eurMicrosPerUnit: 1_170_000, asOf: '2026-01-12' },
    ]);
    expect(applyRates(plan, [{ currency: 'USD', text: '0,93' }], '2026-01-12').exchangeRates?.[1]).toEqual({ currency: 'USD', eurMicrosPerUnit: 930_000, asOf: '2026-01-12' });
    const emptied = applyRates(plan, [{ currency: 'USD', text: '' }, { currency: 'CHF', text: ' ' }], '2026-01-12');
    expect(emptied).not.toHaveProperty('exchangeRates');
  });

  it.each(['abc', '0', '-1', '1,2,3'])('refuses %j and saves nothing', (text) => {
    expect(() => applyRates(plan, [{ currency: 'USD', text: '0,95' }, { currency: 'GBP', text }], '2026-01-12'))
      .toThrow('Bitte einen gültigen Kurs für GBP angeben, z. B. 0,92.');
  });
});

describe('card texts', () => {
  // The main account dips 300 € below its 500 € buffer on 30 January.
  const shortPlan = (room: number) => makePlan({
    account: account({ openingBalanceCents: 100_000, bufferCents: 50_000 }),
    events: [event({ id: 'big', amountCents: 80_000, startDate: '2026-01-30', accountId: 'primary' })],
    accounts: [account({ id: 'spar', name: 'Sparkonto', kind: 'savings', openingBalanceCents: room })],
  });

  it.each([
    [30_000, '300,00 € von Sparkonto an Girokonto am 30. Januar. Deckt den Bedarf von Girokonto im Zeitraum.'],
    [20_000, '200,00 € von Sparkonto an Girokonto am 30. Januar. Deckt 200,00 € von 300,00 € – mehr ist ohne Risiko für andere Konten nicht frei.'],
  ])('advice with %d cents of room', (room, text) => {
    const plan = shortPlan(room);
    const [advice] = recommendTransfers(plan, 90, '2026-01-10', '2026-01-10');
    expect(adviceText(plan, advice).replace(/\u00a0/g, ' ')).toBe(text);
  });

  it('advice when no account can help, in English', () => {
    setLanguage('en');
    const plan = shortPlan(0);
    const [advice] = recommendTransfers(plan, 90, '2026-01-10', '2026-01-10');
    expect(adviceText(plan, advice).replace(/\u00a0/g, ' ')).toBe('Girokonto is short of €300.00. No other account can cover it without becoming tight itself.');
  });

  it.each([
    [{ negativeNow: true, firstNegative: '2026-01-10', firstBelowBuffer: '2026-01-10' }, 'Im Minus', 'negative'],
    [{ negativeNow: false, firstNegative: '2026-02-03', firstBelowBuffer: '2026-01-20' }, 'Wird am 03. Feb. negativ', 'negative'],
    [{ negativeNow: false, firstNegative: null, firstBelowBuffer: '2026-01-20' }, 'Unter der Reserve ab 20. Jan.', 'warn'],
    [{ negativeNow: false, firstNegative: null, firstBelowBuffer: null }, 'Gedeckt', 'positive'],
  ])('badge of %j', (summary, text, tone) => {
    expect(accountBadge(summary as never)).toEqual({ text, tone });
  });

  it.each([
    [{ fromAccountId: 'primary', toAccountId: 'primary', amountCents: 100, date: '2026-01-10' }, 'Wähle zwei verschiedene Konten.'],
    [{ fromAccountId: 'primary', toAccountId: 'usd', amountCents: 100, date: '2026-01-10' }, 'Umbuchungen nur zwischen Konten gleicher Währung.'],
    [{ fromAccountId: 'primary', toAccountId: 'spar', amountCents: 100, date: '2026-01-09' }, 'Das Datum liegt vor dem Kontostand-Stichtag von Girokonto.'],
    [{ fromAccountId: 'primary', toAccountId: 'spar', amountCents: 0, date: '2026-01-10' }, 'Bitte einen Betrag über 0 eingeben.'],
    [{ fromAccountId: 'primary', toAccountId: 'spar', amountCents: 100, date: '2026-01-10' }, null],
  ])('simulator check of %j', (wanted, message) => {
    const plan = makePlan({ accounts: [savings, account({ id: 'usd', name: 'Dollar', currency: 'USD' })] });
    expect(simulatorProblem(plan, wanted, wanted.date)).toBe(message);
  });

  it('formats cents in the account currency the German way', () => {
    expect(formatCents(123_456).replace(/\u00a0/g, ' ')).toBe('1.234,56 €');
    expect(formatCents(-500, 'USD').replace(/\u00a0/g, ' ')).toBe('-5,00 $');
  });
});
