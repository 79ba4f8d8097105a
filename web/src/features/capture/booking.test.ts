import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { planSchema, type Plan } from '@/lib/plan';
import { dropBalanceCorrections } from '@/lib/balanceCorrections';
import {
  buildBooking,
  cancelLoan,
  countCash,
  deletePayment,
  deleteTransfer,
  draftFromParse,
  findDuplicates,
  isCorrectionInForce,
  loanStatus,
  loanTotals,
  pastAccounts,
  replacePayment,
  undoBooking,
  validateDraft,
  type CaptureDraft,
} from './booking';
import { parseSentence } from './parser';
import { account, event, loan, makePlan, T0, transfer, tx } from './testPlan.test-util';

afterEach(() => setLanguage('de'));

const NOW = '2026-01-20T12:00:00.000Z';

function basePlan(): Plan {
  return makePlan({
    account: account({ openingBalanceCents: 100_000, balanceAsOfDate: '2026-01-10' }),
    accounts: [
      account({ id: 'cash', name: 'Bargeld', kind: 'cash', openingBalanceCents: 5_000 }),
      account({ id: 'usd', name: 'Dollar', currency: 'USD', openingBalanceCents: 0 }),
    ],
    loans: [
      loan({ id: 'lent', direction: 'lent', date: '2026-01-01', principalCents: 10_000 }),
      loan({ id: 'borrowed', direction: 'borrowed', date: '2026-01-01', principalCents: 10_000, counterparty: 'Eva' }),
    ],
  });
}

function draft(fields: Partial<CaptureDraft>): CaptureDraft {
  return {
    kind: 'expense',
    amountCents: 2000,
    date: '2026-01-08',
    description: 'Kaffee',
    category: '',
    accountId: 'primary',
    toAccountId: null,
    counterparty: '',
    dueDate: null,
    loanId: null,
    status: 'done',
    alreadyInBalance: false,
    currency: null,
    source: 'text',
    ...fields,
  };
}

const openings = (plan: Plan) => ({
  primary: plan.account.openingBalanceCents,
  cash: plan.accounts.find((a) => a.id === 'cash')?.openingBalanceCents,
});

