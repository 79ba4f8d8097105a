import { describe, expect, it } from 'vitest';
import type { Plan } from '@/lib/plan';
import type { Occurrence } from '@/lib/occurrences';
import { account, event, makePlan, reconciliation, transfer, tx } from '@/features/capture/testPlan.test-util';
import {
  confirmMatch,
  isPaymentServiceName,
  isStrongMatch,
  isStrongNameMatch,
  namesOverlap,
  nameTokens,
  reconcileAccount,
  rejectMatch,
  scoreMatch,
  skipOccurrence,
} from './reconcile';

function occ(fields: Partial<Occurrence> = {}): Occurrence {
  return {
    id: 'event:ev:2026-01-15',
    recordId: 'ev',
    kind: 'event',
    date: '2026-01-15',
    title: 'Stadtwerke Strom',
    category: 'Wohnen',
    direction: 'expense',
    amountCents: 10_000,
    estimated: false,
    fee: false,
    scenario: false,
    ...fields,
  };
}

describe('scoreMatch', () => {
  it.each([
    ['exact amount, due date, names', {}, { counterparty: 'Stadtwerke München' }, 100],
    ['exact amount and date, no name', {}, {}, 80],
    ['3 days before', {}, { date: '2026-01-12' }, 70],
    ['3 days after', {}, { date: '2026-01-18' }, 70],
    ['4 days before', {}, { date: '2026-01-11' }, null],
    ['7 days after', {}, { date: '2026-01-22' }, 60],
    ['10 days after', {}, { date: '2026-01-25' }, 50],
    ['11 days after', {}, { date: '2026-01-26' }, null],
    ['within 3 %', {}, { amountCents: -10_300 }, 60],
    ['beyond 3 %', {}, { amountCents: -10_301 }, null],
    ['estimated within 15 %', { estimated: true }, { amountCents: -11_200 }, 55],
    ['estimated beyond 15 %', { estimated: true }, { amountCents: -11_501 }, null],
    ['100-cent floor', { amountCents: 1000 }, { amountCents: -1100 }, 60],
    ['beyond the floor', { amountCents: 1000 }, { amountCents: -1101 }, null],
    ['wrong direction', {}, { amountCents: 10_000 }, null],
    ['zero booking', {}, { amountCents: 0 }, null],
    ['income', { direction: 'income' }, { amountCents: 10_000 }, 80],
    ['due date of an overdue item', { date: '2026-01-20', dueDate: '2026-01-15', overdue: true }, {}, 80],
  ] as const)('%s', (_label, o, b, score) => {
    expect(scoreMatch(occ(o), tx({ date: '2026-01-15', amountCents: -10_000, ...b }))).toBe(score);
  });
});

describe('name tests', () => {
  it.each([
    ['Stadtwerke Strom', { counterparty: 'STADTWERKE', purpose: 'Strom Januar' }, true, true],
    ['Stadtwerke Strom', { counterparty: 'Stadtwerke' }, true, false],
    ['Vertrag 4711 Allianz', { counterparty: 'Allianz', purpose: 'Vertrag 4711' }, true, true],
    ['Vertrag 4711 Allianz', { counterparty: 'Allianz', purpose: 'Vertrag' }, true, false],
    ['Abo Monat 12', { counterparty: 'Abo Monat 12' }, false, false],
    ['Netflix', { counterparty: 'PayPal Europe', purpose: 'NETFLIX.COM' }, true, true],
    ['Netflix Standard', { counterparty: 'Netflix International B.V.' }, true, true],
    ['PayPal Zahlung', { counterparty: 'PayPal Europe' }, true, false],
    ['Müller Miete', { counterparty: 'Mueller', purpose: 'Miete' }, true, true],
  ])('%s', (title, booking, overlap, strong) => {
    const b = tx(booking);
    expect(namesOverlap(title, b)).toBe(overlap);
    expect(isStrongNameMatch(title, b)).toBe(strong);
  });

  it('tokens, payment services and transfer occurrences', () => {
    expect(nameTokens('Abo 2026 der Miete')).toEqual(['miete']);
    expect(isPaymentServiceName('  PayPal (Europe)')).toBe(true);
    expect(isPaymentServiceName('Apple Pay Zahlung')).toBe(true);
    expect(isPaymentServiceName('Netflix')).toBe(false);
    expect(isStrongMatch(occ({ recordId: 'xfer-out-1' }), tx({ kind: 'internal' }))).toBe(true);
    expect(isStrongMatch(occ({ recordId: 'xfer-out-1', title: 'Umbuchung an Sparkonto' }), tx({ counterparty: 'Umbuchung Sparkonto' }))).toBe(false);
  });
});

