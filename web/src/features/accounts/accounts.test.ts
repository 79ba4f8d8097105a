import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { account, event, makePlan, transfer } from '@/features/capture/testPlan.test-util';
import { deepFreeze } from '@/lib/store/structure';
import {
  accountsFigures,
  accountSummaries,
  currencyTotals,
  earliestTransferDate,
  newTransfer,
  previewTransfer,
  recommendTransfers,
  transferableCents,
  validateTransfer,
} from './accounts';
import { accountKindLabels, allAccounts, findAccount } from './lookup';

afterEach(() => setLanguage('de'));

const TODAY = '2026-01-10';

// The current account dips 300 € below its 500 € buffer on day 20.
function shortPlan(savings: Partial<Parameters<typeof account>[0]> = {}, extra: Partial<Plan> = {}): Plan {
  return makePlan({
    account: account({ openingBalanceCents: 100_000, bufferCents: 50_000 }),
    events: [event({ id: 'big', amountCents: 80_000, startDate: '2026-01-30' })],
    accounts: [account({ id: 'spar', name: 'Sparkonto', kind: 'savings', openingBalanceCents: 100_000, ...savings })],
    ...extra,
  });
}

describe('accountSummaries', () => {
  it('summarises every account over one window', () => {
    const [main, spar] = accountSummaries(shortPlan(), 90, undefined, TODAY);
    expect(main).toMatchObject({
      bufferCents: 50_000,
      todayCents: 100_000,
      lowestCents: 20_000,
      lowestDate: '2026-01-30',
      endCents: 20_000,
      negativeNow: false,
      firstNegative: null,
      firstBelowBuffer: '2026-01-30',
      windowEnd: '2026-04-09',
    });
    expect(main.windowStart).toBeUndefined();
    expect(spar).toMatchObject({ bufferCents: 0, lowestCents: 100_000, firstBelowBuffer: null });
    const later = accountSummaries(shortPlan(), undefined, '2026-02-01', '2026-02-05')[0];
    expect(later).toMatchObject({ windowStart: '2026-02-01', todayCents: 20_000, lowestCents: 20_000 });
    expect(later.windowEnd).toBeUndefined();
  });
});

describe('currencyTotals', () => {
  it('adds money in transit and keeps currencies and depots apart', () => {
    const plan = makePlan({
      account: account({ openingBalanceCents: 100_000 }),
      accounts: [
        account({ id: 'spar', kind: 'savings', openingBalanceCents: 50_000 }),
        account({ id: 'usd', currency: 'USD', openingBalanceCents: 7_000 }),
        account({ id: 'dep', kind: 'depot', openingBalanceCents: 999_999 }),
      ],
      transfers: [transfer({ id: 't', fromAccountId: 'primary', toAccountId: 'spar', amountCents: 10_000, date: '2026-01-15', arrivalDate: '2026-01-18' })],
    });
    const totals = currencyTotals(plan, accountSummaries(plan, 30, undefined, TODAY), TODAY);
    expect(totals.map((t) => [t.currency, t.accountIds])).toEqual([
      ['EUR', ['primary', 'spar']],
      ['USD', ['usd']],
    ]);
    const eur = totals[0];
    const day = (d: string) => eur.days.find((x) => x.date === d);
    expect(day('2026-01-14')).toEqual({ date: '2026-01-14', totalCents: 150_000, inTransitCents: 0 });
    expect(day('2026-01-16')).toEqual({ date: '2026-01-16', totalCents: 150_000, inTransitCents: 10_000 });
    expect(day('2026-01-18')).toEqual({ date: '2026-01-18', totalCents: 150_000, inTransitCents: 0 });
    expect(eur).toMatchObject({ todayCents: 150_000, lowestCents: 150_000, lowestDate: '2026-01-10' });
    expect(eur.days[0].date).toBe('2026-01-10');
    expect(totals[1]).toMatchObject({ todayCents: 7_000 });
  });

  // Two balance dates: the group starts at the later one; today before, inside or after the days.
  it.each([
    ['2026-01-10', 150_000],
    ['2026-01-26', 130_000],
    ['2027-06-01', 130_000],
  ])('today %s counts %s', (today, todayCents) => {
    const plan = makePlan({
      account: account({ openingBalanceCents: 100_000, balanceAsOfDate: '2026-01-10' }),
      accounts: [account({ id: 'spar', kind: 'savings', openingBalanceCents: 50_000, balanceAsOfDate: '2026-01-20' })],
      events: [event({ id: 'e', amountCents: 20_000, startDate: '2026-01-25' })],
    });
    const [eur] = currencyTotals(plan, accountSummaries(plan, 30, undefined, today), today);
    expect(eur.days[0]).toEqual({ date: '2026-01-20', totalCents: 150_000, inTransitCents: 0 });
    // the days run to the earliest last day of the forecasts, which reach at least a year and today
    expect(eur.days[eur.days.length - 1].date >= '2027-01-09').toBe(true);
    expect(eur).toMatchObject({ todayCents, lowestCents: 130_000, lowestDate: '2026-01-25' });
  });

  it('a settled credit is no longer in transit', () => {
    const plan = makePlan({
      accounts: [account({ id: 'spar', kind: 'savings', openingBalanceCents: 0 })],
      transfers: [transfer({ id: 't', fromAccountId: 'primary', toAccountId: 'spar', amountCents: 10_000, date: '2026-01-15', arrivalDate: '2026-01-18' })],
      reconciliations: [
        { id: 'r', occurrenceId: 'event:xfer-in-t:2026-01-18', recordId: 'xfer-in-t', accountId: 'spar', dueDate: '2026-01-18', transactionId: 'b', status: 'matched', method: 'auto', confidence: 100, createdAt: '2026-01-01T00:00:00.000Z' },
      ],
    });
    const [eur] = currencyTotals(plan, accountSummaries(plan, 30, undefined, TODAY), TODAY);
    expect(eur.days.find((d) => d.date === '2026-01-16')?.inTransitCents).toBe(0);
  });
});