describe('buildBooking with a date before the balance date', () => {
  it.each([
    ['expense', {}, -2000, 0, 'events'],
    ['income', { kind: 'income' }, 2000, 0, 'events'],
    ['gift', { kind: 'gift' }, 2000, 0, 'events'],
    ['refund', { kind: 'refund' }, 2000, 0, 'events'],
    ['withdrawal', { kind: 'withdrawal', toAccountId: 'cash' }, -2000, 2000, 'transfers'],
    ['deposit', { kind: 'deposit', accountId: 'cash', toAccountId: 'primary', amountCents: 1000 }, 1000, -1000, 'transfers'],
    ['lend', { kind: 'lend', counterparty: ' Max ' }, -2000, 0, 'loans'],
    ['borrow', { kind: 'borrow', counterparty: 'Max', dueDate: '2026-02-01' }, 2000, 0, 'loans'],
    ['repay-in', { kind: 'repay-in', loanId: 'lent', amountCents: 4000 }, 4000, 0, 'loans'],
    ['repay-out', { kind: 'repay-out', loanId: 'borrowed', amountCents: 4000 }, -4000, 0, 'loans'],
  ] as const)('%s corrects the opening balances and undo restores them', (_kind, fields, primaryDelta, cashDelta, list) => {
    const plan = basePlan();
    const result = buildBooking(plan, draft(fields), NOW);
    expect(openings(result.plan)).toEqual({ primary: 100_000 + primaryDelta, cash: 5_000 + cashDelta });
    expect(planSchema.safeParse(result.plan).success).toBe(true);

    const expectedCorrections = [
      ...(primaryDelta ? [{ accountId: 'primary', deltaCents: primaryDelta, asOfDate: '2026-01-10' }] : []),
      ...(cashDelta ? [{ accountId: 'cash', deltaCents: cashDelta, asOfDate: '2026-01-10' }] : []),
    ];
    const openingRefs = result.created.filter((c) => c.type === 'opening');
    expect(openingRefs.map(({ accountId, deltaCents }) => ({ accountId, deltaCents })).sort((a, b) => a.accountId.localeCompare(b.accountId))).toEqual(
      expectedCorrections.map(({ accountId, deltaCents }) => ({ accountId, deltaCents })).sort((a, b) => a.accountId.localeCompare(b.accountId)),
    );
    const record = result.created[0];
    const holder =
      record.type === 'repayment'
        ? result.plan.loans.find((l) => l.id === record.loanId)
        : (result.plan[list] as { id: string; balanceCorrections?: unknown[] }[]).find((r) => 'id' in record && r.id === record.id);
    const corrections = (holder?.balanceCorrections ?? []) as { accountId: string; repaymentId?: string }[];
    expect(corrections).toHaveLength(expectedCorrections.length);
    if (record.type === 'repayment') expect(corrections.every((c) => c.repaymentId === record.id)).toBe(true);

    const undone = undoBooking(result.plan, result.created);
    expect(openings(undone)).toEqual({ primary: 100_000, cash: 5_000 });
    expect(undone.events).toEqual(plan.events);
    expect(undone.transfers).toEqual(plan.transfers);
    expect(undone.loans.map((l) => [l.id, l.repayments.length, l.balanceCorrections ?? []])).toEqual(plan.loans.map((l) => [l.id, 0, []]));
    // Nothing else is left behind, not even the accounts' change times.
    expect(undone).toEqual(plan);
  });

  it('"already included" keeps the balance and records no correction', () => {
    const result = buildBooking(basePlan(), draft({ kind: 'withdrawal', toAccountId: 'cash', alreadyInBalance: true }), NOW);
    expect(openings(result.plan)).toEqual({ primary: 100_000, cash: 5_000 });
    expect(result.created.map((c) => c.type)).toEqual(['transfer']);
    expect(result.plan.transfers[0].balanceCorrections).toBeUndefined();
  });

  it('a booking on or after the balance date needs no answer and makes no correction', () => {
    const d = draft({ date: '2026-01-10', alreadyInBalance: null });
    expect(pastAccounts(basePlan(), d)).toEqual([]);
    const result = buildBooking(basePlan(), d, NOW);
    expect(result.created.map((c) => c.type)).toEqual(['event']);
    expect(result.plan.events[0]).toMatchObject({
      title: 'Kaffee',
      description: 'Erfasst per Text.',
      category: 'Sonstiges',
      direction: 'expense',
      recurrenceType: 'once',
      confidence: 'confirmed',
      startDate: '2026-01-10',
    });
  });

  it('a planned income is estimated with default title and category', () => {
    const result = buildBooking(basePlan(), draft({ kind: 'income', description: '  ', status: 'planned', date: '2026-02-01', source: 'voice' }), NOW);
    expect(result.plan.events[0]).toMatchObject({ title: 'Einnahme', category: 'Einkommen', confidence: 'estimated', description: 'Erfasst per Sprache.' });
  });
});

