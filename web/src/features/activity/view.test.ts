import { describe, expect, it } from 'vitest';
import type { ActivityEntry } from '@/lib/activity';
import { fixtureIds, fixturePlan } from '@/lib/fixtures/plan';
import { setLanguage } from '@/lib/i18n';
import {
  activityBadge, activityCountLines, activityExportName, activityHead, activityIcon, changeValueText, defaultActivityFilters,
  groupActivityByDay, matchesActivity, sourceText, type ActivityFilters,
} from './view';

let counter = 0;
function entry(fields: Partial<ActivityEntry>): ActivityEntry {
  counter += 1;
  return {
    v: 1, id: `entry-${String(counter).padStart(4, '0')}`, at: '2026-03-01T10:00:00.000Z', kind: 'create', entity: 'payment', actor: 'user',
    outcome: 'confirmed', source: null, provider: null, entityId: 'evt-1', label: 'Miete', amountCents: 95_000, changes: [], counts: null,
    relatedId: null, ...fields,
  };
}

const filters = (fields: Partial<ActivityFilters>): ActivityFilters => ({ ...defaultActivityFilters, ...fields });
const now = new Date('2026-03-10T12:00:00.000Z');

describe('matchesActivity', () => {
  const scan = entry({ kind: 'scan', entity: 'document', actor: 'ai', provider: 'gemini', label: 'Café Rösterei', amountCents: 1_299 });
  const receiptPayment = entry({ kind: 'create', entity: 'payment', source: 'receipt', relatedId: scan.id, label: 'Café Rösterei', amountCents: 1_299 });
  const subscription = entry({ entity: 'subscription', label: 'Streamingdienst' });
  const transfer = entry({ entity: 'transfer', label: 'Umbuchung', amountCents: 30_000 });
  const bankFetch = entry({ kind: 'bank', entity: 'connection', actor: 'system', bank: { event: 'sync-completed', sandbox: false }, label: null, amountCents: null });
  const booking = entry({ entity: 'transaction', source: 'bank', actor: 'system', label: 'Supermarkt' });
  const restore = entry({ kind: 'restore', entity: 'plan', label: null, amountCents: null, counts: {} });
  const old = entry({ at: '2026-01-01T10:00:00.000Z', label: 'Altlast' });
  const all = [scan, receiptPayment, subscription, transfer, bankFetch, booking, restore, old];
  const ids = (f: Partial<ActivityFilters>) => all.filter((e) => matchesActivity(e, filters(f), now)).map((e) => e.id);

  it.each<[Partial<ActivityFilters>, ActivityEntry[]]>([
    [{}, all],
    [{ area: 'scans' }, [scan]],
    [{ area: 'payments' }, [receiptPayment, booking, old]],
    [{ area: 'subscriptions' }, [subscription]],
    [{ area: 'accounts' }, [transfer]],
    [{ area: 'bank' }, [bankFetch, booking]],
    [{ area: 'data' }, [restore]],
    // a payment saved from a receipt suggestion counts as AI although the user saved it
    [{ origin: 'ai' }, [scan, receiptPayment]],
    [{ origin: 'user' }, [receiptPayment, subscription, transfer, restore, old]],
    [{ period: 30 }, [scan, receiptPayment, subscription, transfer, bankFetch, booking, restore]],
    [{ search: '12,99' }, [scan, receiptPayment]],
    [{ search: '  CAFÉ ' }, [scan, receiptPayment]],
    [{ search: 'abonnement' }, [subscription]],
    [{ search: 'gemini' }, [scan]],
    [{ area: 'payments', origin: 'ai', search: 'café' }, [receiptPayment]],
  ])('filters %j', (f, expected) => {
    expect(ids(f)).toEqual(expected.map((e) => e.id));
  });

  it('bounds the period by the time of now', () => {
    const edge = entry({ at: '2026-03-03T12:00:00.000Z' });
    expect(matchesActivity(edge, filters({ period: 7 }), now)).toBe(true);
    expect(matchesActivity(entry({ at: '2026-03-03T11:59:59.999Z' }), filters({ period: 7 }), now)).toBe(false);
  });

  it('finds an amount in the English screen format too', () => {
    try {
      setLanguage('en');
      expect(matchesActivity(scan, filters({ search: '12.99' }), now)).toBe(true);
      expect(matchesActivity(scan, filters({ search: '12,99' }), now)).toBe(true);
    } finally {
      setLanguage('de');
    }
  });
});

