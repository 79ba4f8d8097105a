import { afterEach, describe, expect, it } from 'vitest';
import { z } from 'zod';
import {
  accountSchema,
  bankTransactionSchema,
  billingPlatforms,
  planChecksMayRun,
  planDateSchema,
  planSchema,
  profileSchema,
  scenarioSchema,
  subscriptionPurposes,
  subscriptionSchema,
  timestampSchema,
  transferSchema,
} from '@/lib/plan';
import { fixtureIds, fixturePlanInput, fixtureTimestamp } from '@/lib/fixtures/plan';
import { setLanguage } from '@/lib/i18n';

// Raw input as it comes from storage or a file: any shape at all.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Raw = any;

const raw = (): Raw => structuredClone(fixturePlanInput);
const stamps = { createdAt: fixtureTimestamp, updatedAt: fixtureTimestamp };

const UNKNOWN_ACCOUNT = 'Eine Zahlung gehört zu einem unbekannten Konto.';
const MIXED_CURRENCIES = 'Eine Umbuchung darf keine unterschiedlichen Währungen verbinden.';
const MISSING_SUBSCRIPTION = 'Das mit einer Zahlung verknüpfte Abo fehlt.';
const DUPLICATE_ID = 'Eine Kennung ist mehrfach vorhanden.';
const NAME_MISSING = 'Bitte einen Namen eingeben.';

/** "path: message" of every issue, or [] when the value is valid. */
function issuesOf(schema: z.ZodType, input: unknown): string[] {
  const result = schema.safeParse(input);
  return result.success ? [] : result.error.issues.map((i) => `${i.path.join('.')}: ${i.message}`);
}

function planIssues(change: (plan: Raw) => void): string[] {
  const plan = raw();
  change(plan);
  return issuesOf(planSchema, plan);
}

function parsePlan(change: (plan: Raw) => void = () => {}): Raw {
  const plan = raw();
  change(plan);
  return planSchema.parse(plan);
}

afterEach(() => setLanguage('de'));