describe('corrections in force', () => {
  const booked = () => buildBooking(basePlan(), draft({}), NOW);

  it('deleting the payment reverts its correction while the balance date is unchanged', () => {
    const { plan, created } = booked();
    const eventId = created[0].type === 'event' ? created[0].id : '';
    expect(isCorrectionInForce(plan, plan.events[0].balanceCorrections![0])).toBe(true);
    expect(deletePayment(plan, eventId, NOW).account.openingBalanceCents).toBe(100_000);
  });

  it('deleting the payment after the balance was entered again at a later date leaves the new balance alone', () => {
    const { plan, created } = booked();
    const eventId = created[0].type === 'event' ? created[0].id : '';
    const reentered: Plan = { ...plan, account: { ...plan.account, openingBalanceCents: 77_777, balanceAsOfDate: '2026-01-15' } };
    expect(isCorrectionInForce(reentered, reentered.events[0].balanceCorrections![0])).toBe(false);
    const after = deletePayment(reentered, eventId, NOW);
    expect(after.account.openingBalanceCents).toBe(77_777);
    expect(after.events).toEqual([]);
    // undo of the capture itself follows the same rule
    expect(undoBooking(reentered, created).account.openingBalanceCents).toBe(77_777);
  });

  // A withdrawal before both balance dates corrected primary −2000 and cash +2000 (as of 2026-01-10);
  // then one balance is entered again before the transfer is deleted.
  it.each([
    ['no balance entered again', {}, {}, { primary: 100_000, cash: 5_000 }],
    ['cash entered again later', {}, { balanceAsOfDate: '2026-01-15', openingBalanceCents: 7_777 }, { primary: 100_000, cash: 7_777 }],
    ['primary entered again later', { balanceAsOfDate: '2026-01-11', openingBalanceCents: 50_000 }, {}, { primary: 50_000, cash: 5_000 }],
    ['primary entered again on the same day', { balanceAsOfDate: '2026-01-10', openingBalanceCents: 50_000 }, {}, { primary: 52_000, cash: 5_000 }],
  ] as const)('deleting after %s reverts only the corrections in force', (_label, primary, cash, expected) => {
    const { plan } = buildBooking(basePlan(), draft({ kind: 'withdrawal', toAccountId: 'cash' }), NOW);
    const reentered: Plan = {
      ...plan,
      account: { ...plan.account, ...primary },
      accounts: plan.accounts.map((a) => (a.id === 'cash' ? { ...a, ...cash } : a)),
    };
    const deleted = deleteTransfer(reentered, plan.transfers[0].id, NOW);
    expect(openings(deleted)).toEqual(expected);
    expect(deleted.transfers).toEqual([]);
  });

  it('a correction without date stays in force; one of an unknown account is not', () => {
    const plan = basePlan();
    expect(isCorrectionInForce(plan, { accountId: 'primary', deltaCents: 5 })).toBe(true);
    expect(isCorrectionInForce(plan, { accountId: 'gone', deltaCents: 5, asOfDate: '2030-01-01' })).toBe(false);
  });

  it('dropBalanceCorrections forgets one account only and keeps the balances', () => {
    const { plan } = buildBooking(basePlan(), draft({ kind: 'withdrawal', toAccountId: 'cash' }), NOW);
    const dropped = dropBalanceCorrections(plan, 'primary');
    expect(dropped.transfers[0].balanceCorrections).toEqual([{ accountId: 'cash', deltaCents: 2000, asOfDate: '2026-01-10' }]);
    expect(openings(dropped)).toEqual(openings(plan));
    const deleted = deleteTransfer(dropped, dropped.transfers[0].id, NOW);
    expect(openings(deleted)).toEqual({ primary: 98_000, cash: 5_000 });
  });

  it('cancelLoan reverts the loan corrections once', () => {
    const { plan, created } = buildBooking(basePlan(), draft({ kind: 'lend', counterparty: 'Max' }), NOW);
    const loanId = created[0].type === 'loan' ? created[0].id : '';
    const cancelled = cancelLoan(plan, loanId, NOW);
    expect(cancelled.account.openingBalanceCents).toBe(100_000);
    expect(cancelled.loans.find((l) => l.id === loanId)).toMatchObject({ status: 'cancelled', balanceCorrections: [] });
    expect(cancelLoan(cancelled, loanId, NOW)).toBe(cancelled);
    expect(cancelLoan(plan, 'unknown', NOW)).toBe(plan);
  });

  it('replacePayment moves the effect when the correction was in force', () => {
    const { plan } = booked();
    const stored = plan.events[0];
    const bigger = replacePayment(plan, { ...stored, amountCents: 5000 }, NOW);
    expect(bigger.account.openingBalanceCents).toBe(95_000);
    expect(bigger.events[0].balanceCorrections).toEqual([{ accountId: 'primary', deltaCents: -5000, asOfDate: '2026-01-10' }]);
    const moved = replacePayment(plan, { ...stored, startDate: '2026-01-12', nextOccurrenceDate: '2026-01-12' }, NOW);
    expect(moved.account.openingBalanceCents).toBe(100_000);
    expect(moved.events[0].balanceCorrections).toBeUndefined();
    const reentered: Plan = { ...plan, account: { ...plan.account, balanceAsOfDate: '2026-01-15', openingBalanceCents: 50_000 } };
    const later = replacePayment(reentered, { ...stored, amountCents: 5000 }, NOW);
    expect(later.account.openingBalanceCents).toBe(50_000);
    expect(later.events[0].balanceCorrections).toBeUndefined();
    const added = replacePayment(plan, event({ id: 'new' }), NOW);
    expect(added.events.map((e) => e.id)).toEqual([stored.id, 'new']);
  });
});

