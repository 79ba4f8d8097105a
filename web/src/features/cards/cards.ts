// Loyalty cards kept in this browser's local storage only: not part of the plan, backups or sync.
import { z } from 'zod';
import { tr } from '@/lib/i18n';
import { newId } from '@/lib/ids';
import { barcodeFor, type CardFormat } from './barcode';

export const cardsStorageKey = 'vellanorda-loyalty-cards-v1';
export const maxCards = 100;

export const cardFormats = ['auto', 'ean13', 'code128', 'text'] as const satisfies readonly CardFormat[];

export const loyaltyCardSchema = z.object({
  id: z.string().min(1).max(64),
  name: z.string().trim().min(1).max(60),
  number: z.string().trim().min(1).max(64),
  format: z.enum(cardFormats),
});
export type LoyaltyCard = z.infer<typeof loyaltyCardSchema>;

const cardListSchema = z.array(loyaltyCardSchema).max(maxCards);

export interface CardStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function defaultStorage(): CardStorage | null {
  try {
    return typeof globalThis.localStorage === 'undefined' ? null : globalThis.localStorage;
  } catch {
    return null;
  }
}

/** The stored list; a missing, unreadable or invalid one reads as empty. */
export function readCards(storage: CardStorage | null = defaultStorage()): LoyaltyCard[] {
  try {
    const text = storage?.getItem(cardsStorageKey);
    if (!text) return [];
    const parsed = cardListSchema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : [];
  } catch {
    return [];
  }
}

/** Validates the whole list and writes it; false (nothing written) when it is invalid or storage fails. */
export function writeCards(cards: readonly LoyaltyCard[], storage: CardStorage | null = defaultStorage()): boolean {
  const parsed = cardListSchema.safeParse(cards);
  if (!parsed.success || !storage) return false;
  try {
    storage.setItem(cardsStorageKey, JSON.stringify(parsed.data));
    return true;
  } catch {
    return false;
  }
}

export interface CardDraft {
  id?: string;
  name: string;
  number: string;
  format: CardFormat | '';
}

export type CardCheck =
  | { ok: true; card: LoyaltyCard }
  | { ok: false; field: 'name' | 'number'; message: string };

/** The card a form describes: name trimmed, number without any white space, the format auto when empty. */
export function checkCardDraft(draft: CardDraft): CardCheck {
  const name = draft.name.trim();
  const number = draft.number.replace(/\s+/g, '');
  const format: CardFormat = draft.format || 'auto';
  if (!name) return { ok: false, field: 'name', message: tr('Bitte einen Namen eingeben.', 'Please enter a name.') };
  if (name.length > 60) return { ok: false, field: 'name', message: tr('Höchstens 60 Zeichen.', 'At most 60 characters.') };
  if (!number) return { ok: false, field: 'number', message: tr('Bitte die Kartennummer eingeben.', 'Please enter the card number.') };
  if (number.length > 64) return { ok: false, field: 'number', message: tr('Höchstens 64 Zeichen.', 'At most 64 characters.') };
  if (format !== 'text' && !barcodeFor(number, format)) {
    return {
      ok: false, field: 'number',
      message: format === 'ean13'
        ? tr('Das ist keine gültige 13-stellige EAN-Nummer.', 'That is not a valid 13-digit EAN number.')
        : tr('Diese Nummer kann nicht als Strichcode angezeigt werden. Wähle „Nur Nummer anzeigen“.', 'This number cannot be shown as a barcode. Choose “Show number only”.'),
    };
  }
  return { ok: true, card: { id: draft.id || newId(), name, number, format } };
}

/** A new card appended, an edited one replaced in place. */
export function saveCard(cards: readonly LoyaltyCard[], card: LoyaltyCard): LoyaltyCard[] {
  return cards.some((c) => c.id === card.id) ? cards.map((c) => (c.id === card.id ? card : c)) : [...cards, card];
}

export function deleteCard(cards: readonly LoyaltyCard[], id: string): LoyaltyCard[] {
  return cards.filter((c) => c.id !== id);
}

/** The number on a tile: whole up to 4 characters, else "•••• " and the last 4. */
export function maskedNumber(number: string): string {
  return number.length > 4 ? '•••• ' + number.slice(-4) : number;
}

export function fullLimitMessage(): string {
  return tr(
    `Es können höchstens ${maxCards} Kundenkarten gespeichert werden. Lösche zuerst eine Karte.`,
    `At most ${maxCards} loyalty cards can be stored. Delete a card first.`,
  );
}