describe('plan presence and defaults', () => {
  it('fills the optional lists and the profile', () => {
    const plan = parsePlan((p) => {
      for (const key of ['accounts', 'loans', 'transfers', 'transactions', 'holdings', 'profile']) delete p[key];
    });
    expect(plan).toMatchObject({ accounts: [], loans: [], transfers: [], transactions: [], holdings: [] });
    expect(plan.profile).toEqual({
      lifeSituation: null,
      professionCategory: null,
      incomeFrequency: null,
      approxMonthlyIncomeCents: null,
      priorities: [],
      completedAt: null,
    });
    expect('reconciliations' in plan).toBe(false);
    expect('bankConnections' in plan).toBe(false);
  });

  it.each(['events', 'subscriptions', 'goals', 'scenarios', 'documents', 'account', 'bufferCents', 'isDemo', 'optimisticPercent'])(
    'fails without %s',
    (key) => {
      const issues = planIssues((p) => delete p[key]);
      expect(issues).toHaveLength(1);
      expect(issues[0]).toMatch(new RegExp(`^${key}: `));
    },
  );

  it.each<[string, unknown]>([
    ['version', 2],
    ['version', '1'],
    ['optimisticPercent', 101],
    ['conservativePercent', 99],
    ['conservativePercent', 301],
    ['inflationBasisPoints', 2001],
    ['bufferCents', -1],
    ['bufferCents', 100_000_000_001],
    ['bufferCents', 1.5],
  ])('rejects %s = %j', (key, value) => {
    expect(planIssues((p) => (p[key] = value))).toEqual([expect.stringMatching(new RegExp(`^${key}: `))]);
  });

  it('fills the record defaults of an account and a subscription', () => {
    const plan = parsePlan((p) => {
      p.accounts.push({ id: 'a1', name: 'Bar', openingBalanceCents: -5, balanceAsOfDate: '2025-01-01', ...stamps });
    });
    expect(plan.accounts[2]).toEqual({
      id: 'a1',
      name: 'Bar',
      openingBalanceCents: -5,
      balanceAsOfDate: '2025-01-01',
      currency: 'EUR',
      kind: 'checking',
      bufferCents: null,
      transferLeadDays: 0,
      restricted: false,
      ...stamps,
    });
    const sub = subscriptionSchema.parse({
      id: 's',
      serviceName: 'Musik',
      amountCents: 999,
      billingFrequency: 'monthly',
      nextBillingDate: '2025-02-01',
      status: 'active',
      ...stamps,
    });
    expect(sub).toMatchObject({
      planName: '',
      category: 'Abonnements',
      pricePhases: [],
      billingAnchorDate: null,
      manageUrl: null,
      classification: { purpose: null, importance: null, usage: null, workRelevant: null, educationRelevant: null, confirmedAt: null },
    });
  });

  it('gives an event without category "Sonstiges" and rejects an empty category', () => {
    const event = (category?: string) =>
      parsePlan((p) => {
        if (category === undefined) delete p.events[0].category;
        else p.events[0].category = category;
      }).events[0];
    expect(event().category).toBe('Sonstiges');
    expect(() => event('   ')).toThrow(NAME_MISSING);
    expect(issuesOf(subscriptionSchema, { ...raw().subscriptions[0], category: '' })).toEqual([`category: ${NAME_MISSING}`]);
  });

  it('trims names and ids, keeps other texts as typed', () => {
    const plan = parsePlan((p) => {
      p.events[1].title = ' \u00a0\tMiete\n\u2028';
      p.events[1].id = '  evt-rent  ';
      p.events[1].description = '  bleibt  ';
    });
    expect(plan.events[1]).toMatchObject({ title: 'Miete', id: 'evt-rent', description: '  bleibt  ' });
    expect(planIssues((p) => (p.events[1].title = ' \n '))).toEqual([`events.1.title: ${NAME_MISSING}`]);
  });

  it('counts text length in UTF-16 code units', () => {
    expect(planIssues((p) => (p.events[0].title = '😀'.repeat(125)))).toEqual([]);
    expect(planIssues((p) => (p.events[0].title = '😀'.repeat(125) + 'x'))).toEqual([
      'events.0.title: Zu groß: erwartet, dass string <=250 Zeichen hat',
    ]);
    expect(planIssues((p) => (p.events[0].description = '€'.repeat(8000)))).toEqual([]);
    expect(planIssues((p) => (p.events[0].description = '𝄞'.repeat(4001)))).toHaveLength(1);
  });
});