describe('validateDraft', () => {
  const plan = basePlan();
  it.each([
    ['hypothetical', { status: 'hypothetical' }, 'Das ist hypothetisch formuliert – im Simulator prüfen statt speichern.'],
    ['no kind', { kind: null }, 'Bitte wähle, was passiert ist.'],
    ['no amount', { amountCents: null }, 'Bitte gib einen Betrag über 0 € ein.'],
    ['zero', { amountCents: 0 }, 'Bitte gib einen Betrag über 0 € ein.'],
    ['fraction', { amountCents: 1.5 }, 'Bitte gib einen Betrag über 0 € ein.'],
    ['too large', { amountCents: 100_000_000_001 }, 'Der Betrag ist zu groß.'],
    ['unsafe', { amountCents: 2 ** 60 }, 'Bitte gib einen Betrag über 0 € ein.'],
    ['no date', { date: null }, 'Bitte gib ein Datum an.'],
    ['bad date', { date: '2026-02-30' }, 'Bitte gib ein Datum an.'],
    ['far date', { date: '2300-01-01' }, 'Bitte gib ein Datum an.'],
    ['other currency', { currency: 'USD' }, 'Der Betrag wurde in USD erkannt – bitte wähle ein Konto in USD.'],
    ['no account', { accountId: null }, 'Bitte wähle das Konto.'],
    ['unknown account', { accountId: 'gone' }, 'Bitte wähle das Konto.'],
    ['deposit without wallet', { kind: 'deposit', accountId: null, toAccountId: 'primary' }, 'Bitte wähle die Bargeldkasse.'],
    ['same account', { kind: 'withdrawal', toAccountId: 'primary' }, 'Quelle und Ziel sind dasselbe Konto.'],
    ['currencies differ', { kind: 'withdrawal', toAccountId: 'usd' }, 'Nur zwischen Konten gleicher Währung.'],
    ['no wallet', { kind: 'withdrawal' }, 'Bitte lege eine Bargeldkasse an oder wähle eine.'],
    ['no target', { kind: 'deposit', accountId: 'cash' }, 'Bitte wähle das Zielkonto.'],
    ['no name', { kind: 'lend', counterparty: '  ' }, 'Bitte gib einen Namen oder Spitznamen an.'],
    ['no loan', { kind: 'repay-in' }, 'Bitte wähle das Darlehen, das zurückgezahlt wird.'],
    ['wrong way in', { kind: 'repay-in', loanId: 'borrowed' }, 'Zu diesem Darlehen bekommst du kein Geld zurück – es wurde dir geliehen.'],
    ['wrong way out', { kind: 'repay-out', loanId: 'lent' }, 'Dieses Darlehen hast du verliehen – die Rückzahlung kommt herein.'],
    ['loan currency', { kind: 'repay-in', loanId: 'lent', accountId: 'usd' }, 'Die Rückzahlung muss in der Währung des Darlehens gebucht werden.'],
    ['more than open', { kind: 'repay-in', loanId: 'lent', amountCents: 10_001 }, 'Die Rückzahlung ist höher als der offene Betrag – Zinsen oder Geschenke bitte separat erfassen.'],
    ['before loan', { kind: 'repay-in', loanId: 'lent', date: '2025-12-31' }, 'Die Rückzahlung liegt vor dem Darlehen.'],
    ['due before date', { kind: 'lend', counterparty: 'Max', dueDate: '2026-01-01' }, 'Das Rückzahldatum liegt vor dem Datum.'],
    ['unanswered', { alreadyInBalance: null }, 'Bitte angeben, ob die Buchung schon im Kontostand enthalten ist.'],
  ] as const)('%s', (_label, fields, message) => {
    const messages = validateDraft(plan, draft(fields as Partial<CaptureDraft>));
    expect(messages).toContain(message);
    expect(() => buildBooking(plan, draft(fields as Partial<CaptureDraft>), NOW)).toThrow();
  });

  it('a valid draft has no messages; English texts follow the language', () => {
    expect(validateDraft(plan, draft({}))).toEqual([]);
    setLanguage('en');
    expect(validateDraft(plan, draft({ kind: null }))).toEqual(['Please choose what happened.']);
  });

  it('repayments: exactly the open amount on the loan date is accepted', () => {
    const result = buildBooking(plan, draft({ kind: 'repay-in', loanId: 'lent', amountCents: 10_000, date: '2026-01-01' }), NOW);
    const repaid = result.plan.loans.find((l) => l.id === 'lent')!;
    expect(loanStatus(repaid, '2026-01-01')).toEqual({ repaidCents: 10_000, outstandingCents: 0, settled: true, overdue: false });
    expect(validateDraft(result.plan, draft({ kind: 'repay-in', loanId: 'lent', amountCents: 1, date: '2026-01-12' }))).toContain(
      'Die Rückzahlung ist höher als der offene Betrag – Zinsen oder Geschenke bitte separat erfassen.',
    );
  });
});