describe('groupActivityByDay', () => {
  it('groups by the UTC date of the time stamp, newest first as listed', () => {
    // 23:30 in Berlin on 1 March is 22:30 UTC; 00:30 Berlin time on 2 March is still 1 March in UTC
    const late = entry({ at: '2026-03-01T22:30:00.000Z' });
    const afterMidnight = entry({ at: '2026-03-01T23:30:00.000Z' });
    const next = entry({ at: '2026-03-02T08:00:00.000Z' });
    const days = groupActivityByDay([next, afterMidnight, late]);
    expect(days.map((d) => [d.date, d.entries.map((e) => e.id)])).toEqual([
      ['2026-03-02', [next.id]],
      ['2026-03-01', [afterMidnight.id, late.id]],
    ]);
    expect(days[1]!.title).toBe('Sonntag, 1. März 2026');
  });
});

describe('activityHead and activityIcon', () => {
  it.each<[Partial<ActivityEntry>, string, string]>([
    [{}, 'Zahlung angelegt: Miete', 'plus'],
    [{ kind: 'update', label: null }, 'Zahlung geändert', 'pencil'],
    [{ kind: 'delete', entity: 'goal', label: 'Urlaub' }, 'Sparziel gelöscht: Urlaub', 'trash-2'],
    [{ kind: 'delete', outcome: 'undone' }, 'Zahlung rückgängig gemacht: Miete', 'undo-2'],
    [{ kind: 'create', outcome: 'undone' }, 'Zahlung wiederhergestellt: Miete', 'undo-2'],
    [{ kind: 'import', entity: 'plan', label: null }, 'Import', 'upload'],
    [{ kind: 'backup', entity: 'plan', label: null }, 'Sicherung erstellt', 'archive'],
    [{ kind: 'reset', entity: 'plan', label: null }, 'Plan neu begonnen', 'rotate-ccw'],
    [{ kind: 'scan', entity: 'document', provider: 'local-ocr', label: 'Beleg' }, 'Dokument gelesen: Beleg', 'file-search'],
    [{ kind: 'scan', entity: 'document', provider: 'openai', outcome: 'failed', label: null }, 'Dokument nicht gelesen', 'scan-line'],
    [{ kind: 'bank', entity: 'connection', bank: { event: 'connected', sandbox: false }, label: 'Hausbank' }, 'Bankverbindung hergestellt: Hausbank', 'landmark'],
  ])('%j', (fields, head, icon) => {
    const e = entry(fields);
    expect(activityHead(e)).toBe(head);
    expect(activityIcon(e)).toBe(icon);
  });

  it('writes the head in English', () => {
    try {
      setLanguage('en');
      expect(activityHead(entry({ kind: 'update', entity: 'subscription', label: 'Musik' }))).toBe('Subscription changed: Musik');
      expect(activityHead(entry({ kind: 'bank', entity: 'connection', bank: { event: 'revoked', sandbox: true }, label: null }))).toBe('Bank disconnected');
    } finally {
      setLanguage('de');
    }
  });
});

