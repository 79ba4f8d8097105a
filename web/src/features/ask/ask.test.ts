import { afterEach, describe, expect, it } from 'vitest';
import { planSchema, type Plan } from '@/lib/plan';
import { setLanguage } from '@/lib/i18n';
import { parseQuestion, readFollowUp, suggestionsFor, type AffordIntent } from './parse';
import { answerQuestion as rawAnswer, type Answer } from './answer';
import { appendTurn, earlierIntent, type AskTurn } from './AskAssistant';

const stamp = '2026-01-01T00:00:00.000Z';
const today = '2026-03-10';

function plan(fields: Record<string, unknown> = {}, account: Record<string, unknown> = {}): Plan {
  return planSchema.parse({
    version: 1, isDemo: false,
    account: { id: 'primary', name: 'Giro', openingBalanceCents: 100_000, balanceAsOfDate: today, createdAt: stamp, updatedAt: stamp, ...account },
    events: [], subscriptions: [], goals: [], scenarios: [], documents: [],
    bufferCents: 10_000, optimisticPercent: 90, conservativePercent: 115,
    ...fields,
  });
}

const rent = {
  id: 'rent', accountId: 'primary', title: 'Miete', amountCents: 10_000, direction: 'expense', recurrenceType: 'monthly', startDate: '2026-04-01',
  nextOccurrenceDate: '2026-04-01', category: 'Wohnen', createdAt: stamp, updatedAt: stamp,
};
const salary = {
  id: 'salary', accountId: 'primary', title: 'Gehalt', amountCents: 50_000, direction: 'income', recurrenceType: 'monthly', startDate: '2026-03-20',
  nextOccurrenceDate: '2026-03-20', category: 'Einkommen', createdAt: stamp, updatedAt: stamp,
};

afterEach(() => setLanguage('de'));

/** The answer with the no-break spaces of money and dates made plain blanks. */
function answerQuestion(...args: Parameters<typeof rawAnswer>): Answer {
  return JSON.parse(JSON.stringify(rawAnswer(...args)).replace(/\\u00a0|\u00a0|\u202f/g, ' ')) as Answer;
}

describe('reading a question', () => {
  it.each([
    ['Kann ich mir ein Handy für 899 € leisten?', { kind: 'afford', amountCents: 89_900, title: 'Handy', date: null }],
    ['Kann ich mir ein Abo für 12 € im Monat für 2 Jahre leisten?', { kind: 'afford', amountCents: 1_200, title: 'Abo', every: 'month', months: 24 }],
    ['Kann ich mir nen neuen Laptop für 1.299,50 Euro holen?', { kind: 'afford', amountCents: 129_950, title: 'Laptop' }],
    ['Kann ich mir im Dezember einen Fernseher für 600 leisten?', { kind: 'afford', amountCents: 60_000, title: 'Fernseher', date: '2026-12-31' }],
    ['Kann ich mir jedes Jahr einen Urlaub für 2000 € ein halbes Jahr lang leisten?', { kind: 'afford', amountCents: 200_000, every: 'year' }],
    ['Wie viel habe ich am 24.12.?', { kind: 'balance', date: '2026-12-24' }],
    ['Wie viel habe ich am 5.3.?', { kind: 'balance', date: '2027-03-05' }],
    ['Wie viel habe ich in 11 Jahren?', { kind: 'balance', date: '2037-03-10' }],
    ['Wie viel habe ich in drei Wochen?', { kind: 'balance', date: '2026-03-31' }],
    ['Wie viel habe ich Ende des Monats?', { kind: 'balance', date: '2026-03-31' }],
    ['Wie viel Geld habe ich an Weihnachten?', { kind: 'balance', date: '2026-12-24' }],
    ['Wie ist mein Kontostand am 1. Mai?', { kind: 'balance', date: '2026-05-01' }],
    ['Was kostet mich Netflix?', { kind: 'spending', term: null, previousMonth: false }],
    ['Wie viel gebe ich für Streaming aus?', { kind: 'spending', term: 'streaming', previousMonth: false }],
    ['Was habe ich letzten Monat für Lebensmittel ausgegeben?', { kind: 'spending', term: 'lebensmittel', previousMonth: true }],
    ['Wie viel kann ich ausgeben?', { kind: 'safe' }],
    ['Was ist noch übrig?', { kind: 'safe' }],
    ['Was wird als Nächstes abgebucht?', { kind: 'upcoming', income: false }],
    ['Was wird als Naechstes abgebucht?', { kind: 'upcoming', income: false }],
    ['Wann kommt mein Gehalt?', { kind: 'upcoming', income: true }],
    ['Wird es irgendwann knapp?', { kind: 'lowest' }],
    ['Wann erreiche ich mein Sparziel Urlaub?', { kind: 'goal', term: 'urlaub' }],
    ['Was kosten mich meine Abos?', { kind: 'subscriptions' }],
    ['Wie viel gebe ich für Abos aus?', { kind: 'spending', term: 'abos' }],
    ['Wo kann ich sparen?', { kind: 'save' }],
    ['Hallo', { kind: 'unknown' }],
    ['   ', { kind: 'unknown' }],
  ])('%s', (question, expected) => {
    expect(parseQuestion(question, today)).toMatchObject(expected);
  });

  it('reads no amount from a number that counts days, months or a time', () => {
    for (const question of ['Kann ich mir in 3 Tagen was holen?', 'Kann ich mir für 12 Monate was leisten?', 'Kann ich mir um 12 Uhr was kaufen?']) {
      expect(parseQuestion(question, today).kind).not.toBe('afford');
    }
  });
});

