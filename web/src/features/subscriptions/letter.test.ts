import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { createSubscription, type Subscription } from '@/lib/plan';
import {
  cancellationLetter, initialLetterForm, letterCancelDate, letterFileName, saveCancellationLetter, upcomingCancellationDeadlines,
  type LetterForm,
} from './letter';

const host = globalThis as { __VELLANORDA__?: { invoke: ReturnType<typeof vi.fn> } };

afterEach(() => {
  delete host.__VELLANORDA__;
  setLanguage('de');
});

const sub = (fields: Partial<Parameters<typeof createSubscription>[0]> = {}): Subscription =>
  createSubscription({ serviceName: 'Netflix', amountCents: 1299, nextBillingDate: '2026-05-15', ...fields });

const emptyForm: LetterForm = {
  senderName: '', senderAddress: '', customerNumber: '', contractNumber: '', cancelToDate: '', recipientAddress: '', includeGdprNote: true,
};

describe('cancellationLetter', () => {
  it('writes every line in order, with the given details and the GDPR paragraph', () => {
    const letter = cancellationLetter(
      sub({ planName: 'Premium', cancellationNoticeDays: 30 }),
      {
        senderName: ' Erika Muster ', senderAddress: 'Weg 1, 12345 Ort', customerNumber: ' K-1 ', contractNumber: 'V-2',
        cancelToDate: '', recipientAddress: 'kuendigung@example.org', includeGdprNote: true,
      },
      '2026-05-04',
    );
    // 30 days notice from 4 May: earliest 3 June, next billing 15 June, last contract day 14 June.
    expect(letter.split('\n')).toEqual([
      'Erika Muster',
      'Weg 1, 12345 Ort',
      '',
      'Netflix',
      'kuendigung@example.org',
      '',
      'Datum: 4. Mai 2026',
      '',
      'Betreff: Ordentliche Kündigung \u2013 Netflix (Premium)',
      'Kundennummer: K-1',
      'Vertragsnummer: V-2',
      'Tarif: Premium',
      '',
      'Sehr geehrte Damen und Herren,',
      '',
      'hiermit kündige ich meinen oben genannten Vertrag bei Netflix ordentlich zum 14. Juni 2026, hilfsweise zum nächstmöglichen vertraglichen Zeitpunkt.',
      '',
      'Bitte senden Sie mir zeitnah eine schriftliche Kündigungsbestätigung unter Angabe des genauen Beendigungsdatums zu.',
      '',
      'Zugleich widerrufe ich ein eventuell erteiltes SEPA-Lastschriftmandat mit Wirkung zum Vertragsende.',
      '',
      'Bitte löschen Sie meine personenbezogenen Daten nach Ablauf der gesetzlichen Aufbewahrungsfristen gemäß Art. 17 DSGVO und verzichten Sie auf weitere werbliche Kontaktaufnahme (Art. 21 Abs. 2 DSGVO).',
      '',
      'Mit freundlichen Grüßen',
      '',
      'Erika Muster',
    ]);
  });

  it.each([
    ['paused', sub({ status: 'paused' })],
    ['cancelled', sub({ status: 'cancelled', cancellationEffectiveDate: '2026-06-01' })],
  ])('an empty form for a %s subscription has the placeholders and the next possible date', (_name, subscription) => {
    const letter = cancellationLetter(subscription, emptyForm, '2026-05-04');
    const lines = letter.split('\n');
    expect(lines[0]).toBe('[Dein Vor- und Nachname]');
    expect(lines[1]).toBe('[Deine Straße Hausnummer, PLZ Ort]');
    expect(lines[4]).toBe('[Kundenservice / Anschrift des Anbieters]');
    expect(lines.at(-1)).toBe('[Dein Vor- und Nachname]');
    expect(letter).toContain('ordentlich zum nächstmöglichen Zeitpunkt, hilfsweise');
  });

  it('falls back to the computed date when the date field is cleared, never to an empty "zum"', () => {
    const subscription = sub({ nextBillingDate: '2026-05-20' });
    const start = initialLetterForm(subscription, '2026-05-04');
    expect(start.cancelToDate).toBe('19. Mai 2026');
    for (const cancelToDate of ['', '   ']) {
      expect(cancellationLetter(subscription, { ...start, cancelToDate }, '2026-05-04')).toContain('ordentlich zum 19. Mai 2026, hilfsweise');
    }
    expect(cancellationLetter(subscription, { ...start, cancelToDate: ' 31.12.2026 ' }, '2026-05-04')).toContain('ordentlich zum 31.12.2026, hilfsweise');
  });

  it('leaves out brackets and the plan line without a plan name, and one blank line without the GDPR note', () => {
    const withNote = cancellationLetter(sub(), { ...emptyForm, contractNumber: 'V-2' }, '2026-05-04');
    const without = cancellationLetter(sub(), { ...emptyForm, contractNumber: 'V-2', includeGdprNote: false }, '2026-05-04');
    expect(withNote).toContain('Betreff: Ordentliche Kündigung \u2013 Netflix\nVertragsnummer: V-2\n\nSehr geehrte');
    expect(withNote).not.toContain('Tarif:');
    expect(without).not.toContain('Art. 17');
    expect(withNote.split('\n').length - without.split('\n').length).toBe(2);
    expect(without).toContain('mit Wirkung zum Vertragsende.\n\nMit freundlichen Grüßen');
  });

  it('stays German in the English interface', () => {
    setLanguage('en');
    const letter = cancellationLetter(sub(), emptyForm, '2026-05-04');
    expect(letter).toContain('Sehr geehrte Damen und Herren,');
    expect(letter).toContain('Betreff: Ordentliche Kündigung');
  });

  it('keeps user text as it was typed', () => {
    const letter = cancellationLetter(sub({ serviceName: '<img src=x onerror=alert(1)>' }), { ...emptyForm, senderName: '<script>x()</script>' }, '2026-05-04');
    expect(letter.split('\n')[0]).toBe('<script>x()</script>');
    expect(letter).toContain('Betreff: Ordentliche Kündigung \u2013 <img src=x onerror=alert(1)>');
  });
});