describe('activityBadge', () => {
  const listed = new Set(['entry-related']);
  it.each<[Partial<ActivityEntry>, string, string]>([
    [{ kind: 'scan', outcome: 'failed' }, 'fehlgeschlagen', 'warn'],
    [{ kind: 'scan', outcome: 'fallback' }, 'lokal gelesen – Vorschlag', 'plain'],
    [{ kind: 'scan', outcome: 'suggested', provider: 'gemini' }, 'Vorschlag von Google Gemini', 'ai'],
    [{ kind: 'scan', outcome: 'suggested' }, 'Vorschlag', 'ai'],
    [{ outcome: 'undone' }, 'rückgängig', 'plain'],
    [{ kind: 'bank', outcome: 'failed' }, 'fehlgeschlagen', 'warn'],
    [{ kind: 'bank', bank: { event: 'sync-completed', sandbox: true } }, 'Demo / Testverbindung', 'plain'],
    [{ source: 'bank', provider: 'sandbox' }, 'Demo / Testverbindung', 'plain'],
    [{ kind: 'bank', actor: 'system' }, 'Bankabruf', 'ok'],
    [{ kind: 'bank', actor: 'user' }, 'von dir', 'ok'],
    [{ relatedId: 'x', provider: 'openai' }, 'von dir bestätigt · aus OpenAI-Vorschlag', 'ok'],
    [{ relatedId: 'entry-related' }, 'von dir bestätigt · aus Vorschlag', 'ok'],
    [{ relatedId: 'gone' }, 'von dir bestätigt', 'ok'],
    [{}, 'von dir', 'ok'],
  ])('%j', (fields, text, tone) => {
    expect(activityBadge(entry(fields), listed)).toEqual({ text, tone });
  });

  it.each([
    [null, ''], ['manual', ''], ['undo', ''], ['voice', 'per Sprache'], ['text', 'per Satz'], ['csv', 'aus Kontoauszug (CSV)'],
    ['restore-point', 'aus Wiederherstellungspunkt'], ['bank', 'Bankverbindung'],
  ] as const)('source %s reads %j', (source, text) => {
    expect(sourceText(source)).toBe(text);
  });
});

describe('changeValueText', () => {
  const plan = fixturePlan();
  it.each<[string, unknown, string]>([
    ['title', null, '–'],
    ['title', '', '–'],
    ['amountCents', 1_299, '12,99\u00a0€'],
    // a change of account from none to a further account shows "– → Tagesgeld"
    ['accountId', null, '–'],
    ['accountId', fixtureIds.savings, 'Tagesgeld'],
    ['accountId', fixtureIds.primary, 'Girokonto'],
    ['toAccountId', 'acc-unknown', 'anderes Konto'],
    ['startDate', '2026-03-01', '1. März 2026'],
    ['restricted', true, 'ja'],
    ['restricted', false, 'nein'],
    ['recurrenceType', 'monthly', 'monthly'],
    ['kind', 3, '3'],
  ])('%s %j', (field, value, text) => {
    expect(changeValueText(field, value, plan).replace(/\u202f/g, '\u00a0')).toBe(text);
  });
});

describe('activityCountLines', () => {
  it('writes entity counts by their non-zero parts and bank counts as the number alone', () => {
    expect(activityCountLines({ transaction: { added: 40, changed: 0, removed: 2 }, payment: { added: 0, changed: 3, removed: 0 } })).toEqual([
      { key: 'transaction', label: 'Kontobuchung', text: '40 neu · 2 entfernt' },
      { key: 'payment', label: 'Zahlung', text: '3 geändert' },
    ]);
    expect(activityCountLines({ imported: { added: 12, changed: 0, removed: 0 }, duplicates: { added: 3, changed: 1, removed: 0 } })).toEqual([
      { key: 'imported', label: 'Neue Buchungen', text: '12' },
      { key: 'duplicates', label: 'Bereits bekannt', text: '3' },
    ]);
    expect(activityCountLines(null)).toEqual([]);
  });
});

describe('activityExportName', () => {
  it('uses the UTC date, so 00:30 in Berlin carries the previous day', () => {
    expect(activityExportName(new Date('2026-03-01T23:30:00.000Z'))).toBe('VELLANORDA-Aktivitaet-2026-03-01.json');
  });
});