describe('follow-up questions', () => {
  const earlier: AffordIntent = { kind: 'afford', amountCents: 89_900, title: 'Handy', date: '2026-04-01' };
  it.each([
    ['und ein Fahrrad?', { kind: 'price', item: 'ein Fahrrad', intent: { ...earlier, title: 'Fahrrad' } }],
    ['auch 650?', { kind: 'afford', intent: { kind: 'afford', amountCents: 65_000, title: 'Handy', date: '2026-04-01' } }],
    ['1200', { kind: 'afford', intent: { kind: 'afford', amountCents: 120_000, title: 'Handy', date: '2026-04-01' } }],
    ['oder ein Tablet für 450?', { kind: 'afford', intent: { kind: 'afford', amountCents: 45_000, title: 'Tablet', date: '2026-04-01' } }],
    ['Wie geht es dir heute so?', null],
  ])('%s', (question, expected) => {
    expect(readFollowUp(question, earlier)).toEqual(expected);
  });
});

describe('answers', () => {
  it('gives the ten-year message beyond 120 months and beyond the end of the forecast', () => {
    const tenYears = 'So weit rechne ich nicht – höchstens 10 Jahre im Voraus.';
    expect(answerQuestion(plan(), 'Wie viel habe ich in 11 Jahren?', null, today).text).toBe(tenYears);
    // An old balance date: within 120 months of today, but after the forecast's last day.
    const old = plan({}, { balanceAsOfDate: '2025-01-01' });
    expect(answerQuestion(old, 'Wie viel habe ich am 1.3.2036?', null, today)).toMatchObject({ text: tenYears, rows: [] });
    expect(answerQuestion(old, 'Wie viel habe ich am 1.3.2034?', null, today).text).toBe('Am 1. März 2034 hast du voraussichtlich 1.000,00 € auf dem Konto.');
  });

  it('answers balance questions from the forecast', () => {
    const p = plan({ events: [rent] });
    expect(answerQuestion(p, 'Wie viel habe ich am 24.12.?', null, today)).toMatchObject({
      kind: 'balance',
      text: 'Am 24. Dezember hast du voraussichtlich 100,00 € auf dem Konto.',
      rows: [{ label: 'Heute', value: '1.000,00 €' }, { label: 'Veränderung', value: '-900,00 €' }],
      link: { href: '/future/', label: 'Zur Prognose' },
    });
    expect(answerQuestion(p, 'Wie viel habe ich heute?', null, today).text).toBe('Dein Kontostand heute: 1.000,00 €.');
    expect(answerQuestion(plan({}, { balanceAsOfDate: '2026-04-01' }), 'Wie viel hatte ich am 1.3.2026 auf dem Konto?', null, today).text)
      .toBe('Ich rechne nur nach vorne. Dein Plan beginnt am 1. April.');
  });

  it('weighs a purchase against the reserve and names the term of a subscription', () => {
    const p = plan({ events: [rent, salary] });
    const phone = answerQuestion(p, 'Kann ich mir ein Handy für 899 € leisten?', null, today);
    expect(phone.kind).toBe('afford');
    expect(phone.text).toMatch(/^(Ja, das passt\.|Besser erst ab|Knapp\.|Eher nicht\.)/);
    expect(phone.rows.map((r) => r.label)).toEqual(['Tiefster Stand danach', 'Reserve']);
    const abo = answerQuestion(p, 'Kann ich mir ein Abo für 12 € im Monat für 2 Jahre leisten?', null, today);
    expect(abo.rows[0]).toEqual({ label: 'Laufzeit', value: '24 Monate, zusammen 288,00 €' });
    expect(abo.text).toContain('Abo für 12,00 € im Monat');
    // Too much for the account goes below zero.
    expect(answerQuestion(p, 'Kann ich mir ein Auto für 20.000 € leisten?', null, today).text).toMatch(/^Eher nicht\. Auto für 20\.000,00 € würde dein Konto am /);
  });

  it('asks for the price of a follow-up thing and computes it with the next bare number', () => {
    const p = plan({ events: [salary] });
    const turns: AskTurn[] = [];
    const ask = (q: string) => {
      const answer = answerQuestion(p, q, earlierIntent(turns), today);
      turns.push({ id: turns.length + 1, question: q, answer });
      return answer;
    };
    ask('Kann ich mir am 1.4. ein Handy für 899 € leisten?');
    const price = ask('und ein Fahrrad?');
    expect(price.text).toBe('Was kostet ein Fahrrad? Gib den Preis ein, dann rechne ich es durch.');
    expect(price.suggestions).toEqual([{ intent: 'afford', question: 'Kann ich mir ein Fahrrad für … € leisten?', needsAmount: true }]);
    const bike = ask('1200');
    expect(bike.intent).toEqual({ kind: 'afford', amountCents: 120_000, title: 'Fahrrad', date: '2026-04-01' });
    expect(bike.text).toContain('Fahrrad für 1.200,00 €');
  });

  it('says when there is nothing to compute with, and suggests questions it did not understand', () => {
    const empty = plan();
    expect(answerQuestion(empty, 'Wie viel kann ich ausgeben?', null, today).text).toMatch(/^Das kann ich gerade nicht sicher sagen/);
    expect(answerQuestion(empty, 'Was kosten mich meine Abos?', null, today).text).toBe('Du hast keine laufenden Abos eingetragen.');
    expect(answerQuestion(empty, 'Wann erreiche ich mein Sparziel?', null, today).text).toBe('Du hast noch kein Sparziel angelegt.');
    expect(answerQuestion(empty, 'Wofür gebe ich am meisten aus?', null, today).link).toEqual({ href: '/settings/?import=csv', label: 'Kontoauszug einlesen' });
    expect(answerQuestion(empty, 'Was wird als Nächstes abgebucht?', null, today).text).toBe('In den nächsten zwei Wochen wird laut Plan nichts abgebucht.');
    expect(answerQuestion(empty, 'Hallo', null, today)).toMatchObject({
      kind: 'unknown',
      text: 'Das habe ich nicht sicher verstanden. Meintest du eine davon?',
      suggestions: [
        { intent: 'safe', question: 'Wie viel kann ich ausgeben?' },
        { intent: 'balance', question: 'Wie viel habe ich Ende des Monats?' },
        { intent: 'upcoming', question: 'Was wird als Nächstes abgebucht?' },
      ],
    });
    expect(suggestionsFor('Netflix und Spotify, Hilfe').map((s) => s.intent)).toEqual(['subscriptions', 'safe', 'balance']);
    expect(suggestionsFor('Preis?')).toEqual([
      { intent: 'afford', question: 'Kann ich mir das für … € leisten?', needsAmount: true },
      { intent: 'safe', question: 'Wie viel kann ich ausgeben?' },
      { intent: 'balance', question: 'Wie viel habe ich Ende des Monats?' },
    ]);
  });

  it('lists upcoming payments, the lowest day and the goals', () => {
    const p = plan({
      events: [rent, salary],
      goals: [{ id: 'g1', accountId: 'primary', targetDate: '2027-06-01', priority: 'medium', title: 'Urlaub', targetAmountCents: 120_000, alreadySavedCents: 20_000, monthlyContributionCents: 10_000, createdAt: stamp, updatedAt: stamp }],
    });
    expect(answerQuestion(p, 'Wann kommt mein Gehalt?', null, today)).toMatchObject({
      text: 'Das kommt in den nächsten zwei Wochen rein:', rows: [{ label: 'Gehalt · 20. März', value: '+500,00 €' }],
    });
    expect(answerQuestion(p, 'Wird es irgendwann knapp?', null, today).text).toBe('Es wird nicht knapp. Am niedrigsten ist dein Konto am 10. März mit 1.000,00 €.');
    expect(answerQuestion(p, 'Wann erreiche ich mein Sparziel?', null, today)).toMatchObject({
      text: '„Urlaub“ erreichst du mit deiner Sparrate voraussichtlich am 10. Januar 2027.',
      rows: [{ label: 'Urlaub', value: '1.000,00 € offen · ca. 10. Januar 2027' }],
    });
  });

  it('speaks German in answers whatever the language of the screen, with English dates', () => {
    setLanguage('en');
    expect(answerQuestion(plan({ events: [rent] }), 'Wie viel habe ich am 24.12.?', null, today).text)
      .toBe('Am 24 December hast du voraussichtlich 100,00 € auf dem Konto.');
  });
});

describe('the conversation', () => {
  it('keeps the newest 20 turns of fifty', () => {
    let turns: AskTurn[] = [];
    for (let i = 1; i <= 50; i++) turns = appendTurn(turns, { id: i, question: `Frage ${i}`, answer: { kind: 'unknown', text: '', rows: [] } });
    expect(turns.map((t) => t.id)).toEqual(Array.from({ length: 20 }, (_, i) => 31 + i));
  });
});