describe('recommendTransfers', () => {
  it.each([
    ['full room', {}, 30_000, true, 'ok'],
    ['only 200 € of room', { openingBalanceCents: 20_000 }, 20_000, false, 'partial'],
  ])('%s', (_label, savings, amount, full, reason) => {
    const [advice] = recommendTransfers(shortPlan(savings), 90, undefined, TODAY);
    expect(advice).toMatchObject({ accountId: 'primary', needCents: 30_000, shortfallDate: '2026-01-30', reason });
    expect(advice.recommendation).toMatchObject({ fromAccountId: 'spar', toAccountId: 'primary', amountCents: amount, full, date: '2026-01-30', arrivalDate: '2026-01-30', shortUntil: null });
  });

  it.each([
    ['restricted', { restricted: true }, 'no-source'],
    ['depot', { kind: 'depot' as const }, 'no-source'],
    ['other currency', { currency: 'USD' }, 'other-currency'],
    ['no room', { openingBalanceCents: 0 }, 'no-source'],
  ])('%s source gives no recommendation', (_label, savings, reason) => {
    expect(recommendTransfers(shortPlan(savings), 90, undefined, TODAY)).toEqual([
      { accountId: 'primary', needCents: 30_000, shortfallDate: '2026-01-30', recommendation: null, reason },
    ]);
  });

  it('lead days move the arrival after the shortfall', () => {
    const plan = shortPlan({ transferLeadDays: 2 }, { events: [event({ id: 'soon', amountCents: 80_000, startDate: '2026-01-11' })] });
    const [advice] = recommendTransfers(plan, 90, undefined, TODAY);
    expect(advice.recommendation).toMatchObject({ date: '2026-01-10', arrivalDate: '2026-01-12', shortUntil: '2026-01-12', shortfallDate: '2026-01-11' });
  });

  it('the same room is not offered twice', () => {
    const plan = shortPlan(
      { openingBalanceCents: 30_000 },
      {
        accounts: [
          account({ id: 'spar', kind: 'savings', openingBalanceCents: 30_000 }),
          account({ id: 'haus', kind: 'household', openingBalanceCents: 0, bufferCents: 10_000 }),
        ],
      },
    );
    const advice = recommendTransfers(plan, 90, undefined, TODAY);
    expect(advice.map((a) => [a.accountId, a.reason, a.recommendation?.fromAccountId ?? null, a.recommendation?.amountCents ?? null])).toEqual([
      ['haus', 'ok', 'spar', 10_000],
      ['primary', 'partial', 'spar', 20_000],
    ]);
  });
});