const T = '2026-01-20T00:00:00.000Z';
const window = { from: '2026-01-01', to: '2026-01-31' };

function planWith(fields: Partial<Plan>): Plan {
  return makePlan({ account: account({ balanceAsOfDate: '2026-01-01' }), ...fields });
}

describe('reconcileAccount', () => {
  it('matches a strong, clear pair automatically and a weak one as suggestion', () => {
    const plan = planWith({
      events: [
        event({ id: 'strom', title: 'Stadtwerke Strom', amountCents: 10_000, startDate: '2026-01-15' }),
        event({ id: 'misc', title: 'Sonstiges', amountCents: 2_500, startDate: '2026-01-20' }),
      ],
    });
    const bookings = [
      tx({ id: 'b1', date: '2026-01-15', amountCents: -10_000, counterparty: 'Stadtwerke', purpose: 'Strom' }),
      tx({ id: 'b2', date: '2026-01-21', amountCents: -2_500, counterparty: 'Irgendwer' }),
      tx({ id: 'usd', date: '2026-01-20', amountCents: -2_500, currency: 'USD' }),
      tx({ id: 'other', date: '2026-01-20', amountCents: -2_500, accountId: 'savings' }),
      tx({ id: 'refund', date: '2026-01-20', amountCents: -2_500, kind: 'refund' }),
    ];
    expect(reconcileAccount(plan, 'primary', bookings, window, T)).toEqual([
      {
        id: 'rec:event:strom:2026-01-15:b1',
        occurrenceId: 'event:strom:2026-01-15',
        recordId: 'strom',
        accountId: 'primary',
        dueDate: '2026-01-15',
        transactionId: 'b1',
        status: 'matched',
        method: 'auto',
        confidence: 100,
        createdAt: T,
      },
      {
        id: 'rec:event:misc:2026-01-20:b2',
        occurrenceId: 'event:misc:2026-01-20',
        recordId: 'misc',
        accountId: 'primary',
        dueDate: '2026-01-20',
        transactionId: 'b2',
        status: 'suggested',
        method: 'auto',
        confidence: 70,
        createdAt: T,
      },
    ]);
    expect(reconcileAccount(plan, 'primary', bookings, window, T, { suggestOnly: true }).map((r) => r.status)).toEqual(['suggested', 'suggested']);
  });

  const rivals = (secondAmount: number) =>
    planWith({
      events: [
        event({ id: 'a', title: 'Stadtwerke Strom', amountCents: 10_000, startDate: '2026-01-15' }),
        event({ id: 'b', title: 'Stadtwerke Strom', amountCents: secondAmount, startDate: '2026-01-15' }),
      ],
    });
  const booking = [tx({ id: 'b1', date: '2026-01-15', amountCents: -10_000, counterparty: 'Stadtwerke Strom' })];

  it('a clearly better pair is automatic even with weaker rivals', () => {
    // a: 50 + 30 + 20 = 100; b: 30 + 30 + 20 = 80 → margin 20: automatic
    expect(reconcileAccount(rivals(10_250), 'primary', booking, window, T).map((r) => [r.recordId, r.status, r.confidence])).toEqual([['a', 'matched', 100]]);
    const near = planWith({
      events: [
        event({ id: 'a', title: 'Stadtwerke Strom', amountCents: 10_000, startDate: '2026-01-16' }), // 50 + 20 + 20 = 90
        event({ id: 'b', title: 'Stadtwerke Strom', amountCents: 10_050, startDate: '2026-01-08' }), // 30 + 10 + 20 = 60
        event({ id: 'c', title: 'Stadtwerke Strom', amountCents: 10_050, startDate: '2026-01-15' }), // 30 + 30 + 20 = 80
      ],
    });
    expect(reconcileAccount(near, 'primary', booking, window, T).map((r) => [r.recordId, r.status, r.confidence])).toEqual([['a', 'matched', 90]]);
  });

  it('a rival within 10 points keeps the pair a suggestion; 10 points below makes it automatic', () => {
    // One occurrence, two bookings; the rival is the other booking's strong pair.
    const plan = planWith({ events: [event({ id: 'a', title: 'Stadtwerke Strom', amountCents: 10_000, startDate: '2026-01-15' })] });
    const make = (rivalDate: string, rivalCents: number) => [
      tx({ id: 'best', date: '2026-01-16', amountCents: -10_000, counterparty: 'Stadtwerke Strom' }), // 90
      tx({ id: 'rival', date: rivalDate, amountCents: rivalCents, counterparty: 'Stadtwerke Strom' }),
    ];
    // rival 30 + 30 + 20 = 80 → 80 ≤ 90 − 10: automatic
    expect(reconcileAccount(plan, 'primary', make('2026-01-15', -10_050), window, T)[0]).toMatchObject({ transactionId: 'best', status: 'matched', confidence: 90 });
    // rival 50 + 20 + 20 = 90 on 2026-01-14 ties; ids decide, both within margin: suggestion
    const tie = reconcileAccount(plan, 'primary', make('2026-01-14', -10_000), window, T);
    expect(tie).toHaveLength(1);
    expect(tie[0]).toMatchObject({ status: 'suggested', confidence: 90 });
  });

  // One booking of 100.00 on 2026-01-15 against strong candidates; [id, amount, due date, estimated].
  it.each([
    ['alone at 100', [['a', 10_000, '2026-01-15', false]], ['a', 'matched', 100]],
    ['100 against a rival of exactly 90', [['a', 10_000, '2026-01-15', false], ['b', 10_000, '2026-01-16', false]], ['a', 'matched', 100]],
    ['90 against a rival of 90', [['a', 10_000, '2026-01-14', false], ['b', 10_000, '2026-01-16', false]], ['a', 'suggested', 90]],
    ['80 is still automatic', [['a', 10_050, '2026-01-15', false]], ['a', 'matched', 80]],
    ['75 is below 80', [['a', 11_200, '2026-01-15', true]], ['a', 'suggested', 75]],
  ] as const)('automatic or suggestion: %s', (_label, occurrences, expected) => {
    const plan = planWith({
      events: occurrences.map(([id, amountCents, startDate, estimated]) =>
        event({ id, title: 'Stadtwerke Strom', amountCents, startDate, confidence: estimated ? 'estimated' : 'confirmed' }),
      ),
    });
    const result = reconcileAccount(plan, 'primary', booking, window, T);
    expect(result.map((r) => [r.recordId, r.status, r.confidence])).toEqual([expected]);
  });

  it('an open strong suggestion of the occurrence counts as a rival of a new booking', () => {
    const plan = (oldCents: number) =>
      planWith({
        events: [event({ id: 'a', title: 'Stadtwerke Strom', amountCents: 10_000, startDate: '2026-01-15' })],
        reconciliations: [
          reconciliation({ id: 'old', occurrenceId: 'event:a:2026-01-15', recordId: 'a', transactionId: 'old', status: 'suggested', confidence: 0 }),
        ],
        transactions: [tx({ id: 'old', date: '2026-01-15', amountCents: -oldCents, counterparty: 'Stadtwerke Strom' })],
      });
    const fresh = [tx({ id: 'new', date: '2026-01-16', amountCents: -10_000, counterparty: 'Stadtwerke Strom' })]; // 90
    const withOld = (p: Plan) => [...fresh, ...p.transactions];
    // old pair rescored: 30 + 30 + 20 = 80 → 80 ≤ 90 − 10: the new booking is matched automatically
    const clear = plan(10_050);
    expect(reconcileAccount(clear, 'primary', withOld(clear), window, T)).toMatchObject([{ transactionId: 'new', status: 'matched', confidence: 90 }]);
    // old pair rescored: 100 → the new pair is no clear winner and the open suggestion stays alone
    const close = plan(10_000);
    expect(reconcileAccount(close, 'primary', withOld(close), window, T)).toEqual([]);
  });

  it('pending bookings, rejected pairs, linked bookings and open suggestions', () => {
    const base = planWith({ events: [event({ id: 'a', title: 'Stadtwerke Strom', amountCents: 10_000, startDate: '2026-01-15' })] });
    const pending = [tx({ id: 'p', date: '2026-01-15', amountCents: -9_900, counterparty: 'Stadtwerke Strom', status: 'pending' })];
    expect(reconcileAccount(base, 'primary', pending, window, T)[0].status).toBe('pending');
    expect(reconcileAccount(base, 'primary', pending, window, T, { conservativePendingOnly: true })[0].status).toBe('suggested');

    const rejected = { ...base, reconciliations: [reconciliation({ id: 'r', occurrenceId: 'event:a:2026-01-15', transactionId: 'p', status: 'rejected' })] };
    expect(reconcileAccount(rejected, 'primary', pending, window, T)).toEqual([]);

    const linked = { ...base, reconciliations: [reconciliation({ occurrenceId: 'other', transactionId: 'p', status: 'matched' })] };
    expect(reconcileAccount(linked, 'primary', pending, window, T)).toEqual([]);

    const weak = [tx({ id: 'w', date: '2026-01-17', amountCents: -10_000, counterparty: 'Unbekannt' })];
    const suggested = { ...base, reconciliations: [reconciliation({ id: 's', occurrenceId: 'event:a:2026-01-15', transactionId: 'old', status: 'suggested' })] };
    expect(reconcileAccount(suggested, 'primary', weak, window, T)).toEqual([]);

    const settled = { ...base, reconciliations: [reconciliation({ occurrenceId: 'event:a:2026-01-15', status: 'skipped' })] };
    expect(reconcileAccount(settled, 'primary', weak, window, T)).toEqual([]);
  });

  it('transfer legs match internal bookings only, on further accounts too', () => {
    const plan = planWith({
      accounts: [account({ id: 'spar', name: 'Sparkonto', kind: 'savings', balanceAsOfDate: '2026-01-01' })],
      transfers: [transfer({ id: 't1', fromAccountId: 'primary', toAccountId: 'spar', amountCents: 50_000, date: '2026-01-15', arrivalDate: '2026-01-16' })],
    });
    const out = [tx({ id: 'o', date: '2026-01-15', amountCents: -50_000, kind: 'internal', counterparty: 'Ich' })];
    expect(reconcileAccount(plan, 'primary', out, window, T)[0]).toMatchObject({ recordId: 'xfer-out-t1', status: 'matched' });
    const inSpar = [tx({ id: 'i', date: '2026-01-16', amountCents: 50_000, kind: 'internal', accountId: 'spar' })];
    expect(reconcileAccount(plan, 'spar', inSpar, window, T)[0]).toMatchObject({ recordId: 'xfer-in-t1', accountId: 'spar', status: 'matched' });
    expect(reconcileAccount(plan, 'unknown', inSpar, window, T)).toEqual([]);
    expect(reconcileAccount(plan, 'primary', out, { from: 'x', to: '2026-01-31' }, T)).toEqual([]);
  });

  it('windows longer than the engine accepts are fetched in slices', () => {
    const plan = planWith({ events: [event({ id: 'm', title: 'Miete Wohnung', amountCents: 80_000, startDate: '2026-01-01', recurrenceType: 'monthly' })] });
    const bookings = [tx({ id: 'late', date: '2033-06-01', amountCents: -80_000, counterparty: 'Miete Wohnung' })];
    expect(reconcileAccount(plan, 'primary', bookings, { from: '2026-01-01', to: '2034-01-01' }, T)).toHaveLength(1);
  });
});