describe('value types', () => {
  it.each<[string, string | null]>([
    ['2024-02-29', null],
    ['1900-01-01', null],
    ['2199-12-31', null],
    ['2023-02-29', 'Bitte ein gültiges Datum eingeben.'],
    ['2024-2-1', 'Bitte ein gültiges Datum eingeben.'],
    ['', 'Bitte ein gültiges Datum eingeben.'],
    ['2200-01-01', 'Bitte ein Datum zwischen 1900 und 2199 eingeben.'],
    ['1899-12-31', 'Bitte ein Datum zwischen 1900 und 2199 eingeben.'],
  ])('plan date %j', (date, message) => {
    expect(issuesOf(planDateSchema, date)).toEqual(message ? [`: ${message}`] : []);
  });

  it.each<[string, boolean]>([
    ['2025-01-01T10:00:00+01:00', true],
    ['2025-01-01T10:00:00Z', true],
    ['2025-01-01T10:00:00.123456Z', true],
    ['2025-01-01T23:59:59-05:30', true],
    ['2025-01-01T10:00+01:00', false],
    ['2025-01-01T10:00:00', false],
    ['2025-01-01 10:00:00Z', false],
    ['2025-02-30T10:00:00Z', false],
    ['2025-01-01T24:00:00Z', false],
    ['2025-01-01T10:60:00Z', false],
    ['2025-01-01T10:00:00+0100', false],
    ['25-01-01T10:00:00Z', false],
  ])('time stamp %j valid: %s', (stamp, valid) => {
    expect(timestampSchema.safeParse(stamp).success).toBe(valid);
  });

  it.each<[string | null, boolean]>([
    ['https://example.com/account/cancel', true],
    ['  https://example.com  ', true],
    [null, true],
    ['http://example.com/account', false],
    ['https://user:pass@example.com/', false],
    ['https://user@example.com/', false],
    ['example.com/account', false],
    ['javascript:alert(1)', false],
    [`https://example.com/${'a'.repeat(480)}`, true],
    [`https://example.com/${'a'.repeat(481)}`, false],
  ])('manage address %j valid: %s', (url, valid) => {
    const issues = issuesOf(subscriptionSchema, { ...raw().subscriptions[0], manageUrl: url });
    expect(issues).toEqual(valid ? [] : ['manageUrl: Bitte eine vollständige https-Adresse eingeben.']);
  });

  it.each<[string, unknown, boolean]>([
    ['amountCents', 0, true],
    ['amountCents', 100_000_000_000, true],
    ['amountCents', 100_000_000_001, false],
    ['amountCents', -100_000_000_001, false],
    ['amountCents', 12.5, false],
    ['amountCents', '100', false],
    ['amountCents', Number.NaN, false],
    ['currency', 'usd', false],
    ['currency', 'USDX', false],
    ['date', '2023-02-29', false],
  ])('bank transaction %s = %j valid: %s', (key, value, valid) => {
    const transaction = { id: ' keeps blanks ', date: '2025-01-02', amountCents: -500, importedAt: fixtureTimestamp, [key]: value };
    expect(bankTransactionSchema.safeParse(transaction).success).toBe(valid);
  });

  it('keeps the booking id untrimmed and allows negative amounts down to the limit', () => {
    const parsed = bankTransactionSchema.parse({ id: ' b1 ', date: '2025-01-02', amountCents: -100_000_000_000, importedAt: fixtureTimestamp });
    expect(parsed).toMatchObject({ id: ' b1 ', currency: 'EUR', counterparty: '', bankReference: null, accountId: null });
  });

  it('exports the purpose and billing-platform lists in their order', () => {
    expect(subscriptionPurposes[0]).toBe('video');
    expect(subscriptionPurposes.at(-1)).toBe('other');
    expect(billingPlatforms).toEqual(['direct', 'apple', 'google', 'paypal', 'amazon', 'microsoft', 'steam', 'carrier', 'other']);
  });
});