describe('accountsFigures', () => {
  it('follows a changed stored plan and the period', () => {
    const figures = (plan: Plan, days = 90) => {
      const { summaries, totals, advice } = accountsFigures(deepFreeze(plan), days, TODAY, TODAY);
      return { lowest: summaries.map((s) => s.lowestCents), total: totals[0].lowestCents, advice: advice.map((a) => a.recommendation?.amountCents ?? null) };
    };
    expect(figures(shortPlan())).toEqual({ lowest: [20_000, 100_000], total: 120_000, advice: [30_000] });
    expect(figures(shortPlan({ openingBalanceCents: 20_000 }))).toEqual({ lowest: [20_000, 20_000], total: 40_000, advice: [20_000] });
    expect(figures(shortPlan(), 10)).toEqual({ lowest: [100_000, 100_000], total: 120_000, advice: [] });
  });
});

describe('transfers', () => {
  const plan = makePlan({
    accounts: [
      account({ id: 'spar', name: 'Sparkonto', kind: 'savings', balanceAsOfDate: '2026-01-20', transferLeadDays: 3 }),
      account({ id: 'usd', name: 'Dollar', currency: 'USD' }),
    ],
  });
  it.each([
    [{ fromAccountId: 'gone' }, 'Unbekanntes Konto.'],
    [{ toAccountId: 'usd' }, 'Umbuchungen zwischen unterschiedlichen Währungen werden nicht automatisch umgerechnet.'],
    [{ date: '2026-01-09', arrivalDate: '2026-01-25' }, 'Das Datum liegt vor dem Kontostand-Stichtag von Girokonto.'],
    [{ date: '2026-01-15', arrivalDate: '2026-01-19' }, 'Die Gutschrift liegt vor dem Kontostand-Stichtag von Sparkonto.'],
    [{}, null],
  ])('validateTransfer %j', (fields, message) => {
    const t = transfer({ fromAccountId: 'primary', toAccountId: 'spar', date: '2026-01-20', arrivalDate: '2026-01-20', ...fields });
    expect(validateTransfer(plan, t)).toBe(message);
    if (message) expect(() => previewTransfer(plan, t, 90, undefined, TODAY)).toThrow(message);
  });

  it('previewTransfer shows both sides before and after', () => {
    const t = transfer({ fromAccountId: 'primary', toAccountId: 'spar', amountCents: 5_000, date: '2026-01-20', arrivalDate: '2026-01-20' });
    const preview = previewTransfer(plan, t, 30, undefined, TODAY);
    expect(preview.before.from?.endCents).toBe(100_000);
    expect(preview.after.from?.endCents).toBe(95_000);
    expect(preview.after.to?.endCents).toBe(105_000);
    expect(preview.after.total?.currency).toBe('EUR');
    expect(preview.plan.transfers).toHaveLength(1);
  });

  it('earliest date, room, new transfers and labels', () => {
    const [main, spar] = allAccounts(plan);
    expect(earliestTransferDate(spar, main)).toBe('2026-01-20');
    expect(earliestTransferDate(main, spar)).toBe('2026-01-20');
    expect(earliestTransferDate({ ...main, transferLeadDays: 3 }, spar)).toBe('2026-01-17');
    expect(transferableCents(shortPlan(), 'spar', '2026-01-10', '2026-04-09')).toBe(100_000);
    expect(transferableCents(shortPlan(), 'primary', '2026-01-10', '2026-04-09')).toBe(0);
    expect(transferableCents(shortPlan(), 'gone', '2026-01-10', '2026-04-09')).toBe(0);
    const created = newTransfer({ fromAccountId: 'primary', toAccountId: 'spar', amountCents: 100, date: '2026-01-20', arrivalDate: '2026-01-20' });
    expect(created).toMatchObject({ note: '', amountCents: 100 });
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(() => newTransfer({ fromAccountId: 'primary', toAccountId: 'primary', amountCents: 100, date: '2026-01-20', arrivalDate: '2026-01-20' })).toThrow(
      'Quelle und Ziel sind dasselbe Konto.',
    );
    expect(findAccount(plan, 'usd')?.name).toBe('Dollar');
    expect(findAccount(plan, null)).toBeNull();
    expect(accountKindLabels.cash).toBe('Bargeld');
    setLanguage('en');
    expect(accountKindLabels.credit).toBe('Credit card');
  });
});