describe('letterCancelDate', () => {
  it.each([
    ['the day before the effective date', '2026-06-15', '2026-05-04', '2026-06-14'],
    ['effective tomorrow while today is the last day', '2026-05-05', '2026-05-04', '2026-05-04'],
    ['effective today: today, never a past date', '2026-05-04', '2026-05-04', '2026-05-04'],
  ])('%s', (_name, effective, today, expected) => {
    expect(letterCancelDate(effective, today)).toBe(expected);
  });

  it('gives today in the letter when the next billing is tomorrow', () => {
    expect(initialLetterForm(sub({ nextBillingDate: '2026-05-05' }), '2026-05-04').cancelToDate).toBe('4. Mai 2026');
  });
});

describe('letterFileName', () => {
  it.each([
    ['Disney+', 'Kuendigung-disney-2026-05-04.txt'],
    ['+++', 'Kuendigung-vertrag-2026-05-04.txt'],
    ['Amazon Prime Video', 'Kuendigung-amazon-prime-video-2026-05-04.txt'],
    ['Müller & Söhne 24', 'Kuendigung-m-ller-s-hne-24-2026-05-04.txt'],
    ['../../etc/passwd', 'Kuendigung-etc-passwd-2026-05-04.txt'],
  ])('%s → %s', (name, file) => {
    expect(letterFileName(name, '2026-05-04')).toBe(file);
  });
});

describe('saveCancellationLetter', () => {
  it('hands the letter to the desktop save command as its UTF-8 bytes under the letter file name', async () => {
    const invoke = vi.fn(async () => '/home/erika/Kuendigung-disney-2026-05-04.txt');
    host.__VELLANORDA__ = { invoke };
    const subscription = sub({ serviceName: 'Disney+' });
    const letter = cancellationLetter(subscription, { ...emptyForm, senderName: 'Jörg Weiß' }, '2026-05-04');
    const result = await saveCancellationLetter(subscription, letter, '2026-05-04');
    expect(result).toEqual({ status: 'saved', path: '/home/erika/Kuendigung-disney-2026-05-04.txt' });
    const [name, args] = invoke.mock.calls[0] as unknown as [string, { name: string; data: number[] }];
    expect(name).toBe('save_export');
    expect(args.name).toBe('Kuendigung-disney-2026-05-04.txt');
    expect(Buffer.from(args.data).equals(Buffer.from(letter, 'utf8'))).toBe(true);
    expect(args.data.slice(0, 5)).toEqual([0x4a, 0xc3, 0xb6, 0x72, 0x67]); // "Jörg", no byte-order mark
  });
});

describe('upcomingCancellationDeadlines', () => {
  const today = '2026-05-04';
  const subs = [
    sub({ id: 'ahead30', cancellationDeadline: '2026-06-03' }),
    sub({ id: 'ahead31', cancellationDeadline: '2026-06-04' }),
    sub({ id: 'past14', cancellationDeadline: '2026-04-20' }),
    sub({ id: 'past15', cancellationDeadline: '2026-04-19' }),
    sub({ id: 'today', cancellationDeadline: today }),
    sub({ id: 'paused', status: 'paused', cancellationDeadline: '2026-05-10' }),
    sub({ id: 'cancelled', status: 'cancelled', cancellationEffectiveDate: '2026-06-01', cancellationDeadline: '2026-05-10' }),
    sub({ id: 'none' }),
  ];

  it('lists active deadlines from 14 days ago to the window end, soonest first', () => {
    expect(upcomingCancellationDeadlines(subs, today, 30).map((e) => [e.subscription.id, e.daysLeft, e.overdue])).toEqual([
      ['past14', -14, true],
      ['today', 0, false],
      ['ahead30', 30, false],
    ]);
  });

  it('narrows the window to the days asked for', () => {
    expect(upcomingCancellationDeadlines(subs, today, 14).map((e) => e.subscription.id)).toEqual(['past14', 'today']);
  });

  it('counts days across a change to summer time exactly', () => {
    expect(upcomingCancellationDeadlines([sub({ cancellationDeadline: '2026-03-30' })], '2026-03-28', 30)[0].daysLeft).toBe(2);
  });
});