describe('unknown keys', () => {
  it('keeps them on the plan and on every kept record', () => {
    const plan = parsePlan((p) => {
      p.household = { members: [{ name: 'A' }], split: 'income' };
      p.account.bankColour = 'blue';
      p.accounts[0].extra = 1;
      p.events[0].extra = 2;
      p.subscriptions[0].extra = 3;
      p.subscriptions[0].pricePhases[0].extra = 4;
      p.subscriptions[0].classification.extra = 5;
      p.goals[0].extra = 6;
      p.loans[0].extra = 7;
      p.loans[0].repayments[0].extra = 8;
      p.transfers[0].extra = 9;
      p.profile = { extra: 10 };
    });
    expect(plan.household).toEqual({ members: [{ name: 'A' }], split: 'income' });
    expect(plan.account.bankColour).toBe('blue');
    const kept = [
      plan.accounts[0],
      plan.events[0],
      plan.subscriptions[0],
      plan.subscriptions[0].pricePhases[0],
      plan.subscriptions[0].classification,
      plan.goals[0],
      plan.loans[0],
      plan.loans[0].repayments[0],
      plan.transfers[0],
      plan.profile,
    ];
    expect(kept.map((r) => r.extra)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  });

  it('drops them from balance corrections, custom rhythms, pauses and scenario change wrappers', () => {
    const event = {
      ...raw().events[0],
      recurrenceType: 'custom',
      customRecurrenceConfiguration: { unit: 'weeks', interval: 2, extra: 1 },
      pauses: [{ startDate: '2025-03-01', endDate: '2025-03-31', extra: 1 }],
      balanceCorrections: [{ accountId: 'primary', deltaCents: -5, extra: 1 }],
      extra: 'kept',
    };
    const plan = parsePlan((p) => {
      p.events[0] = event;
      p.scenarios = [{ id: 'sc', name: 'Was wäre wenn', changes: [{ type: 'event', event, extra: 1 }], ...stamps }];
    });
    expect(plan.events[0].customRecurrenceConfiguration).toEqual({ unit: 'weeks', interval: 2 });
    expect(plan.events[0].pauses).toEqual([{ startDate: '2025-03-01', endDate: '2025-03-31' }]);
    expect(plan.events[0].balanceCorrections).toEqual([{ accountId: 'primary', deltaCents: -5 }]);
    const change = plan.scenarios[0].changes[0];
    expect(Object.keys(change).sort()).toEqual(['event', 'type']);
    expect(change.event.extra).toBe('kept');
  });

  const reconciliation = {
    id: 'r1',
    occurrenceId: 'evt-rent:2025-02-03',
    recordId: fixtureIds.rent,
    accountId: fixtureIds.primary,
    dueDate: '2025-02-03',
    status: 'matched',
    method: 'auto',
    confidence: 90,
    createdAt: fixtureTimestamp,
  };
  const link = { providerAccountId: 'p1', currency: 'EUR' };
  const connection = {
    id: 'c1',
    provider: 'sandbox',
    sandbox: true,
    institutionId: 'inst',
    institutionName: 'Testbank',
    status: 'connected',
    accounts: [link],
    createdAt: fixtureTimestamp,
  };
  const rate = { currency: 'CHF', eurMicrosPerUnit: 1_050_000, asOf: '2025-01-01' };

  it.each<[string, (p: Raw) => void, string]>([
    ['reconciliation', (p) => (p.reconciliations = [{ ...reconciliation, extra: 1 }]), 'reconciliations.0'],
    ['bank connection', (p) => (p.bankConnections = [{ ...connection, extra: 1 }]), 'bankConnections.0'],
    ['bank account link', (p) => (p.bankConnections = [{ ...connection, accounts: [{ ...link, extra: 1 }] }]), 'bankConnections.0.accounts.0'],
    ['exchange rate', (p) => (p.exchangeRates = [{ ...rate, extra: 1 }]), 'exchangeRates.0'],
  ])('rejects them in a %s', (_name, change, path) => {
    expect(planIssues(change)).toEqual([`${path}: Unbekannter Schlüssel: "extra"`]);
  });

  it('accepts those rejecting records without unknown keys and fills their defaults', () => {
    const plan = parsePlan((p) => {
      p.reconciliations = [reconciliation];
      p.bankConnections = [connection];
      p.exchangeRates = [rate, rate];
    });
    expect(plan.reconciliations[0].transactionId).toBeNull();
    expect(plan.bankConnections[0].accounts[0]).toEqual({
      providerAccountId: 'p1',
      name: '',
      ibanLast4: '',
      currency: 'EUR',
      kind: 'other',
      accountId: null,
      lastSyncAt: null,
      lastError: null,
    });
    expect(plan.exchangeRates).toHaveLength(2);
  });
});

describe('unique ids', () => {
  it.each<[string, (p: Raw) => void, string]>([
    ['events', (p) => p.events.push({ ...p.events[0] }), 'events.3.id'],
    ['events, after trimming', (p) => p.events.push({ ...p.events[0], id: ` ${p.events[0].id}\t` }), 'events.3.id'],
    ['subscriptions', (p) => p.subscriptions.push({ ...p.subscriptions[0] }), 'subscriptions.1.id'],
    ['goals', (p) => p.goals.push({ ...p.goals[0] }), 'goals.1.id'],
    ['loans', (p) => p.loans.push({ ...p.loans[0], repayments: [] }), 'loans.1.id'],
    ['transfers', (p) => p.transfers.push({ ...p.transfers[0] }), 'transfers.1.id'],
    ['repayments of a loan', (p) => p.loans[0].repayments.push({ ...p.loans[0].repayments[0], amountCents: 1 }), 'loans.0.repayments.1.id'],
    [
      'transactions',
      (p) => {
        const t = { id: 'b1', date: '2025-01-02', amountCents: -1, importedAt: fixtureTimestamp };
        p.transactions = [t, t];
      },
      'transactions.1.id',
    ],
  ])('rejects a repeated id in %s', (_name, change, path) => {
    expect(planIssues(change)).toEqual([`${path}: ${DUPLICATE_ID}`]);
  });

  it('allows one id in two different lists', () => {
    expect(
      planIssues((p) => {
        p.goals[0].id = 'same';
        p.events[0].id = 'same';
        p.transfers[0].id = 'same';
      }),
    ).toEqual([]);
  });
});

describe('record rules', () => {
  it.each<[string, (p: Raw) => void, string]>([
    ['transfer credit before debit', (p) => (p.transfers[0].arrivalDate = '2025-01-31'), 'transfers.0.arrivalDate: Die Gutschrift liegt vor der Abbuchung.'],
    ['transfer to itself', (p) => (p.transfers[0].toAccountId = 'primary'), 'transfers.0.toAccountId: Quelle und Ziel sind dasselbe Konto.'],
    ['event end before start', (p) => (p.events[0].endDate = '2025-01-27'), 'events.0.endDate: Das Ende liegt vor dem Beginn.'],
    [
      'custom rhythm without interval',
      (p) => (p.events[0].recurrenceType = 'custom'),
      'events.0.customRecurrenceConfiguration: Das Wiederholungsintervall fehlt.',
    ],
    [
      'subscription payment without link',
      (p) => (p.events[0].source = 'subscription'),
      'events.0.sourceSubscriptionId: Die Verknüpfung zum Abo fehlt.',
    ],
    [
      'pause end before start',
      (p) => (p.events[1].pauses = [{ startDate: '2025-08-31', endDate: '2025-08-01' }]),
      'events.1.pauses.0.endDate: Ungültiger Unterbrechungszeitraum.',
    ],
    [
      'price phase end before start',
      (p) => (p.subscriptions[0].pricePhases[0].endDate = '2025-01-19'),
      'subscriptions.0.pricePhases.0.endDate: Ungültige Preisphase.',
    ],
    [
      'minimum term before contract start',
      (p) => Object.assign(p.subscriptions[0], { contractStartDate: '2024-10-20', minimumContractEndDate: '2024-10-19' }),
      'subscriptions.0.minimumContractEndDate: Das Mindestvertragsende liegt vor dem Vertragsbeginn.',
    ],
    [
      'billing start after the next billing',
      (p) => (p.subscriptions[0].billingAnchorDate = '2025-01-21'),
      'subscriptions.0.billingAnchorDate: Der Abrechnungsbeginn liegt nach dem nächsten Termin.',
    ],
    [
      'repayments above the principal',
      (p) => p.loans[0].repayments.push({ id: 'rep-2', date: '2025-04-01', amountCents: 30_001, accountId: 'primary' }),
      'loans.0.repayments: Die Rückzahlungen übersteigen den Betrag.',
    ],
    [
      'repayment before the loan',
      (p) => (p.loans[0].repayments[0].date = '2025-01-04'),
      'loans.0.repayments.0.date: Eine Rückzahlung liegt vor dem Darlehen.',
    ],
    ['due date before the loan', (p) => (p.loans[0].dueDate = '2025-01-04'), 'loans.0.dueDate: Das Rückzahldatum liegt vor dem Darlehen.'],
    [
      'interruption change end before start',
      (p) =>
        (p.scenarios = [
          {
            id: 'sc',
            name: 'Elternzeit',
            changes: [{ type: 'pauseIncome', eventId: fixtureIds.salary, startDate: '2025-06-01', endDate: '2025-05-31' }],
            ...stamps,
          },
        ]),
      'scenarios.0.changes.0.endDate: Ungültiger Unterbrechungszeitraum.',
    ],
  ])('%s', (_name, change, issue) => {
    expect(planIssues(change)).toEqual([issue]);
  });

  it.each<[string, (p: Raw) => void]>([
    ['same-day transfer', (p) => (p.transfers[0].arrivalDate = p.transfers[0].date)],
    ['event ending on its start day', (p) => (p.events[0].endDate = p.events[0].startDate)],
    ['custom rhythm with interval', (p) => Object.assign(p.events[0], { recurrenceType: 'custom', customRecurrenceConfiguration: { unit: 'days', interval: 999 } })],
    ['subscription payment linked to its subscription', (p) => Object.assign(p.events[0], { source: 'subscription', sourceSubscriptionId: fixtureIds.streaming })],
    ['one-day pause', (p) => (p.events[1].pauses = [{ startDate: '2025-08-01', endDate: '2025-08-01' }])],
    ['billing anchor on the next billing', (p) => (p.subscriptions[0].billingAnchorDate = p.subscriptions[0].nextBillingDate)],
    [
      'loan of 100.00 € repaid with 60.00 € and 40.00 €',
      (p) =>
        Object.assign(p.loans[0], {
          principalCents: 10_000,
          repayments: [
            { id: 'a', date: '2025-02-01', amountCents: 6_000, accountId: 'primary' },
            { id: 'b', date: '2025-03-01', amountCents: 4_000, accountId: 'primary' },
          ],
        }),
    ],
  ])('accepts a %s', (_name, change) => {
    expect(planIssues(change)).toEqual([]);
  });

  it('rejects a loan repaid one cent too much', () => {
    const issues = planIssues((p) =>
      Object.assign(p.loans[0], {
        principalCents: 10_000,
        repayments: [
          { id: 'a', date: '2025-02-01', amountCents: 6_000, accountId: 'primary' },
          { id: 'b', date: '2025-03-01', amountCents: 4_001, accountId: 'primary' },
        ],
      }),
    );
    expect(issues).toEqual(['loans.0.repayments: Die Rückzahlungen übersteigen den Betrag.']);
  });

  it('skips the rules of a record whose fields have a wrong type', () => {
    const issues = issuesOf(transferSchema, { ...raw().transfers[0], arrivalDate: '2025-01-01', amountCents: 'viel' });
    expect(issues).toEqual([expect.stringMatching(/^amountCents: /)]);
  });

  it('validates a scenario handed over on its own', () => {
    const scenario = {
      id: 'sc',
      name: 'Kündigung',
      changes: [{ type: 'cancel', subscriptionId: fixtureIds.streaming, effectiveDate: '2025-03-01' }],
      ...stamps,
    };
    expect(scenarioSchema.parse(scenario)).toMatchObject({ description: '', changes: [scenario.changes[0]] });
    expect(scenarioSchema.safeParse({ ...scenario, changes: [] }).success).toBe(false);
    expect(scenarioSchema.safeParse({ ...scenario, changes: [{ type: 'unknown' }] }).success).toBe(false);
  });
});

describe('checks across the plan', () => {
  const otherEurAccount = { id: 'acc-2', name: 'Haushalt', openingBalanceCents: 0, balanceAsOfDate: '2025-01-01', ...stamps };

  it.each<[string, (p: Raw) => void, string[]]>([
    ['a further account with the id primary', (p) => (p.accounts[1].id = 'primary'), [`accounts.1.id: ${UNKNOWN_ACCOUNT}`]],
    [
      'two further accounts with one id',
      (p) => p.accounts.push({ ...otherEurAccount, id: fixtureIds.savings }),
      [`accounts.2.id: ${DUPLICATE_ID}`, `accounts.2.id: ${UNKNOWN_ACCOUNT}`],
    ],
    ['an event of an unknown account', (p) => (p.events[0].accountId = 'nope'), [`events.0.accountId: ${UNKNOWN_ACCOUNT}`]],
    ['a subscription of an unknown account', (p) => (p.subscriptions[0].accountId = 'nope'), [`subscriptions.0.accountId: ${UNKNOWN_ACCOUNT}`]],
    ['a goal of an unknown account', (p) => (p.goals[0].accountId = 'nope'), [`goals.0.accountId: ${UNKNOWN_ACCOUNT}`]],
    [
      'a booking of an unknown account',
      (p) => (p.transactions = [{ id: 'b', date: '2025-01-02', amountCents: 1, importedAt: fixtureTimestamp, accountId: 'nope' }]),
      [`transactions.0.accountId: ${UNKNOWN_ACCOUNT}`],
    ],
    [
      'a holding of an unknown account',
      (p) => (p.holdings = [{ id: 'h', isin: 'DE0001', name: 'Fonds', sharesMicros: 1, accountId: 'nope', ...stamps }]),
      [`holdings.0.accountId: ${UNKNOWN_ACCOUNT}`],
    ],
    ['a transfer from an unknown account', (p) => (p.transfers[0].fromAccountId = 'nope'), [`transfers.0.fromAccountId: ${UNKNOWN_ACCOUNT}`]],
    ['a loan on an unknown account', (p) => (p.loans[0].accountId = 'nope'), [`loans.0.accountId: ${UNKNOWN_ACCOUNT}`]],
    ['a repayment on an unknown account', (p) => (p.loans[0].repayments[0].accountId = 'nope'), [`loans.0.repayments.0.accountId: ${UNKNOWN_ACCOUNT}`]],
    [
      'a reconciliation of an unknown account',
      (p) =>
        (p.reconciliations = [
          { id: 'r', occurrenceId: 'o', recordId: 'x', accountId: 'nope', dueDate: '2025-01-01', status: 'pending', method: 'user', confidence: 0, createdAt: fixtureTimestamp },
        ]),
      [`reconciliations.0.accountId: ${UNKNOWN_ACCOUNT}`],
    ],
    [
      'a bank link to an unknown account',
      (p) =>
        (p.bankConnections = [
          {
            id: 'c',
            provider: 'sandbox',
            sandbox: true,
            institutionId: 'i',
            institutionName: 'Bank',
            status: 'connected',
            accounts: [{ providerAccountId: 'x', currency: 'EUR', accountId: 'nope' }],
            createdAt: fixtureTimestamp,
          },
        ]),
      [`bankConnections.0.accounts.0.accountId: ${UNKNOWN_ACCOUNT}`],
    ],
    ['a transfer between EUR and USD', (p) => (p.transfers[0].toAccountId = fixtureIds.usd), [`transfers.0: ${MIXED_CURRENCIES}`]],
    ['a payment linked to a missing subscription', (p) => (p.events[0].sourceSubscriptionId = 'gone'), [`events.0.sourceSubscriptionId: ${MISSING_SUBSCRIPTION}`]],
  ])('rejects %s', (_name, change, issues) => {
    expect(planIssues(change)).toEqual(issues);
  });

  it('accepts null account references and a transfer between two EUR accounts', () => {
    expect(
      planIssues((p) => {
        p.accounts.push(otherEurAccount);
        p.transfers[0].toAccountId = otherEurAccount.id;
        p.subscriptions[0].accountId = null;
        p.goals[0].accountId = fixtureIds.usd;
        p.transactions = [{ id: 'b', date: '2025-01-02', amountCents: 1, importedAt: fixtureTimestamp, accountId: null }];
      }),
    ).toEqual([]);
  });

  it('reports its messages in English when the language is English', () => {
    setLanguage('en');
    expect(
      planIssues((p) => {
        p.events[0].accountId = 'nope';
        p.transfers[0].toAccountId = fixtureIds.usd;
        p.events[1].sourceSubscriptionId = 'gone';
        p.events[2].title = ' ';
        p.goals.push({ ...p.goals[0] });
      }),
    ).toEqual([
      'events.2.title: Please enter a name.',
      'goals.1.id: An ID exists more than once.',
      'events.0.accountId: A payment belongs to an unknown account.',
      'transfers.0: A transfer must not connect different currencies.',
      'events.1.sourceSubscriptionId: The subscription linked to a payment is missing.',
    ]);
  });
});

describe('when the checks across the plan run', () => {
  const crossIssue = `events.0.accountId: ${UNKNOWN_ACCOUNT}`;

  it.each<[string, (p: Raw) => void]>([
    ['a name too long', (p) => (p.events[1].title = 'x'.repeat(251))],
    ['an amount out of bounds', (p) => (p.events[1].amountCents = 100_000_000_001)],
    ['a list too long', (p) => (p.goals = Array.from({ length: 101 }, (_, i) => ({ ...p.goals[0], id: `g${i}` })))],
    ['a date that is no real day', (p) => (p.events[1].startDate = '2025-02-30')],
    ['a pattern violation', (p) => (p.accounts[0].currency = 'eur')],
    ['a time stamp without seconds', (p) => (p.events[1].createdAt = '2025-01-01T10:00Z')],
    ['an https address with a password', (p) => (p.subscriptions[0].manageUrl = 'https://a:b@example.com/')],
    ['a record rule', (p) => (p.loans[0].dueDate = '2024-01-01')],
    ['a repeated id', (p) => p.subscriptions.push({ ...p.subscriptions[0] })],
    ['a rejected unknown key', (p) => (p.exchangeRates[0].extra = true)],
    ['an empty name', (p) => (p.goals[0].title = '')],
  ])('still run after %s', (_name, change) => {
    const issues = planIssues((p) => {
      change(p);
      p.events[0].accountId = 'nope';
    });
    expect(issues.length).toBeGreaterThan(1);
    expect(issues).toContain(crossIssue);
  });

  it.each<[string, (p: Raw) => void]>([
    ['a wrong type', (p) => (p.events[1].amountCents = '950')],
    ['a missing required field', (p) => delete p.goals[0].targetDate],
    ['a missing required list', (p) => delete p.documents],
    ['a value outside its list of choices', (p) => (p.subscriptions[0].status = 'maybe')],
    ['a scenario change of unknown type', (p) => (p.scenarios = [{ id: 's', name: 'S', changes: [{ type: 'x' }], ...stamps }])],
    ['a wrong plan version', (p) => (p.version = 2)],
  ])('do not run after %s', (_name, change) => {
    const issues = planIssues((p) => {
      change(p);
      p.events[0].accountId = 'nope';
    });
    expect(issues).toHaveLength(1);
    expect(issues).not.toContain(crossIssue);
  });

  it('decides on issue codes: type and presence failures stop, bounds and rules do not', () => {
    const codes = (...list: string[]) => list.map((code) => ({ code }));
    expect(planChecksMayRun(codes('too_big', 'too_small', 'invalid_format', 'custom', 'unrecognized_keys'))).toBe(true);
    expect(planChecksMayRun(codes('too_big', 'invalid_type'))).toBe(false);
    expect(planChecksMayRun(codes('invalid_union'))).toBe(false);
    expect(planChecksMayRun(codes('invalid_value'))).toBe(false);
  });
});

describe('record schemas on their own', () => {
  it('parses an account and a profile with their defaults', () => {
    expect(accountSchema.parse({ id: ' x ', name: 'N', openingBalanceCents: 0, balanceAsOfDate: '2025-01-01', ...stamps }).id).toBe('x');
    expect(profileSchema.parse({ priorities: ['debt', 'saving'] })).toMatchObject({ priorities: ['debt', 'saving'], lifeSituation: null });
    expect(profileSchema.safeParse({ priorities: ['debt', 'debt', 'debt', 'debt', 'debt', 'debt', 'debt'] }).success).toBe(false);
  });
});