describe('user decisions', () => {
  const plan = makePlan({
    transactions: [tx({ id: 'p', status: 'pending' }), tx({ id: 'b' })],
    reconciliations: [
      reconciliation({ id: 's1', occurrenceId: 'o1', transactionId: 'p', status: 'suggested' }),
      reconciliation({ id: 's2', occurrenceId: 'o2', transactionId: 'b', status: 'suggested' }),
      reconciliation({ id: 'm', occurrenceId: 'o3', transactionId: 'x', status: 'matched' }),
      reconciliation({ id: 'r', occurrenceId: 'o2', transactionId: 'z', status: 'rejected' }),
    ],
  });
  const statusOf = (p: Plan, id: string) => p.reconciliations!.find((r) => r.id === id)!;

  it('confirm follows the booking status; only suggestions change', () => {
    expect(statusOf(confirmMatch(plan, 's1'), 's1')).toMatchObject({ status: 'pending', method: 'user' });
    expect(statusOf(confirmMatch(plan, 's2'), 's2')).toMatchObject({ status: 'matched', method: 'user' });
    expect(confirmMatch(plan, 'm')).toBe(plan);
    expect(statusOf(rejectMatch(plan, 's2'), 's2')).toMatchObject({ status: 'rejected', method: 'user' });
    expect(rejectMatch(plan, 'nothing')).toBe(plan);
  });

  it('skipping replaces the suggestion and keeps earlier rejections', () => {
    const next = skipOccurrence(plan, { id: 'o2', recordId: 'ev', date: '2026-01-15' }, 'primary', T);
    expect(next.reconciliations!.filter((r) => r.occurrenceId === 'o2')).toEqual([
      plan.reconciliations![3],
      { id: 'rec:o2', occurrenceId: 'o2', recordId: 'ev', accountId: 'primary', dueDate: '2026-01-15', transactionId: null, status: 'skipped', method: 'user', confidence: 0, createdAt: T },
    ]);
  });
});