describe('loans', () => {
  it('loanStatus and loanTotals', () => {
    const l = loan({ principalCents: 10_000, dueDate: '2026-02-01', repayments: [{ id: 'r', date: '2026-01-20', amountCents: 3000, accountId: 'primary', note: '' }] });
    expect(loanStatus(l, '2026-01-19')).toEqual({ repaidCents: 0, outstandingCents: 10_000, settled: false, overdue: false });
    expect(loanStatus(l, '2026-02-02')).toEqual({ repaidCents: 3000, outstandingCents: 7000, settled: false, overdue: true });
    expect(loanStatus({ ...l, status: 'cancelled' }, '2026-02-02')).toEqual({ repaidCents: 3000, outstandingCents: 0, settled: false, overdue: false });
    const plan = makePlan({
      accounts: [account({ id: 'usd', currency: 'USD' })],
      loans: [l, loan({ id: 'b', direction: 'borrowed', principalCents: 500, accountId: 'usd' }), loan({ id: 'c', accountId: 'gone', principalCents: 1 })],
    });
    const totals = loanTotals(plan, '2026-02-02');
    expect(totals.get('EUR')).toEqual({ receivableCents: 7001, liabilityCents: 0, overdue: 1 });
    expect(totals.get('USD')).toEqual({ receivableCents: 0, liabilityCents: 500, overdue: 0 });
  });

  it('a loan captured by sentence is found again for its repayment', () => {
    const plan = { ...basePlan(), loans: [] };
    const lendDraft = { ...draftFromParse(plan, parseSentence('Ich habe Max 20 Euro geliehen', '2026-01-12'), 'text'), accountId: 'primary' };
    const { plan: withLoan, created } = buildBooking(plan, lendDraft, NOW);
    const loanId = created[0].type === 'loan' ? created[0].id : '';
    const repay = draftFromParse(withLoan, parseSentence('Max hat mir 10 Euro zurückgegeben', '2026-01-13'), 'text');
    expect(repay).toMatchObject({ kind: 'repay-in', loanId, amountCents: 1000, counterparty: 'Max', currency: 'EUR' });
    const repaid = buildBooking(withLoan, { ...repay, accountId: 'primary' }, NOW).plan;
    expect(loanStatus(repaid.loans.find((l) => l.id === loanId)!, '2026-01-13').outstandingCents).toBe(1000);
  });
});

describe('draftFromParse', () => {
  const plan = makePlan({
    accounts: [
      account({ id: 'cash', name: 'Geldbörse', kind: 'cash' }),
      account({ id: 'spar', name: 'Mein Sparkonto', kind: 'savings' }),
      account({ id: 'usd', name: 'US Konto', currency: 'USD' }),
    ],
  });
  it.each([
    ['200 Euro abgehoben', { kind: 'withdrawal', accountId: 'primary', toAccountId: 'cash', currency: 'EUR' }],
    ['200 Euro vom Sparkonto abgehoben', { accountId: 'spar', toAccountId: 'cash' }],
    ['50 Euro eingezahlt', { kind: 'deposit', accountId: 'cash', toAccountId: 'primary' }],
    ['5 Euro Kaffee bar bezahlt', { accountId: 'cash' }],
    ['5 Euro Kaffee mit Karte bezahlt', { accountId: 'primary' }],
    ['Kaffee 5 bezahlt', { accountId: null, currency: null }],
    ['50 Dollar bezahlt', { accountId: 'usd', currency: 'USD' }],
    ['50 Franken bezahlt', { accountId: null, currency: 'CHF' }],
  ])('%s', (text, expected) => {
    expect(draftFromParse(plan, parseSentence(text, '2026-01-12'), 'voice')).toMatchObject({ ...expected, alreadyInBalance: null, source: 'voice' });
  });
});

