import { afterEach, describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import type { ReactElement } from 'react';
import { setLanguage } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { pillText } from './BankAutoFetch';
import { BankConnectionCard } from './BankConnectionCard';
import { consentOffer } from './BankDialogs';
import { mappingTargets } from './BankMappingDialog';
import { BankProposalReview } from './BankProposalReview';
import { BankResultsPanel } from './BankResultsPanel';
import type { PreviewAccount, SyncPreview } from './fetch';
import { bookingIds } from './merge';
import { account, bankPlan, connection, item, link, NOW, TODAY, tx } from './testBank.test-util';

afterEach(() => setLanguage('de'));

const text = (node: ReactElement) => renderToStaticMarkup(node).replace(/<[^>]+>/g, ' ').replace(/&amp;/g, '&').replace(/\s+/g, ' ');
const noop = () => {};
const card = (plan: Plan, fields = {}) => (
  <BankConnectionCard connection={connection(fields)} plan={plan} now={NOW} busy={false}
    onSync={noop} onReauth={noop} onReconnect={noop} onMap={noop} onDisconnect={noop} />
);

describe('connection card', () => {
  it.each([
    ['a consent that ended an hour ago', { consentValidUntil: '2026-01-10T11:00:00.000Z' }, 'Freigabe abgelaufen', 'Erneut freigeben'],
    ['a consent without an end', { consentValidUntil: null }, 'Freigabe abgelaufen', 'Erneut freigeben'],
    ['a connected one', {}, 'Verbunden', 'Abrufen & prüfen'],
    ['a revoked one', { status: 'authorization-required' as const }, 'Freigabe erforderlich', 'Erneut freigeben'],
    ['a disconnected one', { status: 'disconnected' as const, consentValidUntil: null }, 'Getrennt', 'Neu verbinden'],
  ])('%s shows its state and action', (_label, fields, status, action) => {
    const shown = text(card(bankPlan(), fields));
    expect(shown).toContain(status);
    expect(shown).toContain(action);
    if (action !== 'Abrufen & prüfen') expect(shown).not.toContain('Abrufen & prüfen');
  });

  it.each([
    ['15 days', '2026-01-25T12:00:00.000Z', null],
    ['14 days', '2026-01-24T12:00:00.000Z', ' · noch 14 Tage'],
  ])('counts down a consent ending in %s', (_label, end, countdown) => {
    const shown = text(card(bankPlan(), { consentValidUntil: end }));
    if (countdown) expect(shown).toContain(countdown);
    else expect(shown).not.toMatch(/noch \d+ Tage/);
  });

  it('marks the mapping fixed after the first fetch and disables the choice', () => {
    const fresh = renderToStaticMarkup(card(bankPlan()));
    expect(fresh).toContain('Importieren nach');
    expect(fresh).not.toContain('fest seit dem ersten Abruf');
    expect(fresh).not.toMatch(/<select[^>]*disabled/);
    const [id] = bookingIds('pa-giro', [item()]);
    const fixed = renderToStaticMarkup(card(bankPlan({ transactions: [tx({ id, connectionId: 'conn-1', accountId: 'primary' })] })));
    expect(fixed).toContain('Importieren nach · fest seit dem ersten Abruf');
    expect(fixed).toMatch(/<select[^>]*disabled/);
  });

  it('offers only non-cash accounts of the link\'s currency', () => {
    const plan = bankPlan({ accounts: [account({ id: 'bar', name: 'Bargeld', kind: 'cash' }), account({ id: 'usd', name: 'Dollar', currency: 'USD' })] });
    const shown = text(card(plan));
    expect(shown).toContain('Girokonto (Girokonto)');
    expect(shown).not.toContain('Bargeld');
    expect(shown).not.toContain('Dollar');
  });
});

describe('mapping dialog', () => {
  const accounts = [
    { providerAccountId: 'a', name: 'Giro', ibanLast4: '1', currency: 'EUR', kind: 'checking' as const },
    { providerAccountId: 'b', name: 'Spar', ibanLast4: '2', currency: 'EUR', kind: 'savings' as const },
  ];
  it.each([
    ['a row still unset', { a: 'skip' as const }, null],
    ['the same account twice', { a: 'account:primary' as const, b: 'account:primary' as const }, null],
  ])('cannot save with %s', (_label, choices, result) => {
    expect(mappingTargets(accounts, choices)).toBe(result);
  });
  it('sends the chosen targets', () => {
    expect([...mappingTargets(accounts, { a: 'account:primary', b: 'new' })!]).toEqual([
      ['a', { existing: 'primary' }],
      ['b', { create: { name: 'Spar', kind: 'savings' } }],
    ]);
  });
});

describe('proposal review', () => {
  const previewAccount = (fields: Partial<PreviewAccount> = {}): PreviewAccount => ({
    providerAccountId: 'pa-giro', accountId: 'primary', accountName: 'Girokonto', currency: 'EUR', currentBalanceCents: 100_000,
    currentBalanceDate: '2026-01-01', currentBalanceSource: 'manual',
    proposedBalance: { amountCents: 99_000, asOfDate: TODAY, bookedThrough: TODAY, observedAt: NOW, unchanged: false },
    newBookings: Array.from({ length: 8 }, (_, i) => ({
      id: `b${i}`, date: '2026-01-05', amountCents: -100 * (i + 1), currency: 'EUR', counterparty: i === 0 ? '' : `Laden ${i}`, purpose: '',
      status: i === 1 ? 'pending' as const : 'booked' as const, kind: null,
    })),
    suggestedMatches: [], error: null, complete: true, ...fields,
  });
  const preview = (accounts: PreviewAccount[]): SyncPreview => ({
    connectionId: 'conn-1', syncedAt: NOW, today: TODAY, input: { connectionId: 'conn-1', syncedAt: NOW, accounts: [] }, accounts, error: null,
  });
  const review = (accounts: PreviewAccount[]) => renderToStaticMarkup(<BankProposalReview preview={preview(accounts)} busy={false} onConfirm={noop} onDiscard={noop} />);

  it('lists six bookings and counts the rest, with the bookings ticked and the balance not', () => {
    const markup = review([previewAccount()]);
    const shown = markup.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ');
    expect(shown).toContain('8 neue Buchungen als Vorschlag übernehmen');
    expect(markup.match(/<li/g)).toHaveLength(6);
    expect(shown).toContain('… und 2 weitere Buchungen');
    expect(shown).toContain('vorgemerkt');
    expect(shown).toContain('Buchung');
    expect(shown).toContain('−1,00');
    const boxes = markup.match(/<input type="checkbox"[^>]*>/g)!;
    expect(boxes.map((b) => b.includes('checked'))).toEqual([false, true]);
    expect(shown).toContain('Auswahl übernehmen');
  });

  it('offers only "Verwerfen" when every account failed', () => {
    const shown = text(<BankProposalReview preview={preview([previewAccount({ error: 'unavailable' }), previewAccount({ providerAccountId: 'x', error: 'not-found' })])} busy={false} onConfirm={noop} onDiscard={noop} />);
    expect(shown).toContain('Die Bank ist gerade nicht erreichbar.');
    expect(shown).toContain('not-found');
    expect(shown).toContain('Verwerfen');
    expect(shown).not.toContain('Auswahl übernehmen');
  });

  it('says why no balance is offered', () => {
    expect(text(<BankProposalReview preview={preview([previewAccount({ proposedBalance: null, complete: false })])} busy={false} onConfirm={noop} onDiscard={noop} />))
      .toContain('Buchungsliste unvollständig – Kontostand wird nicht angeboten.');
  });
});

describe('results panel', () => {
  const panel = (plan: Plan) => text(
    <BankResultsPanel view={{ plan, sandbox: { anchor: TODAY, step: 0, clock: NOW }, before: null, lastReport: null }} busy={false} liveMode onDecide={noop} />,
  );
  const withWithdrawal = (fields: Partial<Plan> = {}) => bankPlan({
    account: account({ balanceSource: 'bank', balanceAsOfDate: TODAY, balanceBookedThrough: '2026-01-08', balanceObservedAt: NOW }),
    transactions: [tx({ id: 'w', kind: 'cash-withdrawal', date: '2026-01-05', amountCents: -5_000, accountId: 'primary', connectionId: 'conn-1' })],
    ...fields,
  });

  it('offers a withdrawal for the wallet only with a cash account', () => {
    expect(panel(withWithdrawal())).not.toContain('Bargeldabhebung');
    expect(panel(withWithdrawal({ accounts: [account({ id: 'bar', name: 'Bargeld', kind: 'cash' })] }))).toContain('Bargeldabhebung 50,00 €');
  });

  it('calls the balance unknown while the bank gave none and a link reports an error', () => {
    const plan = bankPlan({ bankConnections: [connection({ accounts: [link({ lastError: 'no-balance' })] })] });
    const shown = panel(plan);
    expect(shown).toContain('unbekannt');
    expect(shown).toContain('Noch kein bestätigter Kontostand von der Bank.');
    expect(shown).toContain('nicht aktuell');
  });
});

describe('automatic-fetch pill', () => {
  const preview = (counts: number[], connectionId = 'conn-1') => ({ connectionId, accounts: counts.map((n) => ({ newBookings: Array.from({ length: n }) })) });
  it.each([
    [[1, 0], 'conn-1', 'de', '1 neue Buchung von Sparkasse Musterstadt'],
    [[1, 2], 'conn-1', 'en', '3 new bookings from Sparkasse Musterstadt'],
    [[0], 'conn-1', 'de', 'Neuer Kontostand von Sparkasse Musterstadt'],
    [[2], 'gone', 'de', '2 neue Buchungen von deiner Bank'],
  ] as const)('%j of %s in %s', (counts, id, lang, expected) => {
    setLanguage(lang);
    expect(pillText(bankPlan(), preview([...counts], id))).toBe(expected);
  });
});

describe('consent length', () => {
  it.each([
    [180, 90, [30, 90, 180], 90],
    [180, 180, [30, 90, 180], 180],
    [60, 90, [30], 60],
    [10, 90, [], 10],
    [0, 180, [30, 90], 90],
  ])('an institution allowing %i days with %i chosen offers %j and sends %i', (maxConsentDays, chosen, choices, sent) => {
    expect(consentOffer({ maxConsentDays }, chosen)).toEqual({ choices, sent });
  });
});
