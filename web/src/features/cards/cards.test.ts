import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '@/lib/store/testSupport';
import { setLanguage } from '@/lib/i18n';
import { cardsStorageKey, checkCardDraft, deleteCard, maskedNumber, maxCards, readCards, saveCard, writeCards, type LoyaltyCard } from './cards';

const card = (id: string, fields: Partial<LoyaltyCard> = {}): LoyaltyCard => ({ id, name: `Karte ${id}`, number: '123456', format: 'auto', ...fields });

describe('stored cards', () => {
  it('writes and reads the list under its key', () => {
    const storage = new MemoryStorage();
    expect(writeCards([card('a'), card('b', { format: 'text' })], storage)).toBe(true);
    expect(JSON.parse(storage.getItem(cardsStorageKey)!)).toHaveLength(2);
    expect(readCards(storage).map((c) => c.id)).toEqual(['a', 'b']);
  });

  it.each([
    ['nothing stored', null],
    ['no JSON', '{'],
    ['not a list', '{"id":"a"}'],
    ['an unknown format', JSON.stringify([card('a', { format: 'qr' as never })])],
    ['an empty name', JSON.stringify([card('a', { name: '  ' })])],
    ['too many cards', JSON.stringify(Array.from({ length: maxCards + 1 }, (_, i) => card(String(i))))],
  ])('reads %s as an empty list', (_label, text) => {
    const storage = new MemoryStorage();
    if (text !== null) storage.setItem(cardsStorageKey, text);
    expect(readCards(storage)).toEqual([]);
  });

  it('writes no list beyond the limit and keeps the stored one', () => {
    const storage = new MemoryStorage();
    const full = Array.from({ length: maxCards }, (_, i) => card(String(i)));
    expect(writeCards(full, storage)).toBe(true);
    expect(writeCards(saveCard(full, card('extra')), storage)).toBe(false);
    expect(readCards(storage)).toHaveLength(maxCards);
  });

  it('appends a new card, replaces an edited one in place and deletes by id', () => {
    const list = [card('a'), card('b')];
    expect(saveCard(list, card('c')).map((c) => c.id)).toEqual(['a', 'b', 'c']);
    expect(saveCard(list, card('a', { name: 'Neu' })).map((c) => c.name)).toEqual(['Neu', 'Karte b']);
    expect(deleteCard(list, 'a').map((c) => c.id)).toEqual(['b']);
  });
});

describe('the card form', () => {
  it.each([
    ['blanks between digit groups', { name: ' Payback ', number: '4006 3813 3393 1', format: '' }, { name: 'Payback', number: '4006381333931', format: 'auto' }],
    ['an umlaut shown as number only', { name: 'Bäcker', number: 'Müller-7', format: 'text' }, { number: 'Müller-7', format: 'text' }],
    ['a valid EAN-13 as Code 128', { name: 'Markt', number: '4006381333931', format: 'code128' }, { format: 'code128' }],
  ] as const)('keeps %s', (_label, draft, expected) => {
    const checked = checkCardDraft(draft);
    expect(checked.ok && checked.card).toMatchObject(expected);
  });

  it.each([
    ['no name', { name: '  ', number: '1', format: 'auto' }, 'name', 'Bitte einen Namen eingeben.'],
    ['no number', { name: 'A', number: ' ', format: 'auto' }, 'number', 'Bitte die Kartennummer eingeben.'],
    ['a wrong check digit as EAN-13', { name: 'A', number: '4006381333932', format: 'ean13' }, 'number', 'Das ist keine gültige 13-stellige EAN-Nummer.'],
    ['an umlaut as barcode', { name: 'A', number: 'Müller', format: 'auto' }, 'number', 'Diese Nummer kann nicht als Strichcode angezeigt werden. Wähle „Nur Nummer anzeigen“.'],
  ] as const)('refuses %s', (_label, draft, field, message) => {
    setLanguage('de');
    expect(checkCardDraft(draft)).toEqual({ ok: false, field, message });
  });

  it('keeps the id of an edited card and gives a new card a fresh one', () => {
    const edited = checkCardDraft({ id: 'keep', name: 'A', number: '1', format: 'auto' });
    expect(edited.ok && edited.card.id).toBe('keep');
    const fresh = checkCardDraft({ name: 'A', number: '1', format: 'auto' });
    expect(fresh.ok && fresh.card.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it.each([
    ['1234', '1234'],
    ['12345', '•••• 2345'],
    ['', ''],
  ])('shows %s on its tile as %s', (number, shown) => {
    expect(maskedNumber(number)).toBe(shown);
  });
});