describe('cash', () => {
  const cashPlan = () =>
    makePlan({ accounts: [account({ id: 'cash', name: 'Bargeld', kind: 'cash', openingBalanceCents: 5_000, balanceAsOfDate: '2026-01-10' })] });

  it('counting less books the difference, counting the same books nothing', () => {
    const less = countCash(cashPlan(), 'cash', 4_500, '2026-01-10');
    expect(less.diffCents).toBe(-500);
    expect(less.plan.events[0]).toMatchObject({
      id: less.eventId,
      title: 'Kassendifferenz (weniger gezählt)',
      description: 'Kassensturz am 2026-01-10: gezählt 4500 Cent, erwartet 5000 Cent.',
      category: 'Kassendifferenz',
      direction: 'expense',
      amountCents: 500,
      accountId: 'cash',
    });
    const more = countCash(cashPlan(), 'cash', 6_000, '2026-01-01');
    expect(more.plan.events[0]).toMatchObject({ title: 'Kassendifferenz (mehr gezählt)', direction: 'income', amountCents: 1000, startDate: '2026-01-10' });
    const same = countCash(cashPlan(), 'cash', 5_000, '2026-01-10');
    expect(same).toEqual({ plan: cashPlan(), diffCents: 0, eventId: null });
  });

  it.each([
    [-1, 'cash', 'Bitte einen gezählten Betrag ab 0 € eingeben.'],
    [1.5, 'cash', 'Bitte einen gezählten Betrag ab 0 € eingeben.'],
    [100_000_000_001, 'cash', 'Bitte einen gezählten Betrag ab 0 € eingeben.'],
    [100, 'gone', 'Unbekanntes Konto.'],
  ])('countCash(%s, %s) throws', (counted, id, message) => {
    expect(() => countCash(cashPlan(), id, counted, '2026-01-10')).toThrow(message);
  });

  it('a cash expense larger than the wallet yields a cash problem', () => {
    const result = buildBooking(cashPlan(), draft({ accountId: 'cash', amountCents: 6_000, date: '2026-01-12', alreadyInBalance: null }), NOW);
    expect(result.cashProblem).toEqual({ accountId: 'cash', date: '2026-01-12', balanceCents: -1_000 });
    expect(buildBooking(cashPlan(), draft({ accountId: 'cash', amountCents: 5_000, date: '2026-01-12', alreadyInBalance: null }), NOW).cashProblem).toBeNull();
  });
});

describe('findDuplicates', () => {
  const plan = makePlan({
    accounts: [account({ id: 'cash', kind: 'cash' })],
    events: [event({ id: 'e', title: 'Kaffee', startDate: '2026-01-12', amountCents: 2000 })],
    transactions: [tx({ id: 't', date: '2026-01-12', amountCents: -2000, counterparty: 'Bäcker' }), tx({ id: 'c', date: '2026-01-12', amountCents: 2000, accountId: 'cash' })],
    transfers: [transfer({ id: 'x', fromAccountId: 'primary', toAccountId: 'cash', date: '2026-01-12', arrivalDate: '2026-01-12', amountCents: 2000, createdAt: T0 })],
  });
  it('reports events, statement bookings and transfers once each', () => {
    expect(findDuplicates(plan, draft({ date: '2026-01-12' }))).toEqual([
      'Schon erfasst: „Kaffee“ am selben Tag mit gleichem Betrag.',
      'Im importierten Kontoauszug gibt es eine Buchung über denselben Betrag am selben Tag („Bäcker“).',
    ]);
    expect(findDuplicates(plan, draft({ kind: 'withdrawal', toAccountId: 'cash', date: '2026-01-12' }))).toEqual([
      'Schon erfasst: „Kaffee“ am selben Tag mit gleichem Betrag.',
      'Im importierten Kontoauszug gibt es eine Buchung über denselben Betrag am selben Tag („Bäcker“).',
      'Im importierten Kontoauszug gibt es eine Buchung über denselben Betrag am selben Tag („Buchung“).',
      'Diese Umbuchung ist schon erfasst.',
    ]);
    expect(findDuplicates(plan, draft({ kind: 'income', date: '2026-01-12' }))).toEqual([]);
    expect(findDuplicates(plan, draft({ amountCents: null }))).toEqual([]);
  });
});
